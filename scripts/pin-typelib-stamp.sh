#!/usr/bin/env bash
# pin-typelib-stamp.sh TLB EPOCH: widl writes the time it ran into every type library, as a
# text ("Created by WIDL version V at DATE") and as a number, each in a custom data entry; both
# are replaced by EPOCH (seconds since 1970, UTC), so that the same IDL gives the same library.
# Fails, leaving the file as it was, when the entries are not where widl puts them.
set -euo pipefail
if [ $# -ne 2 ] || [ "$1" = --help ]; then
    echo "usage: pin-typelib-stamp.sh TLB EPOCH"
    [ $# -eq 2 ] && exit 0 || exit 2
fi
tlb=$1 epoch=$2
fail() { echo "pin-typelib-stamp: $tlb: $*" >&2; exit 1; }
[[ $epoch =~ ^[0-9]+$ ]] || fail "EPOCH '$epoch' is no count of seconds"
marker='Created by WIDL version '
start=$(LC_ALL=C grep -obUa "$marker" "$tlb" | head -n 1 | cut -d: -f1) ||
    true
[ -n "$start" ] || fail "it holds no \"$marker\" text"
# The text and the number after it, as hex bytes: "... at " DATE(24) "\n", padding, then the
# number's variant type (VT_UI4, 13 00) and its four bytes.
mapfile -t bytes < <(od -An -v -tx1 -j "$start" -N 160 "$tlb" | tr -s " " "\n" | grep .)
find() {  # FROM HEX...: index of the byte sequence at or after FROM
    local from=$1 i j
    shift
    for ((i = from; i + $# <= ${#bytes[@]}; i++)); do
        for ((j = 0; j < $#; j++)); do
            [ "${bytes[i + j]}" = "${@:j + 1:1}" ] || continue 2
        done
        echo "$i"
        return 0
    done
    return 1
}
at=$(find 0 20 61 74 20) || fail "its WIDL text has no date"
dateAt=$((at + 4))
[ "${bytes[dateAt + 24]}" = 0a ] || fail "its WIDL text's date is not 24 characters"
number=$(find $((dateAt + 25)) 13 00) || fail "no time stamp number follows its WIDL text"
number=$((number + 2))
written=$(printf '%s' "${bytes[@]:dateAt:24}" | sed 's/../\\x&/g')
written=$(printf "$written")
stamp=$((16#${bytes[number + 3]}${bytes[number + 2]}${bytes[number + 1]}${bytes[number]}))
# widl runs with TZ=UTC: its text and its number name the same moment.
[ "$(TZ=UTC date -d "$written" +%s 2>/dev/null)" = "$stamp" ] ||
    fail "its WIDL text ($written) and time stamp number ($stamp) disagree"

text=$(TZ=UTC LC_ALL=C date -d "@$epoch" '+%a %b %e %H:%M:%S %Y')
hex=$(printf '%08x' "$epoch")
[ ${#hex} -eq 8 ] || fail "EPOCH $epoch does not fit in 32 bits"
printf '%s' "$text" | dd of="$tlb" bs=1 seek=$((start + dateAt)) conv=notrunc status=none
printf "\\x${hex:6:2}\\x${hex:4:2}\\x${hex:2:2}\\x${hex:0:2}" |
    dd of="$tlb" bs=1 seek=$((start + number)) conv=notrunc status=none
