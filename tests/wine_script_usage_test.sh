#!/usr/bin/env bash
# wine_script_usage_test.sh SCRIPTS_DIR
# The Wine helper scripts answer a missing or wrong argument with their usage on stderr and exit
# code 2, and --help with it on stdout and 0, before anything reaches Wine. Wine's programs are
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
[ $status -eq 0 ] && echo "all ${#cases[@]} cases pass"
exit $status
