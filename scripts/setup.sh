#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test nuvra.dll: the i386 architecture (for
# wine32), the mingw-w64 i686 and x86-64 cross compilers with windres and widl, Wine, CMake,
# the GoogleTest sources, clang with its sanitizer and fuzzer run times for the host build, and wixl with
# msitools for the installer package, osslsigncode, openssl and zip for the release. Everything comes through apt. Returns at once when all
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
    python3                   # the scenario test's driver
    libxml2-utils             # xmllint: the manifests checked against the rules Windows enforces
    osslsigncode openssl zip  # the release: Authenticode signatures, the test certificate, the archive
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: the ${#packages[@]} packages the build needs are installed"
    exit 0
fi

echo "setup: installing ${#missing[@]} packages through apt: ${missing[*]}"
asRoot=()
[ "$(id -u)" -eq 0 ] || asRoot=(sudo)
# sudo resets the environment, so the non-interactive front end is passed through env.
apt=("${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q
     -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${asRoot[@]}" dpkg --add-architecture i386
fi
# apt's own lines, one per package fetched, unpacked and set up, are the progress; the rest of
# its front end's output (and debconf's complaints about the missing terminal) is noise.
progress() {
    awk '/^(Get|Hit|Ign):[0-9]+ / {
             if ($1 ~ /^Get/ && NF >= 8)
                 print "setup: fetched " $5
             else
                 print "setup: package list " $2 " " $3 " " $4
             fflush(); next }
         /^(Unpacking|Setting up) / {
             print "setup: " ($1 == "Unpacking" ? "unpacking " $2 : "set up " $3); fflush() }'
}
# The whole of apt's output is kept, and shown when it fails.
aptLog=$(mktemp)
trap 'rm -f "$aptLog"' EXIT
runApt() {
    "${apt[@]}" "$@" 2>&1 | tee -a "$aptLog" | progress ||
        { tail -n 20 "$aptLog"; echo "setup: apt-get $1 failed" >&2; exit 1; }
}
started=$SECONDS
echo "setup: apt-get update"
runApt update
echo "setup: apt-get install"
runApt install --no-install-recommends "${missing[@]}"
echo "setup: done in $((SECONDS - started)) s"
