#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program in the given prefix.
# Exit codes: the program's own, or 2 for usage.
set -euo pipefail
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGS...]"
    exit 0
fi
# Without a prefix Wine would fall back to ~/.wine.
if [ $# -lt 2 ] || [ -z "$1" ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGS...]" >&2
    exit 2
fi
# Wine takes only an absolute prefix path.
export WINEPREFIX=$(realpath -m -- "$1")
shift
source "$(dirname "$0")/wine-env.sh"
exec wine "$@"
