#!/usr/bin/env bash
# package_tests.sh install|registration|x64 TOP BUILD: the installer packages in a fresh Wine
# prefix.
#   install       dump the registry, install, nuvractl check, call both methods from a VBScript and a
#                 JScript by ProgID, uninstall: the dump is as before and the folder is gone.
#                 Then a newer package replaces the installed one, the older one is refused over
#                 it, and the newer one goes as well.
#   registration  the keys that the package writes equal, value by value, those that
#                 nuvractl register --typelib leaves on the installed file, up to the install path.
#   x64           the x64 package's tables: each component 64-bit exactly when it lies in the
#                 64-bit Program Files folder, each build's rows in its own component; then, in a
#                 64-bit prefix, both views dumped, install, both nuvractl check, the 64-bit and the
#                 32-bit script host call both methods by ProgID, uninstall: both views as before;
#                 and with the 32-bit package installed too, removing that one leaves both hosts
#                 served; removing the x64 one and repairing the 32-bit one serves the 32-bit host.
#                 The x64 package is installed by the 32-bit and by the 64-bit msiexec in turn.
set -euo pipefail
mode=$1
top=$2
build=$3
bin=$build/bin
prefix=$build/wine/package_$mode
work=$build/package-tests/$mode

packages=()
for file in "$build"/nuvra-*.msi; do
    case $file in *-x64.msi) [ "$mode" = x64 ] && packages+=("$file") ;;
                  *) [ "$mode" = x64 ] || packages+=("$file") ;; esac
done
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
    echo "FAIL: expected one $mode package in $build, found: ${packages[*]}" >&2
    exit 1
fi
package=${packages[0]}

installFolder='C:\Program Files\nuvra'
installedDll="$installFolder\\nuvra.dll"
installedControl="$installFolder\\nuvractl.exe"
unixInstallFolder="$prefix/drive_c/Program Files/nuvra"
class='{A38C6108-AFE2-41D7-943C-5186D435B9F7}'
interface='{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}'  # also the proxy/stub's class
library='{3F92D8BA-811E-43B7-8691-FD08856BB7ED}'

source "$top/tests/wine_test_helpers.sh"

# The trees the package writes: the class's, the proxy/stub's, the interface's, the type
# library's and the ProgIDs', and any other key of its Registry table that lies outside them.
trees=("HKCR\\CLSID\\$class" "HKCR\\CLSID\\$interface" "HKCR\\Interface\\$interface"
       "HKCR\\TypeLib\\$library" 'HKCR\Nuvra.QelAutoUpdate' 'HKCR\Nuvra.QelAutoUpdate.1')
tableKeys() {
    msiinfo export "$1" Registry | tr -d '\r' | tail -n +4 |
        awk -F '\t' '{ split("HKCR HKCU HKLM HKU", roots, " "); key = $3; sub(/\\$/, "", key)
                       print roots[$2 + 1] "\\" key }' | sort -u
}
while read -r key; do
    covered=no
    for tree in "${trees[@]}"; do
        case "${key,,}\\" in "${tree,,}\\"*) covered=yes ;; esac
    done
    [ $covered = yes ] || trees+=("$key")
done < <(tableKeys "$package")

dump() { run registry_harvest.exe dump "$(windowsPath "$work/$1")" "${trees[@]}"; }
expectSameDump() {
    diff -u "$work/$1" "$work/$2" >&2 || fail "$3"
}

install() { expectExit 0 msiexec /i "$(windowsPath "$1")" /qn; }
uninstall() { expectExit 0 msiexec /x "$(windowsPath "$1")" /qn; }

rm -rf "$work"
mkdir -p "$work"
step "a fresh prefix"
arch=win32
[ "$mode" = x64 ] && arch=win64
export WINEARCH=$arch
bash "$top/scripts/wine-prefix.sh" serve "$prefix" $arch
trap 'bash "$top/scripts/wine-prefix.sh" stop "$prefix"' EXIT

# The same package for the DLL's next version in its fourth field, with a product code of its
# own, as package.sh makes it for the next build: its ProductVersion is the one that
# package/product_version.sh gives that file version.
newerPackage() {
    local version=$productVersion newer
    newer=$(bash "$top/package/product_version.sh" "${fileVersion%.*}.$((${fileVersion##*.} + 1))") ||
        return 1
    cp "$package" "$work/newer.msi"
    msibuild "$work/newer.msi" -q "UPDATE \`Property\` SET \`Value\` = '$newer' WHERE \`Property\` = 'ProductVersion'"
    msibuild "$work/newer.msi" -q "UPDATE \`Property\` SET \`Value\` = '{$(tr a-z A-Z </proc/sys/kernel/random/uuid)}' WHERE \`Property\` = 'ProductCode'"
    msiinfo export "$work/newer.msi" Upgrade | sed "s/\t$version\t/\t$newer\t/" > "$work/Upgrade.idt"
    msibuild "$work/newer.msi" -i "$work/Upgrade.idt"
    echo "$newer"
}

# The installer compares three fields: the package carries the DLL's version as mapped for it.
fileVersion=${package##*/nuvra-}
fileVersion=${fileVersion%-x64.msi}
fileVersion=${fileVersion%.msi}  # the DLL's version, which names the package
productVersion=$(msiinfo export "$package" Property | tr -d '\r' |
                 awk -F '\t' '$1 == "ProductVersion" { print $2 }')
[ "$productVersion" = "$(bash "$top/package/product_version.sh" "$fileVersion")" ] ||
    fail "${package##*/}: ProductVersion $productVersion is not the one for file version $fileVersion"

productLanguage=$(msiinfo export "$package" Property | tr -d '\r' |
                  awk -F '\t' '$1 == "ProductLanguage" { print $2 }')
summaryLanguages=$(msiinfo suminfo "$package" | sed -n 's/^Template: [^;]*;//p')
[ "$productLanguage" = "$summaryLanguages" ] ||
    fail "ProductLanguage $productLanguage, the summary's languages $summaryLanguages"

# Elsewhere than the default folder: every value that names the folder or the DLL follows it.
movedFolder='C:\Other place\nuvra'
installElsewhereTest() {
    step "msiexec /i ${package##*/} INSTALLFOLDER=\"$movedFolder\" /qn"
    expectExit 0 msiexec /i "$(windowsPath "$package")" "INSTALLFOLDER=$movedFolder" /qn
    [ -f "$prefix/drive_c/Other place/nuvra/nuvra.dll" ] || fail "nuvra.dll is not in $movedFolder"
    dump moved.txt
    grep -qi 'Program Files' "$work/moved.txt" && fail "a value still names the default folder"
    # The same entries as in the default folder, the folder aside.
    sed -e "s/C:\\\\Other place\\\\nuvra/$(printf '%s' "$installFolder" | sed 's/\\/\\\\/g')/g" \
        "$work/moved.txt" > "$work/moved-as-default.txt"
    expectSameDump installed.txt moved-as-default.txt "a value does not follow INSTALLFOLDER"
    step "nuvractl check, in the other folder"
    expectExit 0 "$movedFolder\\nuvractl.exe" check "$movedFolder\\nuvra.dll"
    uninstall "$package"
    dump moved-removed.txt
    expectSameDump before.txt moved-removed.txt "uninstalling from $movedFolder left the registry changed"
}

# A registration that the package made is set right by the package's repair, and nuvractl's hints
# say so.
repairHintTest() {  # CONTROL...: the installed nuvractl of each build
    step "nuvractl check names the package's repair"
    install "$package"
    run reg delete "HKCR\\TypeLib\\$library" /f >/dev/null 2>&1 </dev/null
    local control status
    for control in "$@"; do
        status=0
        run "$control" check > "$work/check.txt" </dev/null || status=$?
        [ "$status" -eq 1 ] || fail "$control check exited with $status on a broken installation"
        grep -q 'hint: .*msiexec /fa {' "$work/check.txt" || {
            cat "$work/check.txt" >&2
            fail "the hints of $control do not name the package's repair"
        }
        grep -q 'nuvractl register --typelib' "$work/check.txt" &&
            fail "the hints of $control name nuvractl register for a DLL that the package installed"
    done
    uninstall "$package"
}

# Exactly one nuvra product is installed, of that version.
expectOneProduct() {  # VERSION WHEN
    run registry_harvest.exe dump "$(windowsPath "$work/products.txt")" \
        'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
    local products
    products=$(grep -c '	DisplayName	REG_SZ	nuvra$' "$work/products.txt" || true)
    [ "$products" -eq 1 ] || fail "$products nuvra products installed $2"
    grep -q "	DisplayVersion	REG_SZ	$1\$" "$work/products.txt" ||
        fail "the installed product is not version $1 $2"
}

installTest() {
    step "registry before: ${#trees[@]} trees"
    dump before.txt
    grep -qv '^absent' "$work/before.txt" && fail "a fresh prefix already holds nuvra's keys"

    step "msiexec /i ${package##*/} /qn"
    install "$package"
    [ -f "$unixInstallFolder/nuvra.dll" ] || fail "nuvra.dll is not in $installFolder"
    dump installed.txt
    [ -f "$unixInstallFolder/nuvractl.exe" ] || fail "nuvractl.exe is not in $installFolder"

    step "nuvractl check, the installed one"
    expectExit 0 "$installedControl" check "$installedDll"

    step "a VBScript and a JScript call both methods by ProgID"
    expectExit 10 cscript //nologo scripts/automation.vbs
    expectExit 10 cscript //nologo scripts/automation.js

    step "msiexec /x ${package##*/} /qn"
    uninstall "$package"
    dump after.txt
    expectSameDump before.txt after.txt "uninstall left the registry changed"
    [ ! -e "$unixInstallFolder" ] || fail "uninstall left $installFolder"

    installElsewhereTest
    repairHintTest "$installedControl"

    local newer
    newer=$(newerPackage) || fail "no newer package"
    step "the newer package $newer replaces the older one"
    install "$package"
    install "$work/newer.msi"
    expectOneProduct "$newer" "after the upgrade"
    dump upgraded.txt
    expectSameDump installed.txt upgraded.txt "the upgrade changed the registration"

    step "with $newer installed, the older package is refused and the newer one stays"
    local status=0
    run msiexec /i "$(windowsPath "$package")" /qn /l "$(windowsPath "$work/downgrade.log")" \
        </dev/null || status=$?
    # 1603, ERROR_INSTALL_FAILURE, as Unix passes an exit code on: its low eight bits.
    [ "$status" -eq $((1603 % 256)) ] ||
        fail "installing the older package over $newer exited with $status, expected 1603 (67)"
    # Wine's log leaves the launch condition's message out: the log shows the newer product
    # found and the condition that failed, and the package's table gives the message shown.
    grep -qa '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$work/downgrade.log" ||
        fail "the refused install did not find the newer product"
    grep -qa 'LaunchConditions. Return value 0' "$work/downgrade.log" ||
        fail "the refused install did not stop at its launch conditions"
    [ "$(table "$package" LaunchCondition)" = $'NOT WIX_DOWNGRADE_DETECTED\tA newer version of nuvra is already installed.' ] ||
        fail "the package's launch condition is $(table "$package" LaunchCondition)"
    expectOneProduct "$newer" "after the refused downgrade"
    dump refused.txt
    expectSameDump installed.txt refused.txt "the refused downgrade changed the registration"
    uninstall "$work/newer.msi"
    dump removed.txt
    expectSameDump before.txt removed.txt "uninstalling the newer package left the registry changed"
    [ ! -e "$unixInstallFolder" ] || fail "uninstall left $installFolder"
}

# The install path as written by the package and as the type library's registration spells it.
# The package names the folder alone by its folder property, which the installer always ends with
# a backslash (the help folder, HELPDIR): the same folder.
withoutInstallPath() {
    sed -e 's/\\\\?\\C:\\Program Files\\nuvra/<install folder>/g' \
        -e 's/C:\\Program Files\\nuvra/<install folder>/g' \
        -e 's/\t<install folder>\\$/\t<install folder>/' "$work/$1" > "$work/$2"
}

registrationTest() {
    step "msiexec /i ${package##*/} /qn"
    install "$package"
    dump packaged.txt

    step "the package's keys removed, the installed file registered"
    for tree in "${trees[@]}"; do
        run reg delete "$tree" /f >/dev/null 2>&1 </dev/null || true
    done
    dump removed.txt
    grep -qv '^absent' "$work/removed.txt" && fail "reg delete left keys behind"
    # The help string is decoded in the library's own code page, as the harvest does.
    wineLocale=ja_JP.UTF-8 expectExit 0 "$installedControl" register --typelib --quiet "$installedDll"
    dump registered.txt

    step "the package's keys equal the registration's"
    withoutInstallPath packaged.txt packaged-relative.txt
    withoutInstallPath registered.txt registered-relative.txt
    # The folders the package remembers for its own uninstall are no part of the registration.
    for dump in packaged-relative.txt registered-relative.txt; do
        grep -Pv '\tHKLM\\Software\\nuvra(\t|$)' "$work/$dump" > "$work/$dump.kept" || true
        mv "$work/$dump.kept" "$work/$dump"
    done
    expectSameDump packaged-relative.txt registered-relative.txt \
        "the package writes other keys than registration does"
    echo "$(grep -c '^value' "$work/packaged.txt") values in $(grep -c '^key' "$work/packaged.txt") keys agree"
}

# table PACKAGE TABLE: the rows of a table, without its three heading lines.
table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }

# Wine installs a Win64 component from any package, Windows refuses one outside an x64 package:
# the attributes are checked in the tables. A component is 64-bit (256) exactly when its folder
# lies in ProgramFiles64Folder, and each build's rows name its own file.
packageTablesTest() {  # PACKAGE x64|x86
    local file=$1 platform=$2 template
    template=$(msiinfo suminfo "$file" | sed -n 's/^Template: //p')
    case $platform in
    x64) [[ $template == x64\;* ]] || fail "${file##*/}: template $template, not x64" ;;
    x86) [[ $template == Intel\;* ]] || fail "${file##*/}: template $template, not Intel" ;;
    esac
    table "$file" Directory > "$work/Directory.txt"
    table "$file" Component > "$work/Component.txt"
    local component directory attributes folder bits64=0
    while IFS=$'\t' read -r component _ directory attributes _; do
        folder=$directory
        while [ -n "$folder" ] && [ "$folder" != ProgramFilesFolder ] &&
              [ "$folder" != ProgramFiles64Folder ]; do
            folder=$(awk -F '\t' -v d="$folder" '$1 == d { print $2 }' "$work/Directory.txt")
        done
        if [ "$folder" = ProgramFiles64Folder ]; then
            [ $((attributes & 256)) -eq 256 ] || fail "$component in $folder is not 64-bit"
            bits64=$((bits64 + 1))
        else
            [ $((attributes & 256)) -eq 0 ] || fail "$component in ${folder:-no Program Files folder} is 64-bit"
        fi
    done < "$work/Component.txt"
    local expected=0
    [ "$platform" = x64 ] && expected=3
    [ $bits64 -eq $expected ] || fail "${file##*/}: $bits64 64-bit components, expected $expected"
    # Every row that names a file belongs to that file's component, or repeats one of its rows
    # exactly (root, key, name, value) in a 64-bit component: the shared keys, which a 64-bit
    # installer must write in the 64-bit view too.
    table "$file" File | awk -F '\t' '{ print $1 "\t" $2 }' > "$work/File.txt"
    table "$file" Registry > "$work/Registry.txt"
    awk -F '\t' 'pass == 0 { owner["[#" $1 "]"] = $2; next }
        pass == 1 { bits64[$1] = int($4 / 256) % 2; next }
        pass == 2 { rows[$2 SUBSEP tolower($3) SUBSEP $4 SUBSEP $5 SUBSEP $6] = 1; next }
        { for (ref in owner) if (index($5, ref) && owner[ref] != $6 &&
              !(bits64[$6] && ($2 SUBSEP tolower($3) SUBSEP $4 SUBSEP $5 SUBSEP owner[ref]) in rows)) {
              print "FAIL: row " $1 " names " ref " but belongs to " $6 > "/dev/stderr"; bad = 1 } }
        END { exit bad }' pass=0 "$work/File.txt" pass=1 "$work/Component.txt" \
        pass=2 "$work/Registry.txt" pass=3 "$work/Registry.txt" || fail "a registry row in the wrong component"
    echo "ok   ${file##*/}: template $template, $bits64 64-bit components, each row with its file"
}

# Both views' trees: the 32-bit harvest reads the 32-bit view, the 64-bit one its own.
dumpViews() {  # NAME
    dump "$1-32.txt"
    (cd "$build/bin64" && env WINEARCH=win64 bash "$top/scripts/wine-run.sh" "$prefix" \
         registry_harvest.exe dump "$(windowsPath "$work/$1-64.txt")" "${trees[@]}") \
        2> >(grep -v -e ':fixme:' -e '^$' >&2)
    cat "$work/$1-32.txt" "$work/$1-64.txt" > "$work/$1.txt"
}

# Installed by the msiexec of either architecture, the x64 package serves the clients of both: each
# view's class names its own build, both installed nuvractl check and both script hosts work;
# uninstalling leaves both views as before.
installServesBothTest() {  # 32|64: the msiexec's architecture
    local folder64='C:\Program Files\nuvra' folder32='C:\Program Files (x86)\nuvra'
    local unix64="$prefix/drive_c/Program Files/nuvra" unix32="$prefix/drive_c/Program Files (x86)/nuvra"
    local script
    script=$(windowsPath "$top/tests/scripts/automation.vbs")
    local msiexecBits=$1 installer=run installed=installed
    [ "$msiexecBits" = 64 ] && installer=run64 installed=installed-by-msiexec64
    step "the $msiexecBits-bit msiexec /i ${package##*/} /qn"
    runner=$installer expectExit 0 msiexec /i "$(windowsPath "$package")" /qn
    local bits
    for bits in 32 64; do
        local unix=$unix32
        [ $bits = 64 ] && unix=$unix64
        for file in nuvra.dll nuvractl.exe; do
            [ -f "$unix/$file" ] || fail "$file is not in ${unix#"$prefix/drive_c/"}"
        done
    done
    cmp -s "$unix64/nuvra.dll" "$build/bin64/nuvra.dll" || fail "the 64-bit folder holds another nuvra.dll"
    cmp -s "$unix32/nuvra.dll" "$build/bin/nuvra.dll" || fail "the 32-bit folder holds another nuvra.dll"
    dumpViews $installed
    local server
    for bits in 32 64; do
        local folder=$folder32
        [ $bits = 64 ] && folder=$folder64
        server=$(awk -F '\t' -v key="HKCR\\CLSID\\$class\\InprocServer32" \
                     '$1 == "value" && tolower($2) == tolower(key) && $3 == "" { print $5 }' \
                     "$work/$installed-$bits.txt")
        [ "$server" = "$folder\\nuvra.dll" ] ||
            fail "the $bits-bit view's class names [$server], not $folder\\nuvra.dll"
    done
    echo "ok   each view's class names the DLL in its own Program Files folder"
    [ "$msiexecBits" = 32 ] ||
        expectSameDump installed.txt $installed.txt "the 64-bit msiexec installs other entries than the 32-bit one"

    step "nuvractl check, each build's installed one"
    expectExit 0 "$folder32\\nuvractl.exe" check "$folder32\\nuvra.dll"
    expectExit 0 "$folder64\\nuvractl.exe" check "$folder64\\nuvra.dll"

    step "the 64-bit and the 32-bit script host call both methods by ProgID"
    runner=run64 expectExit 10 cscript //nologo "$script"
    expectExit 10 'C:\windows\syswow64\cscript.exe' //nologo "$script"

    step "the $msiexecBits-bit msiexec /x ${package##*/} /qn"
    runner=$installer expectExit 0 msiexec /x "$(windowsPath "$package")" /qn
    dumpViews after
    expectSameDump before.txt after.txt "uninstall left the registry changed"
    [ ! -e "$unix64" ] || fail "uninstall left $folder64"
    [ ! -e "$unix32" ] || fail "uninstall left $folder32"
}

x64Test() {
    step "the tables of both packages"
    packageTablesTest "$package" x64
    local other
    for other in "$build"/nuvra-*.msi; do
        case $other in *-x64.msi) ;; *) packageTablesTest "$other" x86 ;; esac
    done

    local folder64='C:\Program Files\nuvra' folder32='C:\Program Files (x86)\nuvra'
    local unix64="$prefix/drive_c/Program Files/nuvra" unix32="$prefix/drive_c/Program Files (x86)/nuvra"
    local script
    script=$(windowsPath "$top/tests/scripts/automation.vbs")
    step "both views before: ${#trees[@]} trees each"
    dumpViews before
    grep -qv '^absent' "$work/before.txt" && fail "a fresh prefix already holds nuvra's keys"

    # Windows's installer service is 64-bit; Wine runs the msiexec it is given.
    installServesBothTest 32
    installServesBothTest 64

    step "msiexec /i ${package##*/} INSTALLFOLDER64=... INSTALLFOLDER=... /qn: both elsewhere"
    expectExit 0 msiexec /i "$(windowsPath "$package")" 'INSTALLFOLDER64=C:\Other place\nuvra64' \
        'INSTALLFOLDER=C:\Other place\nuvra32' /qn
    for file in nuvra64/nuvra.dll nuvra32/nuvra.dll; do
        [ -f "$prefix/drive_c/Other place/$file" ] || fail "$file is not below C:\Other place"
    done
    dumpViews moved
    grep -qi 'Program Files' "$work/moved.txt" && fail "a value still names a default folder"
    # The same entries as in the default folders, the folders aside.
    sed -e 's/C:\\Other place\\nuvra64/C:\\Program Files\\nuvra/g' \
        -e 's/C:\\Other place\\nuvra32/C:\\Program Files (x86)\\nuvra/g' \
        "$work/moved.txt" > "$work/moved-as-default.txt"
    expectSameDump installed.txt moved-as-default.txt "a value does not follow its folder property"
    uninstall "$package"
    dumpViews moved-removed
    expectSameDump before.txt moved-removed.txt "uninstalling from C:\Other place left the registry changed"

    repairHintTest "$folder32\\nuvractl.exe" "$folder64\\nuvractl.exe"

    # Both packages share the 32-bit build's components: removing one leaves them to the other.
    local package32
    for package32 in "$build"/nuvra-*.msi; do [[ $package32 == *-x64.msi ]] || break; done
    step "both packages installed, the 32-bit one removed: the x64 one still serves both hosts"
    install "$package32"
    install "$package"
    uninstall "$package32"
    runner=run64 expectExit 10 cscript //nologo "$script"
    expectExit 10 'C:\windows\syswow64\cscript.exe' //nologo "$script"
    uninstall "$package"
    dumpViews both-removed
    expectSameDump before.txt both-removed.txt "removing both packages left the registry changed"
    [ ! -e "$unix32" ] || fail "removing both packages left $folder32"

    # The x64 package's 64-bit component of the shared keys goes with it, also where the views
    # share them: the 32-bit package's repair writes them again.
    step "both packages installed, the x64 one removed, the 32-bit one repaired: it serves its host"
    install "$package32"
    install "$package"
    uninstall "$package"
    expectExit 0 msiexec /i "$(windowsPath "$package32")" REINSTALL=ALL REINSTALLMODE=amus /qn
    expectExit 10 'C:\windows\syswow64\cscript.exe' //nologo "$script"
    expectExit 0 "$folder32\\nuvractl.exe" check "$folder32\\nuvra.dll"
    uninstall "$package32"
    dumpViews repaired-removed
    expectSameDump before.txt repaired-removed.txt "removing the repaired 32-bit package left the registry changed"
}

case $mode in
install) installTest ;;
registration) registrationTest ;;
x64) x64Test ;;
*) fail "unknown mode $mode" ;;
esac
# A passing run leaves no prefix behind: each takes more than half a gigabyte.
trap - EXIT
bash "$top/scripts/wine-prefix.sh" stop "$prefix"
rm -rf "$prefix"
echo "ok"
