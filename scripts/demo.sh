#!/usr/bin/env bash
# demo.sh [BUILD_DIR]: sets the machine up, builds, and runs the demo under Wine: the exports'
# answers, a regsvr32 round trip, and a VBScript that reaches the class by its ProgID.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$build"

prefix=$build/wine/demo32
[ -d "$prefix" ] || bash "$top/scripts/wine-prefix.sh" create "$prefix" win32
trap 'bash "$top/scripts/wine-prefix.sh" stop "$prefix"' EXIT
cd "$build/bin"

run() { bash "$top/scripts/wine-run.sh" "$prefix" "$@" 2> >(grep -v '^[0-9a-f]*:fixme:' >&2); }
heading() { printf '\n== %s\n' "$1"; }
class_key='HKCR\CLSID\{A38C6108-AFE2-41D7-943C-5186D435B9F7}'
show_class() {
    local listing
    if listing=$(bash "$top/scripts/wine-run.sh" "$prefix" reg query "$class_key\\InprocServer32" \
                 2>/dev/null); then
        printf '%s\n' "$listing" | tr -d '\r' | grep -v '^$'
    else
        echo "(no class key)"
    fi
}

heading "the DLL's exports, called as a C++ client would"
run demo.exe nuvra.dll

heading "regsvr32 nuvra.dll"
status=0
run regsvr32 /s nuvra.dll || status=$?
echo "exit code $status"
show_class

heading "a VBScript through automation (the type library registered first)"
run typelib_tool.exe register nuvra.dll
run cscript //nologo demo.vbs | tr -d '\r'
run typelib_tool.exe unregister nuvra.dll

heading "regsvr32 /u nuvra.dll"
status=0
run regsvr32 /u /s nuvra.dll || status=$?
echo "exit code $status"
show_class
