#!/usr/bin/env bash
# wine_prefix_stop_test.sh SCRIPTS_DIR BUILD_DIR
# wine-prefix.sh stop after serve: exit code 0 and nothing left when the served wineserver lived;
# when it ended first (a crash, made here with SIGSEGV), exit code 1 with a line naming the
# server, the signal and the core dump where one could be written, and none of the prefix's
# programs left, though those that were waiting on the dead server would wait for ever.
set -uo pipefail
scripts=$(cd "$1" && pwd)
prefix=$(cd "$2" && pwd)/wine/stop-test
export WINEARCH=win32
trap 'bash "$scripts/wine-prefix.sh" stop "$prefix" >/dev/null 2>&1; rm -rf "$prefix"' EXIT
status=0
failCase() { echo "FAIL: $*"; status=1; }  # notes a failed case; the run goes on

# The processes whose program is one of Wine's and whose environment names the prefix.
inPrefix() {
    local process count=0 program
    for process in /proc/[0-9]*; do
        program=$(readlink "$process/exe" 2>/dev/null) || continue
        if [[ ${program##*/} == wine* ]] &&
            { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
            count=$((count + 1))
        fi
    done
    echo $count
}

echo "-- serve, then stop"
bash "$scripts/wine-prefix.sh" serve "$prefix" win32 || { echo "FAIL: serve"; exit 1; }
[ "$(inPrefix)" -gt 0 ] || failCase "serve left nothing running"
bash "$scripts/wine-prefix.sh" stop "$prefix" 2>"$prefix.err"
code=$?
[ $code -eq 0 ] || failCase "stop exited $code after a server that lived: $(cat "$prefix.err")"
[ -s "$prefix.err" ] && failCase "stop said: $(cat "$prefix.err")"
[ "$(inPrefix)" -eq 0 ] || failCase "stop left $(inPrefix) programs"

# A crash is told by how the server ended, whatever the core settings: with a core allowed, the
# report names the dump; with the core size limit at 0 there is none, and the crash still shows.
for coreLimit in unlimited 0; do
    echo "-- serve with core limit $coreLimit, the server crashes, then stop"
    (ulimit -S -c "$coreLimit" 2>/dev/null; [ "$coreLimit" = 0 ] && ulimit -H -c 0
     bash "$scripts/wine-prefix.sh" serve "$prefix" win32) || { echo "FAIL: serve"; exit 1; }
    read -r server folder <"$prefix/.served-wineserver"
    rm -f "$folder/core"
    kill -SEGV "$server"
    for _ in $(seq 50); do [ -e "/proc/$server" ] || break; sleep 0.1; done
    bash "$scripts/wine-prefix.sh" stop "$prefix" 2>"$prefix.err"
    code=$?
    [ $code -eq 1 ] || failCase "stop exited $code after the server crashed"
    # Wine's server ends by the signal when it may dump its core, and with exit code 1 otherwise.
    said="wine-prefix.sh: the wineserver of $prefix (pid $server) ended before stop; it crashed: "
    if [ -f "$folder/core" ]; then
        [ "$coreLimit" = unlimited ] || failCase "a core was written with the limit at 0"
        said="${said}signal 11 (SEGV), core dump $folder/core"
        grep -qxF "$said" "$prefix.err" || failCase "stop said: $(cat "$prefix.err")"
    else
        grep -qF "$said" "$prefix.err" || failCase "stop said: $(cat "$prefix.err")"
    fi
    [ "$(inPrefix)" -eq 0 ] || failCase "stop left $(inPrefix) programs"
    rm -f "$prefix.err" "$folder/core"
done

[ $status -eq 0 ] && echo "stop answers all three cases"
exit $status
