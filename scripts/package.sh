#!/usr/bin/env bash
# package.sh [BUILD_DIR]: makes the installer packages from the built DLLs and nuvractl, the
# version taken from the DLLs' version resource:
#   BUILD_DIR/nuvra-<version>.msi      the 32-bit package: bin/'s nuvra.dll and nuvractl.exe
#   BUILD_DIR/nuvra-<version>-x64.msi  the x64 package: those in the 32-bit Program Files folder
#                                      and registry view, and bin64/'s in the 64-bit ones
# The registry entries are harvested, never written by hand: registry_harvest runs each build's
# real registration (the type library's, then DllRegisterServer) under Wine, the 64-bit build's
# in a 64-bit prefix, with the predefined keys redirected to a scratch key, and
# package/registration_to_wix.awk turns what landed there into package source.
# ProductVersion is the file version mapped by package/product_version.sh (A.B.C.D to
# A.B.(C*10000+D)); a file version outside its limits stops the build.
# Needs Wine (scratch prefixes under BUILD_DIR/wine/harvest32 and harvest64, made once) and wixl.
# NUVRA_PACKAGE_FILES names another folder whose bin/ and bin64/ hold the nuvra.dll and
# nuvractl.exe to pack (the release packs its signed copies; the registration is harvested from
# BUILD_DIR's all the same), NUVRA_PACKAGE_OUT another folder for the packages, and
# NUVRA_PACKAGE_WORK another folder for the harvest and the package sources than BUILD_DIR/package
# (which the SDK reads).
# The same inputs give the same bytes: the product and package codes are derived from the
# packages' inputs, and every time in a package is SOURCE_DATE_EPOCH (by default the commit's).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=${NUVRA_PACKAGE_WORK:-$build/package}
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 0)}
files=${NUVRA_PACKAGE_FILES:-$build}
out=${NUVRA_PACKAGE_OUT:-$build}

for file in bin/nuvra.dll bin/nuvractl.exe bin/registry_harvest.exe \
            bin64/nuvra.dll bin64/nuvractl.exe bin64/registry_harvest.exe; do
    [ -f "$build/$file" ] || { echo "package: $build/$file is missing: build first" >&2; exit 1; }
done
mkdir -p "$work"
trap 'for bits in 32 64; do bash "$top/scripts/wine-prefix.sh" stop "$build/wine/harvest$bits"; done' EXIT
bash "$top/scripts/wine-prefix.sh" start "$build/wine/harvest32" win32
bash "$top/scripts/wine-prefix.sh" start "$build/wine/harvest64" win64

# harvest 32|64 [LC_ALL=...] ARGS...: registry_harvest of that build, in a prefix of its own
# architecture. env, not a shell, carries LC_ALL: a shell would warn about a locale that glibc
# lacks.
harvest() {
    local bits=$1 bin=$build/bin arch=win32 prefix=$build/wine/harvest$1 locale=()
    shift
    [ "$bits" = 64 ] && bin=$build/bin64 arch=win64
    case ${1:-} in LC_ALL=*) locale=("$1"); shift ;; esac
    (cd "$bin" && export WINEPREFIX=$prefix WINEARCH=$arch && source "$top/scripts/wine-env.sh" &&
     env "${locale[@]}" wine registry_harvest.exe "$@")
}
version=$(harvest 32 version nuvra.dll | tr -d '\r')
version64=$(harvest 64 version nuvra.dll | tr -d '\r')
[ "$version" = "$version64" ] ||
    { echo "package: the 32-bit DLL is version $version, the 64-bit one $version64" >&2; exit 1; }
# The installer compares three fields only: the one mapping of the file version to them.
productVersion=$(bash "$top/package/product_version.sh" "$version") ||
    { echo "package: no package for nuvra.dll $version" >&2; exit 1; }

# The type library's help string is code page 932 text, the library's own language: the
# harvest decodes it as that.
# The harvest's output, as a Windows path (drive Z: is the root of the file system).
windowsPath() { local path=$1; echo "Z:${path//\//\\}"; }
harvest 32 LC_ALL=ja_JP.UTF-8 register nuvra.dll "$(windowsPath "$work/registration.txt")"
harvest 64 LC_ALL=ja_JP.UTF-8 register nuvra.dll "$(windowsPath "$work/registration64.txt")"
# convert HARVEST WXI FILE_ID FOLDER_PROPERTY ID_PREFIX
convert() {
    awk -v fileRef="[#$3]" -v folderRef="[$4]" -v idPrefix="$5" \
        -v nonAsciiFile="$work/non-ascii$5.txt" -f "$top/package/registration_to_wix.awk" \
        "$1" > "$2"
}
convert "$work/registration.txt" "$work/registration.wxi" nuvra.dll INSTALLFOLDER ''
awk -f "$top/package/without_shared_keys.awk" "$work/registration.txt" \
    "$work/registration64.txt" > "$work/registration64-own.txt"
convert "$work/registration64-own.txt" "$work/registration64.wxi" nuvra64.dll \
    INSTALLFOLDER64 x64
# The shared keys once more, from a 64-bit component: where the installer is 64-bit and writes
# the 32-bit component's rows below Wow6432Node, 64-bit clients find them there too.
awk -v only=shared -f "$top/package/without_shared_keys.awk" "$work/registration.txt" \
    > "$work/registration-shared.txt"
convert "$work/registration-shared.txt" "$work/registration-shared.wxi" nuvra.dll INSTALLFOLDER \
    shared

# wixl writes the summary's template with language 1033 whatever the product's: the summary gets
# the product's language, so that the two agree.
# The summary also carries the package code, which wixl 0.101 draws at random.
summaryLanguage() {  # PACKAGE PLATFORM SUBJECT PACKAGE_CODE
    local language
    language=$(msiinfo export "$1" Property | tr -d '\r' |
               awk -F '\t' '$1 == "ProductLanguage" { print $2 }')
    msibuild "$1" -s "$3" nuvra "$2;$language" "$4"
}
# contentCode NAME FILES...: a code in the name-based UUID layout (version 5, RFC 4122 variant)
# from the sha256 of NAME and the files: the same inputs give the same code, any change another.
contentCode() {
    local digest
    digest=$({ echo "$1"; cat "${@:2}"; } | sha256sum | tr a-f A-F)
    printf '{%s-%s-5%s-%X%s-%s}\n' "${digest:0:8}" "${digest:8:4}" "${digest:13:3}" \
        $(((16#${digest:16:1} & 3) | 8)) "${digest:17:3}" "${digest:20:12}"
}
# The files go in with the time EPOCH (the cabinet records each file's time), from a folder of
# their own: bin/ and bin64/ below FOLDER.
stageFiles() {  # FOLDER
    local bits file
    for bits in bin bin64; do
        mkdir -p "$1/$bits"
        for file in nuvra.dll nuvractl.exe; do
            cp "$files/$bits/$file" "$1/$bits/$file"
            touch -d "@$epoch" "$1/$bits/$file"
        done
    done
}
# Text beyond ASCII goes in after wixl: the database is given code page 932, which holds the
# type library's Japanese help string, and each placeholder row gets its text.
setNonAsciiText() {  # PACKAGE TEXTS...
    local package=$1
    shift
    cat "$@" > "$work/non-ascii-all.txt"
    [ -s "$work/non-ascii-all.txt" ] || return 0
    if ! iconv -f UTF-8 -t CP932 "$work/non-ascii-all.txt" >/dev/null 2>&1 ||
       grep -q "'" "$work/non-ascii-all.txt"; then
        echo "package: registry text that code page 932 or a query cannot carry:" >&2
        cat "$work/non-ascii-all.txt" >&2
        exit 1
    fi
    printf '\r\n\r\n932\t_ForceCodepage\r\n' > "$work/_ForceCodepage.idt"
    msibuild "$package" -i "$work/_ForceCodepage.idt"
    while IFS=$'\t' read -r id text; do
        msibuild "$package" -q "UPDATE \`Registry\` SET \`Value\` = '$text' WHERE \`Registry\` = '$id'"
    done < "$work/non-ascii-all.txt"
}
# A rebuild of the same version (a product code of its own) replaces the installed one too:
# the older package is found up to and including this version (1 migrates features, 512
# includes the maximum version). wixl 0.101 knows no AllowSameVersionUpgrades.
# The attributes are part of the row's key, so the table is exported, changed and imported.
upgradeSameVersion() {  # PACKAGE
    msiinfo export "$1" Upgrade |
        awk 'BEGIN { FS = OFS = "\t" } $7 ~ /^WIX_UPGRADE_DETECTED/ { $5 = 1 + 512 } { print }' \
        > "$work/Upgrade.idt"
    msibuild "$1" -i "$work/Upgrade.idt"
}

package=$out/nuvra-$version.msi
package64=$out/nuvra-$version-x64.msi
find "$out" -maxdepth 1 -name 'nuvra-*.msi' ! -name "${package##*/}" ! -name "${package64##*/}" \
    -delete
staged=$work/files
rm -rf "$staged"
stageFiles "$staged"
# codes NAME WXS FILES...: the product and package codes of a package made from these inputs.
codes() {
    local inputs=("$top/package/$2" "${@:3}" "$top/scripts/package.sh")
    productCode=$(echo "$productVersion $version" | contentCode "$1 product" - "${inputs[@]}")
    packageCode=$(echo "$productVersion $version" | contentCode "$1 package" - "${inputs[@]}")
}
# wixl takes the files from the folder it runs in; the cabinet's file times are UTC.
codes x86 nuvra.wxs "$work/registration.wxi" "$work/non-ascii.txt" "$staged"/bin/*
(cd "$staged/bin" && TZ=UTC wixl -a x86 -D Version="$productVersion" -D FileVersion="$version" \
     -D ProductCode="$productCode" -I "$work" -o "$package" "$top/package/nuvra.wxs")
summaryLanguage "$package" Intel "nuvra Module $version" "$packageCode"
setNonAsciiText "$package" "$work/non-ascii.txt"
upgradeSameVersion "$package"
bash "$top/scripts/pin-time-stamps.sh" package "$package" "$epoch"
echo "package: $package ($(stat -c %s "$package") bytes)"

codes x64 nuvra_x64.wxs "$work"/registration{,64,-shared}.wxi "$work"/non-ascii{,x64,shared}.txt \
    "$staged"/bin/* "$staged"/bin64/*
(cd "$staged" && TZ=UTC wixl -a x64 -D Version="$productVersion" -D FileVersion="$version" \
     -D ProductCode="$productCode" -I "$work" -o "$package64" "$top/package/nuvra_x64.wxs")
summaryLanguage "$package64" x64 "nuvra Module $version (x64)" "$packageCode"
setNonAsciiText "$package64" "$work/non-ascii.txt" "$work/non-asciix64.txt" \
    "$work/non-asciishared.txt"
upgradeSameVersion "$package64"
bash "$top/scripts/pin-time-stamps.sh" package "$package64" "$epoch"
echo "package: $package64 ($(stat -c %s "$package64") bytes)"
