#!/usr/bin/env bash
# product_version.sh FILE_VERSION: prints the packages' ProductVersion for the DLLs' file version
# A.B.C.D. Windows Installer compares only the first three fields of ProductVersion, and the
# DLL's version grows in its fourth: A.B.C.D becomes A.B.(C*10000+D), so that every change of C
# or D is an upgrade (and going back a downgrade). 5.4.0.4020 is 5.4.4020.
# Limits: A and B at most 255, D at most 9999, and C*10000+D at most 65535 (C at most 5, or 6
# with D at most 5535).
# Exit codes: 0 printed, 1 a version that does not fit, 2 usage.
set -euo pipefail
usage="usage: $0 FILE_VERSION (A.B.C.D, as the DLL's version resource gives it)"
case $#:${1:-} in
1:-h | 1:--help) echo "$usage"; exit 0 ;;
1:*) ;;
*) echo "$usage" >&2; exit 2 ;;
esac
refuse() {
    echo "product_version: file version $1 does not fit a ProductVersion: $2" >&2
    exit 1
}
[[ $1 =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]] ||
    refuse "$1" "it is not four numbers A.B.C.D"
major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]} build=${BASH_REMATCH[3]} revision=${BASH_REMATCH[4]}
# Lengths first: the shell's arithmetic would wrap around on a number of many digits.
[ ${#major} -le 3 ] && [ "$major" -le 255 ] || refuse "$1" "A is $major, above 255"
[ ${#minor} -le 3 ] && [ "$minor" -le 255 ] || refuse "$1" "B is $minor, above 255"
[ ${#revision} -le 4 ] || refuse "$1" "D is $revision, above 9999"
[ ${#build} -le 1 ] && [ $((build * 10000 + revision)) -le 65535 ] ||
    refuse "$1" "C*10000+D is above 65535"
echo "$major.$minor.$((build * 10000 + revision))"
