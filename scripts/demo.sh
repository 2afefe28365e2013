#!/usr/bin/env bash
# demo.sh [BUILD_DIR]: the whole story of installing nuvra.dll, on a fresh machine. Sets up and
# builds, makes a private Wine prefix, registers the DLL with its type library, checks it, runs
# a VBScript and a JScript client, unregisters it, and checks again; then, in a fresh prefix,
# uses it without registration through its manifest. Ends with one line saying
# whether everything held, and exits non-zero when anything did not.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
prefix=$build/wine/demo32
failed=()

# Every heading and every line of the set-up and the build carries the time since the start.
started=$SECONDS
elapsed() { printf '%02d:%02d' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }
heading() { printf '\n== [%s] %s\n' "$(elapsed)" "$1"; }
stamped() {
    local line
    while IFS= read -r line; do printf '[%s] %s\n' "$(elapsed)" "$line"; done
}
# Runs a step that must end with the given exit code, and notes it when it does not.
expect() {
    local wanted=$1 name=$2 status=0
    shift 2
    "$@" || status=$?
    if [ "$status" -ne "$wanted" ]; then
        echo "(exit code $status, expected $wanted)"
        failed+=("$name")
    fi
}
# A Windows program in the demo's prefix; Wine's console line ends and its own messages removed.
win() {
    bash "$top/scripts/wine-run.sh" "$prefix" "$@" 2>&1 | tr -d '\r' |
        { grep -vE '^[0-9a-f]{4}:(fixme|err|warn|trace):' || true; }
    return "${PIPESTATUS[0]}"
}
finish() {
    echo
    echo "demo: $(elapsed) in all"
    if [ ${#failed[@]} -eq 0 ]; then
        echo "demo: everything held"
        exit 0
    fi
    echo "demo: FAILED: $(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')"
    exit 1
}

heading "set up and build"
# What the test command shows of them too: apt's progress, then the build's.
if bash "$top/scripts/setup.sh" 2>&1 | stamped && bash "$top/scripts/build.sh" "$build" 2>&1 | stamped
then
    echo "built nuvra.dll and nuvractl.exe in $build/bin"
else
    failed+=("build (log: $build/build.log)")
    finish
fi

heading "a private Wine prefix"
if bash "$top/scripts/wine-prefix.sh" create "$prefix" win32; then
    echo "made $prefix"
else
    failed+=("Wine prefix")
    finish
fi
trap 'bash "$top/scripts/wine-prefix.sh" stop "$prefix"' EXIT
cd "$build/bin" || exit 1

heading "nuvractl register --typelib"
expect 0 "register" win nuvractl.exe register --typelib

heading "nuvractl check"
expect 0 "check" win nuvractl.exe check

heading "a VBScript client: cscript demo.vbs"
expect 0 "VBScript client" win cscript //nologo demo.vbs

heading "a JScript client: cscript demo.js"
expect 0 "JScript client" win cscript //nologo demo.js

heading "nuvractl unregister --typelib"
expect 0 "unregister" win nuvractl.exe unregister --typelib

heading "nuvractl check, with the class gone (it must fail)"
expect 1 "check after unregister" win nuvractl.exe check

# Without registration: a fresh prefix of its own, where nuvra.dll is never registered; the
# sample client finds the class through nuvra.manifest beside it.
heading "without registration: sample_client.exe beside nuvra.dll and nuvra.manifest, fresh prefix"
regfree=$build/wine/demo-regfree32
if bash "$top/scripts/wine-prefix.sh" create "$regfree" win32; then
    mkdir -p "$regfree/drive_c/app"
    cp sample_client.exe nuvra.dll nuvra.manifest "$regfree/drive_c/app/"
    prefix=$regfree expect 0 "registration-free client" win 'C:\app\sample_client.exe'
    bash "$top/scripts/wine-prefix.sh" stop "$regfree"
    WINEPREFIX=$regfree wineserver -w 2>/dev/null
    # nuvra's identifiers as its manifest names them; the registry files are the whole registry.
    names=$(grep -oE '\{[0-9A-Fa-f-]{36}\}|>[^<]+</progid>|name="[^"]+\.dll"' nuvra.manifest |
            sed -E 's/[{}]|^>|<\/progid>$|^name="|"$//g' | sort -u)
    if grep -qiF "$names" "$regfree"/*.reg; then
        echo "the registry names nuvra: $(grep -ihF "$names" "$regfree"/*.reg | head -3)"
        failed+=("registry after the registration-free client")
    else
        echo "the registry holds no key or value naming $(echo $names)"
    fi
else
    failed+=("registration-free prefix")
fi

finish
