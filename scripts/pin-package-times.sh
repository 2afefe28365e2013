#!/usr/bin/env bash
# pin-package-times.sh PACKAGE EPOCH: sets the two times of an installer package's summary
# information (created, last saved), which wixl and msibuild take from the clock, to EPOCH
# (seconds since 1970, UTC), so that the same inputs give the same package. Each is a property
# of type VT_FILETIME (0x40) holding a time within a day of the package's file time; exactly two
# must be found, or the package is left as it was and the script fails.
set -euo pipefail
if [ $# -ne 2 ] || [ "$1" = --help ]; then
    echo "usage: pin-package-times.sh PACKAGE EPOCH"
    [ $# -eq 2 ] && exit 0 || exit 2
fi
package=$1 epoch=$2
fail() { echo "pin-package-times: $package: $*" >&2; exit 1; }
[[ $epoch =~ ^[0-9]+$ ]] || fail "EPOCH '$epoch' is no count of seconds"
# FILETIME counts 100 ns from 1601.
toFiletime() { echo $((($1 + 11644473600) * 10000000)); }
made=$(stat -c %Y "$package")
low=$(toFiletime $((made - 86400)))
high=$(toFiletime $((made + 86400)))

hex=$(od -An -v -tx1 "$package" | tr -d ' \n')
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
    printf "$bytes" | dd of="$package" bs=1 seek="$at" conv=notrunc status=none
done
