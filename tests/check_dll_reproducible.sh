#!/usr/bin/env bash
# check_dll_reproducible.sh SOURCE_ROOT BUILD_DIR
# Builds both nuvra.dll files again from a copy of the sources in another folder (other source
# and build paths, another time, another order of the build) and fails (exit 1) unless each is
# byte for byte the DLL of BUILD_DIR (bin/, bin64/), and each type library the one it embeds;
# fails too when a DLL names a source or build folder. Only the DLLs' own trees are configured.
# The copy is removed after. Exit 2: usage, or BUILD_DIR not built.
set -euo pipefail
if [ $# -ne 2 ]; then
    sed -n '2,7s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
top=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$build/reproducible/elsewhere-$$
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources"
tar -C "$top" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$work/sources" -xf -

faults=0
fail() { echo "FAIL $*"; faults=$((faults + 1)); }
same() {  # WHAT BUILT AGAIN
    if cmp -s "$2" "$3"; then
        echo "ok   $1: the same $(stat -c %s "$2") bytes"
    else
        fail "$1: $2 and $3 differ in $(cmp -l "$2" "$3" 2>/dev/null | wc -l) bytes" \
             "(sizes $(stat -c %s "$2") and $(stat -c %s "$3"))"
        cmp -l "$2" "$3" 2>/dev/null | head -n 5 | sed 's/^/     /'  || true
    fi
}
for processor in i686 x86_64; do
    tree=$build widl=--win32 stdole=/usr/lib/i386-linux-gnu/wine/i386-windows bin=bin
    [ $processor = x86_64 ] && tree=$build/x64 widl=--win64 \
        stdole=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows bin=bin64
    again=$work/$processor
    # The time each tree was configured with.
    epoch=$(cat "$tree/source_date_epoch.txt" 2>/dev/null) ||
        { echo "check_dll_reproducible: $tree is not configured" >&2; exit 2; }
    mkdir -p "$again"
    # The type library, compiled as the build compiles it.
    iconv -f UTF-8 -t CP932 -o "$again/nuvra.cp932.idl" "$work/sources/interface/nuvra.idl"
    TZ=UTC $processor-w64-mingw32-widl $widl --nostdinc -t -I "$work/sources/interface" \
        -L "$stdole" -o "$again/nuvra.tlb" "$again/nuvra.cp932.idl" >/dev/null
    bash "$work/sources/scripts/pin-typelib-stamp.sh" "$again/nuvra.tlb" "$epoch"
    same "$processor type library" "$tree/interface/nuvra.tlb" "$again/nuvra.tlb"
    cmake -S "$work/sources" -B "$again/dll" -DNUVRA_DLL_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$work/sources/cmake/toolchain-$processor-mingw-win32.cmake" \
          -DNUVRA_DLL_OUTPUT_DIR="$again/out" -DNUVRA_TYPELIB_SOURCE="$again/nuvra.tlb" \
          -DNUVRA_SOURCE_DATE_EPOCH="$epoch" >"$again/build.log" 2>&1 &&
        cmake --build "$again/dll" -j 2 --target nuvra >>"$again/build.log" 2>&1 ||
        { tail -n 20 "$again/build.log"; echo "check_dll_reproducible: the build failed"; exit 1; }
    same "$processor nuvra.dll" "$build/$bin/nuvra.dll" "$again/out/nuvra.dll"
    for dll in "$build/$bin/nuvra.dll" "$again/out/nuvra.dll"; do
        for folder in "$top" "$build" "$work"; do
            ! strings -a "$dll" | grep -qF "$folder" && ! strings -a -el "$dll" | grep -qF "$folder" ||
                fail "$dll names the folder $folder"
        done
    done
done
[ $faults -eq 0 ] || { echo "check_dll_reproducible: $faults faults"; exit 1; }
echo "check_dll_reproducible: both DLLs and type libraries are the same bytes when built elsewhere"
