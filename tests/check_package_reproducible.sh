#!/usr/bin/env bash
# check_package_reproducible.sh SOURCE_ROOT BUILD_DIR
# Makes both installer packages again from BUILD_DIR (scripts/package.sh, into a scratch folder)
# and fails (exit 1) unless each is byte for byte the build's; then again with one packed file
# changed, and fails unless each package then has a product code and a package code other than
# the build's, and the commit's time in its summary. The scratch folder is removed after.
# Exit 2: usage, or BUILD_DIR without packages.
set -euo pipefail
if [ $# -ne 2 ]; then
    sed -n '2,7s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
top=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(cat "$build/source_date_epoch.txt" 2>/dev/null) ||
    { echo "check_package_reproducible: $build is not configured" >&2; exit 2; }
mapfile -t packages < <(cd "$build" && ls nuvra-*.msi 2>/dev/null)
[ ${#packages[@]} -eq 2 ] ||
    { echo "check_package_reproducible: $build holds ${#packages[@]} packages, not 2" >&2; exit 2; }
work=$build/reproducible/packages-$$
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/again" "$work/changed" "$work/files/bin" "$work/files/bin64"

faults=0
fail() { echo "FAIL $*"; faults=$((faults + 1)); }
package() {  # OUT [FILES]
    NUVRA_PACKAGE_OUT=$1 NUVRA_PACKAGE_FILES=${2:-$build} \
        bash "$top/scripts/package.sh" "$build" >"$1.log" 2>&1 ||
        { tail -n 20 "$1.log"; echo "check_package_reproducible: package.sh failed"; exit 1; }
}
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v name="$2" '$1 == name { print $2 }'; }
packageCode() { msiinfo suminfo "$1" | sed -n 's/^Revision number (UUID): //p'; }
created() { msiinfo suminfo "$1" | sed -n 's/^Created: //p'; }

package "$work/again"
for name in "${packages[@]}"; do
    if cmp -s "$build/$name" "$work/again/$name"; then
        echo "ok   $name made again: the same $(stat -c %s "$build/$name") bytes"
    else
        fail "$name made again differs in $(cmp -l "$build/$name" "$work/again/$name" | wc -l) bytes"
    fi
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
[ $faults -eq 0 ] || { echo "check_package_reproducible: $faults faults"; exit 1; }
echo "check_package_reproducible: the same inputs gave the same packages, another input new codes"
