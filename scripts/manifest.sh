#!/usr/bin/env bash
# manifest.sh NUVRACTL DLL PREFIX WINEARCH ASSEMBLY_MANIFEST CLIENT_MANIFEST
# Writes the assembly manifest of DLL (nuvra.manifest beside it) and the application manifest
# that a client embeds to depend on it, with `nuvractl manifest`, which reads both from the DLL
# itself; run under Wine in PREFIX (made once, of the given architecture). The build runs it
# for each DLL it makes. Exit codes: nuvractl manifest's own, 1 when Wine fails, 2 for usage.
set -euo pipefail
usage() { echo "usage: $0 NUVRACTL DLL PREFIX win32|win64 ASSEMBLY_MANIFEST CLIENT_MANIFEST"; }
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    usage
    sed -n '3,6s/^# //p' "$0"
    exit 0
fi
if [ $# -ne 6 ] || [ -z "$3" ] || { [ "$4" != win32 ] && [ "$4" != win64 ]; }; then
    usage >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
nuvractl=$1 dll=$2 prefix=$3 arch=$4 assemblyManifest=$5 clientManifest=$6
windowsPath() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }

mkdir -p "$(dirname "$assemblyManifest")" "$(dirname "$clientManifest")"
bash "$top/scripts/wine-prefix.sh" start "$prefix" "$arch"
trap 'bash "$top/scripts/wine-prefix.sh" stop "$prefix" "$arch"' EXIT
export WINEARCH=$arch
generate() {
    local out=$1
    shift
    bash "$top/scripts/wine-run.sh" "$prefix" "$nuvractl" manifest "$@" \
        --out "$(windowsPath "$out")" "$(windowsPath "$dll")"
}
generate "$assemblyManifest"
generate "$clientManifest" --client
