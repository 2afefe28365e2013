#!/usr/bin/env bash
# wine_script_usage_test.sh SCRIPTS_DIR
# The Wine helper scripts answer a missing or wrong argument with their usage on stderr and exit
# code 2, and --help with it on stdout and 0, before anything reaches Wine; wine-prefix.sh never
# removes a folder that it did not make. Wine's programs are
# stand-ins here that note each call, and HOME is a scratch folder, so that a script that goes
# wrong can neither make a prefix nor fall back to ~/.wine.
set -uo pipefail
scripts=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/home"
for program in wine wineboot wineserver; do
    printf '#!/bin/sh\necho %s >>"%s/calls"\nexit 1\n' "$program" "$scratch" >"$scratch/bin/$program"
    chmod +x "$scratch/bin/$program"
done
prefix=$scratch/prefix
status=0

# script | expected exit code | stream that carries the usage | arguments
cases=(
    "wine-prefix.sh|2|stderr|"
    "wine-prefix.sh|2|stderr|create"
    "wine-prefix.sh|2|stderr|stop"
    "wine-prefix.sh|2|stderr|serve"
    "wine-prefix.sh|2|stderr|serve $prefix win16"
    "wine-prefix.sh|2|stderr|start"
    "wine-prefix.sh|2|stderr|start $prefix win16"
    "wine-prefix.sh|2|stderr|create ''"
    "wine-prefix.sh|2|stderr|remove $prefix"
    "wine-prefix.sh|2|stderr|create $prefix win16"
    "wine-prefix.sh|2|stderr|create $prefix win32 extra"
    "wine-prefix.sh|0|stdout|--help"
    "wine-prefix.sh|0|stdout|-h"
    "wine-run.sh|2|stderr|"
    "wine-run.sh|2|stderr|$prefix"
    "wine-run.sh|2|stderr|'' program.exe"
    "wine-run.sh|0|stdout|--help"
    "wine-heap-check.sh|2|stderr|"
    "wine-heap-check.sh|2|stderr|$prefix"
    "wine-heap-check.sh|2|stderr|'' program.exe"
    "wine-heap-check.sh|0|stdout|--help"
    "manifest.sh|2|stderr|"
    "manifest.sh|2|stderr|nuvractl.exe nuvra.dll $prefix win32 a.manifest"
    "manifest.sh|2|stderr|nuvractl.exe nuvra.dll '' win32 a.manifest b.manifest"
    "manifest.sh|2|stderr|nuvractl.exe nuvra.dll $prefix win16 a.manifest b.manifest"
    "manifest.sh|0|stdout|--help"
)

for row in "${cases[@]}"; do
    IFS='|' read -r script expected stream arguments <<<"$row"
    rm -f "$scratch/calls"
    eval "HOME=\"$scratch/home\" PATH=\"$scratch/bin:$PATH\" bash \"$scripts/$script\" $arguments" \
        >"$scratch/stdout" 2>"$scratch/stderr"
    code=$?
    name="$script $arguments"
    if [ "$code" -ne "$expected" ]; then
        echo "FAIL $name: exit code $code, expected $expected"
        status=1
    fi
    if ! grep -q '^usage: ' "$scratch/$stream"; then
        echo "FAIL $name: no usage on $stream: $(cat "$scratch/stderr")"
        status=1
    fi
    if [ -e "$scratch/calls" ]; then
        echo "FAIL $name: called $(tr '\n' ' ' <"$scratch/calls")"
        status=1
    fi
done
if [ -e "$prefix" ] || [ -n "$(ls -A "$scratch/home")" ]; then
    echo "FAIL a prefix was made"
    status=1
fi

# A folder that wine-prefix.sh did not make is refused before anything reaches Wine, and left as
# it was; one that it made is removed and made again (the stand-in wineboot then fails).
# action | what the folder holds | expected exit code | text on stderr | calls made
folders=(
    "create|files|3|was not made by wine-prefix.sh|"
    "serve|files|3|was not made by wine-prefix.sh|"
    "start|files|3|was not made by wine-prefix.sh|"
    "create|made|1|wineboot could not make the prefix|wineserver wineboot"
    "start|made|1|wineboot could not make the prefix|wineserver wineboot"
    "create|empty|1|wineboot could not make the prefix|wineserver wineboot"
)
for row in "${folders[@]}"; do
    IFS='|' read -r action holds expected text calls <<<"$row"
    folder=$scratch/folder
    rm -rf "$folder" "$scratch/calls"
    mkdir -p "$folder/drive_c"
    case $holds in
    files) echo "someone's work" >"$folder/drive_c/notes.txt" ;;
    made) echo "left by a run" >"$folder/drive_c/notes.txt" && : >"$folder/.made-by-wine-prefix" ;;
    empty) rmdir "$folder/drive_c" ;;
    esac
    before=$(cd "$folder" && find . -printf '%p %s\n' | sort)
    HOME="$scratch/home" PATH="$scratch/bin:$PATH" bash "$scripts/wine-prefix.sh" "$action" \
        "$folder" >"$scratch/stdout" 2>"$scratch/stderr"
    code=$?
    name="wine-prefix.sh $action on a folder with $holds"
    [ "$code" -eq "$expected" ] || { echo "FAIL $name: exit code $code, expected $expected"; status=1; }
    grep -qF "$text" "$scratch/stderr" || { echo "FAIL $name: said $(cat "$scratch/stderr")"; status=1; }
    made=$(tr '\n' ' ' 2>/dev/null <"$scratch/calls" | sed 's/ $//')
    [ "$made" = "$calls" ] || { echo "FAIL $name: called '$made', expected '$calls'"; status=1; }
    after=$(cd "$folder" && find . -printf '%p %s\n' | sort)
    if [ "$holds" = files ] && [ "$after" != "$before" ]; then
        echo "FAIL $name: the folder changed"
        status=1
    elif [ "$holds" != files ] && { [ -e "$folder/drive_c/notes.txt" ] ||
                                     [ ! -f "$folder/.made-by-wine-prefix" ]; }; then
        echo "FAIL $name: the folder was not made afresh, with its marker"
        status=1
    fi
done
[ $status -eq 0 ] && echo "all $((${#cases[@]} + ${#folders[@]})) cases pass"
exit $status
