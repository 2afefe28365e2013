#!/usr/bin/env bash
# test.sh [BUILD_DIR]: sets the machine up, builds, and runs every test under Wine; then the
# host build (sanitizers, its tests, about two minutes of fuzzing) in BUILD_DIR/host.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$build"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
bash "$top/scripts/test-host.sh" "$build/host"
