#!/usr/bin/env python3
"""Whole-program benchmarks under Wine: runs in place of reference packages against the floor
(bench_floor: only the unavoidable work), folder installation against an NSIS installer of the
same files, and unzip of the same files natively. Prints medians of several interleaved runs
and the goals beside them. Reference packages are generated once under --data and reused."""
import argparse
import glob
import json
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import contracts  # noqa: E402  (the item names, read from the launcher's headers)

# /usr/bin/wine runs the 32-bit images (the shipped ones) and the 64-bit ones alike; the prefix
# is made by the 64-bit loader, so that the 32-bit ones run as on a 64-bit Windows.
WINE = shutil.which("wine") or "wine"
WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64" if os.path.exists("/usr/lib/wine/wineserver64") else "wineserver"
MB = 1 << 20
# Bump when the generated payloads change, so cached ones are rebuilt.
PAYLOAD_VERSION = "3"

# The runtime libraries but the engine, which make_tree copies from the kit.
RUNTIME_PAYLOAD = [name for name, _ in contracts.runtime_libraries() if name != contracts.kEngine]
START = "name=Bench\nseconds=1\ncache=0\n"
PROJECT = "Bench"


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------- payloads

def real_binaries(count):
    """count real binaries of 1-8 MB from this machine, spread over that range of sizes."""
    found = set()
    for pattern in ["/usr/lib/x86_64-linux-gnu/*.so*", "/usr/lib/x86_64-linux-gnu/*/*.so*",
                    "/usr/x86_64-w64-mingw32/lib/*", "/usr/lib/gcc/x86_64-w64-mingw32/*/*",
                    "/usr/bin/*", "/usr/lib/wine/*/*"]:
        for path in glob.glob(pattern):
            if os.path.isfile(path) and not os.path.islink(path):
                size = os.path.getsize(path)
                if MB <= size <= 8 * MB:
                    found.add((size, path))
    ranked = sorted(found)
    if len(ranked) < count:
        sys.exit("bench: only %d binaries of 1-8 MB found on this machine" % len(ranked))
    step = (len(ranked) - 1) / (count - 1)
    return [ranked[round(i * step)][1] for i in range(count)]


TEXT = ("".join(chr(32 + (i * 7919) % 95) for i in range(8192)) + "\n").encode() * 8


def content_bytes(rng):
    size = rng.randint(1024, 4096)
    start = rng.randint(0, len(TEXT) - size)
    return TEXT[start:start + size]


def content_names(count, rng):
    """Nested folders: data\\gNN\\hNN\\fNNNNN.txt, about 50 files a folder."""
    names = []
    for i in range(count):
        folder = i // 50
        names.append("data/g%02d/h%02d/f%05d.%s" % (folder // 10, folder % 10, i,
                                                    rng.choice(["txt", "bin", "dat"])))
    return names


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_tree(payload, tree, kit, viewer):
    """The files a run in place or an installation leaves: viewer, engine, runtime, uninstaller,
    start project, channels and content. Returns (zlib-form names, channel names, content)."""
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    shutil.copy2(viewer, os.path.join(tree, contracts.kViewer))
    for name in (contracts.kEngine, contracts.kUninstaller):
        shutil.copy2(os.path.join(kit, name), os.path.join(tree, name))
    write(os.path.join(tree, contracts.kStartProject), START.encode())
    rng = random.Random(payload["name"])
    libraries = real_binaries(payload["libraries"]) if payload["libraries"] else []
    runtime_sources = libraries[:len(RUNTIME_PAYLOAD)]
    for i, name in enumerate(RUNTIME_PAYLOAD):
        source = runtime_sources[i] if i < len(runtime_sources) else os.path.join(
            kit, name.split("\\")[-1])
        target = os.path.join(tree, *name.split("\\"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)
    channels = []
    for i, source in enumerate(libraries[len(RUNTIME_PAYLOAD):]):
        name = "%s/Bench%02d.dll" % ("channels" if i % 2 == 0 else "3rd", i)
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        shutil.copyfile(source, os.path.join(tree, name))
        channels.append(name)
    content = content_names(payload["files"], rng)
    for name in content:
        write(os.path.join(tree, name), content_bytes(rng))
    if payload.get("big"):
        big = "data/big/scene.bin"
        os.makedirs(os.path.join(tree, "data/big"))
        with open(os.path.join(tree, big), "wb") as f:
            chunk = b"".join(open(p, "rb").read() for p in real_binaries(4))
            left = payload["big"]
            while left > 0:
                f.write(chunk[:left])
                left -= min(left, len(chunk))
        content.append(big)
    return channels, content


def backslashed(name):
    return "\\" + name.replace("/", "\\")


def manifest(payload, tree, channels, content, project_type):
    items = [{"name": "ProjectType", "number": project_type}, {"name": "CheckDx8", "flag": 0}]
    if project_type == 2:
        items += [{"name": "RunAfterInstall", "flag": 0},
                  {"name": "InstallPath", "text": "C:\\bench\\ours"},
                  {"name": "ShortCutName", "text": "\\Bench\\Bench"},
                  {"name": "ProjectName", "text": PROJECT}]
    for name in (contracts.kViewer, contracts.kEngine):
        items.append({"name": name, "file": name, "form": "zlib"})
    for name in RUNTIME_PAYLOAD:
        items.append({"name": name, "file": name.replace("\\", "/"), "form": "zlib"})
    items.append({"name": contracts.kStartProject, "file": contracts.kStartProject, "form": "tmkf"})
    if project_type == 2:
        items.append({"name": contracts.kUninstaller, "file": contracts.kUninstaller,
                      "form": "zlib"})
    chan = [backslashed(c) for c in channels if c.startswith("channels/")]
    third = [backslashed(c) for c in channels if c.startswith("3rd/")]
    files = [backslashed(c) for c in content]
    items += [
        {"category": "CHANNELINFO", "list": "ChannelItemNameID", "count": "ChannelCount",
         "names": chan},
        {"category": "CHANNELINFO", "list": "ChannelDLLItemNameID", "count": "ChannelDLLCount",
         "names": third},
        {"category": "FILEINFO", "list": "ItemNameID", "count": "FileCount", "names": files},
    ]
    for name in channels:
        items.append({"name": backslashed(name), "file": name, "form": "tmkf"})
    for name in content:
        items.append({"name": backslashed(name), "file": name, "form": "raw"})
    return {"items": items}


def open_manifest(entries):
    """ProjectType 0: the launcher reads the index and ends. entries items in all."""
    items = [{"name": "ProjectType", "number": 0}]
    items += [{"name": "\\data\\f%05d.txt" % i, "hex": "%08x" % i} for i in range(entries - 1)]
    return {"items": items}


def package_body(exe):
    """The package part of a built executable (without the trailing offset)."""
    data = open(exe, "rb").read()
    offset = struct.unpack("<I", data[-4:])[0]
    return data[offset:-4]


def assemble(launcher, body, out):
    """launcher + package + offset: the packer's output for another build of the launcher."""
    image = open(launcher, "rb").read()
    with open(out, "wb") as f:
        f.write(image)
        f.write(body)
        f.write(struct.pack("<I", len(image)))


def pack(packer, launcher, manifest_doc, folder, name):
    path = os.path.join(folder, name + ".json")
    with open(path, "w") as f:
        json.dump(manifest_doc, f)
    exe = os.path.join(folder, name + ".built.exe")
    # The launcher's folder: the packer takes the image whose execution level fits the type.
    subprocess.run([packer, "build", "--manifest", path, "--launcher", os.path.dirname(launcher),
                    "--output", exe],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, name + ".pkg"), "wb") as f:
        f.write(package_body(exe))
    os.remove(exe)


NSIS_SCRIPT = r"""Unicode true
Target amd64-unicode
SetCompressor zlib
Name "Bench"
OutFile "{out}"
InstallDir "C:\bench\nsis"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "$INSTDIR"
  File /r "{tree}/*"
{extra}SectionEnd
"""

# What our folder installation does besides the files, for the peer that does the same work:
# an uninstaller, the two Start-menu links and the uninstall entry.
NSIS_FULL_EXTRA = r"""  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\BenchNSIS"
  CreateShortCut "$SMPROGRAMS\BenchNSIS\Bench.lnk" "$INSTDIR\OrvaneViewer.exe" "ORVStart.orv"
  CreateShortCut "$SMPROGRAMS\BenchNSIS\Bench Uninstall.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\BenchNSIS" "DisplayName" "Bench"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\BenchNSIS" "UninstallString" '"$INSTDIR\uninstall.exe"'
SectionEnd
Section "Uninstall"
  RMDir /r "$INSTDIR"
"""

NSIS_PEERS = {"nsis": "", "nsis-full": NSIS_FULL_EXTRA}


def build_nsis_peers(folder):
    """The NSIS installers of a payload's tree, rebuilt when their scripts change."""
    tree = os.path.join(folder, "tree")
    for name, extra in NSIS_PEERS.items():
        script = NSIS_SCRIPT.format(out=os.path.join(folder, name + ".exe"), tree=tree,
                                    extra=extra)
        nsi = os.path.join(folder, name + ".nsi")
        if os.path.exists(nsi) and open(nsi).read() == script and \
                os.path.exists(os.path.join(folder, name + ".exe")):
            continue
        with open(nsi, "w") as f:
            f.write(script)
        subprocess.run(["makensis", "-V1", nsi], check=True, stdout=subprocess.DEVNULL)


def prepare_payload(payload, data, tools):
    folder = os.path.join(data, payload["name"])
    stamp = os.path.join(folder, "stamp")
    want = json.dumps([PAYLOAD_VERSION, payload])
    if os.path.exists(stamp) and open(stamp).read() == want:
        if payload.get("peers"):
            build_nsis_peers(folder)
        return folder
    log("bench: generating %s (once; cached in %s)" % (payload["name"], folder))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if payload.get("open"):
        pack(tools["packer"], tools["launcher"], open_manifest(payload["open"]), folder, "run")
    else:
        tree = os.path.join(folder, "tree")
        channels, content = make_tree(payload, tree, tools["kit"], tools["viewer"])
        for kind, project_type in (("run", 1), ("folder", 2)):
            doc = manifest(payload, tree, channels, content, project_type)
            with open(os.path.join(tree, "..", kind + ".json"), "w") as f:
                json.dump(doc, f)
            subprocess.run([tools["packer"], "build", "--manifest", os.path.join(folder, kind + ".json"),
                            "--base-dir", tree, "--launcher", os.path.dirname(tools["launcher"]),
                            "--output",
                            os.path.join(folder, kind + ".built.exe")],
                           check=True, stdout=subprocess.DEVNULL)
            built = os.path.join(folder, kind + ".built.exe")
            with open(os.path.join(folder, kind + ".pkg"), "wb") as f:
                f.write(package_body(built))
            os.remove(built)
        if payload.get("peers"):
            subprocess.run(["zip", "-q", "-r", os.path.join(folder, "files.zip"), "."], cwd=tree,
                           check=True)
    with open(stamp, "w") as f:
        f.write(want)
    if payload.get("peers"):
        build_nsis_peers(folder)
    return folder


def largest_item(exe):
    """Max over the items of stored bytes + inflated bytes (stored only for raw items)."""
    data = open(exe, "rb").read()
    offset = struct.unpack("<I", data[-4:])[0]
    at = offset + 36
    count = struct.unpack_from("<I", data, at)[0]
    at += 4
    sizes = []
    for _ in range(count):
        for _ in range(2):
            length = struct.unpack_from("<I", data, at)[0]
            at += 4 + length
        sizes.append(struct.unpack_from("<I", data, at)[0])
        at += 8
    header = struct.unpack_from("<I", data, at)[0]
    pos = offset + header
    best = 0
    for size in sizes:
        item = data[pos:pos + size]
        need = size
        if size > 6 and item[:4] == b"TMKF":
            need += struct.unpack_from("<I", item, 8)[0]
        elif size > 6 and item[0] == 0x78 and (item[0] * 256 + item[1]) % 31 == 0:
            need += struct.unpack_from("<I", item, size - 4)[0]
        best = max(best, need)
        pos += size
    return best


# ---------------------------------------------------------------------------------- running

class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winemenubuilder.exe=d")
        self.xvfb = None
        if not self.env.get("DISPLAY"):
            for number in range(150, 200):
                if not os.path.exists("/tmp/.X11-unix/X%d" % number) and \
                        not os.path.exists("/tmp/.X%d-lock" % number):
                    self.xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0",
                                                  "1024x768x24", "-nolisten", "tcp"],
                                                 stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL)
                    self.env["DISPLAY"] = ":%d" % number
                    for _ in range(50):
                        if os.path.exists("/tmp/.X11-unix/X%d" % number):
                            break
                        time.sleep(0.1)
                    break
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            os.makedirs(prefix, exist_ok=True)
            subprocess.run([WINE64, "wineboot", "-i"], env=self.env, timeout=600,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.run("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N",
                     "/f")
            subprocess.run([WINESERVER, "-w"], env=self.env, timeout=120)
        # A persistent server: no server start-up inside any measured run.
        self.server = subprocess.Popen([WINESERVER, "-p", "-f"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run("cmd", "/c", "echo")
        user = os.environ.get("USER", "root")
        self.temp = os.path.join(prefix, "drive_c", "users", user, "Temp")
        os.makedirs(self.temp, exist_ok=True)

    def run(self, *args, timeout=900, env=None):
        done = subprocess.run([WINE, *args], env=env or self.env, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return done.stdout.decode("latin-1")

    def close(self):
        subprocess.run([WINESERVER, "-k"], env=self.env)
        self.server.wait(timeout=60)
        if self.xvfb is not None:
            self.xvfb.terminate()


def image_kind(path):
    """PE32 or PE32+, from the optional header's magic."""
    with open(path, "rb") as f:
        head = f.read(4096)
    at = struct.unpack_from("<I", head, 0x3C)[0] + 24
    return {0x10B: "PE32 (32-bit)", 0x20B: "PE32+ (x86_64)"}.get(
        struct.unpack_from("<H", head, at)[0], "not a PE image")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def fields(text):
    out = {}
    for token in text.split():
        key, _, value = token.partition("=")
        if value:
            try:
                out[key] = float(value)
            except ValueError:
                out[key] = value
    return out


def measured(wine, runner, exe, env=None):
    text = wine.run(runner, "--", *exe, env=env)
    got = fields(text)
    if "elapsed_ms" not in got:
        sys.exit("bench: no measurement from %s: %r" % (exe, text))
    return got


def leftovers(wine):
    return [n for n in os.listdir(wine.temp) if n.lower().startswith("orvane")]


def check_extraction(wine, tools, exe, floor_files):
    """One run before the timed ones: the viewer counts what the launcher extracted."""
    report = os.path.join(wine.prefix, "drive_c", "bench-viewer.txt")
    if os.path.exists(report):
        os.remove(report)
    env = dict(wine.env, ORV_BENCH_VIEWER_REPORT="C:\\bench-viewer.txt")
    measured(wine, tools["runner"], [exe], env=env)
    seen = fields(open(report).read()) if os.path.exists(report) else {}
    if seen.get("files") != floor_files:
        sys.exit("bench: %s extracted %s files, the floor %s" % (exe, seen.get("files"), floor_files))
    if leftovers(wine):
        sys.exit("bench: %s left %s in the temporary folder" % (exe, leftovers(wine)))


def install_ours(wine, tools, exe, folder_win, folder_unix, workdir):
    script = {"default_message_box": "leave", "steps": [
        {"window": {"caption": PROJECT + " Installation Options"},
         "actions": [{"do": "set_text", "id": 1000, "text": folder_win},
                     {"do": "click", "text": "Install"}]},
        {"window": {"static_contains": "Installation successfully completed"},
         "actions": [{"do": "click", "text": "OK"}]},
    ]}
    script_path = os.path.join(workdir, "install-script.json")
    # One log per run, kept for a look at where a slow one spent its time.
    runs = len([n for n in os.listdir(workdir) if n.startswith("install-log")])
    log_path = os.path.join(workdir, "install-log-%d.json" % (runs + 1))
    with open(script_path, "w") as f:
        json.dump(script, f)
    if os.path.exists(log_path):
        os.remove(log_path)
    wine.run(tools["uidriver"], "--script", windows_path(script_path), "--log",
             windows_path(log_path), "--timeout-ms", "300000", "--", exe)
    result = json.load(open(log_path))
    steps = result.get("steps", [])
    boxes = [w for w in result.get("windows", [])
             if "successfully" in w.get("text", "") or "successfully" in w.get("caption", "")]
    if len(steps) < 2 or steps[0].get("status") != "done" or not boxes:
        sys.exit("bench: the folder installation did not finish, see %s" % log_path)
    if not os.path.isdir(folder_unix):
        sys.exit("bench: nothing installed in %s" % folder_unix)
    shown = [w["t_ms"] for w in result.get("windows", []) if w.get("caption") == "Installing..."]
    # The total, and the part before the progress window appeared (the options dialog's end).
    total = boxes[0]["t_ms"] - steps[0]["done_ms"]
    return total, (shown[0] - steps[0]["done_ms"]) if shown else float("nan")


def unzip_ms(zip_path):
    target = tempfile.mkdtemp(prefix="bench-unzip-")
    started = time.perf_counter()
    subprocess.run(["unzip", "-q", "-o", zip_path, "-d", target], check=True)
    took = (time.perf_counter() - started) * 1000
    shutil.rmtree(target)
    return took


def median(values):
    return statistics.median(values) if values else float("nan")


# ---------------------------------------------------------------------------------- main

PAYLOADS = [
    {"name": "typical", "libraries": 20, "files": 5000, "peers": True},
    {"name": "files-0", "libraries": 0, "files": 0},
    {"name": "files-1k", "libraries": 0, "files": 1000},
    {"name": "files-5k", "libraries": 0, "files": 5000},
    {"name": "files-20k", "libraries": 0, "files": 20000, "peers": True},
    {"name": "big", "libraries": 0, "files": 0, "big": 200 * MB, "peers": True},
    {"name": "open-1", "open": 1},
    {"name": "open-10k", "open": 10000},
]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host-build")
    parser.add_argument("--win-build")
    parser.add_argument("--data", help="cache of generated packages and the prefix")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--open-runs", type=int, default=5,
                        help="extra interleaved starts of the 1- and 10,000-entry packages per "
                             "round: their difference is small beside a start's spread")
    parser.add_argument("--fixed-runs", type=int, default=4,
                        help="extra interleaved pairs of 'files-0' per round: its work (the fixed "
                             "cost, some 60 ms) is small beside a run's spread (some 30 ms)")
    parser.add_argument("--prefix", help="Wine prefix (default: DATA/prefix); on tmpfs the "
                                         "disk's write-back stays out of the figures")
    parser.add_argument("--no-install", action="store_true", help="skip the installation runs")
    parser.add_argument("--only", nargs="*", help="payload names to run (default: all)")
    parser.add_argument("--json", help="also write the medians here")
    parser.add_argument("--report", help="only print the tables of an earlier run's --json")
    args = parser.parse_args()
    if args.report:
        saved = json.load(open(args.report))
        report(saved["medians"], saved["runs"], saved.get("fixed_runs", 0))
        return

    win = os.path.abspath(args.win_build)
    tools = {
        "packer": os.path.join(os.path.abspath(args.host_build), "tools/packer/packer"),
        "launcher": os.path.join(win, "app/launcher.exe"),
        "kit": os.path.join(win, "kit/bin"),
        "viewer": os.path.join(win, "bench/bin/OrvaneViewer.exe"),
        "runner": os.path.join(win, "bench/bin/bench_runner.exe"),
        "floor": os.path.join(win, "bench/bin/bench_floor.exe"),
        "uidriver": os.path.join(win, "tests/e2e/uidriver.exe"),
    }
    log("bench: the launcher is %s" % image_kind(tools["launcher"]))
    data = os.path.abspath(args.data)
    payloads = [p for p in PAYLOADS if not args.only or p["name"] in args.only]
    folders = {p["name"]: prepare_payload(p, data, tools) for p in payloads}

    # Executables of the current launcher build around the cached packages.
    exes = {}
    for p in payloads:
        for kind in ("run", "folder"):
            body = os.path.join(folders[p["name"]], kind + ".pkg")
            if os.path.exists(body):
                out = os.path.join(folders[p["name"]], kind + ".exe")
                assemble(tools["launcher"], open(body, "rb").read(), out)
                exes[(p["name"], kind)] = out

    wine = Wine(os.path.abspath(args.prefix) if args.prefix else os.path.join(data, "prefix"))
    results = {p["name"]: {} for p in payloads}
    results["baseline"] = {}

    def add(name, key, got):
        for field in ("elapsed_ms", "peak_working_set", "peak_pagefile", "floor_viewer_ms",
                      "floor_removal_ms"):
            if field in got:
                results[name].setdefault(key + "." + field, []).append(got[field])

    try:
        floor_files = {}
        for p in payloads:
            if p.get("open"):
                continue
            exe = windows_path(exes[(p["name"], "run")])
            got = fields(wine.run(tools["floor"], exe))
            floor_files[p["name"]] = got.get("floor_files")
            check_extraction(wine, tools, exe, floor_files[p["name"]])
        log("bench: extraction checked against the floor for every package")

        for run in range(args.runs):
            log("bench: round %d of %d" % (run + 1, args.runs))
            add("baseline", "empty", measured(wine, tools["runner"], [windows_path(tools["viewer"])]))
            opening = [p["name"] for p in payloads if p.get("open")]
            for _ in range(args.open_runs + 1):
                for name in (opening if run % 2 == 0 else opening[::-1]):
                    exe = windows_path(exes[(name, "run")])
                    add(name, "ours", measured(wine, tools["runner"], [exe]))
            for p in payloads:
                name = p["name"]
                exe = windows_path(exes[(name, "run")])
                if p.get("open"):
                    continue
                # Interleaved, and the order alternates between rounds.
                order = ["ours", "floor"] if run % 2 == 0 else ["floor", "ours"]
                pairs = 1 + (args.fixed_runs if name == "files-0" else 0)
                for who in order * pairs:
                    if who == "ours":
                        got = measured(wine, tools["runner"], [exe])
                        if got.get("exit_code") != 0 or leftovers(wine):
                            sys.exit("bench: %s failed or left files behind" % name)
                    else:
                        got = measured(wine, tools["runner"], [windows_path(tools["floor"]), exe])
                    add(name, who, got)
                if p.get("peers") and not args.no_install:
                    target = os.path.join(wine.prefix, "drive_c", "bench")
                    shutil.rmtree(target, ignore_errors=True)
                    ms, before = install_ours(wine, tools, windows_path(exes[(name, "folder")]),
                                              "C:\\bench\\ours", os.path.join(target, "ours"),
                                              folders[name])
                    results[name].setdefault("install_ours.elapsed_ms", []).append(ms)
                    results[name].setdefault("install_ours_before_progress.elapsed_ms",
                                             []).append(before)
                    for peer in NSIS_PEERS:
                        nsis = windows_path(os.path.join(folders[name], peer + ".exe"))
                        got = measured(wine, tools["runner"], [nsis, "/S", "/D=C:\\bench\\" + peer])
                        if not os.path.isdir(os.path.join(target, peer)):
                            sys.exit("bench: NSIS installed nothing")
                        add(name, "install_" + peer.replace("-", "_"), got)
                    shutil.rmtree(target, ignore_errors=True)
                    results[name].setdefault("unzip.elapsed_ms", []).append(
                        unzip_ms(os.path.join(folders[name], "files.zip")))
    finally:
        wine.close()

    medians = {name: {k: median(v) for k, v in r.items()} for name, r in results.items()}
    for p in payloads:
        if not p.get("open"):
            medians[p["name"]]["largest_item"] = largest_item(exes[(p["name"], "run")])
            medians[p["name"]]["package_bytes"] = os.path.getsize(exes[(p["name"], "run")])
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"runs": args.runs, "fixed_runs": args.fixed_runs, "medians": medians,
                       "samples": results}, f, indent=1)
    report(medians, args.runs, args.fixed_runs)


def removal(m, name, count):
    """The floor's removal of a package's files, per content file beyond 'files-0'."""
    return (m[name].get("floor.floor_removal_ms", 0) -
            m["files-0"].get("floor.floor_removal_ms", 0)) / count


def per_file(m, name, count, who, without_removal):
    """Cost per content file: the run against the run of 'files-0', with or without the
    removal of the files as the floor timed it."""
    cost = (m[name][who + ".elapsed_ms"] - m["files-0"][who + ".elapsed_ms"]) / count
    return cost - removal(m, name, count) if without_removal else cost


def report(m, runs, fixed_runs):
    base = m["baseline"]
    # The launcher's own start (libraries, common controls, owner window, a 1-entry index) is
    # what the memory of a run is counted above.
    empty_ws = m.get("open-1", {}).get("ours.peak_working_set", 0)
    print("\nMedians of %d interleaved runs ('files-0': %d) (ms; memory in MB). 'work' = total "
          "minus the viewer phase the floor measured (start, the 1000 ms poll the launcher must "
          "keep, end)." % (runs, runs * (1 + fixed_runs)))
    print("empty process under the runner: %.1f ms; launcher start (ProjectType 0, 1 item): "
          "%.1f ms, peak working set %.1f MB" % (base.get("empty.elapsed_ms", 0),
                                                 m.get("open-1", {}).get("ours.elapsed_ms", 0),
                                                 empty_ws / MB))
    print()
    print("| package | ours ms | floor ms | ratio | work ours | work floor | work ratio | "
          "peak WS ours | peak WS floor | bound | ours above start |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for name in ("typical", "files-0", "files-1k", "files-5k", "files-20k", "big"):
        r = m.get(name)
        if not r or "ours.elapsed_ms" not in r:
            continue
        ours, floor, viewer = r["ours.elapsed_ms"], r["floor.elapsed_ms"], r["floor.floor_viewer_ms"]
        bound = r["largest_item"] + 16 * MB
        print("| %s | %.0f | %.0f | %.3f | %.0f | %.0f | %.3f | %.1f | %.1f | %.1f | %.1f |" % (
            name, ours, floor, ours / floor, ours - viewer, floor - viewer,
            (ours - viewer) / (floor - viewer), r["ours.peak_working_set"] / MB,
            r["floor.peak_working_set"] / MB, bound / MB,
            (r["ours.peak_working_set"] - empty_ws) / MB))
    print()
    if "files-0" in m and any(n in m for n in ("files-1k", "files-5k", "files-20k")):
        print("Per content file: the whole run, its removal of the files as the floor timed it "
              "(the same DeleteFileA calls in the same order), and the rest.")
        print("| content files | ours ms per file | floor ms per file | removal ms per file | "
              "ours without it | floor without it |")
        print("|---|---|---|---|---|---|")
        for name, count in (("files-1k", 1000), ("files-5k", 5000), ("files-20k", 20000)):
            if name in m:
                print("| %d | %.3f | %.3f | %.3f | %.3f | %.3f |" % (
                    count, per_file(m, name, count, "ours", False),
                    per_file(m, name, count, "floor", False), removal(m, name, count),
                    per_file(m, name, count, "ours", True),
                    per_file(m, name, count, "floor", True)))
        print()
    rows = [n for n in ("typical", "files-20k", "big") if n in m and "install_ours.elapsed_ms" in m[n]]
    if rows:
        print("NSIS: the files only; NSIS full: also an uninstaller, two links and the uninstall "
              "entry, as ours. Ours is timed from the options dialog's OK to the closing message.")
        print("| package | our installation ms | of it before the progress window | NSIS ms | "
              "ratio | NSIS full ms | ratio | unzip (native) ms |")
        print("|---|---|---|---|---|---|---|---|")
        for name in rows:
            r = m[name]
            ours, plain = r["install_ours.elapsed_ms"], r["install_nsis.elapsed_ms"]
            full = r.get("install_nsis_full.elapsed_ms", float("nan"))
            before = r.get("install_ours_before_progress.elapsed_ms", float("nan"))
            print("| %s | %.0f | %.0f | %.0f | %.3f | %.0f | %.3f | %.0f |" % (
                name, ours, before, plain, ours / plain, full, ours / full, r["unzip.elapsed_ms"]))
        print()
    if "open-10k" in m and "open-1" in m:
        o10, o1 = m["open-10k"]["ours.elapsed_ms"], m["open-1"]["ours.elapsed_ms"]
        print("opening: ProjectType 0 with 10,000 items %.1f ms, with 1 item %.1f ms: "
              "10,000 entries cost %.1f ms" % (o10, o1, o10 - o1))
        print()
    goals(m, empty_ws)


def goals(m, empty_ws):
    print("Goals (measured, not enforced):")

    def line(text, value, ok):
        print("  %-66s %-24s %s" % (text, value, "met" if ok else "MISSED"))

    def work_ratio(name):
        r = m[name]
        v = r["floor.floor_viewer_ms"]
        return (r["ours.elapsed_ms"] - v) / (r["floor.elapsed_ms"] - v)

    for name, bound in (("typical", 1.05), ("files-20k", 1.05), ("big", 1.05), ("files-0", 1.2)):
        if name in m and "ours.elapsed_ms" in m[name]:
            x = work_ratio(name)
            line("run in place '%s' within %.2fx of the floor (work)" % (name, bound), "%.3f" % x,
                 x <= bound)
    if all(n in m for n in ("files-0", "files-1k", "files-20k")):
        sizes = [(n, c) for n, c in (("files-1k", 1000), ("files-5k", 5000), ("files-20k", 20000))
                 if n in m]

        def spread(who, without_removal):
            values = [per_file(m, n, c, who, without_removal) for n, c in sizes]
            return max(values) / min(values) if min(values) > 0 else float("inf")

        # Wine's own cost per file grows with the number of files and folders (the floor shows
        # how much): ours must spread no more than the floor's.
        ours, floor = spread("ours", False), spread("floor", False)
        line("cost per content file, 1k to 20k: spread (max/min) <= the floor's",
             "ours %.2f, floor %.2f" % (ours, floor), ours <= floor)
        # Most of that growth is in deleting the files at the end, which both do with the same
        # calls at the same cost (the floor times it): what is left is where the two differ.
        print("  %-66s %s" % ("  ... without the removal of the files (the floor's, for both)",
                              "ours %.2f, floor %.2f" % (spread("ours", True),
                                                         spread("floor", True))))
    for name in ("typical", "files-20k"):
        if name in m and "install_ours.elapsed_ms" in m[name]:
            x = m[name]["install_ours.elapsed_ms"] / m[name]["install_nsis.elapsed_ms"]
            line("installation of '%s' at most 0.8x of NSIS" % name, "%.3f" % x, x <= 0.8)
            if "install_nsis_full.elapsed_ms" in m[name]:
                x = m[name]["install_ours.elapsed_ms"] / m[name]["install_nsis_full.elapsed_ms"]
                line("  ... of NSIS doing the same work (links, entry, uninstaller)", "%.3f" % x,
                     x <= 0.8)
    if "open-10k" in m and "open-1" in m:
        x = m["open-10k"]["ours.elapsed_ms"] - m["open-1"]["ours.elapsed_ms"]
        line("opening a 10,000-entry package under 20 ms", "%.1f ms" % x, x < 20)
    if "big" in m and "ours.peak_working_set" in m["big"]:
        above = m["big"]["ours.peak_working_set"] - empty_ws
        line("peak working set of 'big' less than 32 MB above start", "%.1f MB" % (above / MB),
             above < 32 * MB)
    for name in ("typical", "files-20k"):
        if name in m and "ours.peak_working_set" in m[name]:
            above = m[name]["ours.peak_working_set"] - empty_ws
            bound = m[name]["largest_item"] + 16 * MB
            line("peak memory of '%s' <= largest item + inflated + 16 MB" % name,
                 "%.1f / %.1f MB" % (above / MB, bound / MB), above <= bound)


if __name__ == "__main__":
    main()
