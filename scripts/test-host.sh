#!/usr/bin/env bash
# test-host.sh [BUILD_DIR] [FUZZ_SECONDS]: builds the registrar natively with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs its host tests, then fuzzes it for a
# bounded time (120 s) without the sanitizers, prints libFuzzer's figures, and runs every input
# the fuzzing kept once more under the sanitizers; NUVRA_JOBS steps and tests at once (by default
# the machine's cores). Exit codes: 0 when all passed, 1 on any test
# failure, sanitizer report or fuzzer finding, 2 for usage.
set -euo pipefail
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    echo "usage: $0 [BUILD_DIR] [FUZZ_SECONDS]"
    exit 0
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/host}
seconds=${2:-120}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 4 ]; then
    echo "usage: $0 [BUILD_DIR] [FUZZ_SECONDS]: FUZZ_SECONDS is a whole number, 4 or more" >&2
    exit 2
fi
source "$top/scripts/job-count.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top/host" -B "$build" -DCMAKE_C_COMPILER=clang-14 \
          -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
cmake --build "$build" -j "$jobs"
# A sanitizer report ends the program with a failure, so ctest fails on it.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build" && ctest --output-on-failure -j "$jobs")

# The fuzzing runs registrar_fuzzer_fast: no sanitizer, coverage counters only in the registrar,
# some ten times the executions of the sanitized build. Everything it keeps, and the seeds, then
# runs once more through the sanitized registrar_fuzzer, so that AddressSanitizer and
# UndefinedBehaviorSanitizer see every input the fuzzing found worth keeping.
# The corpus grows in the build tree; the repository's seeds and crash inputs are read only.
# Three quarters of the time in the single-byte code page, the rest in code page 932, where
# lead bytes join their trail bytes.
corpus=$build/fuzz-corpus
seeds=$top/tests/fuzz/corpus
mkdir -p "$corpus"
totalRuns=0
fuzz() {
    local codePage=$1 seconds=$2 locale=$3
    local log=$build/fuzz-$codePage.log status=0
    echo "host: fuzzing the registrar for ${seconds}s in code page $codePage (no sanitizer)"
    env LC_ALL="$locale" "$build/bin/registrar_fuzzer_fast" "$corpus" "$seeds" \
        -dict="$top/tests/fuzz/registry_script.dict" -max_total_time="$seconds" \
        -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "host: the fuzzer found an input that breaks an invariant (see $build/crash-*);" \
             "under the sanitizers it gives:"
        for finding in "$build"/crash-* "$build"/timeout-* "$build"/oom-*; do
            [ -f "$finding" ] || continue
            # The input itself, so that a finding on a machine that is gone can be replayed.
            echo "host: $finding ($(stat -c %s "$finding") bytes), in base64:"
            base64 "$finding"
            env LC_ALL="$locale" "$build/bin/registrar_fuzzer" "$finding" 2>&1 | tail -n 30 || true
        done
        exit 1
    fi
    local done_line cov corp execs runs
    done_line=$(grep -a 'DONE ' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
    corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$done_line")
    execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    totalRuns=$((totalRuns + ${runs:-0}))
    echo "host: libFuzzer: $done_line"
    echo "host: fuzzer found nothing in ${seconds}s (code page $codePage): ${runs} runs," \
         "${execs} execs/s, corpus ${corp} (inputs/bytes), coverage ${cov} edges of the registrar"
    if [ "${execs:-0}" -lt 3000 ]; then
        echo "host: warning: ${execs} execs/s is below the 3000 this machine is expected to reach"
    fi
}
# Every kept input and every seed once under AddressSanitizer and UndefinedBehaviorSanitizer, in
# the code page given; any report fails the run.
replay() {
    local codePage=$1 locale=$2
    local log=$build/replay-$codePage.log status=0
    env LC_ALL="$locale" "$build/bin/registrar_fuzzer" "$corpus" "$seeds" -runs=0 \
        -max_len=4096 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/replay-" \
        >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "host: an input of the corpus fails under the sanitizers in code page $codePage" \
             "(see $build/replay-crash-*)"
        exit 1
    fi
    replayed=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log")
}
fuzz 1252 $((seconds * 3 / 4)) C
fuzz 932 $((seconds - seconds * 3 / 4)) ja_JP.UTF-8
echo "host: the fuzzing made ${totalRuns} executions in ${seconds}s"
inputs=$(find "$corpus" "$seeds" -type f | wc -l)
echo "host: replaying ${inputs} files (the corpus and the seeds) under ASan and UBSan"
start=$SECONDS
replayed=0
replay 1252 C
replayed1252=$replayed
replay 932 ja_JP.UTF-8
echo "host: the ASan/UBSan replay of the corpus passed: ${replayed1252} runs in code page 1252," \
     "${replayed} in code page 932, $((SECONDS - start))s"
