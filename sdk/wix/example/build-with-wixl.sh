#!/usr/bin/env bash
# build-with-wixl.sh OUT.msi: builds product.wxs with the SDK's fragment (../nuvra.wxs) using
# wixl and msitools. wixl 0.101 crashes on registry text beyond ASCII, so each such row of the
# fragment goes in with its Id as a placeholder, and its text is set in the built package, whose
# code page (932) holds it. Exit codes: 0 built, 1 a tool failed, 2 usage.
set -euo pipefail
if [ $# -ne 1 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
    echo "usage: $0 OUT.msi"
    [ $# -eq 1 ] && [ "$1" != -h ] && [ "$1" != --help ] || exit 0
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
sdk=$(cd "$here/../.." && pwd)
out=$(realpath -m -- "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rows whose text is beyond ASCII: Id TAB text.
grep -o 'Id="[^"]*" Value="[^"]*[^ -~"][^"]*"' "$here/../nuvra.wxs" |
    sed 's/^Id="\([^"]*\)" Value="\([^"]*\)"$/\1\t\2/' > "$work/texts.txt" || true
cp "$here/../nuvra.wxs" "$work/nuvra.wxs"
while IFS=$'\t' read -r id text; do
    sed -i "s|Id=\"$id\" Value=\"[^\"]*\"|Id=\"$id\" Value=\"$id\"|" "$work/nuvra.wxs"
done < "$work/texts.txt"
# wixl takes files by paths relative to the folder it runs in.
(cd "$sdk" && wixl -a x64 -D NuvraSdkDir=. -o "$work/product.msi" "$here/product.wxs" "$work/nuvra.wxs")
if [ -s "$work/texts.txt" ]; then
    printf '\r\n\r\n932\t_ForceCodepage\r\n' > "$work/_ForceCodepage.idt"
    msibuild "$work/product.msi" -i "$work/_ForceCodepage.idt"
    while IFS=$'\t' read -r id text; do
        msibuild "$work/product.msi" -q "UPDATE \`Registry\` SET \`Value\` = '$text' WHERE \`Registry\` = '$id'"
    done < "$work/texts.txt"
fi
mv "$work/product.msi" "$out"
echo "build-with-wixl: $out"
