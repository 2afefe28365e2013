#!/usr/bin/env bash
# regscript_differential_test.sh SOURCE_DIR BUILD_DIR: the host's regscript against the registrar
# under Wine, side by side. regscript_agreement_tests.exe writes a few hundred generated scripts
# (text outside ASCII in code pages 1252 and 932, variable values with apostrophes, backslashes
# and percent signs); the Linux regscript plans and checks each with the same variables, in the
# locale of its code page; then the same program runs the registrar on each in a scratch key, once
# in each code page, and compares keys, values and verdicts as wide text. Uses the ctest prefix
# (served by wine_prefix_create). Exit codes: 0 when every script agrees, 1 otherwise, 2 usage.
set -euo pipefail
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ] || [ $# -ne 2 ]; then
    echo "usage: $0 SOURCE_DIR BUILD_DIR"
    [ $# -eq 2 ] || [ "${1:-}" = -h ] || [ "${1:-}" = --help ] || exit 2
    exit 0
fi
top=$1
build=$2
regscript=$build/host/bin/regscript
program=$build/bin/regscript_agreement_tests.exe
prefix=$build/wine/prefix32
work=$build/regscript-differential
if [ ! -x "$regscript" ]; then
    echo "differential: no host regscript at $regscript (scripts/build.sh builds it)"
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
started=$SECONDS

onWine() {
    local locale=$1
    shift
    (cd "$build/bin" && env LC_ALL="$locale" NUVRA_DIFFERENTIAL_DIR="Z:$work" \
        "$top/scripts/wine-run.sh" "$prefix" "$program" "$@")
}
onWine C --gtest_filter=RegscriptDifferential.WritesTheScripts
[ -s "$work/cases.txt" ] || { echo "differential: no scripts were written"; exit 1; }

# Every fourth script in each of four jobs: NAME.plan and NAME.check hold the reports.
hostSide() {
    local job=$1 number=0 name codePage locale
    while IFS=$'\t' read -r -a fields; do
        number=$((number + 1))
        [ $((number % 4)) -eq "$job" ] || continue
        name=${fields[0]}
        codePage=${fields[1]}
        locale=C
        [ "$codePage" = 932 ] && locale=ja_JP.UTF-8
        local arguments=()
        for variable in "${fields[@]:2}"; do
            arguments+=(--var "$variable")
        done
        env LC_ALL="$locale" "$regscript" plan "$work/$name" "${arguments[@]}" \
            >"$work/$name.plan" 2>&1 || true
        env LC_ALL="$locale" "$regscript" check "$work/$name" "${arguments[@]}" \
            >"$work/$name.check" 2>&1 || true
    done <"$work/cases.txt"
}
for job in 0 1 2 3; do
    hostSide "$job" &
done
wait
echo "differential: the host's regscript planned and checked" \
     "$(wc -l <"$work/cases.txt") scripts"

status=0
onWine C --gtest_filter=RegscriptDifferential.HostPlansAndVerdictsMatchTheRegistrar || status=1
onWine ja_JP.UTF-8 --gtest_filter=RegscriptDifferential.HostPlansAndVerdictsMatchTheRegistrar ||
    status=1
echo "differential: $((SECONDS - started))s"
exit "$status"
