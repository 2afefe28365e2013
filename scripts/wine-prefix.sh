#!/usr/bin/env bash
# wine-prefix.sh create|serve|start|stop PREFIX [win32|win64]
# Makes a fresh private Wine prefix, keeps one running, or stops its wineserver. Never touches
# ~/.wine.
# Exit codes: 0 done, 1 Wine failed, 2 usage.
set -euo pipefail

usage() {
    cat <<USAGE
usage: $0 create|serve|start|stop PREFIX [win32|win64]
  create  removes PREFIX when it exists and makes a fresh prefix there (win32 by default)
  serve   as create, then keeps the prefix's wineserver and services running, detached from
          this script's output, until stop: for any run of more than one program, and for
          programs whose output is read to its end (ctest)
  start   as serve, on the prefix as it is (made fresh only when it has no registry yet)
  stop    stops the wineserver of PREFIX and everything running in the prefix
USAGE
}

case ${1:-} in
-h | --help)
    usage
    exit 0
    ;;
create | serve | start | stop) ;;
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
# Wine takes only an absolute prefix path.
export WINEPREFIX=$(realpath -m -- "$2")
export WINEARCH=${3:-win32}
if [ "$WINEARCH" != win32 ] && [ "$WINEARCH" != win64 ]; then
    usage >&2
    exit 2
fi
source "$(dirname "$0")/wine-env.sh"

# True once this prefix's desktop process runs and has had a moment to make the desktop window.
# Read from /proc, by the shell alone: a fresh machine need not have procps.
desktop_is_running() {
    local process program argument
    for process in /proc/[0-9]*; do
        { { IFS= read -r -d '' program && IFS= read -r -d '' argument; } <"$process/cmdline"; } \
            2>/dev/null || continue
        [[ $program == *explorer.exe && $argument == /desktop ]] || continue
        if tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            sleep 0.5
            return 0
        fi
    done
    return 1
}

case $action in
create | serve | start)
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        [ "$action" = start ] && [ -f "$WINEPREFIX/system.reg" ] || rm -rf "$WINEPREFIX"
    fi
    if [ ! -d "$WINEPREFIX" ]; then
        mkdir -p "$(dirname "$WINEPREFIX")"
        wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
    ;;&
serve | start)
    # A program that finds no wineserver starts one, the first that needs a service starts
    # services.exe and rpcss, and the first that makes a window (a single-threaded apartment
    # does) starts the desktop, explorer.exe: each keeps that program's standard error open
    # (Wine's processes all write their diagnostics there) until the prefix has been idle for a
    # while. A caller that reads the program's output to its end, as ctest does, then sees the
    # program last as long as the rest of the run. Started here, writing nowhere, and kept
    # until stop (the desktop stays while the start.exe that waits for it runs), they hold no
    # one's output. A server left to itself also ends with the last program and stops the
    # services with it: a program started in that moment connects to a server on its way out
    # and dies with "recvmsg: Connection reset by peer".
    wineserver -p </dev/null >/dev/null 2>&1 || exit 1
    wine net start rpcss </dev/null >/dev/null 2>&1 || exit 1
    setsid wine explorer /desktop </dev/null >/dev/null 2>&1 &
    for _ in $(seq 100); do
        desktop_is_running && break
        sleep 0.1
    done
    desktop_is_running || exit 1
    ;;
stop)
    wineserver -k 2>/dev/null || true
    ;;
esac
