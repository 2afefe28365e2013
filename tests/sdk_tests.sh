#!/usr/bin/env bash
# sdk_tests.sh make|client_x86|client_x64|fragment TOP BUILD: the client SDK that
# scripts/make-sdk.sh makes from the build, each mode from an SDK of its own in a scratch folder.
#   make        on the build host: two runs give the same bytes; make-sdk's refusals; nuvra.h
#               compiles for C and C++ after <windows.h> with both toolchains, and its __uuidof
#               and version macros are the DLL's; the CMake package's version checks; pkg-config.
#   client_ARCH examples/cmake_client configured with find_package(nuvra) and a toolchain of its
#               own, built, and run in a fresh prefix of its architecture with the SDK's DLL
#               registered (C++ and C clients), then in another fresh prefix without
#               registration, after which the registry holds none of nuvra's keys.
#   fragment    the fragment's example product built with wixl, its components' bitness, then in
#               a fresh 64-bit prefix: both views dumped, install, both script hosts by ProgID,
#               uninstall: both views as before, and no folder left.
set -euo pipefail
mode=$1
top=$2
build=$3
work=$build/sdk-tests/$mode
sdk=$work/sdk
prefix=$build/wine/sdk_$mode

class='{A38C6108-AFE2-41D7-943C-5186D435B9F7}'
interface='{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}'
library='{3F92D8BA-811E-43B7-8691-FD08856BB7ED}'
trees=("HKCR\\CLSID\\$class" "HKCR\\CLSID\\$interface" "HKCR\\Interface\\$interface"
       "HKCR\\TypeLib\\$library" 'HKCR\Nuvra.QelAutoUpdate' 'HKCR\Nuvra.QelAutoUpdate.1')

bin=$build/bin  # where programs run unless a call names another folder (bin=FOLDER run ...)
source "$top/tests/wine_test_helpers.sh"
freshPrefix() {  # win32|win64
    [ -n "${served:-}" ] && bash "$top/scripts/wine-prefix.sh" stop "$prefix"
    export WINEARCH=$1
    bash "$top/scripts/wine-prefix.sh" serve "$prefix" "$1"
    served=yes
}
trap '[ -n "${served:-}" ] && bash "$top/scripts/wine-prefix.sh" stop "$prefix"' EXIT
# Each view's trees, read by the harvest of its own architecture.
dumpViews() {  # NAME [32|64...]
    local name=$1 bits
    shift
    : > "$work/$name.txt"
    for bits in "${@:-32}"; do
        if [ "$bits" = 64 ]; then
            bin=$build/bin64 run registry_harvest.exe dump "$(windowsPath "$work/$name-64.txt")" "${trees[@]}"
        else
            run registry_harvest.exe dump "$(windowsPath "$work/$name-32.txt")" "${trees[@]}"
        fi
        cat "$work/$name-$bits.txt" >> "$work/$name.txt"
    done
}
expectSameDump() { diff -u "$work/$1" "$work/$2" >&2 || fail "$3"; }

rm -rf "$work"
mkdir -p "$work"
bash "$top/scripts/make-sdk.sh" "$build" "$sdk" >/dev/null
version=$(sed -n 's/^#define NUVRA_VERSION_STRING "\(.*\)"$/\1/p' "$sdk/include/nuvra.h")
[ -n "$version" ] || fail "nuvra.h has no NUVRA_VERSION_STRING"

# The DLL's file version, as its version resource gives it to Windows.
dllVersion() {
    bin=$1 run registry_harvest.exe version nuvra.dll | tr -d '\r'
}

# A C or C++ file that includes <windows.h> and then nuvra.h compiles with a toolchain.
compileClient() {  # COMPILER SOURCE
    "$1" -fsyntax-only -Wall -Werror -I "$sdk/include" -x "$( [[ $2 == *.c ]] && echo c || echo c++ )" "$2" ||
        fail "$2 does not compile with $1 against the SDK's nuvra.h"
}

makeTest() {
    step "two runs of make-sdk.sh give the same bytes"
    bash "$top/scripts/make-sdk.sh" "$build" "$work/again" >/dev/null
    diff -r "$sdk" "$work/again" >&2 || fail "two runs of make-sdk.sh differ"
    bash "$top/scripts/make-sdk.sh" "$build" "$work/again" >/dev/null ||
        fail "make-sdk.sh does not replace an SDK it made"
    local expected file
    for file in include/nuvra.h include/nuvra_i.c idl/nuvra.idl lib/x86/nuvra.tlb lib/x64/nuvra.tlb \
                bin/x86/nuvra.dll bin/x86/nuvra.manifest bin/x64/nuvra.dll bin/x64/nuvra.manifest \
                lib/x86/client.manifest lib/x64/client.manifest lib/cmake/nuvra/nuvraConfig.cmake \
                lib/cmake/nuvra/nuvraConfigVersion.cmake lib/pkgconfig/nuvra.pc wix/nuvra.wxs \
                wix/example/product.wxs wix/example/build-with-wixl.sh README.md; do
        [ -f "$sdk/$file" ] || fail "the SDK has no $file"
    done
    cmp -s "$sdk/lib/x86/nuvra.tlb" "$build/interface/nuvra.tlb" || fail "lib/x86/nuvra.tlb is not the 32-bit build's"
    cmp -s "$sdk/lib/x64/nuvra.tlb" "$build/x64/interface/nuvra.tlb" || fail "lib/x64/nuvra.tlb is not the 64-bit build's"

    step "make-sdk.sh refuses, and leaves things as they were"
    local status
    mkdir -p "$work/foreign"
    echo keep > "$work/foreign/file.txt"
    # Cases: arguments, exit code, what the output must say.
    local -a cases=(
        "2|$build||usage"
        "1|$work/no-such-build|$work/out1|is not a build folder"
        "1|$work|$work/out2|is missing: build first"
        "1|$build|$work/foreign|is not empty and holds no SDK"
    )
    local row args out text
    for row in "${cases[@]}"; do
        IFS='|' read -r expected args out text <<<"$row"
        status=0
        bash "$top/scripts/make-sdk.sh" $args $out > "$work/refusal.txt" 2>&1 || status=$?
        [ "$status" -eq "$expected" ] || fail "make-sdk.sh $args $out exited with $status, expected $expected"
        grep -q "$text" "$work/refusal.txt" || fail "make-sdk.sh $args $out says: $(cat "$work/refusal.txt")"
        [ -n "$out" ] && [ "$out" != "$work/foreign" ] && [ -e "$out" ] && fail "make-sdk.sh left $out behind"
    done
    [ "$(ls -A "$work/foreign")" = file.txt ] && [ "$(cat "$work/foreign/file.txt")" = keep ] ||
        fail "make-sdk.sh changed a folder it refused"
    [ -z "$(find "$work" -maxdepth 1 -name '.make-sdk.*')" ] || fail "make-sdk.sh left its staging folder"

    step "nuvra.h for C and C++, after <windows.h>, with both toolchains"
    cat > "$work/uuid_check.cpp" <<'EOF'
#include <windows.h>
#include <nuvra.h>
#include <initguid.h>
#include <nuvra.h>
static_assert(NUVRA_VERSION_MAJOR >= 0 && NUVRA_VERSION_TWEAK >= 0, "version parts are numbers");
struct Check : IQelAutoUpdate {};  // the interface derives from the system's IDispatch
bool Same() { return __uuidof(IQelAutoUpdate) == IID_IQelAutoUpdate &&
                     __uuidof(QelAutoUpdate) == CLSID_QelAutoUpdate; }
EOF
    cat > "$work/c_check.c" <<'EOF'
#define COBJMACROS
#include <windows.h>
#include <nuvra.h>
HRESULT Both(IQelAutoUpdate* o, ITypeInfo** info, DISPPARAMS* none)
{
    HRESULT hr = IQelAutoUpdate_GetTypeInfo(o, 0, 0, info);
    if (SUCCEEDED(hr))
        hr = IQelAutoUpdate_Invoke(o, 1, &IID_NULL, 0, DISPATCH_METHOD, none, NULL, NULL, NULL);
    return SUCCEEDED(hr) ? IQelAutoUpdate_ExecUpdate(o) : hr;
}
EOF
    local compiler
    for compiler in i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ i686-w64-mingw32-gcc x86_64-w64-mingw32-gcc; do
        case $compiler in *g++) compileClient "$compiler" "$work/uuid_check.cpp" ;;
                          *) compileClient "$compiler" "$work/c_check.c" ;; esac
    done
    # The identifiers nuvra.h and nuvra_i.c give, against the DLL's own type library.
    cat > "$work/identifiers.cpp" <<'EOF'
#include <nuvra.h>
#include <cstdio>
int main()
{
    const GUID* ids[] = {&__uuidof(QelAutoUpdate), &__uuidof(IQelAutoUpdate), &LIBID_NUVRALib};
    for (const GUID* id : ids)
        std::printf("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n", id->Data1, id->Data2,
                    id->Data3, id->Data4[0], id->Data4[1], id->Data4[2], id->Data4[3],
                    id->Data4[4], id->Data4[5], id->Data4[6], id->Data4[7]);
    std::printf("%d.%d.%d.%d %s\n", NUVRA_VERSION_MAJOR, NUVRA_VERSION_MINOR,
                NUVRA_VERSION_PATCH, NUVRA_VERSION_TWEAK, NUVRA_VERSION_STRING);
}
EOF
    i686-w64-mingw32-g++ -static -I "$sdk/include" -o "$work/identifiers.exe" "$work/identifiers.cpp" \
        "$sdk/include/nuvra_i.c" -x none || fail "nuvra_i.c does not link with a C++ client"
    freshPrefix win32
    local dll
    dll=$(dllVersion "$build/bin")
    bin=$work run identifiers.exe | tr -d '\r' > "$work/identifiers.txt"
    printf '%s\n' "$class" "$interface" "$library" "$dll $dll" | diff -u - "$work/identifiers.txt" >&2 ||
        fail "nuvra.h's identifiers or version are not the DLL's"
    echo "ok   identifiers and version $dll as the DLL has them"

    step "the CMake package's version against requests"
    # Cases: find_package's request, then whether it is met.
    cat > "$work/versions.cmake" <<EOF
cmake_policy(SET CMP0007 NEW)
set(cases
    "|TRUE" "5|TRUE" "5.4|TRUE" "$version|TRUE" "5.3.9|TRUE" "5.5|FALSE" "6|FALSE" "4.9|FALSE"
    "$version.1|FALSE" "5.0...6.0|TRUE" "5.5...6.0|FALSE" "4...$version|TRUE" "4...<$version|FALSE")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "\${case}")
    list(GET case 0 request)
    list(GET case 1 expected)
    foreach(var PACKAGE_FIND_VERSION PACKAGE_FIND_VERSION_RANGE PACKAGE_FIND_VERSION_MAJOR
                PACKAGE_FIND_VERSION_MIN PACKAGE_FIND_VERSION_MAX PACKAGE_FIND_VERSION_RANGE_MAX)
        unset(\${var})
    endforeach()
    if(request MATCHES "^(.*)\\\\.\\\\.\\\\.(<?)(.*)\$")
        set(PACKAGE_FIND_VERSION_RANGE "\${request}")
        set(PACKAGE_FIND_VERSION_MIN "\${CMAKE_MATCH_1}")
        set(PACKAGE_FIND_VERSION_MAX "\${CMAKE_MATCH_3}")
        set(PACKAGE_FIND_VERSION_RANGE_MAX INCLUDE)
        if(CMAKE_MATCH_2)
            set(PACKAGE_FIND_VERSION_RANGE_MAX EXCLUDE)
        endif()
        set(PACKAGE_FIND_VERSION "\${CMAKE_MATCH_1}")
    elseif(NOT request STREQUAL "")
        set(PACKAGE_FIND_VERSION "\${request}")
        string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR "\${request}")
    endif()
    include("$sdk/lib/cmake/nuvra/nuvraConfigVersion.cmake")
    if(NOT PACKAGE_VERSION STREQUAL "$version")
        message(FATAL_ERROR "the package says version \${PACKAGE_VERSION}")
    endif()
    if(NOT PACKAGE_VERSION_COMPATIBLE STREQUAL expected)
        message(FATAL_ERROR "request [\${request}]: compatible \${PACKAGE_VERSION_COMPATIBLE}, expected \${expected}")
    endif()
endforeach()
EOF
    cmake -P "$work/versions.cmake" || fail "the CMake package's version check"
    echo "ok   13 requests met or refused as expected"

    step "pkg-config"
    local flags
    flags=$(PKG_CONFIG_PATH="$sdk/lib/pkgconfig" pkg-config --modversion nuvra &&
            PKG_CONFIG_PATH="$sdk/lib/pkgconfig" pkg-config --cflags --libs nuvra) ||
        fail "pkg-config does not read nuvra.pc"
    [ "$(echo $flags)" = "$version -I$sdk/lib/pkgconfig/../../include -lole32 -loleaut32 -luuid" ] ||
        fail "pkg-config says: $flags"
    echo "ok   $(echo $flags)"
}

clientTest() {  # x86|x64
    local arch=$1 processor=i686 wineArch=win32 controlBin=$build/bin
    [ "$arch" = x64 ] && processor=x86_64 wineArch=win64 controlBin=$build/bin64
    local example=$work/example
    step "examples/cmake_client with find_package(nuvra), $processor"
    cmake -S "$top/examples/cmake_client" -B "$example" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$top/examples/cmake_client/toolchain-$processor.cmake" \
        -DCMAKE_PREFIX_PATH="$sdk" > "$work/configure.log" 2>&1 ||
        { cat "$work/configure.log" >&2; fail "configuring the example"; }
    cmake --build "$example" -j 2 > "$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; fail "building the example"; }
    [ -f "$example/nuvra.dll" ] && [ -f "$example/nuvra.manifest" ] ||
        fail "nuvra.dll and nuvra.manifest are not beside registration_free_client.exe"
    cmp -s "$example/nuvra.dll" "$sdk/bin/$arch/nuvra.dll" || fail "the copied nuvra.dll is not the $arch one"
    local machine
    machine=$(objdump -f "$example/registration_free_client.exe" 2>/dev/null | sed -n 's/.*file format //p')
    echo "ok   built: $machine"

    # The registered client runs from a folder without nuvra.dll: the registry must serve it.
    mkdir -p "$work/registered"
    cp "$example/registered_client.exe" "$example/c_client.exe" "$work/registered/"
    step "registered, in a fresh $wineArch prefix"
    freshPrefix "$wineArch"
    bin=$controlBin expectExit 0 nuvractl.exe register --typelib --quiet "$(windowsPath "$sdk/bin/$arch/nuvra.dll")"
    bin=$work/registered run registered_client.exe </dev/null | tr -d '\r' | tee "$work/registered.txt" ||
        fail "registered_client.exe failed"
    grep -qx "nuvra client (registered), built against nuvra $version" "$work/registered.txt" ||
        fail "registered_client.exe does not name version $version"
    [ "$(grep -c '^ok   ' "$work/registered.txt")" -eq 12 ] || fail "registered_client.exe: not 12 steps held"
    bin=$work/registered run c_client.exe </dev/null | tr -d '\r' | tee "$work/c_client.txt" ||
        fail "c_client.exe failed"

    step "registration-free, in a fresh $wineArch prefix"
    freshPrefix "$wineArch"
    local bits=32
    [ "$arch" = x64 ] && bits=64
    dumpViews before $bits
    grep -qv '^absent' "$work/before.txt" && fail "a fresh prefix already holds nuvra's keys"
    bin=$example run registration_free_client.exe </dev/null | tr -d '\r' | tee "$work/regfree.txt" ||
        fail "registration_free_client.exe failed"
    [ "$(grep -c '^ok   ' "$work/regfree.txt")" -eq 12 ] || fail "registration_free_client.exe: not 12 steps held"
    dumpViews after $bits
    expectSameDump before.txt after.txt "the registration-free client left nuvra's keys in the registry"
    # Without the assembly's manifest beside it, the class is not found: the manifest did the work.
    mv "$example/nuvra.manifest" "$work/nuvra.manifest.aside"
    local status=0
    bin=$example run registration_free_client.exe </dev/null > "$work/without.txt" || status=$?
    mv "$work/nuvra.manifest.aside" "$example/nuvra.manifest"
    [ "$status" -eq 1 ] && grep -q '^FAIL the object by class id: 0x80040154' "$work/without.txt" ||
        fail "without nuvra.manifest the client exited with $status: $(tr -d '\r' < "$work/without.txt")"
    echo "ok   without nuvra.manifest beside it: class not registered (0x80040154)"
}

# table PACKAGE TABLE: the rows of a table, without its three heading lines.
table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }

fragmentTest() {
    local package=$work/example.msi
    step "the fragment's example product, built with wixl"
    bash "$sdk/wix/example/build-with-wixl.sh" "$package" >/dev/null
    # Each group's component in its own bitness, and each row with the component of the file it names.
    table "$package" Component | awk -F '\t' '{ print $1 "\t" int($4 / 256) % 2 * 256 }' | sort > "$work/components.txt"
    printf 'NuvraSdkX64Dll\t256\nNuvraSdkX86Dll\t0\n' | diff -u - "$work/components.txt" >&2 ||
        fail "the components' bitness"
    table "$package" Registry | awk -F '\t' '
        index($5, "[#NuvraSdkX86Dll]") && $6 != "NuvraSdkX86Dll" { bad = 1 }
        index($5, "[#NuvraSdkX64Dll]") && $6 != "NuvraSdkX64Dll" { bad = 1 }
        END { exit bad }' || fail "a row names the other component's file"
    echo "ok   $(table "$package" Registry | wc -l) registry rows, each component of its own bitness"

    freshPrefix win64
    local folder32="$prefix/drive_c/Program Files (x86)/nuvra fragment example"
    local folder64="$prefix/drive_c/Program Files/nuvra fragment example"
    local script
    script=$(windowsPath "$top/tests/scripts/automation.vbs")
    step "both views before"
    dumpViews before 32 64
    grep -qv '^absent' "$work/before.txt" && fail "a fresh prefix already holds nuvra's keys"
    step "msiexec /i example.msi /qn"
    expectExit 0 msiexec /i "$(windowsPath "$package")" /qn
    cmp -s "$folder32/nuvra.dll" "$sdk/bin/x86/nuvra.dll" || fail "the 32-bit folder lacks the x86 nuvra.dll"
    cmp -s "$folder64/nuvra.dll" "$sdk/bin/x64/nuvra.dll" || fail "the 64-bit folder lacks the x64 nuvra.dll"
    dumpViews installed 32 64
    cp "$work/installed.txt" "$work/installed-dump.txt"
    local bits folder
    for bits in 32 64; do
        folder='C:\Program Files (x86)\nuvra fragment example'
        [ $bits = 64 ] && folder='C:\Program Files\nuvra fragment example'
        grep -qxF "value	HKCR\\CLSID\\$class\\InprocServer32		REG_SZ	$folder\\nuvra.dll" "$work/installed-$bits.txt" ||
            fail "the $bits-bit view's class does not name $folder\\nuvra.dll"
    done
    # The text that wixl cannot take went in after it, in the library's own words.
    grep -qxF "value	HKCR\\TypeLib\\$library\\1.0		REG_SZ	nuvra 1.0 ﾀｲﾌﾟ ﾗｲﾌﾞﾗﾘ" "$work/installed-32.txt" ||
        fail "the type library's help string is not the library's own"
    step "the 64-bit and the 32-bit script host call both methods by ProgID"
    runner=run64 expectExit 10 cscript //nologo "$script"
    expectExit 10 'C:\windows\syswow64\cscript.exe' //nologo "$script"
    bin=$build/bin expectExit 0 nuvractl.exe check --quiet
    bin=$build/bin64 expectExit 0 nuvractl.exe check --quiet
    step "msiexec /x example.msi /qn"
    expectExit 0 msiexec /x "$(windowsPath "$package")" /qn
    dumpViews after 32 64
    expectSameDump before.txt after.txt "uninstalling the example left the registry changed"
    [ ! -e "$folder32" ] && [ ! -e "$folder64" ] || fail "uninstalling the example left its folders"
    echo "ok   installed and removed: $(grep -c '^value' "$work/installed-dump.txt") values in both views, none left"
}

case $mode in
make) makeTest ;;
client_x86) clientTest x86 ;;
client_x64) clientTest x64 ;;
fragment) fragmentTest ;;
*) fail "unknown mode $mode" ;;
esac
trap - EXIT
[ -n "${served:-}" ] && bash "$top/scripts/wine-prefix.sh" stop "$prefix"
rm -rf "$prefix"
echo "ok"
