#!/usr/bin/env python3
"""The publisher's path with the built launchers and tools we did not write: the demo packed with
pack-folder, an icon and a version; the icon and version read back with icoutils' wrestool and,
under Wine, through GetFileVersionInfoA (the UI driver); the program signed with osslsigncode and
a throw-away openssl certificate, then checked by `osslsigncode verify` and `packer verify`;
packing onto the signed program refused. The PE checksum the packer writes, and the one
osslsigncode leaves, against this file's own implementation of the published algorithm; packing
twice gives the same bytes. The items signed through --sign-command: each program the launcher
extracts under Wine is caught while the viewer runs and passes `osslsigncode verify`."""
import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import pe

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# /usr/bin/wine runs the driver of either build; a fresh prefix it makes is a 64-bit one.
WINE = shutil.which("wine") or "wine"
WINESERVER = shutil.which("wineserver", path="/usr/lib/wine:" + os.environ.get("PATH", "")) or \
    "wineserver"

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


def pe_checksum(data):
    """CheckSumMappedFile's value, written from its published description: the file as 16-bit
    little-endian words (an odd last byte padded with zero), the checksum field counted as zero,
    each addition's carry folded back into the low 16 bits, then the file's length added."""
    field = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64
    words = data[:field] + b"\0\0\0\0" + data[field + 4:]
    if len(words) % 2:
        words += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", words):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def stored_checksum(data):
    return struct.unpack_from("<I", data, struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64)[0]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_checksum(path, what):
    data = read(path)
    stored, computed = stored_checksum(data), pe_checksum(data)
    check(stored != 0 and stored == computed,
          "%s: the PE checksum %08X matches an independent computation (%08X)"
          % (what, stored, computed))


def is_program(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def wine_prefix(work, display):
    """A fresh prefix on the given display, for the runs of this check."""
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="winemenubuilder.exe=d", DISPLAY=display)
    run([WINE, "wineboot", "-i"], env=env, timeout=600)
    run([WINE, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N",
         "/f"], env=env, timeout=120)
    return env


def start_display():
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        return proc, ":" + f.readline().strip()


def run_catching_items(program, env, catch):
    """Runs the program; while its viewer shows (its report written: everything is extracted),
    copies what the launcher extracted into catch. The launcher removes it all afterwards."""
    prefix = env["WINEPREFIX"]
    drive_c = os.path.join(prefix, "drive_c")
    report = os.path.join(drive_c, "orvane-demo-report.txt")
    temp = os.path.join(drive_c, "users", os.environ.get("USER", "root"), "Temp")
    target = os.path.join(drive_c, "Demo.exe")
    shutil.copyfile(program, target)
    proc = subprocess.Popen([WINE, "C:\\Demo.exe"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.time() + 120
    while not os.path.exists(report) and proc.poll() is None and time.time() < deadline:
        time.sleep(0.1)
    caught = os.path.exists(report) and proc.poll() is None
    if caught:
        shutil.copytree(temp, catch)
    code = proc.wait(timeout=300)
    subprocess.run([WINESERVER, "-w"], env=env, timeout=120)
    return caught, code


def check_signed_items(args, work, cert, key, display):
    """The items signed by pack-folder's --sign-command, in the package and where the launcher
    puts them."""
    program = os.path.join(work, "Demo-items.exe")
    sign = ("osslsigncode sign -certs %s -key %s -n 'Orvane Demo' -in {in} -out {out}"
            % (cert, key))
    code, output = run(pack_command(args, program) + ["--sign-command", sign])
    check(code == 0 and "signed 11 programs in the package" in output,
          "pack-folder --sign-command signs the kit's 11 programs (run type)\n" + output)
    if code != 0:
        return
    code, output = run([args.packer, "verify", "--strict", "--require-signed-items", program])
    check(code == 0, "verify --strict --require-signed-items on the signed items\n" + output)
    extracted = os.path.join(work, "extracted")
    code, output = run([args.packer, "extract", program, "--output", extracted])
    packed = sorted(os.path.relpath(os.path.join(d, n), extracted).upper()
                    for d, _, names in os.walk(extracted) for n in names
                    if is_program(os.path.join(d, n)))
    check(len(packed) == 11, "packer extract gives the 11 programs: %s" % packed)
    # The whole program is signed last, as a publisher does.
    signed = os.path.join(work, "Demo-items-signed.exe")
    code, output = run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Orvane Demo",
                        "-in", program, "-out", signed])
    check(code == 0, "osslsigncode sign of the program with signed items\n" + output)
    check_checksum(signed, "the program signed by osslsigncode")
    env = wine_prefix(work, display)
    catch = os.path.join(work, "caught")
    caught, code = run_catching_items(signed, env, catch)
    check(caught and code == 0, "the signed program runs under Wine (exit %s)" % code)
    if not caught:
        return
    seen = sorted(os.path.relpath(os.path.join(d, n), catch)
                  for d, _, names in os.walk(catch) for n in names
                  if is_program(os.path.join(d, n)))
    # The work folder's name is the launcher's; below it lie the items at their own paths. A run
    # in place writes every program of the package but the uninstaller.
    below = sorted(p.split(os.sep, 1)[1].upper() for p in seen if os.sep in p)
    expected = [p for p in packed if p != "ORVUNINST.EXE"]
    check(below == expected, "the launcher extracted the %d programs a run in place uses: %s"
          % (len(expected), seen))
    for path in seen:
        code, output = run(["osslsigncode", "verify", "-CAfile", cert, "-in",
                            os.path.join(catch, path)])
        check(code == 0, "osslsigncode verify of the extracted %s\n%s" % (path, output))


def pack_command(args, program):
    cmd = [args.packer, "pack-folder", "--project", os.path.join(ROOT, "examples/demo/project"),
           "--start", "start.txt", "--type", "run", "--kit", args.kit, "--launcher",
           args.launchers, "--output", program, "--icon",
           os.path.join(ROOT, "examples/demo/demo.ico")]
    for key, option in OPTIONS.items():
        cmd += [option, VERSION[key]]
    return cmd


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

    code, output = run(pack_command(args, program))
    check(code == 0, "pack-folder with an icon and a version\n" + output)
    if code != 0:
        return 1
    print("publishing: the demo is %s" % pe.load(program).kind)
    check_checksum(program, "the packed program")
    again = os.path.join(work, "Demo-again.exe")
    code, output = run(pack_command(args, again))
    check(code == 0 and read(again) == read(program), "packing twice gives the same bytes")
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
    check_checksum(signed, "the program signed by osslsigncode")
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

    xvfb, display = start_display()
    try:
        check_signed_items(args, work, cert, key, display)
    finally:
        subprocess.run([WINESERVER, "-k"], env=dict(os.environ,
                       WINEPREFIX=os.path.join(work, "prefix")), check=False)
        xvfb.terminate()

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
