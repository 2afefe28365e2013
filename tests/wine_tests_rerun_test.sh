#!/usr/bin/env bash
# wine_tests_rerun_test.sh SCRIPTS_DIR BUILD_DIR
# The test command's Wine part (wine-tests.sh) against a stand-in ctest: a first run that fails
# after Wine's server crashed is run once more, and the command's result is the rerun's; a failure
# with no crash stands, with no rerun; a passing run is not rerun. The crash is a real one, under
# a core size limit of 0: a served prefix whose server is killed with SIGSEGV, reported by
# wine-prefix.sh stop, as the test fixture's stop reports it. ctest gets NUVRA_JOBS as its job
# count, and a count that is not one is refused.
set -uo pipefail
scripts=$(cd "$1" && pwd)
prefix=$(cd "$2" && pwd)/wine/rerun-test
scratch=$(mktemp -d)
trap 'bash "$scripts/wine-prefix.sh" stop "$prefix" >/dev/null 2>&1; rm -rf "$scratch" "$prefix"' EXIT
mkdir "$scratch/bin" "$scratch/build"
# The stand-in notes each call's arguments; the first run does what FIRST says, the rerun exits
# with RERUN.
cat >"$scratch/bin/ctest" <<'CTEST'
#!/usr/bin/env bash
echo "$*" >>"$SCRATCH/calls"
case " $* " in
*" --rerun-failed "*)
    echo "rerun: exit code $RERUN"
    exit "$RERUN"
    ;;
esac
case $FIRST in
pass) exit 0 ;;
fail) echo "The following tests FAILED: registrar_key_tests"; exit 8 ;;
crash)
    bash "$SCRIPTS/wine-prefix.sh" start "$PREFIX" win32 >/dev/null 2>&1 || exit 99
    read -r server _ <"$PREFIX/.served-wineserver"
    kill -SEGV "$server"
    for _ in $(seq 50); do [ -e "/proc/$server" ] || break; sleep 0.1; done
    bash "$SCRIPTS/wine-prefix.sh" stop "$PREFIX" win32
    exit 8
    ;;
esac
CTEST
chmod +x "$scratch/bin/ctest"
# A crash must be told without a core dump.
ulimit -S -c 0
ulimit -H -c 0
status=0

# first run | rerun's exit code | expected exit code | ctest calls expected
cases=(
    "crash|0|0|2"
    "crash|8|1|2"
    "fail|0|1|1"
    "pass|8|0|1"
)
for row in "${cases[@]}"; do
    IFS='|' read -r first rerun expected calls <<<"$row"
    name="first run $first, rerun exits $rerun"
    rm -f "$scratch/calls"
    SCRATCH=$scratch SCRIPTS=$scripts PREFIX=$prefix FIRST=$first RERUN=$rerun NUVRA_JOBS=3 \
        PATH="$scratch/bin:$PATH" bash "$scripts/wine-tests.sh" "$scratch/build" \
        >"$scratch/output" 2>&1
    code=$?
    if [ "$code" -ne "$expected" ]; then
        echo "FAIL $name: exit code $code, expected $expected"
        status=1
    fi
    made=$(wc -l <"$scratch/calls")
    if [ "$made" -ne "$calls" ]; then
        echo "FAIL $name: ctest ran $made times, expected $calls"
        status=1
    fi
    if [ "$(head -n 1 "$scratch/calls")" != "--output-on-failure -j 3" ] ||
        { [ "$calls" -eq 2 ] && [ "$(tail -n 1 "$scratch/calls")" != "--output-on-failure -j 3 --rerun-failed" ]; }; then
        echo "FAIL $name: ctest was called as: $(tr '\n' ';' <"$scratch/calls")"
        status=1
    fi
    if ! cmp -s "$scratch/output" "$scratch/build/wine-tests.log"; then
        echo "FAIL $name: the log is not the run's whole output"
        status=1
    fi
    [ $status -eq 0 ] || cat "$scratch/output"
done
# A job count that is not a whole number of 1 or more is refused before ctest runs; an empty one
# is the machine's cores.
for jobs in 0 -2 four ''; do
    rm -f "$scratch/calls"
    SCRATCH=$scratch FIRST=pass NUVRA_JOBS=$jobs PATH="$scratch/bin:$PATH" \
        bash "$scripts/wine-tests.sh" "$scratch/build" >"$scratch/output" 2>&1
    code=$?
    if [ -z "$jobs" ]; then
        [ "$code" -eq 0 ] && [ "$(cat "$scratch/calls")" = "--output-on-failure -j $(nproc)" ] ||
            { echo "FAIL NUVRA_JOBS empty: exit code $code, ctest called as $(cat "$scratch/calls")"; status=1; }
    elif [ "$code" -ne 2 ] || [ -e "$scratch/calls" ] ||
        ! grep -qF "NUVRA_JOBS is '$jobs'" "$scratch/output"; then
        echo "FAIL NUVRA_JOBS=$jobs: exit code $code, said $(cat "$scratch/output")"
        status=1
    fi
done
[ $status -eq 0 ] && echo "all ${#cases[@]} cases pass, and the 4 job counts"
exit $status
