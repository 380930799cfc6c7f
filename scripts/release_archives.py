#!/usr/bin/env python3
"""The publisher's archives from finished builds (scripts/release.sh builds them first), and with
--check the proof that they are reproducible and enough on their own: the Linux archive packs the
demo with nothing else, and the Windows archive, unpacked into a fresh Wine prefix, packs the demo
with its own packer.exe (pack-folder, then verify --strict) and runs the result."""
import argparse
import gzip
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

# Run from ctest too: no compiled copies left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contracts  # noqa: E402

# Zip cannot hold times before 1980.
ZIP_EPOCH = 315532800


def kit_items():
    """The kit's programs as pack-folder stores them (a folder where the item has one)."""
    c = contracts.load()
    names = [c["kViewer"]]
    names += [name for name, _ in c["RUNTIME_FILES"] if name != c["kStartProject"]]
    names += [c["kUninstaller"], c["kScreensaver"], c["kPlugin"]]
    return [name.replace("\\", "/") for name in names]


def contents(args, system):
    """Maps each path inside the archive (below its top folder) to (source file, executable)."""
    root, win32 = args.root, args.win32_build
    files = {}
    if system == "windows":
        files["packer.exe"] = (os.path.join(win32, "tools/packer/packer.exe"), True)
    else:
        files["packer"] = (args.stripped_packer, True)
    for image in ("launcher.exe", "launcher-admin.exe"):
        files["launcher/" + image] = (os.path.join(win32, "app", image), False)
    for item in kit_items():
        files["kit/" + item] = (os.path.join(win32, "kit/bin", os.path.basename(item)), False)
    demo = os.path.join(root, "examples/demo")
    files["demo/demo.ico"] = (os.path.join(demo, "demo.ico"), False)
    for folder, _, names in os.walk(os.path.join(demo, "project")):
        for name in names:
            path = os.path.join(folder, name)
            files["demo/" + os.path.relpath(path, demo).replace(os.sep, "/")] = (path, False)
    files["README.md"] = (os.path.join(root, "README.md"), False)
    files["PACKER.md"] = (os.path.join(root, "tools/packer/README.md"), False)
    files["LICENSE"] = (os.path.join(root, "LICENSE"), False)
    missing = [source for source, _ in files.values() if not os.path.isfile(source)]
    if missing:
        raise SystemExit("release: not built or missing: " + ", ".join(missing))
    return files


def read(path):
    with open(path, "rb") as f:
        return f.read()


def folders_of(paths):
    folders = set()
    for path in paths:
        parts = path.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add("/".join(parts[:i]))
    return sorted(folders)


def write_zip(path, top, files, epoch):
    stamp = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for name in folders_of(files):
            info = zipfile.ZipInfo(top + "/" + name + "/", stamp)
            info.create_system = 3
            info.external_attr = (0o40755 << 16) | 0x10
            archive.writestr(info, b"")
        for name in sorted(files):
            source, executable = files[name]
            info = zipfile.ZipInfo(top + "/" + name, stamp)
            info.create_system = 3
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, read(source), compresslevel=9)


def write_tar_gz(path, top, files, epoch):
    def entry(name, kind, mode, size=0):
        info = tarfile.TarInfo(top + "/" + name if name else top)
        info.type, info.mode, info.size, info.mtime = kind, mode, size, epoch
        info.uid = info.gid = 0
        info.uname = info.gname = "root"
        return info

    with open(path, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as gz, \
            tarfile.open(fileobj=gz, mode="w", format=tarfile.GNU_FORMAT) as archive:
        archive.addfile(entry("", tarfile.DIRTYPE, 0o755))
        for name in folders_of(files):
            archive.addfile(entry(name, tarfile.DIRTYPE, 0o755))
        for name in sorted(files):
            source, executable = files[name]
            data = read(source)
            archive.addfile(entry(name, tarfile.REGTYPE, 0o755 if executable else 0o644, len(data)),
                            io.BytesIO(data))


def version_of(packer):
    text = subprocess.run([packer, "--version"], capture_output=True, text=True, check=True).stdout
    return text.split()[-1]


def make_archives(args, out):
    version = version_of(args.host_packer)
    top = "orvane-publisher-" + version
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", ZIP_EPOCH))
    os.makedirs(out, exist_ok=True)
    # The host build keeps its debugging information; the download does not need it.
    args.stripped_packer = os.path.join(out, "packer.stripped")
    subprocess.run(["strip", "--strip-all", "-o", args.stripped_packer, args.host_packer],
                   check=True)
    windows = os.path.join(out, top + "-windows.zip")
    linux = os.path.join(out, top + "-linux-x86_64.tar.gz")
    write_zip(windows, top, contents(args, "windows"), epoch)
    write_tar_gz(linux, top, contents(args, "linux"), epoch)
    os.remove(args.stripped_packer)
    return top, windows, linux


# ---------------------------------------------------------------------------------------------
# Checks

failures = []


def check(ok, what, detail=""):
    print(("ok: " if ok else "FAIL: ") + what + ("" if ok or not detail else "\n" + detail),
          flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(cmd, env=None, timeout=300, cwd=None):
    result = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=timeout,
                            cwd=cwd, stdin=subprocess.DEVNULL)
    return result.returncode, result.stdout + result.stderr


def pack_demo_args(packer_dir, sep, output):
    """pack-folder for the demo, every path inside the unpacked archive (sep: its separator)."""
    j = lambda *parts: sep.join((packer_dir,) + parts)  # noqa: E731
    return ["pack-folder", "--project", j("demo", "project"), "--start", "start.txt", "--type",
            "run", "--kit", j("kit"), "--launcher", j("launcher"), "--output", output,
            "--icon", j("demo", "demo.ico"), "--product-name", "Orvane Demo",
            "--file-version", "1.0.0.0"]


def check_linux(linux, top, work):
    folder = os.path.join(work, "linux")
    with tarfile.open(linux) as archive:
        archive.extractall(folder)
    base = os.path.join(folder, top)
    packer = os.path.join(base, "packer")
    program = os.path.join(work, "linux-demo.exe")
    code, output = run([packer] + pack_demo_args(base, "/", program))
    check(code == 0, "Linux archive: pack-folder of the demo", output)
    code, output = run([packer, "verify", "--strict", program])
    check(code == 0 and "ok:" in output, "Linux archive: verify --strict", output)
    return program


class Display:
    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"], pass_fds=(write_fd,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.name = ":" + f.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def check_windows(windows, top, work, linux_program):
    """A fresh prefix holds nothing but Wine itself and the unpacked archive."""
    wine = shutil.which("wine") or "wine"
    wineserver = shutil.which("wineserver") or "wineserver"
    prefix = os.path.join(work, "prefix")
    display = Display()
    env = dict(os.environ, WINEPREFIX=prefix, DISPLAY=display.name, WINEDEBUG="-all",
               WINEDLLOVERRIDES="winemenubuilder.exe=d")
    try:
        code, output = run([wine, "wineboot", "-i"], env, 600)
        if not check(code == 0, "a fresh Wine prefix", output):
            return
        # Without a window manager Wine waits at every window it manages.
        run([wine, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N",
             "/f"], env)
        with zipfile.ZipFile(windows) as archive:
            archive.extractall(os.path.join(prefix, "drive_c"))
        base = "C:\\" + top
        program = r"C:\out\Demo.exe"
        os.makedirs(os.path.join(prefix, "drive_c", "out"))
        packer = base + r"\packer.exe"
        code, output = run([wine, packer, "--version"], env)
        check(code == 0 and top.rsplit("-", 1)[-1] in output, "packer.exe --version", output)
        code, output = run([wine, packer] + pack_demo_args(base, "\\", program), env)
        check(code == 0, "Windows archive: packer.exe pack-folder of the demo", output)
        code, output = run([wine, packer, "verify", "--strict", program], env)
        check(code == 0 and "ok:" in output, "Windows archive: packer.exe verify --strict", output)
        written = os.path.join(prefix, "drive_c", "out", "Demo.exe")
        if os.path.isfile(written) and linux_program and os.path.isfile(linux_program):
            check(read(written) == read(linux_program),
                  "packer.exe under Wine and the Linux packer write the same program")
        report = os.path.join(prefix, "drive_c", "orvane-demo-report.txt")
        code, output = run([wine, program], env, 300)
        run([wineserver, "-w"], env, 120)
        seen = {}
        if os.path.isfile(report):
            for line in open(report, encoding="latin-1"):
                key, _, value = line.rstrip("\n").partition("=")
                seen[key] = value
        check(code == 0 and seen.get("decoded") == "yes",
              "the packed demo runs: the viewer decoded its project (exit %d, report %s)"
              % (code, seen or "missing"), output)
        temp = os.path.join(prefix, "drive_c", "users", os.environ.get("USER", "root"), "Temp")
        left = sorted(os.listdir(temp)) if os.path.isdir(temp) else []
        check(not left, "nothing left in the temporary folder (%s)" % left)
    finally:
        run([wineserver, "-k"], env, 60)
        display.close()


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--root", required=True)
    p.add_argument("--win32-build", required=True)
    p.add_argument("--host-packer", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--check", action="store_true")
    args = p.parse_args()
    args.win32_build = os.path.abspath(args.win32_build)
    args.host_packer = os.path.abspath(args.host_packer)
    top, windows, linux = make_archives(args, args.out)
    for archive in (windows, linux):
        print("%s: %d bytes" % (archive, os.path.getsize(archive)))
    if not args.check:
        return 0
    work = tempfile.mkdtemp(prefix="release-check-")
    again = make_archives(args, os.path.join(work, "again"))
    for first, second in ((windows, again[1]), (linux, again[2])):
        check(read(first) == read(second), "made twice, equal: " + os.path.basename(first))
    linux_program = check_linux(linux, top, work)
    check_windows(windows, top, work, linux_program)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    print("release: %d checks failed (kept %s)" % (len(failures), work) if failures
          else "release: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
