#!/usr/bin/env bash
# throw-abort-check.sh [BUILD_DIR]: links a scratch copy of nuvra.dll in which every C++ throw
# aborts the process, and runs the fault-injection tests against it. They must fail there: a
# test suite that passes with such a DLL never reaches the failure paths that rely on a throw.
# Needs a finished build (scripts/build.sh); BUILD_DIR/x64 checks the 64-bit DLL. Exit codes:
# 0 the fault-injection tests failed on the scratch DLL, as they must; 1 they passed; 2 usage or
# set-up error.
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
linkLine=$build/dll/CMakeFiles/nuvra.dir/link.txt
if [ ! -f "$linkLine" ] || [ ! -x "$build/bin/fault_injection_tests.exe" ]; then
    echo "no finished build in $build: run scripts/build.sh first" >&2
    exit 2
fi
scratch=$(mktemp -d)
# The run aborts part-way through tests that register: it gets a prefix of its own, so that what
# it leaves behind never meets the tests that run after it in the shared one.
prefix=$scratch/prefix
trap 'bash "$top/scripts/wine-prefix.sh" stop "$prefix" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
cp "$build/bin/fault_injection_tests.exe" "$scratch/bin/"

cat > "$scratch/throw_aborts.c" <<'SOURCE'
#include <stdlib.h>
void __wrap___cxa_throw(void* object, void* type, void (*destructor)(void*))
{
    (void)object;
    (void)type;
    (void)destructor;
    abort();
}
SOURCE
# The architecture is the DLL's link's: BUILD_DIR may be the 32-bit tree or the x86-64 one.
if grep -q 'x86_64-w64-mingw32' "$linkLine"; then
    compiler=x86_64-w64-mingw32-gcc-win32
    export WINEARCH=win64
else
    compiler=i686-w64-mingw32-gcc-win32
    export WINEARCH=win32
fi
"$compiler" -c "$scratch/throw_aborts.c" -o "$scratch/throw_aborts.o"
# The DLL's own link, writing the scratch copy, with every __cxa_throw sent to the stand-in.
command=$(tail -n 1 "$linkLine" |
          sed -E "s#-Wl,-Map=[^ ]+##; s#-Wl,--out-implib,[^ ]+##; s# -o [^ ]+# -o $scratch/bin/nuvra.dll#")
(cd "$build/dll" && eval "$command -Wl,--wrap=__cxa_throw $scratch/throw_aborts.o")
echo "scratch nuvra.dll whose throws abort: $(stat -c %s "$scratch/bin/nuvra.dll") bytes"

bash "$top/scripts/wine-prefix.sh" create "$prefix" "$WINEARCH"
set +e
(cd "$scratch/bin" && "$top/scripts/wine-run.sh" "$prefix" fault_injection_tests.exe \
     >"$scratch/output.txt" 2>&1)
code=$?
set -e
grep -E '^\[ (RUN|      OK|  FAILED) ' "$scratch/output.txt" || true
echo "fault_injection_tests exit code on the scratch DLL: $code"
if [ $code -eq 0 ]; then
    echo "the fault-injection tests pass on a DLL whose throws abort: they miss the throw paths"
    exit 1
fi
echo "the fault-injection tests fail on a DLL whose throws abort, as they must"
