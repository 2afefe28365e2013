#!/usr/bin/env bash
# test.sh [BUILD_DIR]: sets the machine up, builds, and runs every test under Wine; then the
# host build (sanitizers, its tests, about two minutes of fuzzing) in BUILD_DIR/host.
# Exit code 0 when everything passed, else non-zero.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
# ctest and everything it starts inherit it.
source "$top/scripts/locale-env.sh"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$build"
wine_tests() { (cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@"); }
# Should Wine's server crash, the programs that waited on it run to their time limits, and
# wine-prefix.sh stop fails naming the crash. Only then, the tests that failed run once more,
# with fresh prefixes; any other failure stands.
log=$build/wine-tests.log
if ! wine_tests 2>&1 | tee "$log"; then
    grep -q "ended before stop; it crashed" "$log" || exit 1
    echo "test.sh: Wine's server crashed during this run (reported above); the failed tests" \
        "run once more"
    wine_tests --rerun-failed
fi
bash "$top/scripts/test-host.sh" "$build/host"
