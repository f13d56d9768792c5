#!/usr/bin/env python3
"""Validates the LV2 description of a bundle with lv2_validate: no error, and
every file of the bundle among those it checked; and its version is a
release's, which hosts show: an even minor version above 0 and an even micro
version."""
import re
import subprocess
import sys
from pathlib import Path


def main():
    bundle = Path(sys.argv[1])
    files = [bundle / name for name in ("manifest.ttl", "dsp.ttl", "ui.ttl", "presets.ttl")]
    missing = [str(f) for f in files if not f.is_file()]
    if missing:
        print("missing: " + " ".join(missing))
        return 1

    description = (bundle / "dsp.ttl").read_text()
    versions = {kind: re.findall(r"lv2:%sVersion (\d+)" % kind, description) for kind in ("minor", "micro")}
    if any(len(found) != 1 for found in versions.values()):
        print("expected one minor and one micro version, found %s" % versions)
        return 1
    minor, micro = int(versions["minor"][0]), int(versions["micro"][0])
    if minor == 0 or minor % 2 or micro % 2:
        print("lv2:minorVersion %d, lv2:microVersion %d mark a development version" % (minor, micro))
        return 1

    result = subprocess.run(["lv2_validate", *map(str, files)], capture_output=True, text=True)
    output = result.stdout + result.stderr
    summary = [line for line in output.splitlines() if line.startswith("Found ")]
    print(summary[-1] if summary else output)
    errors = [line for line in output.splitlines() if line.startswith(("error", "warning"))]
    for line in errors:
        print(line)
    if result.returncode != 0 or errors or not summary or not summary[-1].startswith("Found 0 errors"):
        print(output)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
