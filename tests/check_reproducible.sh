#!/usr/bin/env bash
# check_reproducible.sh dll|package SOURCE_ROOT BUILD_DIR
# Fails (exit 1) unless the same sources give the same bytes:
#   dll      builds both nuvra.dll files again from a copy of the sources in another folder
#            (other source and build paths, another time, another order of the build; only the
#            DLLs' own trees are configured) and compares each with BUILD_DIR's (bin/, bin64/),
#            and each type library with the one it embeds; fails too when a DLL names a source
#            or build folder
#   package  makes both installer packages again from BUILD_DIR (scripts/package.sh, into a
#            scratch folder) and compares each with the build's; then again with one packed
#            file changed, and expects a product code and a package code other than the
#            build's, and the commit's time in the summary
# The scratch folders are removed after. Exit 2: usage, or BUILD_DIR not built.
set -euo pipefail
if [ $# -ne 3 ] || { [ "$1" != dll ] && [ "$1" != package ]; }; then
    sed -n '2,13s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
mode=$1
top=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)
faults=0
fail() { echo "FAIL $*"; faults=$((faults + 1)); }
same() {  # WHAT FILE AGAIN: the two are the same bytes
    if cmp -s "$2" "$3"; then
        echo "ok   $1: the same $(stat -c %s "$2") bytes"
    else
        fail "$1: $2 and $3 differ in $(cmp -l "$2" "$3" 2>/dev/null | wc -l) bytes" \
             "(sizes $(stat -c %s "$2") and $(stat -c %s "$3"))"
        cmp -l "$2" "$3" 2>/dev/null | head -n 5 | sed 's/^/     /'  || true
    fi
}
work=$build/reproducible/$mode-$$
trap 'rm -rf "$work"' EXIT

dllTest() {
    mkdir -p "$work/sources"
    tar -C "$top" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$work/sources" -xf -

    for processor in i686 x86_64; do
        tree=$build widl=--win32 stdole=/usr/lib/i386-linux-gnu/wine/i386-windows bin=bin
        [ $processor = x86_64 ] && tree=$build/x64 widl=--win64 \
            stdole=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows bin=bin64
        again=$work/$processor
        # The time each tree was configured with.
        epoch=$(cat "$tree/source_date_epoch.txt" 2>/dev/null) ||
            { echo "check_reproducible: $tree is not configured" >&2; exit 2; }
        mkdir -p "$again"
        # The type library, compiled as the build compiles it.
        iconv -f UTF-8 -t CP932 -o "$again/nuvra.cp932.idl" "$work/sources/interface/nuvra.idl"
        TZ=UTC $processor-w64-mingw32-widl $widl --nostdinc -t -I "$work/sources/interface" \
            -L "$stdole" -o "$again/nuvra.tlb" "$again/nuvra.cp932.idl" >/dev/null
        bash "$work/sources/scripts/pin-time-stamps.sh" typelib "$again/nuvra.tlb" "$epoch"
        same "$processor type library" "$tree/interface/nuvra.tlb" "$again/nuvra.tlb"
        cmake -S "$work/sources" -B "$again/dll" -DNUVRA_DLL_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
              -DCMAKE_TOOLCHAIN_FILE="$work/sources/cmake/toolchain-$processor-mingw-win32.cmake" \
              -DNUVRA_DLL_OUTPUT_DIR="$again/out" -DNUVRA_TYPELIB_SOURCE="$again/nuvra.tlb" \
              -DNUVRA_SOURCE_DATE_EPOCH="$epoch" >"$again/build.log" 2>&1 &&
            cmake --build "$again/dll" -j 2 --target nuvra >>"$again/build.log" 2>&1 ||
            { tail -n 20 "$again/build.log"; echo "check_reproducible: the build failed"; exit 1; }
        same "$processor nuvra.dll" "$build/$bin/nuvra.dll" "$again/out/nuvra.dll"
        for dll in "$build/$bin/nuvra.dll" "$again/out/nuvra.dll"; do
            for folder in "$top" "$build" "$work"; do
                ! strings -a "$dll" | grep -qF "$folder" && ! strings -a -el "$dll" | grep -qF "$folder" ||
                    fail "$dll names the folder $folder"
            done
        done
    done
    success="both DLLs and type libraries are the same bytes when built elsewhere"
}

packageTest() {
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(cat "$build/source_date_epoch.txt" 2>/dev/null) ||
        { echo "check_reproducible: $build is not configured" >&2; exit 2; }
    mapfile -t packages < <(cd "$build" && ls nuvra-*.msi 2>/dev/null)
    [ ${#packages[@]} -eq 2 ] ||
        { echo "check_reproducible: $build holds ${#packages[@]} packages, not 2" >&2; exit 2; }
    mkdir -p "$work/again" "$work/changed" "$work/files/bin" "$work/files/bin64"

    package() {  # OUT [FILES]
        NUVRA_PACKAGE_OUT=$1 NUVRA_PACKAGE_FILES=${2:-$build} NUVRA_PACKAGE_WORK=$1.work \
            bash "$top/scripts/package.sh" "$build" >"$1.log" 2>&1 ||
            { tail -n 20 "$1.log"; echo "check_reproducible: package.sh failed"; exit 1; }
    }
    property() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v name="$2" '$1 == name { print $2 }'; }
    packageCode() { msiinfo suminfo "$1" | sed -n 's/^Revision number (UUID): //p'; }
    created() { msiinfo suminfo "$1" | sed -n 's/^Created: //p'; }

    package "$work/again"
    for name in "${packages[@]}"; do
        same "$name made again" "$build/$name" "$work/again/$name"
    done

    # nuvractl.exe of each build with one byte more: new codes, the same time.
    for bits in bin bin64; do
        cp "$build/$bits/nuvra.dll" "$work/files/$bits/"
        { cat "$build/$bits/nuvractl.exe"; printf '\0'; } >"$work/files/$bits/nuvractl.exe"
    done
    package "$work/changed" "$work/files"
    epochTime=$(TZ=UTC LC_ALL=C date -d "@$SOURCE_DATE_EPOCH" '+%a %b %e %H:%M:%S %Y')
    for name in "${packages[@]}"; do
        old=$build/$name new=$work/changed/$name
        [ "$(property "$old" ProductCode)" != "$(property "$new" ProductCode)" ] ||
            fail "$name with another nuvractl.exe keeps the product code $(property "$old" ProductCode)"
        [ "$(packageCode "$old")" != "$(packageCode "$new")" ] ||
            fail "$name with another nuvractl.exe keeps the package code $(packageCode "$old")"
        [ "$(property "$old" UpgradeCode)" = "$(property "$new" UpgradeCode)" ] ||
            fail "$name with another nuvractl.exe has another upgrade code"
        [ "$(TZ=UTC created "$new")" = "$epochTime" ] ||
            fail "$name was created $(TZ=UTC created "$new"), not at the commit's time $epochTime"
        echo "ok   $name with another nuvractl.exe: product code $(property "$new" ProductCode), package code $(packageCode "$new")"
    done
    success="the same inputs gave the same packages, another input new codes"
}

if [ "$mode" = dll ]; then dllTest; else packageTest; fi
[ $faults -eq 0 ] || { echo "check_reproducible: $faults faults"; exit 1; }
echo "check_reproducible: $success"
