#!/usr/bin/env bash
# The main job: builds the launchers, the kit and the packer, packs the demo project the way a
# publisher does (pack-folder, with the publisher's icon and version), checks it and runs it under
# Wine (in a private prefix, on a virtual display when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs" --target packer >/dev/null
# The shipped, 32-bit, images; Wine runs them in a 64-bit prefix as a 64-bit Windows does.
cmake --preset win32 -DORV_HOST_PACKER="$PWD/build/host/tools/packer/packer" >/dev/null
cmake --build --preset win32 -j "$jobs" >/dev/null

out=build/demo
mkdir -p "$out"
packer=build/host/tools/packer/packer
# build/win32/app holds both launcher images; the packer takes the one the type needs.
"$packer" pack-folder --project examples/demo/project --start start.txt --type run \
  --kit build/win32/kit/bin --launcher build/win32/app --output "$out/DemoProject.exe" \
  --icon examples/demo/demo.ico --product-name "Orvane Demo" --company "Tillmark" \
  --file-version 1.0.0.0 --description "Orvane demo project" --copyright "Tillmark demo content"
"$packer" list "$out/DemoProject.exe"
"$packer" verify --strict "$out/DemoProject.exe"

if [ "${ORV_DEMO_NO_WINE:-0}" = 1 ]; then exit 0; fi
python3 examples/demo/run_demo.py --exe "$out/DemoProject.exe" --out "$out" \
  --driver build/win32/tests/e2e/uidriver.exe
