#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test nuvra.dll: the i386 architecture (for
# wine32), the mingw-w64 i686 and x86-64 cross compilers with windres and widl, Wine, CMake,
# the GoogleTest sources, clang with its sanitizer and fuzzer run times for the host build, and wixl with
# msitools for the installer package. Everything comes through apt. Returns at once when all
# is there.
set -euo pipefail

packages=(
    g++-mingw-w64-i686-posix  # the posix thread model: std::mutex and std::thread for GoogleTest
    g++-mingw-w64-i686-win32  # the win32 thread model: the DLL, which must unload cleanly
    mingw-w64-i686-dev        # Windows headers and import libraries
    binutils-mingw-w64-i686   # windres, objdump
    g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32  # the same two for x86-64
    mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    mingw-w64-tools           # widl
    wine wine32:i386 wine64
    cmake make
    googletest                # sources under /usr/src/googletest, built with the cross compiler
    clang-14 libclang-rt-14-dev libfuzzer-14-dev  # host build: sanitizers and libFuzzer
    wixl msitools             # the installer package
    libxml2-utils             # xmllint: the manifests checked against the rules Windows enforces
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
asRoot=()
[ "$(id -u)" -eq 0 ] || asRoot=(sudo)
# sudo resets the environment, so the non-interactive front end is passed through env.
apt=("${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q
     -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${asRoot[@]}" dpkg --add-architecture i386
fi
"${apt[@]}" update >/dev/null
"${apt[@]}" install --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
