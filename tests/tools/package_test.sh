#!/usr/bin/env bash
# tools/mac/package.sh on Linux: the macOS tools it asks are stand-ins (tests/tools/mac-stand-ins)
# over a fake build folder, and openssl is real, reading certificates made here. Each bad input must
# stop the script with its message and status 1 before anything is copied, signed or submitted;
# good inputs pass the checks (--check-only), and a full run signs only after them and goes to its
# end, through the calls that fail now and then (each tried again, a line per failed try) and the
# Gatekeeper checks that must not pass what they should refuse.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
root=$(cd "$here/../.." && pwd -P)
package=$root/tools/mac/package.sh
version=$("$package" --print-version)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=tests/tools/case-table.sh
source "$here/case-table.sh"

# The macOS tools, each a link to the stand-in.
mkdir "$tmp/bin"
for tool in uname lipo plutil security codesign ditto hdiutil xcrun spctl shasum sleep; do
  ln -s "$here/mac-stand-ins/stand-in" "$tmp/bin/$tool"
done

# A built bundle: PROGRAM's executable with its slices (ARCHS), and its Info.plist showing VERSION
# and BUILD; its Chinese name in zh-Hans.lproj.
make_bundle() {
  local build=$1 program=$2 archs=$3 shown_version=$4 build_number=$5 contents
  contents=$build/$program.app/Contents
  mkdir -p "$contents/MacOS" "$contents/Resources/zh-Hans.lproj"
  printf '#!/bin/sh\n' > "$contents/MacOS/$program"
  chmod +x "$contents/MacOS/$program"
  printf '%s\n' "$archs" > "$contents/MacOS/$program.archs"
  cat > "$contents/Info.plist" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleShortVersionString</key>
	<string>$shown_version</string>
	<key>CFBundleVersion</key>
	<string>$build_number</string>
</dict>
</plist>
EOF
  printf '"CFBundleDisplayName" = "Veloquin %s";\n' "$program" > \
    "$contents/Resources/zh-Hans.lproj/InfoPlist.strings"
}

make_bundle "$tmp/good" installer "x86_64 arm64" "$version" 7
make_bundle "$tmp/good" uninstaller "x86_64 arm64" "$version" 7
make_bundle "$tmp/thin" installer "x86_64 arm64" "$version" 7
make_bundle "$tmp/thin" uninstaller "arm64" "$version" 7
make_bundle "$tmp/stale" installer "x86_64 arm64" 0.9.0 7
make_bundle "$tmp/stale" uninstaller "x86_64 arm64" 0.9.0 7
# A build folder whose own build number (its CMake cache) is 7, packaged without --build-number.
cp -a "$tmp/good" "$tmp/cached"
printf 'VELOQUIN_BUILD_NUMBER:STRING=7\n' > "$tmp/cached/CMakeCache.txt"

# The keychain: a Developer ID identity and a development one; the Developer ID certificate either
# valid for a year or expiring in ten days.
developer_id=0123456789ABCDEF0123456789ABCDEF01234567
cat > "$tmp/identities" << EOF
  1) $developer_id "Developer ID Application: Veloquin Test (TEAM123456)"
  2) 89ABCDEF0123456789ABCDEF0123456789ABCDEF "Apple Development: someone@example.com (DEV1234567)"
     2 valid identities found
EOF
certificate() {
  printf 'SHA-256 hash: %064d\nSHA-1 hash: %s\n' 0 "$developer_id" > "$2"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout /dev/null \
    -subj "/CN=Developer ID Application: Veloquin Test (TEAM123456)" -days "$1" 2> /dev/null >> "$2"
}
certificate 365 "$tmp/certificate-valid"
certificate 10 "$tmp/certificate-expiring"

printf -- '-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49\n-----END PRIVATE KEY-----\n' > "$tmp/AuthKey_ABC123DEF4.p8"
printf 'not a key\n' > "$tmp/not-a-key.p8"
notary="VELOQUIN_NOTARY_KEY_ID=ABC123DEF4;VELOQUIN_NOTARY_ISSUER=69a6de7e-0000-47e3-e053-5b8c7c11a4d1"
notary="$notary;VELOQUIN_NOTARY_KEY_FILE=$tmp/AuthKey_ABC123DEF4.p8"
identity="VELOQUIN_SIGN_IDENTITY=Developer ID Application: Veloquin Test"
good="--skip-build --build-dir $tmp/good --build-number 7"
full="$good --out $tmp/out"
release="$identity;$notary"

# name | exit status | text the output must hold | arguments | environment (NAME=VALUE;...)
cases=(
  "ad hoc, no tag|0|checks passed: version $version, build 7, adhoc|$good --check-only|"
  "a release: tag, identity, notary key|0|checks passed: version $version, build 7, notarised|$good --check-only --tag v$version|$identity;$notary"
  "the identity by its SHA-1, signed only|0|checks passed: version $version, build 7, signed|$good --check-only --no-notarize|VELOQUIN_SIGN_IDENTITY=$developer_id"
  "full run, ad hoc: signed only after the checks, to its end|0|NOT FOR DISTRIBUTION: signed adhoc|$full|"
  "full run, notarised: stapled, assessed, checksum|0|done: $tmp/out/Veloquin-Word-Addin-$version.dmg is signed, notarised, stapled and accepted by Gatekeeper|$full|$release"
  "hdiutil create busy twice, then made|0|try 2 of 4 failed (status 1): hdiutil create $tmp/out/Veloquin-Word-Addin-$version.dmg; trying again|$full|STAND_IN_FAIL=hdiutil-create=2"
  "hdiutil create busy every time|1|try 4 of 4 failed (status 1): hdiutil create $tmp/out/Veloquin-Word-Addin-$version.dmg; giving up|$full|STAND_IN_FAIL=hdiutil-create=9"
  "hdiutil attach busy once|0|try 1 of 4 failed (status 1): hdiutil attach $tmp/out/Veloquin-Word-Addin-$version.dmg; trying again|$full|STAND_IN_FAIL=hdiutil-attach=1"
  "stapler error 65 twice, then stapled|0|try 2 of 5 failed (status 1): xcrun stapler staple $tmp/out/Veloquin-Word-Addin-$version.dmg; trying again|$full|$release;STAND_IN_FAIL=stapler-staple=2"
  "the time-stamp server fails once|0|installer.app; trying again in 15 s|$full|$release;STAND_IN_FAIL=codesign-timestamp=1"
  "Gatekeeper's assessments disabled|1|Gatekeeper's assessments are not enabled on this Mac (spctl --status says 'assessments disabled')|$full|$release;STAND_IN_SPCTL_STATUS=assessments disabled"
  "accepted, but not as notarised|1|but not as a notarised Developer ID build|$full|$release;STAND_IN_SPCTL_SOURCE=Developer ID"
  "the build folder's own build number|0|checks passed: version $version, build 7, adhoc|--skip-build --build-dir $tmp/cached --check-only|GITHUB_RUN_NUMBER=99"
  "an individual API key (no issuer)|0|individual API key ABC123DEF4 (no issuer ID)|$good --check-only|$release;VELOQUIN_NOTARY_ISSUER="
  "the notary key checked with the service|0|ok: the notary service accepts the API key (notarytool history answered)|$good --check-only|$release"
  "an agreement not accepted (HTTP 403)|1|a required agreement is not accepted, or the key lacks access|$good --check-only|$release;STAND_IN_NOTARY=403"
  "a key the service does not know (HTTP 401)|1|the key ID, the issuer ID or the key file is wrong, or the key was revoked|$good --check-only|$release;STAND_IN_NOTARY=401"
  "a tag that disagrees|1|the tag v9.9.9 disagrees with the version $version in CMakeLists.txt|$good --tag v9.9.9|"
  "the workflow's tag disagrees|1|the tag v9.9.9 disagrees with the version $version|$good|GITHUB_REF_TYPE=tag;GITHUB_REF_NAME=v9.9.9"
  "a tag without its v|1|the tag '$version' is not of the form vX.Y.Z|$good --tag $version|"
  "a key ID alone|1|notary credentials are half given: VELOQUIN_NOTARY_KEY_ID set, but not VELOQUIN_NOTARY_KEY_FILE|$good|$identity;VELOQUIN_NOTARY_KEY_ID=ABC123DEF4"
  "a key ID and an issuer without the key file|1|notary credentials are half given: VELOQUIN_NOTARY_KEY_ID set, but not VELOQUIN_NOTARY_KEY_FILE|$good|$identity;VELOQUIN_NOTARY_KEY_ID=ABC123DEF4;VELOQUIN_NOTARY_ISSUER=69a6de7e-0000-47e3-e053-5b8c7c11a4d1"
  "an issuer alone|1|notary credentials are half given: VELOQUIN_NOTARY_ISSUER set, but not VELOQUIN_NOTARY_KEY_ID VELOQUIN_NOTARY_KEY_FILE|$good|$identity;VELOQUIN_NOTARY_ISSUER=69a6de7e-0000-47e3-e053-5b8c7c11a4d1"
  "notary key without identity|1|notary credentials are given but no signing identity (VELOQUIN_SIGN_IDENTITY)|$good|$notary"
  "notary key with the ad hoc identity|1|notary credentials are given but no signing identity|$good|VELOQUIN_SIGN_IDENTITY=-;$notary"
  "identity without notary key|1|a signing identity is given but no notary credentials|$good|$identity"
  "a thin build|1|is not universal: lipo -archs lists 'arm64', without x86_64|--skip-build --build-dir $tmp/thin --build-number 7|"
  "a build of another version|1|shows the version '0.9.0', not $version (project(VERSION))|--skip-build --build-dir $tmp/stale --build-number 7|"
  "a build of another build number|1|shows the build number '7', not 8|--skip-build --build-dir $tmp/good --build-number 8|"
  "a build number with a leading zero|1|the build number '07' is not a positive integer|--skip-build --build-dir $tmp/good --build-number 07|"
  "an identity not for distribution|1|'Apple Development: someone@example.com (DEV1234567)' is not a Developer ID Application identity|$good|VELOQUIN_SIGN_IDENTITY=Apple Development;$notary"
  "an identity not in the keychain|1|no valid code-signing identity matches 'Developer ID Application: Someone Else'|$good|VELOQUIN_SIGN_IDENTITY=Developer ID Application: Someone Else;$notary"
  "an identity that matches two|1|'Develop' matches 2 identities: give the SHA-1 hash of one|$good|VELOQUIN_SIGN_IDENTITY=Develop;$notary"
  "a certificate expiring within 30 days|1|within 30 days: renew it|$good|$identity;$notary;STAND_IN_CERTIFICATES=$tmp/certificate-expiring"
  "a missing key file|1|VELOQUIN_NOTARY_KEY_FILE names no readable file: $tmp/missing.p8|$good|$identity;$notary;VELOQUIN_NOTARY_KEY_FILE=$tmp/missing.p8"
  "a key file that is no key|1|is not an App Store Connect private key|$good|$identity;$notary;VELOQUIN_NOTARY_KEY_FILE=$tmp/not-a-key.p8"
  "an issuer that is no UUID|1|VELOQUIN_NOTARY_ISSUER is not an issuer ID|$good|$identity;$notary;VELOQUIN_NOTARY_ISSUER=my-team"
)

# What copies, signs, makes or submits: a refusal comes before any of it (notarytool history is a
# check, not a submission).
acts='^(ditto|codesign|hdiutil|spctl|shasum) |^xcrun (stapler|notarytool (submit|log))'

for row in "${cases[@]}"; do
  IFS='|' read -r name expected_status expected_text arguments environment <<< "$row"
  log=$tmp/log
  rm -rf "$log".* "$tmp/out"
  : > "$log"
  variables=("PATH=$tmp/bin:$PATH" "HOME=$tmp" "STAND_IN_LOG=$log"
    "STAND_IN_IDENTITIES=$tmp/identities" "STAND_IN_CERTIFICATES=$tmp/certificate-valid")
  add_environment "$environment"
  # shellcheck disable=SC2086 # the arguments are words
  output=$(env -i "${variables[@]}" bash "$package" $arguments 2>&1) && status=0 || status=$?
  problem=""
  if [ "$status" != "$expected_status" ]; then
    problem="exit status $status, expected $expected_status"
  elif [[ "$output" != *"$expected_text"* ]]; then
    problem="the output does not say: $expected_text"
  elif [ "$expected_status" = 1 ] && [[ "$arguments" != "$full" ]] && grep -qE "$acts" "$log"; then
    problem="refused only after: $(grep -E "$acts" "$log" | head -n 1)"
  elif grep -q '^ditto ' "$log" && ! sed '/^ditto /q' "$log" | grep -q '^lipo '; then
    problem="signed without checking the build first"
  elif [ "$expected_status" = 0 ] && [[ "$arguments" == "$full" ]] &&
    ! (cd "$tmp/out" && sha256sum -c --quiet "Veloquin-Word-Addin-$version.dmg.sha256"); then
    problem="no image with a checksum that holds"
  fi
  report_case "$name" "$problem" "$output"
done

finish_cases package.sh "${#cases[@]}"
