#!/usr/bin/env bash
# test-host.sh [BUILD_DIR] [FUZZ_SECONDS]: builds the registrar natively with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs its host tests, then fuzzes it for a
# bounded time and prints libFuzzer's figures. Non-zero on any test failure, sanitizer report or
# fuzzer finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/host}
seconds=${2:-120}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top/host" -B "$build" -DCMAKE_C_COMPILER=clang-14 \
          -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
cmake --build "$build" -j "$jobs"
# A sanitizer report ends the program with a failure, so ctest fails on it.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build" && ctest --output-on-failure -j "$jobs")

# The corpus grows in the build tree; the repository's seeds and crash inputs are read only.
# Three quarters of the time in the single-byte code page, the rest in code page 932, where
# lead bytes join their trail bytes.
corpus=$build/fuzz-corpus
mkdir -p "$corpus"
fuzz() {
    local codePage=$1 seconds=$2 locale=$3
    local log=$build/fuzz-$codePage.log status=0
    echo "host: fuzzing the registrar for ${seconds}s in code page $codePage"
    env LC_ALL="$locale" "$build/bin/registrar_fuzzer" "$corpus" "$top/tests/fuzz/corpus" \
        -dict="$top/tests/fuzz/registry_script.dict" -max_total_time="$seconds" \
        -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "host: the fuzzer found an input that breaks an invariant (see $build/crash-*)"
        exit 1
    fi
    local done_line cov corp execs runs
    done_line=$(grep -a 'DONE ' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
    corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$done_line")
    execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "host: fuzzer found nothing in ${seconds}s (code page $codePage): ${runs} runs," \
         "${execs} execs/s, corpus ${corp} (inputs/bytes), coverage ${cov} edges"
}
fuzz 1252 $((seconds * 3 / 4)) C
fuzz 932 $((seconds - seconds * 3 / 4)) ja_JP.UTF-8
