#!/usr/bin/env bash
# Runs every test: host unit tests (also under ASan + UBSan), a fuzz smoke run, the three builds,
# the end-to-end scenarios, conformance table, publishing and packer checks of the shipped 32-bit
# images under Wine in a 64-bit prefix, and a smoke run of the benchmarks. Ends with one line
# "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh || exit 1

jobs=$(nproc)
werror=-DORV_WERROR=ON
total_pass=0
total_fail=0
failed_steps=()

step() {  # step NAME COMMAND...
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    failed_steps+=("$name")
    return 1
  fi
}

# Counts a ctest run's results from its summary line.
run_ctest() {  # run_ctest NAME BUILD_DIR [ctest args]
  local name=$1 dir=$2
  shift 2
  local log
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    echo "$name: no test summary"
    failed_steps+=("$name")
    total_fail=$((total_fail + 1))
    return
  fi
  local failed all
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  all=$(echo "$line" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
  total_pass=$((total_pass + all - failed))
  total_fail=$((total_fail + failed))
  [ "$failed" -eq 0 ] || failed_steps+=("$name")
}

configure() {  # configure PRESET [extra]
  local preset=$1
  shift
  cmake --preset "$preset" "$werror" "$@" >/dev/null
}

step "configure host" configure host &&
  step "build host" cmake --build --preset host -j "$jobs" &&
  run_ctest "host tests" build/host

step "configure host-asan" configure host-asan &&
  step "build host-asan" cmake --build --preset host-asan -j "$jobs" &&
  run_ctest "host tests (ASan+UBSan)" build/host-asan

# The package fuzzer: every seed and past crash replayed, then a few minutes of new inputs.
if step "fuzz smoke" env FUZZ_WORK="$root/build/fuzz-smoke" bash scripts/fuzz.sh smoke "${ORV_FUZZ_SECONDS:-150}"; then
  total_pass=$((total_pass + 1))
else
  total_fail=$((total_fail + 1))
fi

# The shipped images: the 32-bit build runs every Wine test, as on a 64-bit Windows (WoW64).
step "configure win32" configure win32 -DORV_HOST_PACKER="$root/build/host/tools/packer/packer" &&
  step "build win32" cmake --build --preset win32 -j "$jobs" &&
  run_ctest "win32: images, packer, conformance table, scenarios, publishing under WoW64" \
    build/win32 -j 1
# Which images the Wine tests ran, and the scenarios' closing count (ctest shows the output of
# failed tests only).
grep -hE '^(images: |Wine, |publishing: the demo is|[0-9]+ passed, [0-9]+ failed)' \
  build/win32/Testing/Temporary/LastTest.log 2>/dev/null || true

# The x86_64 build adds what the 32-bit one cannot show: its images' checks, the engine's
# interface in the x86_64 calling convention (enginecheck) and the platform layer with 64-bit
# pointers (the conformance table). Its scenarios would repeat the 32-bit ones.
step "configure win64" configure win64 &&
  step "build win64" cmake --build --preset win64 -j "$jobs" &&
  run_ctest "win64: images, engine check, conformance table" build/win64 -j 1 \
    -R '^(launcher_image|launcher_admin_image|kit_images|kit_enginecheck|platform_conformance)$'

# The benchmarks measure and are never timed here: one round of the smallest packages checks
# that they still build and run (each extraction checked against the floor's, nothing left).
if step "bench smoke" bash bench/run.sh --runs 1 --no-install --host-build build/host \
  --win-build build/win32 --only files-0 open-1; then
  total_pass=$((total_pass + 1))
else
  total_fail=$((total_fail + 1))
fi

if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "failed: ${failed_steps[*]}"
  [ "$total_fail" -gt 0 ] || total_fail=${#failed_steps[@]}
fi
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
