#!/usr/bin/env python3
"""The publisher's path with the built launchers and tools we did not write: the demo packed with
pack-folder, an icon and a version; the icon and version read back with icoutils' wrestool and,
under Wine, through GetFileVersionInfoA (the UI driver); the program signed with osslsigncode and
a throw-away openssl certificate, then checked by `osslsigncode verify` and `packer verify`;
packing onto the signed program refused."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pe

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# /usr/bin/wine runs the driver of either build; a fresh prefix it makes is a 64-bit one.
WINE = shutil.which("wine") or "wine"

VERSION = {"ProductName": "Orvane Demo", "CompanyName": "Tillmark Test Publishing",
           "FileVersion": "3.1.4.1", "ProductVersion": "3.1.0.0",
           "FileDescription": "Orvane demo, test build", "LegalCopyright": "Test copyright"}
OPTIONS = {"ProductName": "--product-name", "CompanyName": "--company",
           "FileVersion": "--file-version", "ProductVersion": "--product-version",
           "FileDescription": "--description", "LegalCopyright": "--copyright"}

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def run(cmd, **kw):
    result = subprocess.run(cmd, capture_output=True, text=True, **kw)
    return result.returncode, result.stdout + result.stderr


def version_value(raw, key):
    """A value of a VS_VERSIONINFO block's string table: the UTF-16 text after its key and the
    padding that follows it."""
    match = re.search(re.escape(key) + "\0+([^\0]+)", raw.decode("utf-16-le", "replace"))
    return match.group(1) if match else None


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--packer", required=True)
    p.add_argument("--launchers", required=True, help="folder with both launcher images")
    p.add_argument("--kit", required=True)
    p.add_argument("--driver", help="uidriver.exe: also read the version under Wine")
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="publishing-")
    program = os.path.join(work, "Demo.exe")

    cmd = [args.packer, "pack-folder", "--project", os.path.join(ROOT, "examples/demo/project"),
           "--start", "start.txt", "--type", "run", "--kit", args.kit, "--launcher",
           args.launchers, "--output", program, "--icon", os.path.join(ROOT, "examples/demo/demo.ico")]
    for key, option in OPTIONS.items():
        cmd += [option, VERSION[key]]
    code, output = run(cmd)
    check(code == 0, "pack-folder with an icon and a version\n" + output)
    if code != 0:
        return 1
    print("publishing: the demo is %s" % pe.load(program).kind)
    code, output = run([args.packer, "verify", "--strict", program])
    check(code == 0 and "execution level asInvoker" in output, "verify --strict on the demo\n" + output)

    # icoutils: the icon group and its two images, the version's texts.
    code, output = run(["wrestool", "-l", program])
    check("--type=14" in output and output.count("--type=3 ") == 2, "wrestool lists the icon group "
          "and its two icons\n" + output)
    icon = os.path.join(work, "read.ico")
    subprocess.run(["wrestool", "-x", "-t14", "-o", icon, program], check=False)
    code, output = run(["icotool", "-l", icon])
    check("--width=32" in output and "--width=16" in output, "the icon read back has 32 and 16 "
          "pixel images\n" + output)
    raw = subprocess.run(["wrestool", "-x", "--raw", "-t16", program], capture_output=True).stdout
    for key, value in VERSION.items():
        found = version_value(raw, key)
        check(found == value, "wrestool: %s is %r (got %r)" % (key, value, found))

    # Sign as a publisher does, after packing.
    key, cert = os.path.join(work, "k.pem"), os.path.join(work, "c.pem")
    signed = os.path.join(work, "Demo-signed.exe")
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "2", "-subj", "/CN=Orvane test publisher"])
    code, output = run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Orvane Demo",
                        "-in", program, "-out", signed])
    check(code == 0, "osslsigncode sign\n" + output)
    code, output = run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed])
    check(code == 0, "osslsigncode verify\n" + output)
    code, output = run([args.packer, "verify", signed])
    check(code == 0 and "signed: a certificate table" in output and "ok:" in output,
          "packer verify on the signed program\n" + output)
    code, output = run([args.packer, "list", signed])
    check(code == 0 and "the program is signed" in output, "packer list on the signed program")
    manifest = os.path.join(work, "m.json")
    with open(manifest, "w") as f:
        json.dump({"items": [{"name": "ProjectType", "number": 1}]}, f)
    code, output = run([args.packer, "build", "--manifest", manifest, "--launcher", signed,
                        "--output", os.path.join(work, "again.exe")])
    check(code != 0 and "already signed" in output, "build onto a signed program refused\n" + output)

    if args.driver:
        env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winemenubuilder.exe=d")
        code, output = run([WINE, args.driver, "--version-info", signed], env=env, timeout=600)
        line = [l for l in output.splitlines() if l.startswith("{")]
        info = json.loads(line[0]) if line else {}
        for key, value in VERSION.items():
            check(info.get(key) == value, "Wine's GetFileVersionInfoA: %s is %r (got %r)"
                  % (key, value, info.get(key)))
        check(info.get("fixed_file_version") == "3.1.4.1" and info.get("icons", 0) >= 1,
              "Wine: fixed file version and an icon (%s)" % info)
        subprocess.run([shutil.which("wineserver", path="/usr/lib/wine:" + os.environ["PATH"])
                        or "wineserver", "-k"], env=env, check=False)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "publishing: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
