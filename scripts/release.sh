#!/usr/bin/env bash
# release.sh [BUILD_DIR]: makes the release of the commit checked out, building first what is
# missing (setup.sh, build.sh):
#   BUILD_DIR/release/nuvra-VERSION/      x86/ and x64/ (nuvra.dll, nuvra.manifest, nuvractl.exe,
#                                         regscript.exe, sample_client.exe), both installer
#                                         packages, sdk/, LICENSE, THIRD-PARTY-NOTICES, README.md
#                                         and SHA256SUMS over the folder's other files
#   BUILD_DIR/release/nuvra-VERSION.zip   the folder
#   BUILD_DIR/release/SHA256SUMS          every file of the folder, and the zip
# VERSION is the DLL's version resource. Every .dll, .exe and .msi is signed (Authenticode, no
# time stamp server): with NUVRA_SIGN_PKCS12 (a PKCS#12 file) and NUVRA_SIGN_PASSWORD_FILE (a
# file holding its password) when both are set, else with a test certificate made once in
# BUILD_DIR/signing, and the run says that the release is test-signed. NUVRA_SIGN_CAFILE names
# the certificates the signatures are verified against (by default those in the PKCS#12 file).
# The same commit gives the same bytes: every time is SOURCE_DATE_EPOCH (by default the
# commit's time). The release appears whole or not at all.
# Exit codes: 0 made and verified, 1 a step failed, 2 usage or incomplete signing settings.
set -euo pipefail
usage() { sed -n '2,17s/^# \{0,1\}//p' "$0"; }
case ${1:-} in
-h | --help) usage; exit 0 ;;
-*) echo "release: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "release: one BUILD_DIR only" >&2; exit 2; }
started=$SECONDS
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
say() { echo "release: $*"; }
fail() { echo "release: $*" >&2; exit 1; }

if [ -n "${NUVRA_SIGN_PKCS12:-}${NUVRA_SIGN_PASSWORD_FILE:-}" ]; then
    [ -n "${NUVRA_SIGN_PKCS12:-}" ] && [ -n "${NUVRA_SIGN_PASSWORD_FILE:-}" ] ||
        { echo "release: set both NUVRA_SIGN_PKCS12 and NUVRA_SIGN_PASSWORD_FILE, or neither" >&2
          exit 2; }
    for file in "$NUVRA_SIGN_PKCS12" "$NUVRA_SIGN_PASSWORD_FILE"; do
        [ -r "$file" ] || { echo "release: cannot read $file" >&2; exit 2; }
    done
fi
commit=$(git -C "$top" rev-parse HEAD 2>/dev/null) || fail "$top is not a git checkout"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct)}
say "commit $commit, time stamps $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"
[ -z "$(git -C "$top" status --porcelain --untracked-files=no)" ] ||
    say "warning: the working tree has changes that commit $commit does not: the release is not that commit's"

bash "$top/scripts/setup.sh"
# A build configured for another time is configured again, so that every stamp is this one's.
mkdir -p "$build"
if [ -f "$build/CMakeCache.txt" ] &&
   [ "$(cat "$build/source_date_epoch.txt" 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]; then
    say "configuring $build again for time stamps $SOURCE_DATE_EPOCH"
    cmake -S "$top" -B "$build" >>"$build/build.log" 2>&1 ||
        { tail -n 20 "$build/build.log"; fail "configuring $build failed"; }
fi
bash "$top/scripts/build.sh" "$build"

# The version, from the fixed part of the DLL's version resource.
source "$top/scripts/pe-version.sh"
version=$(PeFileVersion "$build/bin/nuvra.dll") || fail "$build/bin/nuvra.dll has no version resource"
[ "$(PeFileVersion "$build/bin64/nuvra.dll")" = "$version" ] ||
    fail "the 64-bit nuvra.dll is not version $version"
name=nuvra-$version
releases=$build/release
staging=$releases/.staging
rm -rf "$staging"
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging/$name"
folder=$staging/$name

# The signing material.
signing=$build/signing
if [ -n "${NUVRA_SIGN_PKCS12:-}" ]; then
    pkcs12=$NUVRA_SIGN_PKCS12 password=$NUVRA_SIGN_PASSWORD_FILE testSigned=''
else
    pkcs12=$signing/test-signing.p12 password=$signing/test-signing.password testSigned=yes
    if [ ! -f "$pkcs12" ] || [ ! -f "$password" ]; then
        say "making a test certificate in $signing"
        rm -rf "$signing"
        mkdir -p "$signing"
        (umask 077
         openssl rand -hex 24 >"$signing/test-signing.password"
         openssl req -x509 -newkey rsa:3072 -noenc -keyout "$signing/key.pem" \
             -out "$signing/test-signing.pem" -days 3650 -subj "/CN=nuvra test signing" \
             -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature 2>/dev/null
         openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/test-signing.pem" \
             -out "$signing/test-signing.p12.new" -passout "file:$signing/test-signing.password"
         rm -f "$signing/key.pem"
         mv "$signing/test-signing.p12.new" "$pkcs12") ||
            { rm -rf "$signing"; fail "openssl could not make the test certificate"; }
    fi
    say "TEST-SIGNED: the signatures are made with the test certificate $signing/test-signing.pem, which nobody trusts; set NUVRA_SIGN_PKCS12 and NUVRA_SIGN_PASSWORD_FILE for a release to distribute"
fi
caFile=${NUVRA_SIGN_CAFILE:-$staging/signing-certificates.pem}
if [ -z "${NUVRA_SIGN_CAFILE:-}" ]; then
    openssl pkcs12 -in "$pkcs12" -passin "file:$password" -nokeys -out "$caFile" 2>/dev/null ||
        fail "cannot read the certificates of $pkcs12 with the password in $password"
fi
# sign FILE...: each signed in place, its signing time the commit's.
sign() {
    local file
    for file in "$@"; do
        osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password" -h sha256 -n "nuvra" \
            -time "$SOURCE_DATE_EPOCH" -in "$file" -out "$file.signed" >"$staging/sign.log" 2>&1 ||
            { cat "$staging/sign.log" >&2; fail "signing ${file#"$staging/"} failed"; }
        mv "$file.signed" "$file"
    done
}

for arch in x86 x64; do
    bin=$build/bin
    [ $arch = x64 ] && bin=$build/bin64
    mkdir -p "$folder/$arch"
    for file in nuvra.dll nuvra.manifest nuvractl.exe regscript.exe sample_client.exe; do
        [ -f "$bin/$file" ] || fail "$bin/$file is missing"
        cp "$bin/$file" "$folder/$arch/$file"
    done
    sign "$folder/$arch"/*.dll "$folder/$arch"/*.exe
done
# The packages carry the signed files.
mkdir -p "$staging/files/bin" "$staging/files/bin64"
cp "$folder/x86/nuvra.dll" "$folder/x86/nuvractl.exe" "$staging/files/bin/"
cp "$folder/x64/nuvra.dll" "$folder/x64/nuvractl.exe" "$staging/files/bin64/"
NUVRA_PACKAGE_FILES=$staging/files NUVRA_PACKAGE_OUT=$folder NUVRA_PACKAGE_WORK=$staging/package \
    bash "$top/scripts/package.sh" "$build" >"$staging/package.log" 2>&1 ||
    { tail -n 20 "$staging/package.log" >&2; fail "making the packages failed"; }
sign "$folder"/*.msi

if [ -f "$top/scripts/make-sdk.sh" ]; then
    bash "$top/scripts/make-sdk.sh" "$build" "$folder/sdk" >"$staging/sdk.log" 2>&1 ||
        { tail -n 20 "$staging/sdk.log" >&2; fail "making the SDK failed"; }
    mapfile -t sdkPrograms < <(find "$folder/sdk" -type f \( -name '*.dll' -o -name '*.exe' \) | sort)
    [ ${#sdkPrograms[@]} -eq 0 ] || sign "${sdkPrograms[@]}"
else
    say "no sdk/: this tree has no scripts/make-sdk.sh"
fi
cp "$top/LICENSE" "$top/README.md" "$folder/"
bash "$top/scripts/third-party-notices.sh" >"$folder/THIRD-PARTY-NOTICES"

# Every signature holds against the certificates it was made with.
while IFS= read -r file; do
    osslsigncode verify -CAfile "$caFile" -in "$file" >"$staging/verify.log" 2>&1 ||
        { cat "$staging/verify.log" >&2; fail "the signature of ${file#"$folder/"} does not verify"; }
done < <(find "$folder" -type f \( -name '*.dll' -o -name '*.exe' -o -name '*.msi' \) | sort)

# Fixed modes and times, a sorted list: the same files give the same archive.
find "$folder" -type d -exec chmod 755 {} +
find "$folder" -type f -exec chmod 644 {} +
(cd "$folder" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
     xargs -d '\n' sha256sum >SHA256SUMS)
find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$staging" && find "$name" -type f | LC_ALL=C sort |
     TZ=UTC zip -X -D -q -@ "$name.zip") || fail "zip failed"
touch -d "@$SOURCE_DATE_EPOCH" "$staging/$name.zip"
(cd "$staging" && sed "s|  |  $name/|" "$name/SHA256SUMS" && sha256sum "$name/SHA256SUMS" "$name.zip") |
    LC_ALL=C sort -k 2 >"$staging/SHA256SUMS"

# Into place, replacing the releases made before.
mkdir -p "$releases"
find "$releases" -mindepth 1 -maxdepth 1 ! -name .staging -exec rm -rf {} +
mv "$staging/$name" "$staging/$name.zip" "$staging/SHA256SUMS" "$releases/"

(cd "$releases" && find "$name" -type f | LC_ALL=C sort | while IFS= read -r file; do
     printf '%10d  %s\n' "$(stat -c %s "$file")" "$file"
 done
 printf '%10d  %s\n' "$(stat -c %s "$name.zip")" "$name.zip"
 printf '%10d  %s\n' "$(stat -c %s SHA256SUMS)" SHA256SUMS)
say "nuvra.dll: x86 $(stat -c %s "$build/bin/nuvra.dll") bytes unsigned, $(stat -c %s "$releases/$name/x86/nuvra.dll") signed; x64 $(stat -c %s "$build/bin64/nuvra.dll") unsigned, $(stat -c %s "$releases/$name/x64/nuvra.dll") signed"
[ -z "$testSigned" ] || say "TEST-SIGNED with $signing/test-signing.pem: not for distribution"
say "$releases/$name, $name.zip and SHA256SUMS made in $((SECONDS - started)) s"
