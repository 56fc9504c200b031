#!/usr/bin/env python3
"""Fails when a test of the build has no CTest time-out.

A test without one can keep `ctest` waiting for ever (a hung test, or a helper process that holds
its output open), so every test must set TIMEOUT. Usage: check-test-timeouts.py CTEST BUILD_DIR
"""

import json
import subprocess
import sys


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True, timeout=120)
    missing = []
    for test in json.loads(listing.stdout)["tests"]:
        timeouts = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        if not timeouts or timeouts[0] <= 0:
            missing.append(test["name"])
    for name in missing:
        print(f"test without a time-out: {name}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
