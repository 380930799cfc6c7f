#!/usr/bin/env bash
# The package fuzzers (libFuzzer, ASan + UBSan, host only): reader_fuzzer, the reader alone on an
# in-memory file (tens of thousands of runs a second), and package_fuzzer, extraction and run
# mode's steps on the fake platform (about a thousand a second).
#   scripts/fuzz.sh smoke [SECONDS]         build, replay the seeds and every file in
#                                           fuzz/regressions through both, then fuzz each for
#                                           half of SECONDS (180)
#   scripts/fuzz.sh campaign RUNS [SECONDS] a campaign of RUNS executions in all, both targets
#                                           at once: the reader 99 in 100 of them, the whole
#                                           steps the rest (each stops early after SECONDS when
#                                           given); corpora and logs stay in $FUZZ_WORK
#                                           (/tmp/orv-fuzz)
# The seeds in fuzz/corpus come from the package writer: package_fuzz_seeds fuzz/corpus.
# Any crash, leak, sanitizer report, out-of-memory or timeout fails the script; libFuzzer leaves
# the reproducer in $FUZZ_WORK/artifacts: copy it into fuzz/regressions once fixed.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

mode=${1:-}
build=${FUZZ_BUILD_DIR:-build/fuzz}
work=${FUZZ_WORK:-/tmp/orv-fuzz}
targets=(reader_fuzzer package_fuzzer)
options=(-dict=fuzz/package.dict -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=10
         -print_final_stats=1)

build_fuzzers() {
  cmake --preset fuzz -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" package_fuzz_seeds
  for target in "${targets[@]}"; do
    mkdir -p "$work/corpus-$target" "$work/artifacts"
  done
}

# Every regression input and seed must run clean on its own, through each target.
replay() {
  local inputs=(fuzz/corpus/*)
  for f in fuzz/regressions/*; do
    [ "$(basename "$f")" != README.md ] && inputs+=("$f")
  done
  for target in "${targets[@]}"; do
    echo "fuzz: replaying ${#inputs[@]} inputs through $target"
    "$build/fuzz/$target" "${options[@]}" -runs=1 "${inputs[@]}" >"$work/replay-$target.log" 2>&1 || {
      cat "$work/replay-$target.log"
      echo "fuzz: a regression input fails in $target"
      return 1
    }
  done
}

fuzz() {  # fuzz TARGET LOG [libFuzzer options]
  local target=$1 log=$2
  shift 2
  echo "fuzz: $target, log in $log"
  if ! "$build/fuzz/$target" "${options[@]}" -artifact_prefix="$work/artifacts/$target-" "$@" \
    "$work/corpus-$target" fuzz/corpus >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $target FAILED (reproducer in $work/artifacts)"
    return 1
  fi
  grep -E '^(#[0-9]+ +DONE|stat::|Done )' "$log" | sed "s/^/$target: /" || true
}

case "$mode" in
  smoke)
    seconds=${2:-180}
    build_fuzzers
    replay
    for target in "${targets[@]}"; do
      fuzz "$target" "$work/smoke-$target.log" -max_total_time=$((seconds / 2))
    done
    echo "fuzz: smoke passed"
    ;;
  campaign)
    runs=${2:?usage: scripts/fuzz.sh campaign RUNS [SECONDS]}
    build_fuzzers
    replay
    limit=()
    [ -n "${3:-}" ] && limit=(-max_total_time="$3")
    fuzz reader_fuzzer "$work/campaign-reader_fuzzer.log" -runs=$((runs - runs / 100)) \
      "${limit[@]}" &
    reader=$!
    status=0
    fuzz package_fuzzer "$work/campaign-package_fuzzer.log" -runs=$((runs / 100)) \
      "${limit[@]}" || status=1
    wait "$reader" || status=1
    exit "$status"
    ;;
  *)
    sed -n "2,16p" "$0"
    exit 2
    ;;
esac
