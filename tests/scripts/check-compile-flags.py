#!/usr/bin/env python3
"""Checks in compile_commands.json that the project's own sources are compiled
with its warnings and without fused multiply-adds, and the framework's without.

The options are set per source file, and such a setting silently does nothing
when it is made in a directory that the target's build does not read; this
check sees what the compiler is actually given. Every source under source/ but
the Standalone app's entry point and our own format wrappers (source/formats,
built into the LV2 and CLAP binaries) must also be compiled into the plug-in's
shared code (the Wendle target).
"""
import json
import shlex
import sys
from pathlib import Path

OWN_OPTIONS = ("-Wall", "-Wextra", "-ffp-contract=off")
OWN_DIRECTORIES = ("source", "tests", "benchmarks", "tools", "fuzz")
PLUGIN_TARGET_OBJECTS = "/CMakeFiles/Wendle.dir/"


def arguments_of(entry):
    if "arguments" in entry:
        return entry["arguments"]
    return shlex.split(entry["command"])


def output_of(entry, arguments):
    """The object file, from the entry (Ninja) or the compiler's -o argument (Makefiles)."""
    if "output" in entry:
        return entry["output"]
    for option, value in zip(arguments, arguments[1:]):
        if option == "-o":
            return value
    return ""


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check-compile-flags.py COMPILE_COMMANDS_JSON SOURCE_DIR")
    entries = json.loads(Path(sys.argv[1]).read_text())
    source_root = Path(sys.argv[2]).resolve()
    own_roots = [source_root / name for name in OWN_DIRECTORIES]

    faults = []
    own_count = 0
    framework_count = 0
    in_plugin_target = set()
    for entry in entries:
        file = (Path(entry["directory"]) / entry["file"]).resolve()
        arguments = arguments_of(entry)
        output = output_of(entry, arguments)
        if any(root in file.parents for root in own_roots):
            own_count += 1
            missing = [option for option in OWN_OPTIONS if option not in arguments]
            if missing:
                faults.append(f"{file.relative_to(source_root)} ({output}) lacks {' '.join(missing)}")
            if PLUGIN_TARGET_OBJECTS in "/" + str(Path(entry["directory"]) / output):
                in_plugin_target.add(file)
        elif "/juce_" in str(file):
            framework_count += 1
            unexpected = [option for option in OWN_OPTIONS if option in arguments]
            if unexpected:
                faults.append(f"framework source {file} ({output}) has {' '.join(unexpected)}")

    # The Standalone app's entry point is compiled into the app alone, the
    # format wrappers into their formats' binaries.
    plugin_sources = sorted(
        file for file in (source_root / "source").rglob("*.cpp")
        if not {"standalone", "formats"} & set(file.relative_to(source_root / "source").parts)
    )
    for file in plugin_sources:
        if file.resolve() not in in_plugin_target:
            faults.append(f"{file.relative_to(source_root)} is not compiled into the plug-in's shared code")

    for fault in faults:
        print(fault)
    print(
        f"{own_count} compilations of our sources ({len(in_plugin_target)} of {len(plugin_sources)} "
        f"plug-in sources in the shared code) and {framework_count} of the framework's checked: "
        f"{len(faults)} faults"
    )
    sys.exit(1 if faults or own_count == 0 or framework_count == 0 else 0)


if __name__ == "__main__":
    main()
