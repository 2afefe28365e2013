#!/usr/bin/env bash
# test.sh [BUILD_DIR]: sets the machine up, builds, and runs every test under Wine; then the
# host build (sanitizers, its tests, about two minutes of fuzzing) in BUILD_DIR/host. NUVRA_JOBS
# says how many build steps and tests run at once (by default the machine's cores).
# Exit code 0 when everything passed, else non-zero.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
# ctest and everything it starts inherit it.
source "$top/scripts/locale-env.sh"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$build"
bash "$top/scripts/wine-tests.sh" "$build"
bash "$top/scripts/test-host.sh" "$build/host"
