#!/usr/bin/env bash
# wine-prefix.sh create|serve|start|stop PREFIX [win32|win64]
# Makes a fresh private Wine prefix, keeps one running, or stops its wineserver. Never touches
# ~/.wine, and never removes a folder that it did not make.
# Exit codes: 0 done, 1 Wine failed (or the served server ended before stop), 2 usage, 3 the
# prefix is a folder of someone else's.
set -euo pipefail
# Written into every prefix this script makes, before Wine writes anything there.
marker=.made-by-wine-prefix

usage() {
    cat <<USAGE
usage: $0 create|serve|start|stop PREFIX [win32|win64]
  create  makes a fresh prefix at PREFIX (win32 by default), removing the one there first; a
          folder that this script did not make (it has no $marker file) is never removed:
          create refuses it, unless it is empty
  serve   as create, then keeps the prefix's wineserver and services running, detached from
          this script's output, until stop: for any run of more than one program, and for
          programs whose output is read to its end (ctest)
  start   as serve, on the prefix as it is (made fresh only when it has no registry yet)
  stop    stops the wineserver of PREFIX and everything running in the prefix; exits 1 when the
          server that serve or start left running had ended before ("it crashed", and how: a
          signal or an exit code, and the core dump when one was written)
exit codes: 0 done, 1 Wine failed or the served server ended before stop, 2 usage,
            3 PREFIX is a folder that this script did not make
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

# True when the process runs with this prefix in its environment. The braces make the quiet
# error output cover the input redirection too: a process may end before its environ is opened.
in_this_prefix() {
    { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"
}

# The processes of this prefix whose program is one of Wine's: its loaders, so every Windows
# program, and its servers. Scripts that carry the prefix in their environment are not among them.
wine_processes() {
    local process program
    for process in /proc/[0-9]*; do
        program=$(readlink "$process/exe" 2>/dev/null) || continue
        if [[ ${program##*/} == wine* ]] && in_this_prefix "${process#/proc/}"; then
            echo "${process#/proc/}"
        fi
    done
}

# Says why the prefix could not be made or served, and ends with exit code 1.
fail() {
    echo "wine-prefix.sh: $WINEPREFIX: $*" >&2
    exit 1
}

# The server that serve started, and its folder, where a crash may leave its core: "PID FOLDER".
servedServer=$WINEPREFIX/.served-wineserver
# The server runs in the foreground of a supervising shell, which waits for it and writes how it
# ended here: its wait status, 128 + the signal's number when a signal ended it. stop tells a
# crash by the server's process, so it does not depend on the core pattern or size limit.
serverEnd=$WINEPREFIX/.served-wineserver-end
supervisor=$WINEPREFIX/.served-wineserver-supervisor

# True once this prefix's desktop process runs and has had a moment to make the desktop window.
# Read from /proc, by the shell alone: a fresh machine need not have procps.
desktop_is_running() {
    local process program argument
    for process in /proc/[0-9]*; do
        { { IFS= read -r -d '' program && IFS= read -r -d '' argument; } <"$process/cmdline"; } \
            2>/dev/null || continue
        [[ $program == *explorer.exe && $argument == /desktop ]] || continue
        if in_this_prefix "${process#/proc/}"; then
            sleep 0.5
            return 0
        fi
    done
    return 1
}

case $action in
create | serve | start)
    kept=no
    [ "$action" = start ] && [ -f "$WINEPREFIX/system.reg" ] && kept=yes
    if [ $kept = no ] && [ -e "$WINEPREFIX" ] && [ ! -f "$WINEPREFIX/$marker" ] &&
        ! { [ -d "$WINEPREFIX" ] && [ -z "$(ls -A "$WINEPREFIX")" ]; }; then
        echo "wine-prefix.sh: $WINEPREFIX exists and was not made by wine-prefix.sh (it has no" \
             "$marker file): it is left as it is; name a new folder, or remove this one" >&2
        exit 3
    fi
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        if [ $kept = no ]; then
            rm -rf "$WINEPREFIX"
        fi
    fi
    if [ $kept = no ]; then
        mkdir -p "$WINEPREFIX"
        : >"$WINEPREFIX/$marker"
        wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the prefix (exit code $?)"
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
    # Wine 8's server crashes when a program lists the system's handles while another process
    # ends; should it crash, its supervisor's record says so, and a core, where the machine's
    # settings let one be written, goes with the report.
    ulimit -c unlimited 2>/dev/null || true
    rm -f "$servedServer" "$serverEnd" "$supervisor"
    setsid bash -c 'echo $$ >"$2"; wineserver -f -p & wait $!; echo $? >"$1"' \
        supervise "$serverEnd" "$supervisor" </dev/null >/dev/null 2>&1 &
    # Ready once it has taken the prefix's lock and made its socket, in the folder it runs in.
    for _ in $(seq 300); do
        for process in $(wine_processes); do
            folder=$(readlink "/proc/$process/cwd" 2>/dev/null) || continue
            if [[ $(readlink "/proc/$process/exe" 2>/dev/null) == */wineserver* ]] &&
                [ -S "$folder/socket" ]; then
                echo "$process $folder" >"$servedServer"
            fi
        done
        [ -f "$servedServer" ] || [ -f "$serverEnd" ] && break
        sleep 0.1
    done
    [ -f "$servedServer" ] ||
        fail "the wineserver did not start (exit code $(cat "$serverEnd" 2>/dev/null || echo unknown))"
    wine net start rpcss </dev/null >/dev/null 2>&1 ||
        fail "the RPC service did not start (exit code $?)"
    setsid wine explorer /desktop </dev/null >/dev/null 2>&1 &
    # A second or two on a quiet machine; far more on a busy one.
    for _ in $(seq 600); do
        desktop_is_running && break
        sleep 0.1
    done
    desktop_is_running || fail "the desktop (explorer.exe /desktop) did not start within a minute"
    ;;
stop)
    # A server that ended before stop leaves the programs that were waiting on it waiting for
    # ever (each holds both ends of the pipe it waits on); wineserver -k cannot reach them.
    status=0
    if [ -f "$servedServer" ]; then
        read -r served folder <"$servedServer" || true
        rm -f "$servedServer"
        if ! { [[ $(readlink "/proc/$served/exe" 2>/dev/null) == */wineserver* ]] &&
               in_this_prefix "$served"; }; then
            # The supervisor writes the end a moment after the server has gone.
            for _ in $(seq 50); do
                [ -f "$serverEnd" ] && break
                sleep 0.1
            done
            # The served server is persistent: it has no end of its own before stop, so any end is
            # a crash. Measured with Wine 8: a SIGSEGV ends it by the signal when a core may be
            # written, and with exit code 1 when the core size limit is 0.
            ended=$(cat "$serverEnd" 2>/dev/null || true)
            if [[ $ended =~ ^[0-9]+$ ]] && [ "$ended" -gt 128 ]; then
                how="signal $((ended - 128)) ($(kill -l $((ended - 128)) 2>/dev/null || echo unknown))"
            elif [ -n "$ended" ]; then
                how="exit code $ended"
            else
                how="its end was not recorded"
            fi
            [ -f "$folder/core" ] && how="$how, core dump $folder/core"
            echo "wine-prefix.sh: the wineserver of $WINEPREFIX (pid $served) ended before stop;" \
                "it crashed: $how" >&2
            status=1
        fi
    fi
    wineserver -k 2>/dev/null || true
    # The supervisor ends with the server; its records go with it.
    if [ -f "$supervisor" ]; then
        read -r supervising <"$supervisor" || true
        for _ in $(seq 50); do
            [ -n "${supervising:-}" ] && [ -e "/proc/$supervising" ] || break
            sleep 0.1
        done
    fi
    rm -f "$serverEnd" "$supervisor"
    left=$(wine_processes)
    if [ -n "$left" ]; then
        echo "wine-prefix.sh: stopping $(echo $left | wc -w) programs left in $WINEPREFIX by an ended server" >&2
        kill -9 $left 2>/dev/null || true
    fi
    exit $status
    ;;
esac
