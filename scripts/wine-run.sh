#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program in the given prefix.
set -euo pipefail
export WINEPREFIX=$1
shift
source "$(dirname "$0")/wine-env.sh"
exec wine "$@"
