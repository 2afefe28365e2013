#!/usr/bin/env bash
# wine_locale_test.sh SCRIPTS_DIR
# What locale Wine gets from wine-run.sh: C.UTF-8 when the environment names none (Wine cannot
# make files named beyond ASCII without one), and the caller's own when it names one. A stand-in
# wine prints the locale variables it was started with.
set -uo pipefail
scripts=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
printf '#!/bin/sh\necho "LANG=${LANG-unset} LC_ALL=${LC_ALL-unset} LC_CTYPE=${LC_CTYPE-unset}"\n' \
    >"$scratch/bin/wine"
chmod +x "$scratch/bin/wine"
status=0

# the environment's locale variables | what wine sees
cases=(
    "|LANG=C.UTF-8 LC_ALL=unset LC_CTYPE=unset"
    "LANG=|LANG=C.UTF-8 LC_ALL=unset LC_CTYPE=unset"
    "LANG=de_DE.UTF-8|LANG=de_DE.UTF-8 LC_ALL=unset LC_CTYPE=unset"
    "LANG=C|LANG=C LC_ALL=unset LC_CTYPE=unset"
    "LC_ALL=ja_JP.UTF-8|LANG=unset LC_ALL=ja_JP.UTF-8 LC_CTYPE=unset"
    "LC_CTYPE=C.UTF-8|LANG=unset LC_ALL=unset LC_CTYPE=C.UTF-8"
)
for row in "${cases[@]}"; do
    IFS='|' read -r variables expected <<<"$row"
    read -r -a assignments <<<"$variables"
    seen=$(env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch" "${assignments[@]}" \
               bash "$scripts/wine-run.sh" "$scratch/prefix" program.exe 2>/dev/null)
    if [ "$seen" != "$expected" ]; then
        echo "FAIL [${variables}]: wine saw \"$seen\", expected \"$expected\""
        status=1
    fi
done
[ $status -eq 0 ] && echo "all ${#cases[@]} cases pass"
exit $status
