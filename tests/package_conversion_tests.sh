#!/usr/bin/env bash
# package_conversion_tests.sh TOP WORK: what the harvest-to-WiX script makes of a harvest, read
# back from the Registry table of a package that wixl builds from it (on the build host).
set -euo pipefail
top=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
: > "$work/bin/nuvra.dll"      # wixl only packs the files
: > "$work/bin/nuvractl.exe"

failures=0
check() {
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: got [$2], expected [$3]" >&2
        failures=$((failures + 1))
    fi
}

module='Z:\build\bin\nuvra.dll'
convert() {
    awk -v fileRef='[#nuvra.dll]' -v folderRef='[INSTALLFOLDER]' \
        -v nonAsciiFile="$work/non-ascii.txt" -f "$top/package/registration_to_wix.awk" "$@"
}

# Value cases: the key (under HKCR\Cases), the value's name, type and data in the harvest, and the
# name and value that the Registry table must hold.
valueCases=(
    'plain||REG_SZ|QelAutoUpdate Class||QelAutoUpdate Class'
    'brackets|n[1]|REG_SZ|[INSTALLDIR] [~]|n[\[]1[\]]|[\[]INSTALLDIR[\]] [\[]~[\]]'
    'markup||REG_SZ|"a" & <b>||"a" & <b>'
    'number sign||REG_SZ|#1||##1'
    'module||REG_SZ|Z:\build\bin\nuvra.dll||[#nuvra.dll]'
    'quoted module||REG_SZ|"Z:\build\bin\nuvra.dll" /x||"[#nuvra.dll]" /x'
    'folder||REG_SZ|Z:\build\bin||[INSTALLFOLDER]'
    'beside the module||REG_SZ|Z:\build\bin\other.tlb||[INSTALLFOLDER]other.tlb'
    'longer names|x|REG_SZ|Z:\build\binaries;Z:\build\bin\nuvra.dll2|x|Z:\build\binaries;[INSTALLFOLDER]nuvra.dll2'
    'number|n|REG_DWORD|7|n|#7'
    # The module and its folder in a list: each name ends where a separator follows.
    'in a list|l|REG_SZ|Z:\build\bin\nuvra.dll;Z:\build\bin,x|l|[#nuvra.dll];[INSTALLFOLDER],x'
)
{
    printf 'module\t%s\n' "$module"
    printf 'key\tHKCR\nkey\tHKCR\\Cases\n'
    for row in "${valueCases[@]}"; do
        IFS='|' read -r key name type data _ <<<"$row"
        printf 'key\tHKCR\\Cases\\%s\nvalue\tHKCR\\Cases\\%s\t%s\t%s\t%s\n' \
            "$key" "$key" "$name" "$type" "$data"
    done
    # A key that holds nothing is made by a row of its own; one that holds only a key is not.
    printf 'key\tHKCR\\Cases\\empty\nkey\tHKCR\\Cases\\parent\nkey\tHKCR\\Cases\\parent\\child\n'
    printf 'value\tHKCR\\Cases\\parent\\child\t\tREG_SZ\tc\n'
    # A key whose name begins with an empty one's is no sub-key of it.
    printf 'key\tHKCR\\Cases\\sibling\nkey\tHKCR\\Cases\\sibling2\n'
    printf 'value\tHKCR\\Cases\\sibling2\t\tREG_SZ\ts\n'
} > "$work/harvest.txt"

convert "$work/harvest.txt" > "$work/registration.wxi"
(cd "$work/bin" && wixl -a x86 -D Version=1.0.1 -D FileVersion=1.0.0.1 -D ProductCode="*" -I "$work" \
     -o "$work/cases.msi" "$top/package/nuvra.wxs")
msiinfo export "$work/cases.msi" Registry | tr -d '\r' | tail -n +4 |
    awk -F '\t' '{ key = $3; sub(/\\$/, "", key); print key "|" $4 "|" $5 }' | sort > "$work/rows.txt"

row() { grep -F "Cases\\$1|" "$work/rows.txt" | cut -d '|' -f 2- || true; }
for case in "${valueCases[@]}"; do
    IFS='|' read -r key _ _ _ name value <<<"$case"
    check "$key" "$(row "$key")" "$name|$value"
done
check "an empty key" "$(row empty)" "*|"
check "a key holding only a key" "$(row parent)" ""
check "the key below it" "$(row 'parent\child')" "|c"
check "an empty key beside one with a longer name" "$(row sibling)" "*|"
check "the key with the longer name" "$(row sibling2)" "|s"
check "the remembered install folder" "$(grep -F 'Software\nuvra|' "$work/rows.txt" || true)" \
    'Software\nuvra|InstallFolder|[INSTALLFOLDER]'
check "rows outside the cases" \
    "$(grep -v -e '^Cases\\' -e '^Software\\nuvra|' "$work/rows.txt" | grep -c . || true)" "0"

# What the Registry table cannot hold exactly is refused, with the line that holds it.
refusedCases=(
    'an empty string|x|REG_SZ|'
    'an expandable string|x|REG_EXPAND_SZ|%PATH%'
    'a binary value|x|REG_BINARY|0a0b'
    'a multi-string|x|REG_MULTI_SZ|a'
    'a value named like a key operation|*|REG_SZ|x'
    'a name beyond ASCII|é|REG_SZ|x'
)
for case in "${refusedCases[@]}"; do
    IFS='|' read -r what name type data <<<"$case"
    printf 'module\t%s\nkey\tHKCR\\Refused\nvalue\tHKCR\\Refused\t%s\t%s\t%s\n' \
        "$module" "$name" "$type" "$data" > "$work/refused.txt"
    status=0
    convert "$work/refused.txt" > /dev/null 2> "$work/refused.err" || status=$?
    check "$what: exit code" "$status" 1
    check "$what: message" "$(grep -c '^registration_to_wix: line 3: ' "$work/refused.err")" 1
done

# Harvests whose third line the Registry table cannot hold, or that are no harvest.
structureCases=(
    'a value outside the key before it|key\tHKCR\\A\nvalue\tHKCR\\B\t\tREG_SZ\tx'
    'a key name beyond ASCII|key\tHKCR\\Caf\303\251\nvalue\tHKCR\\Caf\303\251\t\tREG_SZ\tx'
    'a value directly in a root|key\tHKCR\nvalue\tHKCR\tx\tREG_SZ\tx'
)
for case in "${structureCases[@]}"; do
    IFS='|' read -r what lines <<<"$case"
    printf "module\t%s\n$lines\n" "$module" > "$work/refused.txt"
    status=0
    convert "$work/refused.txt" > /dev/null 2> "$work/refused.err" || status=$?
    check "$what: exit code" "$status" 1
    check "$what: message" "$(grep -c '^registration_to_wix: line 3: ' "$work/refused.err")" 1
done
printf 'key\tHKCR\\A\nvalue\tHKCR\\A\t\tREG_SZ\tx\n' > "$work/no-module.txt"
status=0
convert "$work/no-module.txt" > /dev/null 2> "$work/refused.err" || status=$?
check "a harvest without its module line: exit code" "$status" 1
check "a harvest without its module line: message" "$(grep -c 'no module line' "$work/refused.err")" 1

# Text beyond ASCII in a value waits in a row of its own for package.sh.
printf 'module\t%s\nkey\tHKCR\\Text\nvalue\tHKCR\\Text\t\tREG_SZ\tnuvra 1.0 ﾀｲﾌﾟ\n' "$module" \
    > "$work/text.txt"
check "a value beyond ASCII" "$(convert "$work/text.txt" | grep -c 'Id="nonAscii1" Value="nonAscii1"')" 1
check "its text" "$(cat "$work/non-ascii.txt")" "$(printf 'nonAscii1\tnuvra 1.0 ﾀｲﾌﾟ')"

[ $failures -eq 0 ] || exit 1
echo "ok: ${#valueCases[@]} values, 5 keys, $((${#refusedCases[@]} + ${#structureCases[@]} + 1)) refusals, 1 text beyond ASCII"
