#!/usr/bin/env bash
# product_version_test.sh TOP: the packages' ProductVersion for a DLL file version, and the file
# versions that have none, which stop the build.
set -uo pipefail
script=$1/package/product_version.sh
status=0

# file version | exit code | ProductVersion printed
cases=(
    "5.4.0.4020|0|5.4.4020"
    "5.4.0.4021|0|5.4.4021"
    "5.4.1.0|0|5.4.10000"
    "0.0.0.0|0|0.0.0"
    "255.255.6.5535|0|255.255.65535"
    "255.255.6.5536|1|"
    "5.4.7.0|1|"
    "5.4.0.10000|1|"
    "5.4.99999999999999999999.0|1|"
    "256.0.0.0|1|"
    "5.256.0.0|1|"
    "5.4.0|1|"
    "5.4.0.4020.1|1|"
    "5.4.0.04020|1|"
    "5.4.0.-1|1|"
    "5.4.0.x|1|"
)
for row in "${cases[@]}"; do
    IFS='|' read -r version expected printed <<<"$row"
    output=$(bash "$script" "$version" 2>"${TMPDIR:-/tmp}/product_version_test.$$")
    code=$?
    if [ "$code" -ne "$expected" ] || [ "$output" != "$printed" ]; then
        echo "FAIL $version: exit code $code, printed \"$output\"; expected $expected, \"$printed\""
        status=1
    elif [ "$code" -ne 0 ] && ! grep -q "^product_version: file version $version does not fit" \
                                   "${TMPDIR:-/tmp}/product_version_test.$$"; then
        echo "FAIL $version: no message: $(cat "${TMPDIR:-/tmp}/product_version_test.$$")"
        status=1
    fi
done
rm -f "${TMPDIR:-/tmp}/product_version_test.$$"
[ $status -eq 0 ] && echo "all ${#cases[@]} cases pass"
exit $status
