#!/usr/bin/env bash
# Builds what the benchmarks need in their own build folders (or uses given ones), runs the
# host micro-benchmarks, then the whole-program runs under Wine (bench/bench.py) of the shipped
# 32-bit launcher, in a 64-bit prefix as on a 64-bit Windows; --x86-64 also runs the x86_64
# build's, its tables after the 32-bit ones.
#
#   bash bench/run.sh [--runs N] [--host-build DIR] [--win-build DIR] [--x86-64 [DIR]]
#                     [--no-micro] [--no-install] [--only NAME...]
# The Wine prefix lives in /dev/shm when it has room (ORV_BENCH_PREFIX overrides), so that the
# disk's write-back does not blur the comparisons.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
host=build/bench-host
win=build/bench-win32
win64=
runs=5
micro=1
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --host-build) host=$2; shift 2 ;;
    --win-build) win=$2; shift 2 ;;
    --x86-64)
      win64=build/bench-win64
      shift
      if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then win64=$1; shift; fi ;;
    --no-micro) micro=0; shift ;;
    --no-install) extra+=(--no-install); shift ;;
    --only) shift; extra+=(--only); while [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; do extra+=("$1"); shift; done ;;
    *) echo "usage: bash bench/run.sh [--runs N] [--host-build DIR] [--win-build DIR] [--x86-64 [DIR]] [--no-micro] [--no-install] [--only NAME...]" >&2; exit 2 ;;
  esac
done
jobs=2

bash scripts/setup.sh
# The peers: an NSIS installer of the same payload, and a zip of it for unzip.
if [[ " ${extra[*]-} " != *" --no-install "* ]]; then
  for tool in makensis:nsis zip:zip unzip:unzip; do
    if ! command -v "${tool%%:*}" >/dev/null; then
      apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${tool#*:}" >/dev/null
    fi
  done
fi
if [ ! -f "$host/build.ninja" ]; then
  cmake --preset host -B "$host" -DORV_WERROR=ON >/dev/null
fi
cmake --build "$host" -j "$jobs" --target packer bench_micro >/dev/null
build_win() {  # build_win PRESET DIR
  if [ ! -f "$2/build.ninja" ]; then
    cmake --preset "$1" -B "$2" -DORV_WERROR=ON -DORV_HOST_PACKER="$root/$host/tools/packer/packer" >/dev/null
  fi
  ninja -C "$2" -j "$jobs" app/launcher.exe app/launcher-admin.exe kit/bin/Zenthra.dll kit/bin/ORVUnInst.exe \
    $(printf "kit/bin/%s.dll " Quillet Dirrow Lodera 5C18E7A2-9B4D-4E61-B3F8-0D27C6A94E15 \
      A7F29D03-6E1B-4C85-92A4-E8B53D07F6C1 19E4B6C8-D273-4A5F-8E01-C6A9F2B47D38 \
      E82C07B5-31F9-4D6A-A5C3-7B14E96F02D8 msvcr71) \
    tests/e2e/uidriver.exe bench/bin/bench_runner.exe bench/bin/bench_floor.exe \
    bench/bin/OrvaneViewer.exe >/dev/null
}
build_win win32 "$win"
[ -z "$win64" ] || build_win win64 "$win64"

echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$micro" = 1 ]; then
  "$host/bench/bench_micro" --benchmark_min_time=0.2
fi
prefix=${ORV_BENCH_PREFIX:-}
shm_kb=$(df -k --output=avail /dev/shm 2>/dev/null | tail -1)
if [ -z "$prefix" ] && [ "${shm_kb:-0}" -gt 4000000 ]; then
  prefix=/dev/shm/orv-bench-prefix
fi
[ -n "$prefix" ] && extra+=(--prefix "$prefix")
python3 bench/bench.py --host-build "$host" --win-build "$win" --data build/bench-data \
  --runs "$runs" --json build/bench-data/results.json "${extra[@]}"
if [ -n "$win64" ]; then
  # Data of its own: the generated packages carry the kit of their build.
  echo "== the same with the x86_64 build"
  python3 bench/bench.py --host-build "$host" --win-build "$win64" --data build/bench-data-x86_64 \
    --runs "$runs" --json build/bench-data-x86_64/results.json "${extra[@]}"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
