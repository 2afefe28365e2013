#!/usr/bin/env bash
# manifest_tests.sh rules|agreement|regfree|command TOP BUILD
# Use of nuvra.dll without registration, through the manifests that the build writes with
# nuvractl manifest (BUILD/bin/nuvra.manifest and the sample client's application manifest).
# BUILD is the tree of one architecture; the prefixes are of the architecture its manifest names.
#   rules      (build host) both manifests follow the rules Windows enforces, which Wine does not
#              all enforce; each way of breaking a rule is caught; the client depends on exactly
#              the identity that nuvra.manifest gives
#   agreement  in a fresh prefix, each entry of the manifest equals what nuvractl register
#              --typelib writes, and everything the registration writes has its entry
#   regfree    in a fresh prefix where nuvra.dll was never registered, the sample client succeeds
#              at every step from a folder with nuvra.dll and nuvra.manifest, and fails with its
#              message and exit code 3 from a folder without nuvra.manifest; the registry before
#              and after names none of nuvra's identifiers
#   command    nuvractl manifest's command line, exit codes and --out, in a fresh prefix whose
#              registry it leaves as it was
set -euo pipefail
mode=$1
top=$2
build=$3
# The physical folder: the x86-64 tree's bin is a link to bin64, the path that registration records.
bin=$(cd "$build/bin" 2>/dev/null && pwd -P || echo "$build/bin")
rules=$top/tests/manifest_rules
assemblyManifest=$bin/nuvra.manifest
clientManifest=$build/tools/sample_client/sample_client.manifest
work=$build/manifest-tests/$mode
prefix=$build/wine/manifest_$mode

source "$top/tests/wine_test_helpers.sh"
lower() { printf '%s' "${1,,}"; }

# The n-th element of that name (1 first), or the count of them, or an attribute of one.
count() { xmllint --xpath "count(//*[local-name()='$1'])" "$2"; }
attribute() { xmllint --xpath "string((//*[local-name()='$1'])[$2]/@$3)" "$4"; }
content() { xmllint --xpath "string((//*[local-name()='$1'])[$2])" "$3"; }

for file in "$assemblyManifest" "$clientManifest"; do
    [ -f "$file" ] || fail "$file is missing: build first"
done
case $(attribute assemblyIdentity 1 processorArchitecture "$assemblyManifest") in
amd64) export WINEARCH=win64 ;;
*) export WINEARCH=win32 ;;
esac
rm -rf "$work"
mkdir -p "$work"

# --- rules ---------------------------------------------------------------------------------

validate() { xmllint --noout --schema "$rules/$1" "$2" 2>"$work/why" >/dev/null; }

# The identity the client depends on, field by field, against the one nuvra.manifest gives.
identityMismatch() {
    local field own wanted
    for field in type name version processorArchitecture publicKeyToken language; do
        own=$(xmllint --xpath "string(/*/*[local-name()='assemblyIdentity']/@$field)" "$1")
        wanted=$(xmllint --xpath "string(//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity']/@$field)" "$2")
        [ "$own" = "$wanted" ] || { echo "$field: \"$own\" against \"$wanted\""; return 0; }
    done
    return 1
}

# manifest | what breaks | sed expression that breaks it. Each row must change the file and be
# refused.
brokenCases=(
    "assembly|another namespace|s/asm\.v1/asm.v3/"
    "assembly|no manifestVersion|s/ manifestVersion=\"1\.0\"//"
    "assembly|manifestVersion 2.0|s/manifestVersion=\"1\.0\"/manifestVersion=\"2.0\"/"
    "assembly|identity without type|s/(<assemblyIdentity) type=\"win32\"/\1/"
    "assembly|identity type other than win32|s/type=\"win32\"/type=\"win64\"/"
    "assembly|identity without name|s/ name=\"nuvra\"//"
    "assembly|identity name with a space|s/name=\"nuvra\"/name=\"nuvra dll\"/"
    "assembly|version of three numbers|s/version=\"([0-9]+\.[0-9]+\.[0-9]+)\.[0-9]+\"/version=\"\1\"/"
    "assembly|version part above 65535|s/version=\"([0-9]+\.[0-9]+\.[0-9]+)\.[0-9]+\"/version=\"\1.65536\"/"
    "assembly|version part not a number|s/version=\"([0-9]+\.[0-9]+\.[0-9]+)\.[0-9]+\"/version=\"\1.x\"/"
    "assembly|version with a leading zero|s/version=\"([0-9]+\.[0-9]+\.)[0-9]+\./version=\"\100./"
    "assembly|no processorArchitecture|s/ processorArchitecture=\"[^\"]*\"//"
    "assembly|processorArchitecture x64|s/processorArchitecture=\"[^\"]*\"/processorArchitecture=\"x64\"/"
    "assembly|identity after the file|/<assemblyIdentity/{h;d};/<\/assembly>/{x;G}"
    "assembly|no file|/<file|<\/file>|<comClass|<\/comClass>|<progid>|<typelib|<comInterfaceProxyStub/d"
    "assembly|file without name|s/<file name=\"[^\"]*\"/<file/"
    "assembly|element unknown to Windows|s/<comClass /<comclass /;s/<\/comClass>/<\/comclass>/"
    "assembly|attribute unknown to Windows|s/ progid=\"/ progId=\"/"
    "assembly|comClass without clsid|s/(<comClass) clsid=\"[^\"]*\"/\1/"
    "assembly|clsid without braces|s/clsid=\"\{([^}]*)\}\"/clsid=\"\1\"/"
    "assembly|clsid too short|s/clsid=\"\{([0-9A-Fa-f]{7})[0-9A-Fa-f]/clsid=\"{\1/"
    "assembly|threading model no system knows|s/threadingModel=\"[^\"]*\"/threadingModel=\"STA\"/"
    "assembly|comClass tlbid not a class id|s/(<comClass[^>]*tlbid=\")[^\"]*/\1NUVRALib/"
    "assembly|empty nested progid|s/<progid>[^<]*<\/progid>/<progid><\/progid>/"
    "assembly|typelib without tlbid|s/(<typelib) tlbid=\"[^\"]*\"/\1/"
    "assembly|typelib without version|s/(<typelib[^>]*) version=\"[^\"]*\"/\1/"
    "assembly|typelib version of one number|s/(<typelib[^>]*version=\")[^\"]*/\11/"
    "assembly|typelib without helpdir|s/ helpdir=\"[^\"]*\"//"
    "assembly|typelib flags no system knows|s/ helpdir=\"/ flags=\"SHARED\" helpdir=\"/"
    "assembly|proxy/stub without iid|s/(<comInterfaceProxyStub) iid=\"[^\"]*\"/\1/"
    "assembly|proxy/stub without name|s/(<comInterfaceProxyStub[^>]*) name=\"[^\"]*\"/\1/"
    "assembly|proxy/stub class not a class id|s/proxyStubClsid32=\"[^\"]*\"/proxyStubClsid32=\"nuvra.dll\"/"
    "assembly|proxy/stub method count not a number|s/numMethods=\"[^\"]*\"/numMethods=\"nine\"/"
    "assembly|proxy/stub outside the file|/<comInterfaceProxyStub/{h;d};/<\/file>/G"
    "assembly|a class twice|/<comClass/{h;s/\">(.?)$/\"\/>\1/;s/ progid=\"[^\"]*\"//;p;g}"
    "assembly|an interface twice|/<comInterfaceProxyStub/p"
    "assembly|a type library twice|/<typelib/p"
    "assembly|not well-formed|/<\/file>/d"
    "client|another namespace|s/asm\.v1/asm.v3/"
    "client|no manifestVersion|s/ manifestVersion=\"1\.0\"//"
    "client|dependency without dependentAssembly|/dependentAssembly>/d"
    "client|dependency identity without version|s/(<assemblyIdentity[^>]*) version=\"[^\"]*\"/\1/"
    "client|dependency identity version of three numbers|s/version=\"([0-9]+\.[0-9]+\.[0-9]+)\.[0-9]+\"/version=\"\1\"/"
    "client|dependency identity without type|s/ type=\"win32\"//"
    "client|dependency processorArchitecture x64|s/processorArchitecture=\"[^\"]*\"/processorArchitecture=\"x64\"/"
    "client|not well-formed|/<\/dependency>/d"
)

# manifest | what it gives | sed expression. Each row is a manifest that Windows accepts, and must
# be accepted too.
acceptedCases=(
    "assembly|a class without a threading model|s/ threadingModel=\"[^\"]*\"//"
    "assembly|a class without ProgIDs|s/ progid=\"[^\"]*\"//;/<progid>/d"
    "assembly|a hidden control library|s/ helpdir=\"/ flags=\"HIDDEN,CONTROL\" helpdir=\"/"
    "assembly|help in a folder below the DLL's|s/ helpdir=\"\"/ helpdir=\"help\"/"
    "assembly|a description of the assembly|/<assemblyIdentity/a\\  <description>nuvra<\/description>"
    "assembly|a proxy/stub without a method count|s/ numMethods=\"[^\"]*\"//"
    "client|a dependency on any architecture|s/processorArchitecture=\"[^\"]*\"/processorArchitecture=\"*\"/"
    "client|an identity of the application|/<dependency>/i\\  <assemblyIdentity type=\"win32\" name=\"Sample.Client\" version=\"1.0.0.0\" processorArchitecture=\"x86\"\/>"
)

# what changes in the client | sed expression. Each row must leave a valid manifest that
# depends on an identity nuvra.manifest does not give: Windows then refuses to start the program.
identityCases=(
    "another version|s/version=\"([0-9]+\.[0-9]+\.[0-9]+)\.[0-9]+\"/version=\"\1.9\"/"
    "another name|s/name=\"[^\"]*\"/name=\"nuvra2\"/"
    "another processorArchitecture|s/processorArchitecture=\"x86\"/processorArchitecture=\"amd64\"/;t;s/processorArchitecture=\"[^\"]*\"/processorArchitecture=\"x86\"/"
    "a publicKeyToken|s/(<assemblyIdentity[^>]*) version=/\1 publicKeyToken=\"6595b64144ccf1df\" version=/"
)

# The build's manifest of that kind, and the schema it follows.
pick() {
    if [ "$1" = assembly ]; then
        original=$assemblyManifest schema=assembly_manifest.xsd
    else
        original=$clientManifest schema=application_manifest.xsd
    fi
}

rulesTest() {
    step "nuvra.manifest follows the assembly manifest's rules"
    validate assembly_manifest.xsd "$assemblyManifest" || fail "nuvra.manifest: $(cat "$work/why")"
    step "the sample client's manifest follows the application manifest's rules"
    validate application_manifest.xsd "$clientManifest" || fail "client manifest: $(cat "$work/why")"
    step "the client depends on the identity that nuvra.manifest gives"
    local mismatch
    if mismatch=$(identityMismatch "$assemblyManifest" "$clientManifest"); then
        fail "the client's dependency differs in $mismatch"
    fi

    step "${#brokenCases[@]} ways of breaking a rule are refused"
    local row which what expression original schema
    for row in "${brokenCases[@]}"; do
        IFS='|' read -r which what expression <<<"$row"
        pick "$which"
        sed -E "$expression" "$original" >"$work/broken.manifest"
        cmp -s "$original" "$work/broken.manifest" && fail "$which: $what: the row changes nothing"
        # Refused by a rule, not because the text stopped being XML.
        [ "$what" = "not well-formed" ] || xmllint --noout "$work/broken.manifest" 2>/dev/null ||
            fail "$which: $what: the row breaks the XML itself"
        validate "$schema" "$work/broken.manifest" && fail "$which: $what: not refused"
    done

    step "${#acceptedCases[@]} other manifests that Windows accepts are accepted"
    for row in "${acceptedCases[@]}"; do
        IFS='|' read -r which what expression <<<"$row"
        pick "$which"
        sed -E "$expression" "$original" >"$work/accepted.manifest"
        cmp -s "$original" "$work/accepted.manifest" && fail "$which: $what: the row changes nothing"
        validate "$schema" "$work/accepted.manifest" || fail "$which: $what: refused: $(cat "$work/why")"
    done

    step "${#identityCases[@]} dependencies on another identity are told apart"
    for row in "${identityCases[@]}"; do
        IFS='|' read -r what expression <<<"$row"
        sed -E "$expression" "$clientManifest" >"$work/other.manifest"
        validate application_manifest.xsd "$work/other.manifest" ||
            fail "identity: $what: the row breaks the manifest itself: $(cat "$work/why")"
        identityMismatch "$assemblyManifest" "$work/other.manifest" >/dev/null ||
            fail "identity: $what: taken for nuvra.manifest's identity"
    done
}

# --- in a prefix -----------------------------------------------------------------------------

# A fresh prefix, served until the script ends. With a name, the registry as it was made is
# kept as that dump (see dumpRegistry) before anything runs in it.
freshPrefix() {
    step "a fresh prefix"
    bash "$top/scripts/wine-prefix.sh" create "$prefix" "$WINEARCH"
    trap 'bash "$top/scripts/wine-prefix.sh" stop "$prefix" "$WINEARCH"' EXIT
    if [ $# -gt 0 ]; then
        mkdir -p "$work/$1"
        cp "$prefix"/*.reg "$work/$1/"
    fi
    bash "$top/scripts/wine-prefix.sh" start "$prefix" "$WINEARCH"
}

# --- agreement -------------------------------------------------------------------------------

declare -A registered  # lower-case "path|value name" -> data, of what registration added

readRegistration() {
    local kind path name type data
    # Fields split at a character that is not white space: an empty name is a field of its own.
    while IFS=$'\037' read -r kind path name type data; do
        # A type library registered from a full path is recorded with the long-path prefix.
        [ "$kind" = value ] && registered["$(lower "$path")|$(lower "$name")"]=${data#'\\?\'}
    done < <(tr '\t' '\037' <"$work/added.txt")
}

# PATH NAME EXPECTED: the registration wrote EXPECTED there; an empty EXPECTED says it wrote
# nothing there, as the manifest leaves the attribute out.
expectRegistered() {
    local key
    key="$(lower "$1")|$(lower "$2")"
    if [ -z "$3" ]; then
        [ -z "${registered[$key]+set}" ] ||
            fail "the manifest leaves out $1 ${2:-@} = \"${registered[$key]}\", which registration writes"
    else
        [ "${registered[$key]-}" = "$3" ] ||
            fail "the manifest has \"$3\" where registration writes $1 ${2:-@} = \"${registered[$key]-(nothing)}\""
    fi
}

# NAME VALUE: some element NAME of the manifest carries VALUE (case ignored) in one of the
# attributes or its content that follow.
manifestNames() {
    local element=$1 wanted=$2 index field value
    shift 2
    for ((index = 1; index <= $(count "$element" "$assemblyManifest"); ++index)); do
        for field in "$@"; do
            if [ "$field" = . ]; then
                value=$(content "$element" $index "$assemblyManifest")
            else
                value=$(attribute "$element" $index "$field" "$assemblyManifest")
            fi
            [ "$(lower "$value")" = "$(lower "$wanted")" ] && return 0
        done
    done
    return 1
}

# HKCR\TypeLib\{LIBID}\VERSION: one typelib element has both.
manifestHasLibrary() {
    local version=${1##*\\} library=${1%\\*}
    library=${library##*\\}
    local index
    for ((index = 1; index <= $(count typelib "$assemblyManifest"); ++index)); do
        [ "$(lower "$(attribute typelib $index tlbid "$assemblyManifest")")" = "$(lower "$library")" ] &&
            [ "$(attribute typelib $index version "$assemblyManifest")" = "$version" ] && return 0
    done
    return 1
}

agreementTest() {
    freshPrefix
    local dll dllFolder trees=('HKCR\CLSID' 'HKCR\Interface' 'HKCR\TypeLib')
    dll=$(windowsPath "$bin/nuvra.dll")
    dllFolder=${dll%\\*}
    run reg query HKCR | tr -d '\r' | sort >"$work/roots-before.txt"
    run registry_harvest.exe dump "$(windowsPath "$work/before.txt")" "${trees[@]}"

    step "nuvractl register --typelib, as an installation registers"
    expectExit 0 nuvractl.exe register --typelib "$dll"
    run reg query HKCR | tr -d '\r' | sort >"$work/roots-after.txt"
    local roots=()
    mapfile -t roots < <(comm -13 "$work/roots-before.txt" "$work/roots-after.txt" |
                         sed -n 's/^HKEY_CLASSES_ROOT\\/HKCR\\/p')
    run registry_harvest.exe dump "$(windowsPath "$work/after.txt")" "${trees[@]}" "${roots[@]}"
    comm -13 <(sort "$work/before.txt") <(sort "$work/after.txt") >"$work/added.txt"
    readRegistration

    step "each entry of nuvra.manifest is what registration writes"
    local architecture platform
    architecture=$(attribute assemblyIdentity 1 processorArchitecture "$assemblyManifest")
    case $architecture in x86) platform=win32 ;; amd64) platform=win64 ;; *) fail "architecture $architecture" ;; esac
    [ "$(attribute file 1 name "$assemblyManifest")" = "${dll##*\\}" ] || fail "the file is not named ${dll##*\\}"
    [ "$(attribute assemblyIdentity 1 version "$assemblyManifest")" = \
      "$(run registry_harvest.exe version "$dll" | tr -d '\r')" ] || fail "the version is not the DLL's file version"

    local index clsid progid independent
    for ((index = 1; index <= $(count comClass "$assemblyManifest"); ++index)); do
        clsid=$(attribute comClass $index clsid "$assemblyManifest")
        progid=$(attribute comClass $index progid "$assemblyManifest")
        independent=$(xmllint --xpath "string((//*[local-name()='comClass'])[$index]/*[local-name()='progid'])" "$assemblyManifest")
        expectRegistered "HKCR\\CLSID\\$clsid\\InprocServer32" "" "$dll"
        expectRegistered "HKCR\\CLSID\\$clsid" "" "$(attribute comClass $index description "$assemblyManifest")"
        expectRegistered "HKCR\\CLSID\\$clsid\\InprocServer32" ThreadingModel \
                         "$(attribute comClass $index threadingModel "$assemblyManifest")"
        expectRegistered "HKCR\\CLSID\\$clsid\\TypeLib" "" "$(attribute comClass $index tlbid "$assemblyManifest")"
        expectRegistered "HKCR\\CLSID\\$clsid\\ProgID" "" "$progid"
        expectRegistered "HKCR\\CLSID\\$clsid\\VersionIndependentProgID" "" "$independent"
        [ -z "$progid" ] || expectRegistered "HKCR\\$progid\\CLSID" "" "$clsid"
        [ -z "$independent" ] || expectRegistered "HKCR\\$independent\\CLSID" "" "$clsid"
        [ -z "$independent" ] || expectRegistered "HKCR\\$independent\\CurVer" "" "$progid"
    done
    local tlbid version helpdir flags
    for ((index = 1; index <= $(count typelib "$assemblyManifest"); ++index)); do
        tlbid=$(attribute typelib $index tlbid "$assemblyManifest")
        version=$(attribute typelib $index version "$assemblyManifest")
        helpdir=$(attribute typelib $index helpdir "$assemblyManifest")
        flags=$(attribute typelib $index flags "$assemblyManifest")
        expectRegistered "HKCR\\TypeLib\\$tlbid\\$version\\0\\$platform" "" "$dll"
        expectRegistered "HKCR\\TypeLib\\$tlbid\\$version\\HELPDIR" "" "$dllFolder${helpdir:+\\$helpdir}"
        # The flag for a library read from a file says how it was read, not what it is.
        local registeredFlags=${registered["$(lower "HKCR\\TypeLib\\$tlbid\\$version\\FLAGS")|"]-0}
        [ -n "$flags" ] || [ $((0x$registeredFlags & 7)) -eq 0 ] ||
            fail "the manifest leaves out the flags $registeredFlags of type library $tlbid"
    done
    local iid proxyStub
    for ((index = 1; index <= $(count comInterfaceProxyStub "$assemblyManifest"); ++index)); do
        iid=$(attribute comInterfaceProxyStub $index iid "$assemblyManifest")
        proxyStub=$(attribute comInterfaceProxyStub $index proxyStubClsid32 "$assemblyManifest")
        expectRegistered "HKCR\\Interface\\$iid" "" "$(attribute comInterfaceProxyStub $index name "$assemblyManifest")"
        expectRegistered "HKCR\\Interface\\$iid\\ProxyStubClsid32" "" "$proxyStub"
        expectRegistered "HKCR\\Interface\\$iid\\TypeLib" "" "$(attribute comInterfaceProxyStub $index tlbid "$assemblyManifest")"
        expectRegistered "HKCR\\Interface\\$iid\\NumMethods" "" "$(attribute comInterfaceProxyStub $index numMethods "$assemblyManifest")"
        expectRegistered "HKCR\\CLSID\\$proxyStub\\InProcServer32" "" "$dll"
    done

    step "everything registration writes has its entry in nuvra.manifest"
    local kind path rest id
    while IFS=$'\t' read -r kind path rest; do
        [ "$kind" = key ] || continue
        id=${path##*\\}
        case $(lower "$path") in
        'hkcr\clsid\'*\\*|'hkcr\interface\'*\\*) ;;
        'hkcr\clsid\'*)
            manifestNames comClass "$id" clsid || manifestNames comInterfaceProxyStub "$id" proxyStubClsid32 ||
                fail "registration writes class $id, which nuvra.manifest does not name" ;;
        'hkcr\interface\'*)
            manifestNames comInterfaceProxyStub "$id" iid ||
                fail "registration writes interface $id, which nuvra.manifest does not name" ;;
        'hkcr\typelib\'*\\*\\*) ;;
        'hkcr\typelib\'*\\*)
            manifestHasLibrary "$path" ||
                fail "registration writes type library ${path#HKCR\\*\\}, which nuvra.manifest does not name" ;;
        'hkcr\typelib\'*) ;;
        'hkcr\'*\\*) ;;
        'hkcr\'*)
            manifestNames comClass "$id" progid || manifestNames progid "$id" . ||
                fail "registration writes ProgID $id, which nuvra.manifest does not name" ;;
        esac
    done <"$work/added.txt"
}

# --- regfree ---------------------------------------------------------------------------------

# The whole registry as the prefix keeps it, written out once Wine has stopped (stopping saves
# it); nothing runs in the prefix after it.
dumpRegistry() {
    bash "$top/scripts/wine-prefix.sh" stop "$prefix" "$WINEARCH"
    WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    mkdir -p "$work/$1"
    cp "$prefix"/*.reg "$work/$1/"
}

# Each of nuvra's identifiers, as nuvra.manifest gives them, with and without braces.
identifiers() {
    local element index field value
    for element in comClass typelib comInterfaceProxyStub; do
        for ((index = 1; index <= $(count $element "$assemblyManifest"); ++index)); do
            for field in clsid progid tlbid iid proxyStubClsid32; do
                value=$(attribute $element $index $field "$assemblyManifest")
                [ -z "$value" ] || printf '%s\n' "$value" | tr -d '{}'
            done
        done
    done
    content progid 1 "$assemblyManifest"
    echo
    attribute file 1 name "$assemblyManifest"
    echo
}

expectNoIdentifier() {
    local identifier found
    while read -r identifier; do
        [ -n "$identifier" ] || continue
        if found=$(grep -i -n -F -- "$identifier" "$work/$1"/*.reg); then
            fail "the registry $1 names $identifier: $found"
        fi
    done < <(identifiers | sort -u)
}

regfreeTest() {
    freshPrefix before
    local withManifest=$prefix/drive_c/app withoutManifest=$prefix/drive_c/bare
    mkdir -p "$withManifest" "$withoutManifest"
    cp "$bin/sample_client.exe" "$bin/nuvra.dll" "$bin/nuvra.manifest" "$withManifest/"
    cp "$bin/sample_client.exe" "$bin/nuvra.dll" "$withoutManifest/"

    step "sample_client --help, and a usage error"
    expectExit 0 sample_client.exe --help
    expectOutput "usage: sample_client"
    expectOutput "  3  nuvra's assembly is not in the program's activation context"
    expectExit 2 sample_client.exe --bogus
    expectOutput "sample_client: no arguments are taken"

    step "the registry before: $(identifiers | sort -u | grep -c .) identifiers of nuvra, none there"
    expectNoIdentifier before

    step "C:\\app\\sample_client.exe, beside nuvra.dll and nuvra.manifest"
    expectExit 0 'C:\app\sample_client.exe'
    local clsid line
    clsid=$(attribute comClass 1 clsid "$assemblyManifest")
    for line in "ok   class $clsid is in this program's activation context" \
                "ok   object made by class id $clsid" \
                "ok   object made by ProgID $(attribute comClass 1 progid "$assemblyManifest"), whose class object is the one of class id $clsid" \
                "ok   object made by ProgID $(content progid 1 "$assemblyManifest"), whose class object is the one of class id $clsid" \
                "ok   SetForceUpdateFlag and ExecUpdate answer S_OK through the vtable" \
                "ok   SetForceUpdateFlag and ExecUpdate answer S_OK through IDispatch by name" \
                "ok   SetForceUpdateFlag and ExecUpdate answer S_OK from a second apartment, through nuvra.dll's proxy" \
                "sample_client: every step held"; do
        expectOutput "$line"
    done

    step "C:\\bare\\sample_client.exe, beside nuvra.dll without nuvra.manifest"
    expectExit 3 'C:\bare\sample_client.exe'
    expectOutput "FAIL class $clsid is not in this program's activation context"
    expectOutput "0x800736B7 "
    expectOutput "hint: put nuvra.manifest beside the program"

    step "the registry after: none of nuvra's identifiers"
    dumpRegistry after
    expectNoIdentifier after
}

# --- command ---------------------------------------------------------------------------------

# exit code | text the output holds | arguments after "manifest", as Windows takes them
commandCases=(
    "0|usage: nuvractl manifest [--client] [--out FILE] [PATH]|--help"
    "2|nuvractl manifest: unknown option \"--bogus\"|--bogus"
    "2|nuvractl manifest: one PATH only|nuvra.dll nuvra.dll"
    "2|nuvractl manifest: --out needs a FILE|nuvra.dll --out"
    "2|nuvractl manifest: one --out only|--out a.manifest --out b.manifest nuvra.dll"
    "3|FAIL cannot load |missing.dll"
    "4|has no DllRegisterServer entry point|fixture_module.dll"
    "1|has no version resource|refusing_module.dll"
    "1|writes no class that it serves|manifest_silent_server.dll"
    "5|failed in a scratch key|manifest_refusing_server.dll"
    "5|0x80070005 |manifest_refusing_server.dll"
    "6|FAIL cannot write |--out Z:\\nonexistent-folder\\nuvra.manifest nuvra.dll"
)

commandTest() {
    freshPrefix before
    step "${#commandCases[@]} command lines and their exit codes"
    local row code text arguments
    for row in "${commandCases[@]}"; do
        IFS='|' read -r code text arguments <<<"$row"
        read -r -a words <<<"$arguments"
        expectExit "$code" nuvractl.exe manifest "${words[@]}"
        expectOutput "$text"
    done
    expectExit 0 nuvractl.exe --help
    expectOutput "manifest [--client] [--out FILE] [PATH]"

    step "printed without PATH: the manifests of the nuvra.dll beside nuvractl.exe"
    expectExit 0 nuvractl.exe manifest
    diff <(tr -d '\r' <"$assemblyManifest") "$work/output" >&2 || fail "the printed manifest is not the build's"
    expectExit 0 nuvractl.exe manifest --client
    diff <(tr -d '\r' <"$clientManifest") "$work/output" >&2 || fail "the printed client manifest is not the build's"

    step "--out replaces the file whole, or leaves it as it was"
    local out=$work/out/nuvra.manifest
    mkdir -p "$work/out"
    echo "as it was" >"$out"
    expectExit 5 nuvractl.exe manifest --out "$(windowsPath "$out")" manifest_refusing_server.dll
    [ "$(cat "$out")" = "as it was" ] || fail "a failed run changed the --out file"
    expectExit 0 nuvractl.exe manifest --out "$(windowsPath "$out")" nuvra.dll
    expectOutput "ok   assembly manifest of nuvra "
    cmp -s "$assemblyManifest" "$out" || fail "--out did not write the build's manifest"
    [ "$(ls "$work/out")" = nuvra.manifest ] || fail "--out left $(ls "$work/out")"

    step "--out naming the DLL it reads, by any spelling, is refused; the DLL stays as it was"
    local self=$work/self
    mkdir -p "$self/sub"
    cp "$bin/nuvra.dll" "$self/nuvra-self.dll"
    ln "$self/nuvra-self.dll" "$self/nuvra-link.dll"
    local dll shortName
    dll=$(windowsPath "$self/nuvra-self.dll")
    # The folder listing's short-name column: the 8.3 form the system made for the long name.
    shortName=$(cd "$bin" && bash "$top/scripts/wine-run.sh" "$prefix" cmd /c dir /x "$(windowsPath "$self")" \
                    2>/dev/null | tr -d '\r' | awk '$NF == "nuvra-self.dll" && NF >= 5 { print $(NF - 1) }')
    [[ $shortName == *~*.DLL ]] || fail "no short name for nuvra-self.dll: [$shortName]"
    # what the --out spelling is | --out | options before it
    local sameFileCases=(
        "the same path|$dll|"
        "the same path, --client|$dll|--client"
        "another case|$(windowsPath "$self")\\NUVRA-SELF.DLL|"
        "a detour through a sub-folder|$(windowsPath "$self")\\sub\\..\\nuvra-self.dll|"
        "a hard link, another name|$(windowsPath "$self/nuvra-link.dll")|--client"
        "the short name $shortName|$(windowsPath "$self")\\$shortName|"
    )
    local what out options
    for row in "${sameFileCases[@]}"; do
        IFS='|' read -r what out options <<<"$row"
        expectExit 6 nuvractl.exe manifest $options --out "$out" "$dll"
        expectOutput "is the DLL that the manifest describes"
        cmp -s "$bin/nuvra.dll" "$self/nuvra-self.dll" || fail "$what: --out changed the DLL"
    done
    [ "$(ls "$self" | tr '\n' ' ')" = "nuvra-link.dll nuvra-self.dll sub " ] ||
        fail "a refused --out left $(ls "$self")"
    echo "ok   ${#sameFileCases[@]} spellings of the DLL refused as --out, the DLL unchanged"
    expectExit 6 nuvractl.exe manifest --out "$(windowsPath "$self/sub")" "$dll"
    expectOutput "FAIL cannot write "
    [ -z "$(ls "$self/sub")" ] || fail "a failed write left $(ls "$self/sub") in the folder"
    echo "ok   --out naming a folder: nothing is left in it"

    step "the registry after: as before, with no scratch key and none of nuvra's keys"
    dumpRegistry after
    grep -il 'nuvractl-scratch' "$work/after"/*.reg && fail "a scratch key was left"
    expectNoIdentifier after
}

case $mode in
rules) rulesTest ;;
agreement) agreementTest ;;
regfree) regfreeTest ;;
command) commandTest ;;
*) fail "unknown mode $mode" ;;
esac
echo "manifest $mode: everything held"
