#!/usr/bin/env python3
"""Checks the kit's programs: each carries a version resource, and each program a manifest
asking for its execution level (the uninstaller administrator rights, the others none)."""
import os
import sys

import pe as pefile

# name: execution level (None: a library, which has no manifest of its own)
PROGRAMS = {
    "ORVUnInst.exe": "requireAdministrator",
    "OrvaneViewer.exe": "asInvoker",
    "ORVSvr.scr": "asInvoker",
    "VisHost.exe": "asInvoker",  # the tests' player, not shipped
    "WinAmp.dll": None,
}
OPTIONAL = {"VisHost.exe"}


def main():
    kit = sys.argv[1]
    failures = []
    for name, level in PROGRAMS.items():
        path = os.path.join(kit, name)
        if not os.path.exists(path):
            if name not in OPTIONAL:
                failures.append("%s: missing" % name)
            continue
        try:
            image = pefile.load(path)
            found = image.execution_level()
            has_version = bool(image.resources(pefile.RT_VERSION))
        except pefile.PeError as e:
            failures.append("%s: %s" % (name, e))
            continue
        if found != level:
            failures.append("%s: manifest asks for %s, expected %s" % (name, found, level))
        if level and "<dpiAware" not in image.manifest_text():
            failures.append("%s: manifest without DPI awareness" % name)
        if not has_version:
            failures.append("%s: no version resource" % name)
        print("%s: %s, version resource %s" % (name, found or "no manifest",
                                               "present" if has_version else "missing"))
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
