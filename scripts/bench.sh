#!/usr/bin/env bash
# bench.sh [BUILD_DIR]
# Runs every benchmark program of both builds, each in a prefix of its architecture: the 32-bit
# programs (bin/) in a win32 prefix, the 64-bit ones (bin64/) in a win64 prefix, both made under
# BUILD_DIR/wine once. Prints each program's ratios under a heading that names the build.
# Needs a finished build (scripts/build.sh).
# Exit codes: 0 every program measured; 1 one could not; 2 usage or no build.
set -euo pipefail
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    echo "usage: $0 [BUILD_DIR]"
    sed -n '3,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
programs=(dll_bench proxy_bench dispatch_bench registrar_bench)
for bin in "$build/bin" "$build/bin64"; do
    for program in "${programs[@]}"; do
        [ -f "$bin/$program.exe" ] || { echo "no $bin/$program.exe: run scripts/build.sh" >&2; exit 2; }
    done
done

status=0
for arch in win32 win64; do
    bin=$build/bin
    bits=32
    if [ $arch = win64 ]; then
        bin=$build/bin64
        bits=64
    fi
    prefix=$build/wine/bench$bits
    bash "$top/scripts/wine-prefix.sh" start "$prefix" $arch
    for program in "${programs[@]}"; do
        echo "== $program, $bits-bit build ($arch prefix)"
        (cd "$bin" && WINEARCH=$arch bash "$top/scripts/wine-run.sh" "$prefix" "$program.exe") ||
            { echo "$program of the $bits-bit build failed" >&2; status=1; }
    done
    bash "$top/scripts/wine-prefix.sh" stop "$prefix" $arch
done
exit $status
