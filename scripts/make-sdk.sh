#!/usr/bin/env bash
# make-sdk.sh BUILD_DIR OUT_DIR: makes the client SDK of a finished build (BUILD_DIR/bin and
# BUILD_DIR/bin64, with the installer packages' harvest in BUILD_DIR/package) in OUT_DIR:
#   include/nuvra.h, include/nuvra_i.c   the interface for C and C++, its identifiers' definitions
#   idl/nuvra.idl                        the interface definition they are made from
#   bin/ARCH/nuvra.dll, nuvra.manifest   the DLL and its assembly manifest (ARCH x86 or x64)
#   lib/ARCH/nuvra.tlb, client.manifest  the type library; a client's dependency on the assembly
#   lib/cmake/nuvra/                     the CMake package (find_package(nuvra))
#   lib/pkgconfig/nuvra.pc               the pkg-config file
#   wix/nuvra.wxs, wix/example/          the WiX fragment and a product package that uses it
# The version is the DLLs' version resource. The same build gives the same bytes: no build path
# and no time stamp is written. OUT_DIR is replaced whole, or left as it was.
# Exit codes: 0 made, 1 the build lacks a file or the files disagree, 2 usage.
set -euo pipefail
usage() { echo "usage: $0 BUILD_DIR OUT_DIR"; }
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    usage
    sed -n '2,13s/^# \{0,1\}//p' "$0"
    exit 0
fi
if [ $# -ne 2 ] || [ -z "$1" ] || [ -z "$2" ]; then
    usage >&2
    exit 2
fi
fail() { echo "make-sdk: $*" >&2; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$1" ] || fail "$1 is not a build folder"
build=$(cd "$1" && pwd)
out=$(realpath -m -- "$2")
# A folder that holds anything but an earlier SDK is not replaced.
if [ -e "$out" ] && [ -n "$(ls -A "$out" 2>/dev/null)" ] &&
   [ ! -f "$out/lib/cmake/nuvra/nuvraConfig.cmake" ]; then
    fail "$out is not empty and holds no SDK: name a new folder"
fi

declare -A archBuild=([x86]=$build [x64]=$build/x64)
declare -A archBin=([x86]=$build/bin [x64]=$build/bin64)
for arch in x86 x64; do
    for file in "${archBin[$arch]}/nuvra.dll" "${archBin[$arch]}/nuvra.manifest" \
                "${archBuild[$arch]}/interface/nuvra.tlb" \
                "${archBuild[$arch]}/tools/sample_client/sample_client.manifest"; do
        [ -f "$file" ] || fail "$file is missing: build first"
    done
done
for file in registration.txt registration64-own.txt; do
    [ -f "$build/package/$file" ] || fail "$build/package/$file is missing: make the packages first"
done

source "$top/scripts/pe-version.sh"
dllVersion() { PeFileVersion "$1" || fail "$1 has no version resource"; }
version=$(dllVersion "${archBin[x86]}/nuvra.dll")
version64=$(dllVersion "${archBin[x64]}/nuvra.dll")
[ "$version" = "$version64" ] || fail "the 32-bit DLL is version $version, the 64-bit one $version64"
IFS=. read -r major minor patch tweak <<<"$version"
for arch in x86 x64; do
    grep -q "name=\"nuvra\" version=\"$version\"" "${archBin[$arch]}/nuvra.manifest" ||
        fail "${archBin[$arch]}/nuvra.manifest does not describe version $version"
done

stage=$(mktemp -d "$(dirname "$out")/.make-sdk.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{include,idl,wix/example,lib/cmake/nuvra,lib/pkgconfig}

# The client's IDL: the module's own, resting on the system's base interfaces, with the version.
{
    sed -n '1p' "$top/interface/nuvra.idl"
    echo 'import "oaidl.idl";'
    echo ''
    echo "cpp_quote(\"#define NUVRA_VERSION_MAJOR $major\")"
    echo "cpp_quote(\"#define NUVRA_VERSION_MINOR $minor\")"
    echo "cpp_quote(\"#define NUVRA_VERSION_PATCH $patch\")"
    echo "cpp_quote(\"#define NUVRA_VERSION_TWEAK $tweak\")"
    echo "cpp_quote(\"#define NUVRA_VERSION_STRING \\\"$version\\\"\")"
    sed -n '/^import "nuvra_base.idl";$/,$p' "$top/interface/nuvra.idl" | tail -n +2
} > "$stage/idl/nuvra.idl"
grep -q '^import "oaidl.idl";$' "$stage/idl/nuvra.idl" && [ "$(grep -c '^import' "$stage/idl/nuvra.idl")" = 1 ] ||
    fail "interface/nuvra.idl no longer imports nuvra_base.idl alone"
# widl names its input in the header's first line: it runs in the folder, on the bare name.
widl=$(command -v i686-w64-mingw32-widl || command -v widl) || fail "widl is not installed"
(cd "$stage/idl" &&
 "$widl" --nostdinc -I "$top/sdk/system_base" -h -o ../include/nuvra.h nuvra.idl &&
 "$widl" --nostdinc -I "$top/sdk/system_base" -u -o ../include/nuvra_i.c nuvra.idl)

for arch in x86 x64; do
    mkdir -p "$stage/bin/$arch" "$stage/lib/$arch"
    cp "${archBin[$arch]}/nuvra.dll" "${archBin[$arch]}/nuvra.manifest" "$stage/bin/$arch/"
    cp "${archBuild[$arch]}/interface/nuvra.tlb" "$stage/lib/$arch/nuvra.tlb"
    cp "${archBuild[$arch]}/tools/sample_client/sample_client.manifest" "$stage/lib/$arch/client.manifest"
done

fill() {  # TEMPLATE OUTPUT: @NUVRA_VERSION@ and its parts filled in
    sed -e "s/@NUVRA_VERSION@/$version/g" -e "s/@NUVRA_VERSION_MAJOR@/$major/g" "$1" > "$2"
}
fill "$top/sdk/nuvraConfig.cmake" "$stage/lib/cmake/nuvra/nuvraConfig.cmake"
fill "$top/sdk/nuvraConfigVersion.cmake.in" "$stage/lib/cmake/nuvra/nuvraConfigVersion.cmake"
fill "$top/sdk/nuvra.pc.in" "$stage/lib/pkgconfig/nuvra.pc"
cp "$top/sdk/README.md" "$stage/README.md"

# The fragment's rows are the packages' own harvest, converted for the fragment's file and folder
# references; the x64 group leaves out what both views share, as the x64 package does.
rows() {  # HARVEST FILE_ID FOLDER_PROPERTY ID_PREFIX
    awk -v fileRef="[#$2]" -v folderRef="[$3]" -v idPrefix="$4" \
        -v nonAsciiFile="$stage/nonascii-$4.txt" -f "$top/package/registration_to_wix.awk" "$1" |
        sed -e '/^<\/\{0,1\}Include>$/d' -e 's/^            /        /'
}
# Text that is no ASCII is kept as the row's text; its Id is its placeholder's.
withText() {  # NON_ASCII_FILE
    local id text
    while IFS=$'\t' read -r id text; do
        case $text in *\"* | *\&* | *\<*) fail "registry text that the fragment cannot carry: $text" ;; esac
        sed -i "s|Id=\"$id\" Value=\"$id\"|Id=\"$id\" Value=\"$text\"|" "$stage/wix/nuvra.wxs"
    done < "$1"
}
rows "$build/package/registration.txt" NuvraSdkX86Dll NUVRAFOLDER NuvraX86 > "$stage/rows-x86.wxi"
rows "$build/package/registration64-own.txt" NuvraSdkX64Dll NUVRAFOLDER64 NuvraX64 > "$stage/rows-x64.wxi"
fill "$top/sdk/wix/nuvra.wxs" "$stage/fragment.wxs"
awk -v rows32="$stage/rows-x86.wxi" -v rows64="$stage/rows-x64.wxi" '
    /@ROWS_X86@/ { while ((getline line < rows32) > 0) print line; next }
    /@ROWS_X64@/ { while ((getline line < rows64) > 0) print line; next }
    { print }' "$stage/fragment.wxs" > "$stage/wix/nuvra.wxs"
withText "$stage/nonascii-NuvraX86.txt"
withText "$stage/nonascii-NuvraX64.txt"
grep -q '@ROWS_X' "$stage/wix/nuvra.wxs" && fail "the fragment's rows were not filled in"
cp "$top/sdk/wix/example/product.wxs" "$top/sdk/wix/example/build-with-wixl.sh" "$stage/wix/example/"
rm -f "$stage"/rows-*.wxi "$stage"/nonascii-*.txt "$stage/fragment.wxs"

# No build folder may show in what is shipped.
if grep -rlF -e "$build" -e "$top" "$stage" >/dev/null; then
    fail "a build path in $(grep -rlF -e "$build" -e "$top" "$stage" | head -n 1)"
fi
chmod -R u=rwX,go=rX "$stage"
rm -rf "$out"
mv "$stage" "$out"
trap - EXIT
echo "make-sdk: $out (nuvra $version)"
