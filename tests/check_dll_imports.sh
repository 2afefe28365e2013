#!/usr/bin/env bash
# check_dll_imports.sh OBJDUMP DLL ALLOWED_IMPORTS...
# Passes when the DLL exports exactly DllCanUnloadNow @1, DllGetClassObject @2,
# DllRegisterServer @3 and DllUnregisterServer @4, and imports nothing but the functions that
# the ALLOWED_IMPORTS files list together ("dll function" a line, # for comments), all from
# system DLLs. OBJDUMP is the one of the DLL's architecture: each reads only its own.
set -euo pipefail
objdump=$1
dll=$2
shift 2
allowedFiles=("$@")
dump=$("$objdump" -p "$dll")
status=0

# "dll function" for every import by name; DLL names lower-cased, as Windows compares them.
imports=$(printf '%s\n' "$dump" | awk '
    /^[[:space:]]*DLL Name: / { dll = tolower($3); next }
    dll != "" && /^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[A-Za-z_]/ {
        print dll, $3
        next
    }
    /^$/ { dll = "" }' | sort -u)
allowed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "${allowedFiles[@]}" |
          awk '{ print tolower($1), $2 }' | sort -u)
if [ -z "$imports" ]; then
    echo "no imports read from $dll"
    status=1
fi
unexpected=$(comm -23 <(printf '%s\n' "$imports") <(printf '%s\n' "$allowed"))
if [ -n "$unexpected" ]; then
    echo "imports that ${allowedFiles[*]} do not list:"
    printf '%s\n' "$unexpected" | sed 's/^/  /'
    status=1
fi
# Ordinal-only imports carry no name to check: none is allowed.
if printf '%s\n' "$dump" | grep -qE '^[[:space:]]+[0-9a-f]+[[:space:]]+<none>'; then
    echo "imports by ordinal only"
    status=1
fi

# Ordinal and name of every export, from the table objdump prints after "[Ordinal/Name Pointer]".
exports=$(printf '%s\n' "$dump" | awk '
    /^Ordinal Base/ { ordinalBase = $3 }
    /^\[Ordinal\/Name Pointer\] Table/ { inNames = 1; next }
    inNames && /^[[:space:]]*\[/ {
        gsub(/[][]/, " ")
        print $1 + ordinalBase, $2
        next
    }
    inNames { inNames = 0 }')
expected=$'1 DllCanUnloadNow\n2 DllGetClassObject\n3 DllRegisterServer\n4 DllUnregisterServer'
if [ "$exports" != "$expected" ]; then
    echo "exports differ from the four entry points at ordinals 1 to 4:"
    printf '%s\n' "$exports"
    status=1
fi

[ $status -eq 0 ] && echo "exports and imports as expected"
exit $status
