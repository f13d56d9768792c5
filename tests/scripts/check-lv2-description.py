#!/usr/bin/env python3
"""Validates the LV2 description of a bundle with lv2_validate.

Fails on every error but one kind: lv2:portProperty (lv2:enumeration,
lv2:toggled) on the choice and switch parameters. LV2 defines port properties
for ports only, but the framework's own LV2 host reads them from parameters
to offer a choice's labels and treat a switch as a switch, so the description
keeps them. Everything else the framework's generator gets wrong is corrected
by the build (cmake/fix-lv2-description.py).
"""
import subprocess
import sys
from pathlib import Path

LV2 = "http://lv2plug.in/ns/lv2core#"

# The parameters that carry port properties, and which.
PORT_PROPERTIES = {
    "waveshape": {"enumeration"},
    "time": {"enumeration"},
    "onoff": {"enumeration", "toggled"},
    "sheen": {"enumeration", "toggled"},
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

    expected = {(f"{uri}:{parameter}", LV2 + "portProperty", LV2 + value)
                for parameter, values in PORT_PROPERTIES.items() for value in values}
    found = set()
    unexpected = []
    for message, lines in parse_errors(output):
        statement = tuple(lines[:3])
        if message == "Subject not in domain <" + LV2 + "Port>" and statement in expected:
            found.add(statement)
        else:
            unexpected.append(message + " " + " ".join(lines))

    summary = [line for line in output.splitlines() if line.startswith("Found ")]
    print(summary[-1] if summary else output)
    print(f"{len(found)} port properties on parameters, kept for the framework's LV2 host")
    for error in unexpected:
        print("unexpected: " + error)
    for statement in sorted(expected - found):
        print("no longer reported, update this check: " + " ".join(statement))
    if unexpected or found != expected or not summary:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
