#!/usr/bin/env bash
# check_dll_imports.sh OBJDUMP DLL
# Passes when the DLL exports exactly DllCanUnloadNow @1, DllGetClassObject @2,
# DllRegisterServer @3 and DllUnregisterServer @4, and imports only from the system DLLs that
# a machine without our compiler's run time has.
set -euo pipefail
objdump=$1
dll=$2
dump=$("$objdump" -p "$dll")
status=0

allowed=" kernel32.dll user32.dll advapi32.dll ole32.dll oleaut32.dll rpcrt4.dll msvcrt.dll "
while read -r name; do
    lower=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')
    if [[ $allowed != *" $lower "* ]]; then
        echo "imports from a DLL outside the allowed set: $name"
        status=1
    fi
done < <(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')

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
