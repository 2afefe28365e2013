# Sourced by the shell tests that run programs in a Wine prefix. The caller sets top (the source
# tree), bin (the programs' folder, where they run), prefix and work (a scratch folder of its
# own). wineLocale, when set, is the programs' LC_ALL (env carries it: the shell need not have
# such a locale); runner=run64 runs the 64-bit form of a program that both system folders hold
# (cscript) with wine64.
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }
windowsPath() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }

# Runs a program in the prefix from $bin, its output untouched.
wineProgram() {
    if [ "${runner:-run}" = run64 ]; then
        (cd "$bin" && export WINEPREFIX=$prefix WINEARCH=win64 && source "$top/scripts/wine-env.sh" &&
         exec env ${wineLocale:+LC_ALL=$wineLocale} \
             "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$@")
    else
        (cd "$bin" && exec env ${wineLocale:+LC_ALL=$wineLocale} \
             bash "$top/scripts/wine-run.sh" "$prefix" "$@")
    fi
}
# Runs a program in the prefix, its standard error without Wine's fixme and locale lines.
run() { wineProgram "$@" 2> >(grep -v -e ':fixme:' -e 'setlocale' -e '^$' >&2); }
run64() { runner=run64 run "$@"; }
# Runs a program with no input and its output in $work/output (carriage returns and Wine's fixme
# and locale lines dropped), and expects its exit code; the output is shown when the code differs.
expectExit() {
    local expected=$1 status=0
    shift
    wineProgram "$@" </dev/null >"$work/output.raw" 2>&1 || status=$?
    tr -d '\r' <"$work/output.raw" | grep -v -e ':fixme:' -e 'setlocale' >"$work/output" || true
    [ "$status" -eq "$expected" ] ||
        { cat "$work/output" >&2; fail "$* exited with $status, expected $expected"; }
}
expectOutput() {
    grep -qF -- "$1" "$work/output" || { cat "$work/output" >&2; fail "no line \"$1\""; }
}
