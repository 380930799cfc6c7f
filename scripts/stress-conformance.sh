#!/usr/bin/env bash
# Runs the conformance table many times under Wine with two CPU-bound processes beside it, the
# load under which a race between the caller and the writing thread shows. Prints each failed
# run's failures and ends with "N runs, N failed".
#
#   scripts/stress-conformance.sh [--runs N] [--busy N] [--exe platform_conformance.exe]
# The program defaults to the 32-bit build's; a PE32+ one (build/win64) runs as well.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=50
busy=2
exe="$root/build/win32/tests/conformance/platform_conformance.exe"
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --exe) exe=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--runs N] [--busy N] [--exe PATH]" >&2; exit 2 ;;
  esac
done
[ -f "$exe" ] || { echo "no $exe: build the win32 preset first" >&2; exit 2; }

# A prefix of its own, made by the 64-bit loader so that it has SysWOW64; /usr/bin/wine runs
# both kinds of image in it.
export WINEPREFIX="$root/build/wine-stress"
export WINEDEBUG=-all
[ -d "$WINEPREFIX/drive_c/windows/syswow64" ] || /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
wineserver -p 60

hogs=()
stop_hogs() {
  local pid
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; done
  wineserver -k 2>/dev/null
}
trap stop_hogs EXIT
for _ in $(seq "$busy"); do
  sh -c 'while :; do :; done' &
  hogs+=($!)
done

failed=0
log=$(mktemp)
for i in $(seq "$runs"); do
  if ! wine "$exe" >"$log" 2>&1; then
    failed=$((failed + 1))
    echo "run $i failed:"
    grep -E '^(FAIL|     - )' "$log" || tail -n 5 "$log"
  fi
done
rm -f "$log"
echo "$runs runs, $failed failed"
[ "$failed" -eq 0 ]
