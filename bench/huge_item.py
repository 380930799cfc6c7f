#!/usr/bin/env python3
"""A run-in-place package whose one content item is 1.5 GB (written as stored), extracted by a
launcher build under Wine through bench_runner: prints the runner's time and peak memory, and
checks that the item arrived whole and nothing was left behind.

  python3 bench/huge_item.py --host-build build/bench-host --win-build build/bench-win32
         [--size-mb 1536] [--data build/huge] [--prefix /dev/shm/orv-bench-prefix]
The package is made once (the packer, a tree like the 'big' reference package's) and reused."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402

MB = 1 << 20


def make_item(path, size):
    """size bytes of a non-repeating-looking pattern; returns their CRC-32 in hex."""
    crc = 0
    block = bytearray(os.urandom(4 * MB))
    with open(path, "wb") as f:
        left, n = size, 0
        while left > 0:
            block[0:8] = n.to_bytes(8, "little")
            chunk = bytes(block[:min(left, len(block))])
            f.write(chunk)
            crc = zlib.crc32(chunk, crc)
            left -= len(chunk)
            n += 1
    return "%08x" % crc


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host-build", required=True)
    parser.add_argument("--win-build", required=True)
    parser.add_argument("--size-mb", type=int, default=1536)
    parser.add_argument("--data", default="build/huge")
    parser.add_argument("--prefix", default="/dev/shm/orv-bench-prefix")
    args = parser.parse_args()
    win = os.path.abspath(args.win_build)
    data = os.path.abspath(args.data)
    packer = os.path.join(os.path.abspath(args.host_build), "tools/packer/packer")
    launcher = os.path.join(win, "app/launcher.exe")
    kit = os.path.join(win, "kit/bin")
    viewer = os.path.join(win, "bench/bin/OrvaneViewer.exe")
    size = args.size_mb * MB

    stamp = os.path.join(data, "stamp")
    if not os.path.exists(stamp) or open(stamp).read().split()[0] != str(size):
        shutil.rmtree(data, ignore_errors=True)
        payload = {"name": "huge", "libraries": 0, "files": 0}
        tree = os.path.join(data, "tree")
        channels, content = bench.make_tree(payload, tree, kit, viewer)
        os.makedirs(os.path.join(tree, "data", "huge"))
        digest = make_item(os.path.join(tree, "data", "huge", "scene.bin"), size)
        content.append("data/huge/scene.bin")
        doc = bench.manifest(payload, tree, channels, content, 1)
        with open(os.path.join(data, "run.json"), "w") as f:
            json.dump(doc, f)
        built = os.path.join(data, "run.built.exe")
        subprocess.run([packer, "build", "--manifest", os.path.join(data, "run.json"),
                        "--base-dir", tree, "--launcher", launcher, "--output", built],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(data, "run.pkg"), "wb") as f:
            f.write(bench.package_body(built))
        os.remove(built)
        os.remove(os.path.join(tree, "data", "huge", "scene.bin"))
        with open(stamp, "w") as f:
            f.write("%d %s\n" % (size, digest))
    size_text, digest = open(stamp).read().split()
    exe = os.path.join(data, "run.exe")
    bench.assemble(launcher, open(os.path.join(data, "run.pkg"), "rb").read(), exe)
    print("package: %s, %.1f MB (item %d bytes), launcher %s" % (
        exe, os.path.getsize(exe) / MB, size, bench.image_kind(launcher)))

    wine = bench.Wine(os.path.abspath(args.prefix))
    try:
        # The viewer's report names what it found; the runner measures the whole run.
        report = os.path.join(wine.prefix, "drive_c", "bench-viewer.txt")
        if os.path.exists(report):
            os.remove(report)
        env = dict(wine.env, ORV_BENCH_VIEWER_REPORT="C:\\bench-viewer.txt",
                   ORV_BENCH_VIEWER_HASH="data\\huge\\scene.bin")
        got = bench.measured(wine, os.path.join(win, "bench/bin/bench_runner.exe"),
                             [bench.windows_path(exe)], env=env)
        text = open(report).read() if os.path.exists(report) else ""
        seen = {k: v for k, _, v in (t.partition("=") for t in text.split())}
        print("run: exit %s, %.0f ms, peak working set %.1f MB, peak pagefile %.1f MB" % (
            got.get("exit_code"), got["elapsed_ms"], got["peak_working_set"] / MB,
            got.get("peak_pagefile", 0) / MB))
        print("viewer found: %s" % " ".join("%s=%s" % kv for kv in seen.items()))
        print("item CRC-32: packed %s, extracted %s: %s" % (
            digest, seen.get("crc"), "whole" if seen.get("crc") == digest else "DIFFERENT"))
        print("left in the temporary folder: %s" % (bench.leftovers(wine) or "nothing"))
    finally:
        wine.close()


if __name__ == "__main__":
    main()
