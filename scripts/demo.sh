#!/usr/bin/env bash
# demo.sh [BUILD_DIR]: the whole story of installing nuvra.dll, on a fresh machine. Sets up and
# builds, makes a private Wine prefix, registers the DLL with its type library, checks it, runs
# a VBScript and a JScript client, unregisters it, and checks again; then, in a fresh prefix,
# uses it without registration through its manifest. Then, in a 64-bit prefix, both builds side
# by side: registered and checked, a VBScript from the 64-bit and from the 32-bit script host,
# one build unregistered while the other still works, then both. Ends with one line saying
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
if bash "$top/scripts/wine-prefix.sh" serve "$prefix" win32; then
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
if bash "$top/scripts/wine-prefix.sh" serve "$regfree" win32; then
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

# Both builds side by side in a 64-bit prefix: bin/ holds the 32-bit build, bin64/ the 64-bit one.
bash "$top/scripts/wine-prefix.sh" stop "$prefix"
prefix=$build/wine/demo64
export WINEARCH=win64
heading "a private 64-bit Wine prefix, for both builds"
if bash "$top/scripts/wine-prefix.sh" serve "$prefix" win64; then
    echo "made $prefix"
else
    failed+=("64-bit Wine prefix")
    finish
fi
# The 64-bit copy of a program that both system folders hold (cscript): wine64 starts it, plain
# wine the 32-bit one.
win64() {
    (export WINEPREFIX=$prefix && source "$top/scripts/wine-env.sh" &&
     "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$@") 2>&1 | tr -d '\r' |
        { grep -vE '^[0-9a-f]{4}:(fixme|err|warn|trace):' || true; }
    return "${PIPESTATUS[0]}"
}
in32() { (cd "$build/bin" && "$@"); }
in64() { (cd "$build/bin64" && "$@"); }
cscript32='C:\windows\syswow64\cscript.exe'

heading "nuvractl register --typelib, the 32-bit build (bin) and the 64-bit build (bin64)"
expect 0 "register 32-bit" in32 win nuvractl.exe register --typelib
expect 0 "register 64-bit" in64 win nuvractl.exe register --typelib

# Registering a type library points the interface of both views at the type-library marshaler:
# the 32-bit DllRegisterServer runs again, after both libraries, to name its own proxy/stub.
heading "nuvractl register, the 32-bit build again, after both type libraries"
expect 0 "register 32-bit after both type libraries" in32 win nuvractl.exe register

heading "nuvractl check, each build in its own registry view"
expect 0 "check 32-bit" in32 win nuvractl.exe check
expect 0 "check 64-bit" in64 win nuvractl.exe check

heading "a VBScript client from the 64-bit script host: wine64 cscript demo.vbs"
expect 0 "VBScript client (64-bit host)" in64 win64 cscript //nologo demo.vbs

heading "a VBScript client from the 32-bit script host: syswow64\\cscript demo.vbs"
expect 0 "VBScript client (32-bit host)" in32 win "$cscript32" //nologo demo.vbs

heading "nuvractl unregister --typelib, the 64-bit build only"
expect 0 "unregister 64-bit" in64 win nuvractl.exe unregister --typelib

heading "the 32-bit build still works: nuvractl check and the 32-bit script host"
expect 0 "check 32-bit after the 64-bit unregister" in32 win nuvractl.exe check
expect 0 "VBScript client (32-bit host) after the 64-bit unregister" \
    in32 win "$cscript32" //nologo demo.vbs

heading "the 64-bit script host, with the 64-bit build gone (it must fail)"
expect 1 "VBScript client (64-bit host) after its unregister" in64 win64 cscript //nologo demo.vbs

heading "nuvractl unregister --typelib, the 32-bit build"
expect 0 "unregister 32-bit" in32 win nuvractl.exe unregister --typelib

heading "nuvractl check of both builds, with the class gone from both views (both must fail)"
expect 1 "check 32-bit after both unregistered" in32 win nuvractl.exe check
expect 1 "check 64-bit after both unregistered" in64 win nuvractl.exe check

finish
