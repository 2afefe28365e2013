#!/usr/bin/env bash
# wine-prefix.sh create|stop PREFIX [win32|win64]
# Makes a fresh private Wine prefix, or stops its wineserver. Never touches ~/.wine.
set -euo pipefail
action=$1
export WINEPREFIX=$2
export WINEARCH=${3:-win32}
source "$(dirname "$0")/wine-env.sh"

case $action in
create)
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    ;;
stop)
    wineserver -k 2>/dev/null || true
    ;;
*)
    echo "usage: $0 create|stop PREFIX [win32|win64]" >&2
    exit 2
    ;;
esac
