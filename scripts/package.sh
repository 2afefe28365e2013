#!/usr/bin/env bash
# package.sh [BUILD_DIR]: makes BUILD_DIR/nuvra-<version>.msi from the built nuvra.dll and
# nuvractl.exe, the version taken from the DLL's version resource. The registry entries are
# harvested, never written by hand: registry_harvest runs the real registration (the type
# library's, then DllRegisterServer) under Wine with the predefined keys redirected to a scratch
# key, and package/registration_to_wix.awk turns what landed there into package source.
# Needs Wine (a scratch prefix under BUILD_DIR/wine/harvest32, made once) and wixl.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
bin=$build/bin
work=$build/package
prefix=$build/wine/harvest32

for file in nuvra.dll nuvractl.exe registry_harvest.exe; do
    [ -f "$bin/$file" ] || { echo "package: $bin/$file is missing: build first" >&2; exit 1; }
done
mkdir -p "$work"
[ -f "$prefix/system.reg" ] || bash "$top/scripts/wine-prefix.sh" create "$prefix" win32
trap 'bash "$top/scripts/wine-prefix.sh" stop "$prefix"' EXIT

# env, not a shell, carries LC_ALL: a shell would warn about a locale that glibc lacks.
harvest() {
    (cd "$bin" && export WINEPREFIX=$prefix && source "$top/scripts/wine-env.sh" &&
     env "$@")
}
version=$(harvest wine registry_harvest.exe version nuvra.dll | tr -d '\r')
# The type library's help string is code page 932 text, the library's own language: the
# harvest decodes it as that.
harvest LC_ALL=ja_JP.UTF-8 wine registry_harvest.exe register nuvra.dll ../package/registration.txt

awk -v fileRef='[#nuvra.dll]' -v folderRef='[INSTALLFOLDER]' \
    -v nonAsciiFile="$work/non-ascii.txt" -f "$top/package/registration_to_wix.awk" \
    "$work/registration.txt" > "$work/registration.wxi"

package=$build/nuvra-$version.msi
find "$build" -maxdepth 1 -name 'nuvra-*.msi' ! -name "${package##*/}" -delete
# wixl takes the files from the folder it runs in.
(cd "$bin" && wixl -a x86 -D Version="$version" -I "$work" \
     -o "$package" "$top/package/nuvra.wxs")
# wixl writes the summary's template with language 1033 whatever the product's: the summary gets
# the product's language, so that the two agree.
language=$(msiinfo export "$package" Property | tr -d '\r' |
           awk -F '\t' '$1 == "ProductLanguage" { print $2 }')
msibuild "$package" -s "nuvra Module $version" nuvra "Intel;$language"
# Text beyond ASCII goes in after wixl: the database is given code page 932, which holds the
# type library's Japanese help string, and each placeholder row gets its text.
if [ -s "$work/non-ascii.txt" ]; then
    if ! iconv -f UTF-8 -t CP932 "$work/non-ascii.txt" >/dev/null 2>&1 ||
       grep -q "'" "$work/non-ascii.txt"; then
        echo "package: registry text that code page 932 or a query cannot carry:" >&2
        cat "$work/non-ascii.txt" >&2
        exit 1
    fi
    printf '\r\n\r\n932\t_ForceCodepage\r\n' > "$work/_ForceCodepage.idt"
    msibuild "$package" -i "$work/_ForceCodepage.idt"
    while IFS=$'\t' read -r id text; do
        msibuild "$package" -q "UPDATE \`Registry\` SET \`Value\` = '$text' WHERE \`Registry\` = '$id'"
    done < "$work/non-ascii.txt"
fi
# The DLL's version grows in its fourth field, which Windows Installer leaves out when it compares
# products: the older package must be found up to and including this version, or a newer one
# would install beside it (1 migrates features, 512 includes the maximum version). wixl 0.101
# knows no AllowSameVersionUpgrades.
# The attributes are part of the row's key, so the table is exported, changed and imported.
msiinfo export "$package" Upgrade |
    awk 'BEGIN { FS = OFS = "\t" } $7 ~ /^WIX_UPGRADE_DETECTED/ { $5 = 1 + 512 } { print }' \
    > "$work/Upgrade.idt"
msibuild "$package" -i "$work/Upgrade.idt"
echo "package: $package ($(stat -c %s "$package") bytes)"
