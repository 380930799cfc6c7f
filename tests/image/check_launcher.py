#!/usr/bin/env python3
"""Checks a built launcher image: PE32 or PE32+ as asked, GUI subsystem, only system DLLs
imported, the package marker nowhere in it, the manifest asking for the given execution level
(with common controls 6, the supported systems and DPI awareness), and an image small enough
that a package appended to it is still found by the marker search once the program is signed.
Prints the image size and its sections."""
import sys

import pe as pefile

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "shlwapi.dll", "oleaut32.dll", "uuid.dll",
}
# Kept in two halves here too, so that this script never holds the whole marker.
MARKER = "7A41E2C8-95B3-4D17" + "-A6F0-3B8E5C92D1A4"

PE32_BUDGET = 106496

# Signing appends a certificate table after the package, so the trailing offset no longer leads
# to it and the launcher finds it only through its search: 20 blocks of 9999 bytes, positions
# 0..9962 of each. The package starts right after the image (at P), so P must be one of those.
SEARCH_END = 20 * 9999
SEARCH_BLOCK = 9999
SEARCH_LAST_POSITION = 9962
MARKER_LENGTH = 36


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def search_finds_package_at(p):
    return p + MARKER_LENGTH <= SEARCH_END and p % SEARCH_BLOCK <= SEARCH_LAST_POSITION


def check_manifest(image, level):
    found = image.execution_level()
    if found != level:
        fail("manifest asks for %s, expected %s" % (found, level))
    text = image.manifest_text()
    for needed, what in (("Microsoft.Windows.Common-Controls", "common controls"),
                         ('version="6.0.0.0"', "common controls 6"),
                         ("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "Windows 10/11 in supportedOS"),
                         ("<dpiAware", "DPI awareness")):
        if needed not in text:
            fail("manifest lacks %s" % what)
    if "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>" \
            not in text:
        fail("manifest does not ask for system DPI awareness")


def main():
    path, want, level = sys.argv[1], sys.argv[2], sys.argv[3]  # want: pe32 or pe32+
    data = open(path, "rb").read()
    try:
        image = pefile.Pe(data)
        if image.kind != want:
            fail("image is %s, expected %s" % (image.kind, want))
        if image.subsystem != 2:
            fail("subsystem %d is not the Windows GUI" % image.subsystem)
        dlls = image.imports()
        check_manifest(image, level)
        if not image.resources(pefile.RT_VERSION):
            fail("no version resource")
    except pefile.PeError as e:
        fail(str(e))
    foreign = [d for d in dlls if d not in SYSTEM_DLLS]
    if foreign:
        fail("imports non-system libraries: " + ", ".join(foreign))
    # The shipped 32-bit image stays small: 104 KiB. It was held to a zlib, ANSI installer stub of
    # the same toolchain family (91,136 bytes) until it learned wide paths, its own work-folder
    # lock, retries, streamed items and the installation checks (about 14 KB together).
    if image.kind == "pe32" and len(data) > PE32_BUDGET:
        fail("the image is %d bytes, over its budget of %d" % (len(data), PE32_BUDGET))
    if not search_finds_package_at(len(data)):
        fail("a package after this image (at %d) is beyond the marker search: signed programs "
             "would not find it" % len(data))
    lowered = data.lower()
    if MARKER.encode() in data or MARKER.lower().encode() in lowered:
        fail("the package marker stands whole in the image")

    print("%s: %s GUI, %s, %d bytes, imports %s" % (path, image.kind, level, len(data),
                                                     ", ".join(dlls)))
    for name, _, _, _, rawsize in image.sections:
        print("  %-8s %8d bytes" % (name, rawsize))


if __name__ == "__main__":
    main()
