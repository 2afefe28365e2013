#!/usr/bin/env bash
# side_by_side_tests.sh TOP BUILD PREFIX64: both builds of nuvra.dll registered at once in a
# 64-bit prefix, each in its own registry view, and each unregistered without breaking the
# other. The type libraries are registered first and the DLLs after them, since registering a
# library points the interface of both views at the type-library marshaler. Then the 64-bit and
# the 32-bit script host each make the object by ProgID and call both methods; after the 64-bit
# build and its type library are unregistered the 32-bit client still works and nuvractl check
# passes; then the reverse, checked by the 64-bit nuvractl; and after both are gone no nuvra key
# is left in either view. A deleted copy of either build, cleaned up by its nuvractl, and
# regsvr32 /u of either DLL alone leave the other build served.
set -euo pipefail
top=$1
build=$2
prefix=$3
bin32=$build/bin
bin64=$build/bin64
class='{A38C6108-AFE2-41D7-943C-5186D435B9F7}'
interface='{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}'  # also the proxy/stub's class
library='{3F92D8BA-811E-43B7-8691-FD08856BB7ED}'

export WINEPREFIX=$prefix WINEARCH=win64
source "$top/scripts/wine-env.sh"
# Plain wine runs system32's tools as 32-bit ones in a 64-bit prefix; wine64 runs the 64-bit ones.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
script=$(cd "$bin32" && wine winepath -w "$top/tests/scripts/automation.vbs" 2>/dev/null | tr -d '\r')

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }
quiet() { "$@" 2> >(grep -v -e ':fixme:' -e '^$' >&2); }
regsvr32In() {  # 32|64 [/u]
    local bits=$1
    shift
    if [ "$bits" = 64 ]; then
        (cd "$bin64" && quiet "$wine64" regsvr32 /s "$@" nuvra.dll)
    else
        (cd "$bin32" && quiet wine 'C:\windows\syswow64\regsvr32.exe' /s "$@" nuvra.dll)
    fi || fail "regsvr32 $* of the $bits-bit DLL failed"
}
# The script quits with 10 when both methods answered.
clientWorks() {  # 32|64
    local status=0
    if [ "$1" = 64 ]; then
        quiet "$wine64" cscript //nologo "$script" || status=$?
    else
        quiet wine 'C:\windows\syswow64\cscript.exe' //nologo "$script" || status=$?
    fi
    [ "$status" -eq 10 ]
}
expectClient() {  # 32|64 works|fails
    if clientWorks "$1"; then
        [ "$2" = works ] || fail "the $1-bit client still makes the object"
    else
        [ "$2" = fails ] || fail "the $1-bit client cannot make the object and call both methods"
    fi
    echo "ok   the $1-bit script host $( [ "$2" = works ] && echo "makes the object and calls both methods" || echo "cannot make the object")"
}
nuvractl32() { (cd "$bin32" && quiet wine nuvractl.exe "$@"); }
nuvractl64() { (cd "$bin64" && quiet wine nuvractl.exe "$@"); }
keyIn() {  # 32|64 KEY: whether the key exists in that view
    local flag=/reg:64
    [ "$1" = 32 ] && flag=/reg:32
    "$wine64" reg query "$2" $flag >/dev/null 2>&1
}

# Unregisters one build with its type library; the other build's client still works, the gone
# one's does not, and the other build's nuvractl finds its registration whole.
unregisterOneKeepOther() {  # GONE KEPT (32|64 each)
    nuvractl$1 unregister --typelib >/dev/null || fail "nuvractl unregister --typelib, $1-bit"
    expectClient "$2" works
    expectClient "$1" fails
    nuvractl$2 check --quiet || fail "nuvractl check of the $2-bit build"
    echo "ok   nuvractl check of the $2-bit build passes"
}

# A copy of one build registered from a folder that is then deleted: its nuvractl's clean-up by
# the fixed identifiers removes that view's keys and its platform's entry of the type library,
# and keeps, each said in a line of its own, the ProgIDs and the library's key that the other
# build still needs. Afterwards both builds are registered from their own folders again.
staleCleanUpKeepsOther() {  # GONE KEPT (32|64 each)
    local gone=$1 kept=$2 bin=$bin32 platform=win32
    [ "$gone" = 64 ] && bin=$bin64 platform=win64
    local folder="$prefix/drive_c/nuvra-gone$gone" dll="C:\\nuvra-gone$gone\\nuvra.dll"
    mkdir -p "$folder"
    cp "$bin/nuvra.dll" "$folder/"
    nuvractl$gone register --typelib "$dll" >/dev/null || fail "nuvractl register --typelib $dll"
    regsvr32In "$kept"  # its own proxy/stub again, after the library's registration
    rm -r "$folder"
    local report status=0
    report=$(nuvractl$gone unregister --typelib "$dll" | tr -d '\r') || status=$?
    [ "$status" -eq 0 ] || { echo "$report" >&2; fail "the clean-up of $dll exited with $status"; }
    local line
    for line in "ok   removed HKCR\\CLSID\\$class" \
                "ok   kept HKCR\\Nuvra.QelAutoUpdate.1: the $kept-bit view still registers the class, whose clients need it" \
                "ok   kept HKCR\\Nuvra.QelAutoUpdate: the $kept-bit view still registers the class, whose clients need it" \
                "ok   removed HKCR\\Interface\\$interface" \
                "ok   removed HKCR\\CLSID\\$interface" \
                "ok   removed HKCR\\TypeLib\\$library\\1.0\\0\\$platform" \
                "ok   kept HKCR\\TypeLib\\$library: it still registers the library for another platform"; do
        grep -qxF -- "$line" <<<"$report" || { echo "$report" >&2; fail "no line \"$line\""; }
    done
    [ "$(grep -c '^ok   removed' <<<"$report")" -eq 4 ] || { echo "$report" >&2; fail "other keys removed"; }
    "$wine64" reg query "HKCR\\TypeLib\\$library\\1.0\\0\\$platform" >/dev/null 2>&1 &&
        fail "the $platform entry of the library is left"
    echo "ok   the $gone-bit clean-up of a deleted copy kept the ProgIDs and the library's key"
    expectClient "$kept" works
    expectClient "$gone" fails
    nuvractl$kept check --quiet || fail "nuvractl check of the $kept-bit build"
    echo "ok   nuvractl check of the $kept-bit build passes"
    nuvractl$gone register --typelib >/dev/null || fail "nuvractl register --typelib, $gone-bit"
    regsvr32In "$kept"
}

# The prefix is shared with other tests: whatever happens, nothing of this run stays in it.
cleanUp() {
    (cd "$bin64" && "$wine64" regsvr32 /s /u nuvra.dll) >/dev/null 2>&1 || true
    (cd "$bin32" && wine 'C:\windows\syswow64\regsvr32.exe' /s /u nuvra.dll) >/dev/null 2>&1 || true
    nuvractl32 unregister --typelib >/dev/null 2>&1 || true
    nuvractl64 unregister --typelib >/dev/null 2>&1 || true
}
trap cleanUp EXIT

step "type libraries of both builds, then both DLLs"
nuvractl32 register --typelib >/dev/null || fail "nuvractl register --typelib of the 32-bit DLL"
nuvractl64 register --typelib >/dev/null || fail "nuvractl register --typelib of the 64-bit DLL"
regsvr32In 32
regsvr32In 64
for bits in 32 64; do
    keyIn $bits "HKCR\\CLSID\\$class\\InprocServer32" || fail "no class in the $bits-bit view"
    stub=$("$wine64" reg query "HKCR\\Interface\\$interface\\ProxyStubClsid32" /ve /reg:$bits |
           tr -d '\r' | awk '/REG_SZ/ { print $NF }')
    [ "$stub" = "$interface" ] || fail "the $bits-bit view's ProxyStubClsid32 is $stub"
done
"$wine64" reg query "HKCR\\TypeLib\\$library\\1.0\\0\\win32" >/dev/null 2>&1 || fail "no win32 library"
"$wine64" reg query "HKCR\\TypeLib\\$library\\1.0\\0\\win64" >/dev/null 2>&1 || fail "no win64 library"
echo "ok   each view names its own proxy/stub; the library is registered for win32 and win64"
expectClient 64 works
expectClient 32 works

step "a deleted copy of the 32-bit build cleaned up by its fixed identifiers"
staleCleanUpKeepsOther 32 64
step "a deleted copy of the 64-bit build cleaned up by its fixed identifiers"
staleCleanUpKeepsOther 64 32
expectClient 64 works
expectClient 32 works

# The DLL's own unregistration, as regsvr32 /u runs it, leaves the shared keys to the other build.
for gone in 64 32; do
    kept=$((96 - gone))
    step "regsvr32 /u of the $gone-bit DLL alone"
    regsvr32In "$gone" /u
    expectClient "$kept" works
    expectClient "$gone" fails
    nuvractl$kept check --quiet || fail "nuvractl check of the $kept-bit build"
    echo "ok   nuvractl check of the $kept-bit build passes"
    regsvr32In "$gone"
done

step "the 64-bit build unregistered, its type library too"
unregisterOneKeepOther 64 32

step "the 64-bit build registered again (its library, then the DLLs), the 32-bit one unregistered"
nuvractl64 register --typelib >/dev/null || fail "nuvractl register --typelib, 64-bit"
regsvr32In 32
unregisterOneKeepOther 32 64

step "both unregistered"
nuvractl64 unregister --typelib >/dev/null || fail "nuvractl unregister --typelib, 64-bit"
left=()
for bits in 32 64; do
    for key in "HKCR\\CLSID\\$class" "HKCR\\CLSID\\$interface" "HKCR\\Interface\\$interface"; do
        keyIn $bits "$key" && left+=("$key ($bits-bit view)")
    done
done
for key in "HKCR\\TypeLib\\$library" 'HKCR\Nuvra.QelAutoUpdate' 'HKCR\Nuvra.QelAutoUpdate.1'; do
    keyIn 64 "$key" && left+=("$key")
done
[ ${#left[@]} -eq 0 ] || fail "keys left behind: ${left[*]}"
echo "ok   no nuvra key left in either view"
