#!/usr/bin/env bash
# pin-time-stamps.sh typelib|package FILE EPOCH: replaces the times that a tool took from the
# clock by EPOCH (seconds since 1970, UTC), so that the same inputs give the same bytes. Fails,
# leaving FILE as it was, when the times are not where that tool puts them.
#   typelib  widl writes the time it ran into every type library, as a text ("Created by WIDL
#            version V at DATE") and as a number, each in a custom data entry
#   package  the two times of an installer package's summary information (created, last
#            saved), which wixl and msibuild take from the clock: each a property of type
#            VT_FILETIME (0x40) holding a time within a day of the package's file time, exactly
#            two of them
# Exit codes: 0 pinned, 1 the times are not where they should be, 2 usage.
set -euo pipefail
usage() { sed -n '2,10s/^# \{0,1\}//p' "$0"; }
[ "${1:-}" = --help ] && { usage; exit 0; }
if [ $# -ne 3 ] || { [ "$1" != typelib ] && [ "$1" != package ]; }; then
    usage >&2
    exit 2
fi
kind=$1 file=$2 epoch=$3
fail() { echo "pin-time-stamps: $file: $*" >&2; exit 1; }
[[ $epoch =~ ^[0-9]+$ ]] || fail "EPOCH '$epoch' is no count of seconds"

pinTypelib() {
    marker='Created by WIDL version '
    start=$(LC_ALL=C grep -obUa "$marker" "$file" | head -n 1 | cut -d: -f1 || true)
    [ -n "$start" ] || fail "it holds no \"$marker\" text"
    # The text and the number after it, as hex bytes: "... at " DATE(24) "\n", padding, then the
    # number's variant type (VT_UI4, 13 00) and its four bytes.
    mapfile -t bytes < <(od -An -v -tx1 -j "$start" -N 160 "$file" | tr -s " " "\n" | grep .)
    findBytes() {  # FROM HEX...: index of the byte sequence at or after FROM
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
    at=$(findBytes 0 20 61 74 20) || fail "its WIDL text has no date"
    dateAt=$((at + 4))
    [ "${bytes[dateAt + 24]}" = 0a ] || fail "its WIDL text's date is not 24 characters"
    number=$(findBytes $((dateAt + 25)) 13 00) || fail "no time stamp number follows its WIDL text"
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
    printf '%s' "$text" | dd of="$file" bs=1 seek=$((start + dateAt)) conv=notrunc status=none
    printf "\\x${hex:6:2}\\x${hex:4:2}\\x${hex:2:2}\\x${hex:0:2}" |
        dd of="$file" bs=1 seek=$((start + number)) conv=notrunc status=none
}

pinPackage() {
    # FILETIME counts 100 ns from 1601.
    toFiletime() { echo $((($1 + 11644473600) * 10000000)); }
    made=$(stat -c %Y "$file")
    low=$(toFiletime $((made - 86400)))
    high=$(toFiletime $((made + 86400)))

    hex=$(od -An -v -tx1 "$file" | tr -d ' \n')
    offsets=()
    while IFS=: read -r at match; do
        ((at % 2 == 0)) || continue
        value=${match:8:16}
        time=$((16#${value:14:2}${value:12:2}${value:10:2}${value:8:2}${value:6:2}${value:4:2}${value:2:2}${value:0:2}))
        ((time >= low && time <= high)) && offsets+=($((at / 2 + 4)))
    done < <(grep -obE '40000000[0-9a-f]{16}' <<<"$hex" || true)
    [ ${#offsets[@]} -eq 2 ] ||
        fail "${#offsets[@]} summary times found where the created and last saved times should be 2"

    pinned=$(printf '%016x' "$(toFiletime "$epoch")")
    bytes=''
    for ((i = 14; i >= 0; i -= 2)); do bytes+="\\x${pinned:i:2}"; done
    for at in "${offsets[@]}"; do
        printf "$bytes" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
    done
}

if [ "$kind" = typelib ]; then pinTypelib; else pinPackage; fi
