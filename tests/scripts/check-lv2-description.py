#!/usr/bin/env python3
"""Validates the generated LV2 description of a bundle with lv2_validate.

Fails on every error except those that the framework's description generator
itself causes for every plug-in (listed below), so a fault in our own settings
(URI, name, version, maintainer, ports) cannot hide among them.
"""
import subprocess
import sys
from pathlib import Path

LV2 = "http://lv2plug.in/ns/lv2core#"
DOAP = "http://usefulinc.com/ns/doap#"

# (message, predicate) pairs of errors that come from the generator's structure:
# doap properties on the plug-in, port properties on parameters, extension data
# and features declared on the UI, and the state property for the current program.
GENERATOR_ERRORS = {
    ("Subject not in domain <" + DOAP + "Project>", DOAP + "maintainer"),
    ("Subject not in domain <" + DOAP + "Project>", DOAP + "release"),
    ("Object not in range <" + LV2 + "ExtensionData>", LV2 + "extensionData"),
    ("Object not in range <" + LV2 + "Feature>", LV2 + "optionalFeature"),
    ("Subject not in domain <" + LV2 + "Port>", LV2 + "portProperty"),
    ("Use of undefined property", None),
    ("Property <{uri}:Program> has no label", None),
}


def parse_errors(output):
    """Yields (message, lines) for each error block of lv2_validate's output."""
    block = None
    for line in output.splitlines():
        if line.startswith("error: "):
            if block:
                yield block
            block = (line[len("error: "):], [])
        elif block and (line.startswith("       ") or not line.strip()):
            if line.strip():
                block[1].append(line.strip())
        else:
            if block:
                yield block
            block = None
    if block:
        yield block


def main():
    bundle, uri = Path(sys.argv[1]), sys.argv[2]
    files = [str(bundle / name) for name in ("manifest.ttl", "dsp.ttl", "ui.ttl")]
    result = subprocess.run(["lv2_validate", *files], capture_output=True, text=True)
    output = result.stdout + result.stderr

    known = {(message.format(uri=uri), predicate) for message, predicate in GENERATOR_ERRORS}
    unexpected = []
    generator = 0
    for message, lines in parse_errors(output):
        predicate = lines[1] if len(lines) > 1 else None
        if (message, predicate) in known or (message, None) in known:
            generator += 1
        else:
            unexpected.append(message + " " + " ".join(lines))

    summary = [line for line in output.splitlines() if line.startswith("Found ")]
    print(summary[-1] if summary else output)
    print(f"{generator} errors come from the framework's generator")
    for error in unexpected:
        print("unexpected: " + error)
    if unexpected or not summary:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
