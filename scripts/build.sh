#!/usr/bin/env bash
# build.sh [BUILD_DIR]: configures and builds everything with the cross toolchain (the DLL, the
# programs, the tests, the installer package), then the host regscript. Shows the build's
# progress every few seconds; the compiler's full output goes to BUILD_DIR/build.log, and its
# last lines are shown when the build fails. NUVRA_JOBS steps at once (by default the machine's
# cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
mkdir -p "$build"
log=$build/build.log
: > "$log"
started=$SECONDS
source "$top/scripts/job-count.sh"

# Runs a build command with its output in the log, printing the newest "[ NN%]" line that
# cmake's makefiles write whenever it changed, at most every 3 seconds, and a line at least
# every 9 seconds while one step takes long.
withProgress() {
    local label=$1 status=0 shown='' latest from printed=$SECONDS
    shift
    from=$(($(stat -c %s "$log") + 1))
    "$@" >>"$log" 2>&1 &
    local job=$!
    while kill -0 "$job" 2>/dev/null; do
        sleep 3
        latest=$(tail -c "+$from" "$log" | grep -aoE '^\[ *[0-9]+%\] .*' | tail -n 1 || true)
        if [ -n "$latest" ] && [ "$latest" != "$shown" ]; then
            echo "build: ${label:+$label }${latest:0:100}"
            shown=$latest
            printed=$SECONDS
        elif [ $((SECONDS - printed)) -ge 9 ]; then
            echo "build: ${label:+$label }still working on: ${shown:-the first step}"
            printed=$SECONDS
        fi
    done
    wait "$job" || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 30 "$log"
        echo "build: $label failed (exit code $status); the whole output is in $log"
        exit "$status"
    fi
}

if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "build: configuring $build (Release, mingw-w64 i686)"
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-mingw.cmake" >>"$log" 2>&1 ||
        { tail -n 30 "$log"; exit 1; }
fi
echo "build: building nuvra.dll, nuvractl, the tests and the package in $build"
withProgress "" cmake --build "$build" -j "$jobs"

# regscript for the host, in the host build's tree (scripts/test-host.sh builds the rest there).
host=$build/host
if [ ! -f "$host/CMakeCache.txt" ]; then
    echo "build: configuring $host (clang-14, the host build)"
    cmake -S "$top/host" -B "$host" -DCMAKE_C_COMPILER=clang-14 \
          -DCMAKE_CXX_COMPILER=clang++-14 >>"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
fi
echo "build: building the host regscript in $host"
withProgress "host" cmake --build "$host" -j "$jobs" --target regscript
echo "build: done in $((SECONDS - started)) s: $build/bin/nuvra.dll, $build/bin/nuvractl.exe," \
     "$host/bin/regscript"
