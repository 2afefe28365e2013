#!/usr/bin/env bash
# wine-prefix.sh create|stop PREFIX [win32|win64]
# Makes a fresh private Wine prefix, or stops its wineserver. Never touches ~/.wine.
# Exit codes: 0 done, 1 Wine failed, 2 usage.
set -euo pipefail

usage() {
    cat <<USAGE
usage: $0 create|stop PREFIX [win32|win64]
  create  removes PREFIX when it exists and makes a fresh prefix there (win32 by default); its
          server keeps running until stop
  stop    stops the wineserver of PREFIX
USAGE
}

case ${1:-} in
-h | --help)
    usage
    exit 0
    ;;
create | stop) ;;
*)
    usage >&2
    exit 2
    ;;
esac
# Without a prefix Wine would fall back to ~/.wine.
if [ $# -lt 2 ] || [ $# -gt 3 ] || [ -z "$2" ]; then
    usage >&2
    exit 2
fi
action=$1
export WINEPREFIX=$2
export WINEARCH=${3:-win32}
if [ "$WINEARCH" != win32 ] && [ "$WINEARCH" != win64 ]; then
    usage >&2
    exit 2
fi
source "$(dirname "$0")/wine-env.sh"

case $action in
create)
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # The server stays up, and the prefix's system processes (services, devices) with it, until
    # stop: started by a program run later, they would hold that program's output open until
    # the prefix next went idle, and its caller would wait for them.
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k 2>/dev/null || true
    ;;
esac
