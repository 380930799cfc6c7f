#!/usr/bin/env bash
# Makes the publisher's archives in build/release: for Windows a zip with the 32-bit packer.exe,
# both 32-bit launcher images, the 32-bit kit, the demo project, the README and the licence; for
# Linux a tar.gz with the host packer and the same images, kit and demo. The archives are
# reproducible: entries sorted, every time SOURCE_DATE_EPOCH (by default the last commit's),
# owners root. The version is the packer's own (packer --version, from the top-level project()).
#
#   bash scripts/release.sh                 builds host and win32, then writes the archives
#   bash scripts/release.sh --check         also checks them: made twice, equal; the Linux one
#                                           packs the demo natively; the Windows one is unpacked
#                                           into a fresh Wine prefix, packs the demo with its own
#                                           packer.exe, verifies it and runs it
#   --no-build  --win32-build DIR  --host-packer FILE  --out DIR   use existing builds
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=1
check=()
win32=build/win32
host_packer=build/host/tools/packer/packer
out=build/release
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --check) check=(--check) ;;
    --win32-build) win32=$2; shift ;;
    --host-packer) host_packer=$2; shift ;;
    --out) out=$2; shift ;;
    *) echo "release.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

if [ "$build" = 1 ]; then
  bash scripts/setup.sh
  jobs=$(nproc)
  cmake --preset host >/dev/null
  cmake --build --preset host -j "$jobs" --target packer
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j "$jobs"
fi

exec python3 scripts/release_archives.py --root "$root" --win32-build "$win32" \
  --host-packer "$host_packer" --out "$out" "${check[@]}"
