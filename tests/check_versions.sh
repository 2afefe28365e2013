#!/usr/bin/env bash
# check_versions.sh SOURCE_ROOT BUILD_DIR PREFIX64
# Reads the version from every place that carries it and fails (exit 1) when any two disagree:
# resources/nuvra_version.h, each DLL's version resource (numbers and texts) and its own
# manifest, each nuvra.manifest beside a DLL and the sample clients' dependency on it, both
# packages' names and ProductVersion (by the package scheme), and each shipped program's
# --version (the Windows ones under Wine in the 64-bit prefix PREFIX64, which runs both builds),
# and the SDK's (made by scripts/make-sdk.sh into a scratch folder): nuvra.h's macros, the CMake
# package version, the pkg-config file and its manifests. Exit 2: usage, or a place that cannot
# be read.
set -euo pipefail
if [ $# -ne 3 ]; then
    sed -n '2,10s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
top=$1 build=$2 prefix64=$3
places=()
unreadable() { echo "check_versions: $*" >&2; exit 2; }
# place NAME VERSION: a.b.c.d with each number in its shortest form, so that 5.4.00.04020 and
# 5.4.0.4020 are the same version.
place() {
    local name=$1 text=$2 numbers part normal=''
    IFS=. read -r -a numbers <<<"$text"
    for part in "${numbers[@]}"; do
        [[ $part =~ ^[0-9]+$ ]] || { normal=$text; break; }
        normal+=${normal:+.}$((10#$part))
    done
    [ ${#numbers[@]} -eq 4 ] || normal="$text (not four numbers)"
    places+=("$normal|$name")
    printf '%-58s %s\n' "$name" "$text"
}

header=$top/resources/nuvra_version.h
define() { sed -n "s/^#define $1 \\(.*\\)$/\\1/p" "$header" | tr -d '"'; }
place "nuvra_version.h: numbers" "$(define NUVRA_VERSION_MAJOR).$(define NUVRA_VERSION_MINOR).$(define NUVRA_VERSION_BUILD).$(define NUVRA_VERSION_REVISION)"
place "nuvra_version.h: NUVRA_VERSION_TEXT" "$(define NUVRA_VERSION_TEXT)"
place "nuvra_version.h: NUVRA_VERSION_RESOURCE_TEXT" "$(define NUVRA_VERSION_RESOURCE_TEXT)"

source "$top/scripts/pe-version.sh"
fixedVersion() {  # FILE file|product
    if [ "$2" = file ]; then PeFileVersion "$1"; else PeProductVersion "$1"; fi ||
        unreadable "$1 has no version resource"
}
for bits in 32 64; do
    bin=$build/bin
    [ $bits = 64 ] && bin=$build/bin64
    dll=$bin/nuvra.dll
    [ -f "$dll" ] || unreadable "$dll is missing: build first"
    place "$bits-bit nuvra.dll: file version" "$(fixedVersion "$dll" file)"
    place "$bits-bit nuvra.dll: product version" "$(fixedVersion "$dll" product)"
    for field in FileVersion ProductVersion; do
        place "$bits-bit nuvra.dll: $field text" \
              "$(strings -el "$dll" | grep -x -A1 "$field" | sed -n 2p)"
    done
    place "$bits-bit nuvra.dll: its own manifest" \
          "$(strings "$dll" | sed -n 's/.*name="nuvra" version="\([^"]*\)".*/\1/p' | head -n 1)"
    place "$bits-bit nuvra.manifest" \
          "$(sed -n 's/.*name="nuvra" version="\([^"]*\)".*/\1/p' "$bin/nuvra.manifest" | head -n 1)"
    place "$bits-bit sample_client.exe: its dependency" \
          "$(strings "$bin/sample_client.exe" |
             sed -n 's/.*name="nuvra" version="\([^"]*\)".*/\1/p' | head -n 1)"
done

# The packages' ProductVersion is the version by the scheme that Windows Installer compares.
productVersionOf() { bash "$top/package/product_version.sh" "$1"; }
headerVersion=${places[0]%%|*}
for package in "$build"/nuvra-*.msi; do
    [ -f "$package" ] || unreadable "no package in $build: build first"
    name=${package##*/}
    name=${name#nuvra-}
    name=${name%.msi}
    place "package file name ${package##*/}" "${name%-x64}"
    productVersion=$(msiinfo export "$package" Property | tr -d '\r' |
                     awk -F '\t' '$1 == "ProductVersion" { print $2 }')
    expected=$(productVersionOf "$headerVersion")
    [ "$productVersion" = "$expected" ] && productVersion=$headerVersion
    place "${package##*/}: ProductVersion $expected (of $headerVersion)" "$productVersion"
done
[ "$(ls "$build"/nuvra-*.msi | wc -l)" -eq 2 ] || unreadable "not two packages in $build"

# Each shipped program answers --version.
place "host regscript --version" "$("$build/host/bin/regscript" --version | sed 's/^regscript //')"
export WINEPREFIX=$prefix64 WINEARCH=win64
source "$top/scripts/wine-env.sh"
for bin in bin bin64; do
    for program in nuvractl regscript sample_client; do
        answer=$(cd "$build/$bin" && wine "$program.exe" --version 2>/dev/null | tr -d '\r') ||
            answer="(exit code $?)"
        place "$bin/$program.exe --version" "${answer#"$program "}"
    done
done

# The SDK, made into a scratch folder.
sdk=$build/versions-sdk-$$
trap 'rm -rf "$sdk"' EXIT
# make-sdk.sh refuses a build whose files disagree: its words stand for the SDK's places.
if ! refusal=$(bash "$top/scripts/make-sdk.sh" "$build" "$sdk" 2>&1 >/dev/null); then
    place "sdk: make-sdk.sh refused the build" "$(tail -n 1 <<<"$refusal")"
fi
sdkDefine() { sed -n "s/^#define $1 \\(.*\\)$/\\1/p" "$sdk/include/nuvra.h" | tr -d '"'; }
if [ -d "$sdk/include" ]; then
    place "sdk nuvra.h: NUVRA_VERSION_STRING" "$(sdkDefine NUVRA_VERSION_STRING)"
    place "sdk nuvra.h: numbers" "$(sdkDefine NUVRA_VERSION_MAJOR).$(sdkDefine NUVRA_VERSION_MINOR).$(sdkDefine NUVRA_VERSION_PATCH).$(sdkDefine NUVRA_VERSION_TWEAK)"
    place "sdk CMake package version" \
          "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)").*/\1/p' "$sdk/lib/cmake/nuvra/nuvraConfigVersion.cmake")"
    place "sdk pkg-config Version" "$(sed -n 's/^Version: //p' "$sdk/lib/pkgconfig/nuvra.pc")"
    for arch in x86 x64; do
        place "sdk $arch nuvra.manifest" \
              "$(sed -n 's/.*name="nuvra" version="\([^"]*\)".*/\1/p' "$sdk/bin/$arch/nuvra.manifest" | head -n 1)"
        place "sdk $arch client.manifest: its dependency" \
              "$(sed -n 's/.*name="nuvra" version="\([^"]*\)".*/\1/p' "$sdk/lib/$arch/client.manifest" | head -n 1)"
    done
fi

first=${places[0]%%|*}
faults=0
for entry in "${places[@]}"; do
    if [ "${entry%%|*}" != "$first" ]; then
        echo "FAIL ${entry#*|} says ${entry%%|*}, ${places[0]#*|} says $first"
        faults=$((faults + 1))
    fi
done
if [ $faults -gt 0 ]; then
    echo "check_versions: $faults of ${#places[@]} places disagree"
    exit 1
fi
echo "check_versions: all ${#places[@]} places say $first"
