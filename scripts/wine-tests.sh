#!/usr/bin/env bash
# wine-tests.sh BUILD_DIR: runs the Wine tests of a finished build (ctest in BUILD_DIR, NUVRA_JOBS
# at once), with their whole output in BUILD_DIR/wine-tests.log. Should Wine's server crash, the
# programs that waited on it run to their time limits, and wine-prefix.sh stop fails saying that
# it crashed. Only then, the tests that failed run once more, with fresh prefixes, and the run
# passes only when they do; any other failure stands.
# Exit codes: 0 passed, 1 a test failed, 2 usage.
set -euo pipefail
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    echo "usage: $0 BUILD_DIR"
    exit 0
fi
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
source "$(dirname "$0")/job-count.sh"
ctestInBuild() { (cd "$build" && ctest --output-on-failure -j "$jobs" "$@"); }
log=$build/wine-tests.log
if ctestInBuild 2>&1 | tee "$log"; then
    exit 0
fi
if ! grep -q "ended before stop; it crashed" "$log"; then
    exit 1
fi
echo "wine-tests.sh: Wine's server crashed during this run (reported above); the failed tests" \
    "run once more" | tee -a "$log"
ctestInBuild --rerun-failed 2>&1 | tee -a "$log" || exit 1
