#!/usr/bin/env bash
# demo.sh [BUILD_DIR]: sets the machine up, builds, and runs the demo under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$build"
prefix=$build/wine/demo32
[ -d "$prefix" ] || bash "$top/scripts/wine-prefix.sh" create "$prefix" win32
cd "$build/bin"
bash "$top/scripts/wine-run.sh" "$prefix" demo.exe nuvra.dll
bash "$top/scripts/wine-prefix.sh" stop "$prefix"
