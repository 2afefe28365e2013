#!/usr/bin/env bash
# check_include_layers.sh [SOURCE_ROOT]
# Computes which folder includes which from the sources' #include "..." lines and prints the
# table. Fails (exit 1) when two folders reach each other through includes, or when the product or
# a shipped program includes the tests; exit 2 when it finds no sources to read there.
# A folder is a top-level folder of the tree; module/entry, the DLL's face, counts as one of its
# own because it sits above the module's helpers and the folders built on them.
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,7s/^# \{0,1\}//p' "$0"
    exit 0
fi
root=${1:-$(dirname "$0")/..}
if [ ! -d "$root" ]; then
    echo "check_include_layers: $root is not a folder"
    exit 2
fi
root=$(cd "$root" && pwd)

# The folders whose code ships, in the DLL or as a tool, and the shared helpers tools use.
shipped="platform interface module module/entry registrar update_control resources common tools"

folder_of() {
    case $1 in
    module/entry/*) echo module/entry ;;
    */*) echo "${1%%/*}" ;;
    *) echo . ;;
    esac
}

# An include names a file beside the includer or below the root (the build's include paths);
# one that names neither is generated or a system header and belongs to no folder of ours.
resolve() {
    local includer=$1 name=$2
    local beside
    beside=$(dirname "$includer")/$name
    if [ -f "$root/$beside" ]; then
        realpath -m --relative-to="$root" "$root/$beside"
    elif [ -f "$root/$name" ]; then
        echo "$name"
    fi
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
sources=0
while IFS= read -r file; do
    sources=$((sources + 1))
    from=$(folder_of "$file")
    while IFS= read -r name; do
        target=$(resolve "$file" "$name")
        [ -n "$target" ] || continue
        to=$(folder_of "$target")
        [ "$from" = "$to" ] || echo "$from $to $file $name" >>"$edges"
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' \
                 "$root/$file")
done < <(cd "$root" && find . \( -name .git -o -name 'build*' \) -prune -o -type f \
             \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.rc' \) -print |
         sed 's|^\./||' | sort)

if [ "$sources" -eq 0 ]; then
    echo "check_include_layers: no sources under $root"
    exit 2
fi

echo "includes between folders ($sources sources read):"
awk '{ print $1, $2 }' "$edges" | sort | uniq -c |
    awk '{ print "  " $2 " -> " $3 " (" $1 ")" }'

status=0
# Every pair of folders that reach each other, through any chain of includes.
cycles=$(awk '
    { edge[$1 SUBSEP $2] = 1; node[$1] = 1; node[$2] = 1 }
    END {
        for (k in node) for (i in node) if ((i SUBSEP k) in edge)
            for (j in node) if ((k SUBSEP j) in edge) edge[i SUBSEP j] = 1
        for (i in node) for (j in node)
            if (i < j && ((i SUBSEP j) in edge) && ((j SUBSEP i) in edge)) print i " <-> " j
    }' "$edges" | sort)
if [ -n "$cycles" ]; then
    echo "folders that include each other:"
    echo "$cycles" | sed 's/^/  /'
    status=1
fi

for folder in $shipped; do
    into=$(awk -v from="$folder" '$1 == from && ($2 == "tests" || $2 == "bench") {
        print "  " $3 " includes " $4 }' "$edges")
    if [ -n "$into" ]; then
        echo "$folder/ ships but includes test or benchmark code:"
        echo "$into"
        status=1
    fi
done

[ "$status" -eq 0 ] && echo "no cycles; nothing shipped includes tests/ or bench/"
exit "$status"
