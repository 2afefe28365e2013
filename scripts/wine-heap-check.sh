#!/usr/bin/env bash
# wine-heap-check.sh PREFIX PROGRAM [ARGS...]
# Runs a Windows program in the given prefix with Wine's heap checker on (WINEDEBUG=+heap, which
# validates every block's tail at each heap call), and fails when the checker reports a damaged
# block, even if the program itself passed. The checker's trace goes nowhere; its errors and the
# program's own output are printed.
# Exit codes: 0 the program passed and the heap stayed whole; 1 a heap error was reported or the
# program failed (the program's code is printed); 2 usage.
set -euo pipefail
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGS...]"
    sed -n '3,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
if [ $# -lt 2 ] || [ -z "$1" ]; then
    echo "usage: $0 PREFIX PROGRAM [ARGS...]" >&2
    exit 2
fi
export WINEPREFIX=$1
shift
source "$(dirname "$0")/wine-env.sh"
export WINEDEBUG=+heap
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# A damaged heap can end in an assertion that waits in the debugger: the time limit ends that.
# The program's output goes to fd 3, the terminal; its trace through the filter.
set +e
{ timeout 60 wine "$@" 2>&1 1>&3 3>&- |
      grep -E '^[0-9a-f]+:err:heap|Unhandled exception' >"$errors"; } 3>&1
status=${PIPESTATUS[0]}
set -e
if [ -s "$errors" ]; then
    echo "heap errors:"
    cat "$errors"
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "the program failed with exit code $status"
    exit 1
fi
echo "no heap error reported"
