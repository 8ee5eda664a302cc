#!/usr/bin/env bash
# Makes the disk image a Mac user downloads, and checks it as Gatekeeper will: a universal Release
# build (tools/mac/build.sh) held to the deployment target stated in VELOQUIN_DEPLOYMENT_TARGET;
# each bundle copied under its Chinese name and signed (hardened runtime, secure timestamp, no
# --deep); one compressed disk image Veloquin-Word-Addin-<version>.dmg holding both and a link to
# /Applications, signed; notarised with an App Store Connect API key, the notary's log kept; the
# ticket stapled and validated; the image assessed, then mounted read-only and each program in it
# assessed and verified; a SHA-256 file beside the image. The version is CMakeLists.txt's
# project(VERSION), the only place it is written; the build number (CFBundleVersion) is the
# workflow's run number.
#
# Without an identity and notary credentials the bundles are signed ad hoc and the image is made
# and checked, but it is not for distribution: Gatekeeper refuses it on any other Mac. Half-given
# credentials, a tag that disagrees with the version, a build that is not universal or not of this
# version, and a certificate that expires within 30 days are refused before anything is signed.
#
#   tools/mac/package.sh [--build-dir DIR] [--out DIR] [--tag vX.Y.Z] [--build-number N]
#                        [--skip-build] [--no-notarize] [--check-only] [--print-version]
#
#   --tag          the release's tag (default: the workflow's tag, GITHUB_REF_NAME, on a tag push)
#   --build-number CFBundleVersion (default: GITHUB_RUN_NUMBER, else 1)
#   --skip-build   package the bundles already built in the build folder (the build number is
#                  then the folder's own, VELOQUIN_BUILD_NUMBER, unless --build-number is given)
#   --no-notarize  sign with the identity but do not notarise (a test of the signature; the image
#                  is not for distribution)
#   --check-only   run the checks that come before signing, and one call to the notary service
#                  with the API key (notarytool history) when notarising, then stop
#   --print-version print project(VERSION) and stop
#
# Environment (docs/releasing.md, "Signing and notarising, by hand or in the workflow"):
#   VELOQUIN_DEPLOYMENT_TARGET the oldest macOS the bundles run on, 12.0 (needed to build)
#   VELOQUIN_SIGN_IDENTITY    a "Developer ID Application" identity: its name or SHA-1 hash
#   VELOQUIN_KEYCHAIN         the keychain that holds it (default: the keychain search list)
#   VELOQUIN_NOTARY_KEY_ID    the App Store Connect API key's ID
#   VELOQUIN_NOTARY_ISSUER    its issuer ID for a team key; empty for an individual key
#   VELOQUIN_NOTARY_KEY_FILE  its private key file (AuthKey_<ID>.p8)
#
# The calls that fail now and then for reasons of the moment are tried again, a bounded number of
# times, each failed try logged: hdiutil create and attach ("Resource busy"), codesign with a
# secure timestamp (the time-stamp server), and stapler staple just after "Accepted" (error 65, the
# ticket not yet published).
set -euo pipefail
# shellcheck source=tools/mac/lib.sh
source "$(dirname "$0")/lib.sh"

readonly kProduct=Veloquin-Word-Addin
readonly kCertificateMarginSeconds=$((30 * 24 * 3600))
readonly kNotaryWaitSeconds=3600
readonly kImageTries=4 kImagePauseSeconds=10
readonly kTimestampTries=3 kTimestampPauseSeconds=15
readonly kStapleTries=5 kStaplePauseSeconds=30

# ---- The checks that run before anything is signed (and on Linux, under the test's stand-ins) ----

project_version() {
  sed -n 's/^project([^)]* VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt" | head -n 1
}

check_version() {
  [[ "$1" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    die "CMakeLists.txt's project(VERSION) is '$1', not X.Y.Z (CFBundleShortVersionString needs three numbers)"
}

# A release's tag names the version it releases: vX.Y.Z, equal to project(VERSION).
check_tag() {
  local tag=$1 version=$2
  if [ -z "$tag" ]; then
    say "no tag: packaging version $version from $(git -C "$root" rev-parse --short HEAD 2> /dev/null || echo 'this checkout')"
    return
  fi
  [[ "$tag" =~ ^v[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    die "the tag '$tag' is not of the form vX.Y.Z: a release is tagged v$version"
  [ "$tag" = "v$version" ] ||
    die "the tag $tag disagrees with the version $version in CMakeLists.txt (project(VERSION)): set the version there to ${tag#v}, commit, and tag again; or tag v$version"
  say "ok: the tag $tag is the version in CMakeLists.txt"
}

check_build_number() {
  [[ "$1" =~ ^[1-9][0-9]*$ ]] ||
    die "the build number '$1' is not a positive integer without leading zeros (it becomes CFBundleVersion)"
}

# Sets mode from the credentials given: "adhoc" (none), "signed" (an identity, --no-notarize) or
# "notarised" (an identity and the whole API key). Anything between is refused: half a release
# would either fail at the notary service or reach users as an image Gatekeeper blocks. An API key
# is its ID and its file, with the issuer ID for a team key; an individual key has no issuer
# (notarytool(1): --issuer is for team keys and left out for individual keys).
decide_mode() {
  local no_notarize=$1 var given="" missing=""
  for var in VELOQUIN_NOTARY_KEY_ID VELOQUIN_NOTARY_KEY_FILE; do
    if [ -n "${!var:-}" ]; then given="$given $var"; else missing="$missing $var"; fi
  done
  if [ -n "${VELOQUIN_NOTARY_ISSUER:-}" ] && [ -z "$given" ]; then
    given=" VELOQUIN_NOTARY_ISSUER"
    missing=" VELOQUIN_NOTARY_KEY_ID VELOQUIN_NOTARY_KEY_FILE"
  fi
  if [ -n "$given" ] && [ -n "$missing" ]; then
    die "notary credentials are half given:${given} set, but not${missing}. Set the key's ID and file (and the issuer ID for a team key), or none for an image signed ad hoc"
  fi
  if [ -z "$identity" ]; then
    [ -z "$given" ] ||
      die "notary credentials are given but no signing identity (VELOQUIN_SIGN_IDENTITY): the notary service accepts only code signed with a Developer ID. Set the identity, or unset${given} for an image signed ad hoc"
    mode=adhoc
  elif [ -n "$given" ] && [ "$no_notarize" = 0 ]; then
    mode=notarised
  elif [ "$no_notarize" = 1 ]; then
    mode=signed
  else
    die "a signing identity is given but no notary credentials (VELOQUIN_NOTARY_KEY_ID, VELOQUIN_NOTARY_ISSUER, VELOQUIN_NOTARY_KEY_FILE): an image signed with a Developer ID but not notarised is blocked by Gatekeeper on every other Mac. Set them, or pass --no-notarize for an image that is only a test of the signature"
  fi
}

check_notary_key() {
  local file=$VELOQUIN_NOTARY_KEY_FILE
  [[ "$VELOQUIN_NOTARY_KEY_ID" =~ ^[A-Z0-9]+$ ]] ||
    die "VELOQUIN_NOTARY_KEY_ID is not an App Store Connect key ID (capital letters and digits, as in the key's file name AuthKey_<ID>.p8)"
  if [ -n "${VELOQUIN_NOTARY_ISSUER:-}" ]; then
    [[ "$VELOQUIN_NOTARY_ISSUER" =~ ^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$ ]] ||
      die "VELOQUIN_NOTARY_ISSUER is not an issuer ID (a UUID, shown above the team keys in App Store Connect, Users and Access, Integrations; leave it empty for an individual key)"
  fi
  if [ ! -f "$file" ] || [ ! -r "$file" ]; then
    die "VELOQUIN_NOTARY_KEY_FILE names no readable file: $file"
  fi
  grep -q -- '-----BEGIN PRIVATE KEY-----' "$file" ||
    die "VELOQUIN_NOTARY_KEY_FILE ($file) is not an App Store Connect private key (AuthKey_<ID>.p8, which begins with -----BEGIN PRIVATE KEY-----)"
  if [ -n "${VELOQUIN_NOTARY_ISSUER:-}" ]; then
    say "ok: notary credentials: team API key $VELOQUIN_NOTARY_KEY_ID"
  else
    say "ok: notary credentials: individual API key $VELOQUIN_NOTARY_KEY_ID (no issuer ID)"
  fi
}

# One cheap call that the notary service answers only for a working key: the team's last
# submissions (notarytool history). A wrong key, issuer or key file, a revoked key, a key without
# the access the service needs, or an agreement the Account Holder has not yet accepted fail here,
# in seconds, instead of after the build.
check_notary_access() {
  local answer status=0
  answer=$(run_bounded 120 notary history --output-format json 2>&1) || status=$?
  if [ "$status" = 0 ]; then
    say "ok: the notary service accepts the API key (notarytool history answered)"
    return 0
  fi
  case "$answer" in
    *403* | *[Aa]greement* | *FORBIDDEN*)
      die "the notary service refused the API key (notarytool history, status $status): a required agreement is not accepted, or the key lacks access. The Account Holder accepts the latest agreements in the developer account (Agreements) and App Store Connect (Business); a team key needs the Developer role or higher. notarytool said: $answer" ;;
    *401* | *[Uu]nauthori[sz]ed* | *NOT_AUTHORIZED* | *[Aa]uthenticat* | *[Ii]nvalid*)
      die "the notary service does not accept the API key (notarytool history, status $status): the key ID, the issuer ID or the key file is wrong, or the key was revoked. A team key needs VELOQUIN_NOTARY_ISSUER; an individual key must have it empty. notarytool said: $answer" ;;
    *)
      die "notarytool history failed (status $status), so the API key could not be checked: $answer" ;;
  esac
}

# Sets identity_hash and identity_name to the one valid code-signing identity that the given
# identity names (by SHA-1 hash or part of its name), which must be a Developer ID Application.
resolve_identity() {
  local listing matches count
  listing=$(security find-identity -v -p codesigning ${keychain:+"$keychain"}) ||
    die "security find-identity could not list the code-signing identities${keychain:+ of $keychain}"
  matches=$(printf '%s\n' "$listing" | awk -v wanted="$identity" '
    $1 ~ /^[0-9]+\)$/ && length($2) == 40 {
      name = substr($0, index($0, "\"") + 1)
      sub(/"[^"]*$/, "", name)
      if (toupper(wanted) == $2 || index(name, wanted) > 0) print $2 "\t" name
    }')
  count=$(printf '%s' "$matches" | grep -c . || true)
  [ "$count" -gt 0 ] ||
    die "no valid code-signing identity matches '$identity'${keychain:+ in $keychain} (security find-identity -v -p codesigning lists the valid ones; an expired or revoked certificate is not among them)"
  [ "$count" = 1 ] ||
    die "'$identity' matches $count identities: give the SHA-1 hash of one (security find-identity -v -p codesigning)"
  identity_hash=${matches%%$'\t'*}
  identity_name=${matches#*$'\t'}
  case "$identity_name" in
    "Developer ID Application: "*) ;;
    *) die "'$identity_name' is not a Developer ID Application identity: outside the App Store, the notary service and Gatekeeper accept only those" ;;
  esac
  say "ok: signing identity $identity_name ($identity_hash)"
}

# A release refuses a certificate that expires within 30 days: a user who downloads it later must
# still see it trusted, and a renewal is not done in an afternoon.
check_certificate_expiry() {
  local pem end
  pem=$(security find-certificate -a -Z -p ${keychain:+"$keychain"} | awk -v wanted="$identity_hash" '
    /^SHA-1 hash:/ { take = ($3 == wanted); next }
    take && /-----BEGIN CERTIFICATE-----/ { inside = 1 }
    take && inside { print }
    take && /-----END CERTIFICATE-----/ { exit }')
  [ -n "$pem" ] || die "the certificate of '$identity_name' cannot be read from the keychain"
  end=$(printf '%s\n' "$pem" | openssl x509 -noout -enddate) ||
    die "the certificate of '$identity_name' cannot be read by openssl"
  end=${end#notAfter=}
  printf '%s\n' "$pem" | openssl x509 -noout -checkend "$kCertificateMarginSeconds" > /dev/null ||
    die "the certificate of '$identity_name' expires on $end, within 30 days: renew it (Certificates, Identifiers & Profiles) and release with the new one"
  say "ok: the certificate is valid until $end"
}

# The Chinese name Finder shows for the bundle, from its zh-Hans InfoPlist.strings (else its
# Info.plist): the name the bundle carries in the image.
display_name() {
  local app=$1 name
  name=$(plist_text "$app/Contents/Resources/zh-Hans.lproj/InfoPlist.strings" CFBundleDisplayName)
  [ -n "$name" ] || name=$(plist_text "$app/Contents/Info.plist" CFBundleDisplayName)
  [ -n "$name" ] || die "$app names no CFBundleDisplayName (zh-Hans.lproj/InfoPlist.strings or Info.plist)"
  case "$name" in */* | .*) die "$app's display name '$name' cannot be a file name" ;; esac
  printf '%s\n' "$name"
}

# plutil reads XML, binary and JSON property lists and .strings files alike.
plist_text() {
  plutil -extract "$2" raw -o - "$1" 2> /dev/null || true
}

# A release holds both slices; lipo -archs lists them separated by spaces.
check_universal() {
  local exe=$1 archs=$2 arch
  for arch in arm64 x86_64; do
    case " $archs " in
      *" $arch "*) ;;
      *) die "$exe is not universal: lipo -archs lists '$archs', without $arch. A release runs on Apple silicon and Intel alike: build with tools/mac/build.sh" ;;
    esac
  done
}

# Each built bundle: both slices, and this version and build number in its Info.plist.
check_built_bundle() {
  local program=$1 app exe archs shown
  app=$(bundle_path "$build" "$program")
  exe=$(executable_path "$build" "$program")
  [ -x "$exe" ] || die "$exe is missing: build first (without --skip-build)"
  archs=$(lipo -archs "$exe") || die "lipo cannot read $exe"
  check_universal "$exe" "$archs"
  shown=$(plist_text "$app/Contents/Info.plist" CFBundleShortVersionString)
  [ "$shown" = "$version" ] ||
    die "$app/Contents/Info.plist shows the version '$shown', not $version (project(VERSION)): a stale build; build again"
  shown=$(plist_text "$app/Contents/Info.plist" CFBundleVersion)
  [ "$shown" = "$build_number" ] ||
    die "$app/Contents/Info.plist shows the build number '$shown', not $build_number: build again with --build-number $build_number"
  say "ok: $app: $archs, version $version ($build_number), named '$(display_name "$app")'"
}

# ---- Signing, the image, the notary, Gatekeeper ----

sign() {
  if [ "$mode" = adhoc ]; then
    codesign --force --sign - "$@"
  else
    retry "$kTimestampTries" "$kTimestampPauseSeconds" "codesign --timestamp of ${*: -1}" \
      codesign --force --timestamp --sign "$identity_hash" ${keychain:+--keychain "$keychain"} "$@"
  fi
}

# Captured before it is searched: grep -q on a pipe can end codesign early and fail a good bundle.
check_signature() {
  local app=$1 details
  codesign --verify --strict --verbose=2 "$app" || die "codesign --verify --strict refuses $app"
  details=$(codesign --display --verbose=2 "$app" 2>&1) || die "codesign cannot display $app's signature"
  [[ "$details" == *"flags="*"runtime"* ]] || die "$app is signed without the hardened runtime"
  if [ "$mode" = adhoc ]; then
    [[ "$details" == *"Signature=adhoc"* ]] || die "$app: expected an ad hoc signature"
  else
    [[ "$details" == *"Authority=Developer ID Application: "* ]] || die "$app is not signed with a Developer ID"
    [[ "$details" == *"Timestamp="* ]] || die "$app's signature has no secure timestamp"
  fi
  say "ok: $app is signed ($mode, hardened runtime)"
}

# Each bundle copied under its Chinese name, then signed alone: it nests no code, so no --deep.
stage_and_sign() {
  local program app name staged
  rm -rf "$stage"
  mkdir -p "$stage"
  for program in installer uninstaller; do
    app=$(bundle_path "$build" "$program")
    name=$(display_name "$app")
    staged="$stage/$name.app"
    ditto "$app" "$staged"
    if [ "$mode" = adhoc ]; then
      sign --options runtime --timestamp=none "$staged"
    else
      sign --options runtime "$staged"
    fi
    check_signature "$staged"
  done
  ln -s /Applications "$stage/Applications"
}

# One try of hdiutil create, from nothing: a failed try may leave half an image.
create_image() {
  rm -f "$image"
  run_bounded 300 hdiutil create -volname "Veloquin $version" -srcfolder "$stage" -fs HFS+ -format UDZO "$image"
}

make_image() {
  retry "$kImageTries" "$kImagePauseSeconds" "hdiutil create $image" create_image || die "hdiutil cannot create $image"
  if [ "$mode" != adhoc ]; then
    sign "$image"
    codesign --verify --strict --verbose=2 "$image" || die "codesign --verify --strict refuses $image"
  fi
  say "ok: $image"
}

notary() {
  xcrun notarytool "$@" --key "$VELOQUIN_NOTARY_KEY_FILE" --key-id "$VELOQUIN_NOTARY_KEY_ID" \
    ${VELOQUIN_NOTARY_ISSUER:+--issuer "$VELOQUIN_NOTARY_ISSUER"}
}

# Prints each issue of the notary's log: severity, path, message.
print_notary_issues() {
  local i=0 message
  while message=$(plutil -extract "issues.$i.message" raw -o - "$notary_log" 2> /dev/null); do
    printf '  %s: %s: %s\n' "$(plist_text "$notary_log" "issues.$i.severity")" \
      "$(plist_text "$notary_log" "issues.$i.path")" "$message" >&2
    i=$((i + 1))
  done
  [ "$i" -gt 0 ] || say "  the log lists no issues" >&2
}

# notarytool submit --wait exits 0 on an Invalid verdict too, and may exit non-zero after the
# upload gave an ID: the verdict is read from its JSON, and the log fetched whenever there is an ID.
notarise() {
  local result=$work/notary-submit.json id status submitted=0
  say "== notarising $image (waiting for the verdict)"
  run_bounded "$kNotaryWaitSeconds" notary submit "$image" --wait --output-format json > "$result" ||
    submitted=$?
  id=$(plist_text "$result" id)
  status=$(plist_text "$result" status)
  [ -n "$id" ] || die "notarytool submit gave no submission ID (exit status $submitted): $(cat "$result")"
  say "submission $id: ${status:-no status}"
  run_bounded 300 notary log "$id" "$notary_log" ||
    die "could not fetch the notary's log of submission $id (its verdict: ${status:-none})"
  say "ok: the notary's log is $notary_log"
  if [ "$status" != Accepted ]; then
    printf 'error: the notary service answered %s for %s; its log says:\n' "${status:-nothing}" "$image" >&2
    print_notary_issues
    exit 1
  fi
  if [ -n "$(plist_text "$notary_log" issues.0.message)" ]; then
    say "accepted, with warnings that a later notary may refuse:"
    print_notary_issues
  fi
}

# Gatekeeper's assessments count only where they are enabled: with assessments disabled, spctl
# --assess accepts unsigned code too (spctl(8): --status, --global-disable).
check_assessments_enabled() {
  local status
  status=$(spctl --status 2>&1) || true
  [ "$status" = "assessments enabled" ] ||
    die "Gatekeeper's assessments are not enabled on this Mac (spctl --status says '$status'): its checks of the image would accept anything. Enable them (sudo spctl --global-enable) and package again"
  say "ok: spctl --status: assessments enabled"
}

# Assesses one item as Gatekeeper will; spctl must accept it and name the source a notarised
# Developer ID build has: "source=Notarized Developer ID" (an accepted item from any other source,
# a plain Developer ID or an unnotarised one, is refused here).
assess() {
  local what=$1 item=$2 verdict
  shift 2
  verdict=$(spctl --assess "$@" --verbose=2 "$item" 2>&1) ||
    die "Gatekeeper refuses to $what $item (spctl --assess $*): $verdict"
  [[ "$verdict" == *"source=Notarized Developer ID"* ]] ||
    die "Gatekeeper accepts $item (spctl --assess $*), but not as a notarised Developer ID build: $verdict"
  say "ok: Gatekeeper would $what $item: $(printf '%s' "$verdict" | tr '\n' ' ')"
}

staple() {
  retry "$kStapleTries" "$kStaplePauseSeconds" "xcrun stapler staple $image" xcrun stapler staple "$image" ||
    die "xcrun stapler staple failed for $image"
  xcrun stapler validate "$image" || die "xcrun stapler validate refuses $image"
  check_assessments_enabled
  assess open "$image" --type open --context context:primary-signature
  say "ok: $image is stapled and Gatekeeper accepts it"
}

unmount() {
  [ -n "$mount_point" ] || return 0
  run_bounded 60 hdiutil detach "$mount_point" > /dev/null || run_bounded 60 hdiutil detach -force "$mount_point" ||
    say "could not detach $mount_point" >&2
  mount_point=""
}

# The image as a user opens it: read-only, the two programs under their names and the link to
# /Applications; each signature checked, and assessed as Gatekeeper will when notarised.
check_mounted_image() {
  local program name app
  mount_point=$work/mount
  mkdir -p "$mount_point"
  retry "$kImageTries" "$kImagePauseSeconds" "hdiutil attach $image" \
    run_bounded 120 hdiutil attach -readonly -nobrowse -noautoopen -mountpoint "$mount_point" "$image" > /dev/null ||
    { mount_point=""; die "hdiutil cannot attach $image"; }
  [ "$(readlink "$mount_point/Applications")" = /Applications ] || die "$image holds no link to /Applications"
  for program in installer uninstaller; do
    name=$(display_name "$(bundle_path "$build" "$program")")
    app="$mount_point/$name.app"
    [ -d "$app" ] || die "$image holds no '$name.app'"
    codesign --verify --strict --verbose=2 "$app" || die "codesign --verify --strict refuses $app on the image"
    if [ "$mode" = notarised ]; then
      assess run "$app" --type execute
    fi
  done
  unmount
  if [ "$mode" = notarised ]; then
    say "ok: the mounted image holds both programs, each verified and accepted by Gatekeeper"
  else
    say "ok: the mounted image holds both programs, each verified"
  fi
}

write_checksum() {
  (cd "$out" && shasum -a 256 "$(basename "$image")" > "$(basename "$image").sha256")
  say "ok: $image.sha256"
}

# Tells the workflow what was made.
report_outputs() {
  [ -n "${GITHUB_OUTPUT:-}" ] || return 0
  {
    printf 'version=%s\n' "$version"
    printf 'image=%s\n' "$image"
    printf 'mode=%s\n' "$mode"
  } >> "$GITHUB_OUTPUT"
}

# ---- Main ----

build="$root/build-package"
out="$root/out/release"
tag=""
[ "${GITHUB_REF_TYPE:-}" != tag ] || tag=${GITHUB_REF_NAME:-}
build_number=""
skip_build=0
no_notarize=0
check_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --tag) tag=$2; shift 2 ;;
    --build-number) build_number=$2; shift 2 ;;
    --skip-build) skip_build=1; shift ;;
    --no-notarize) no_notarize=1; shift ;;
    --check-only) check_only=1; shift ;;
    --print-version) project_version; exit 0 ;;
    *) die "unknown argument: $1 (usage: see the head of $0)" ;;
  esac
done
require_darwin
if [ -z "$build_number" ] && [ "$skip_build" = 1 ]; then build_number=$(cache_value "$build" VELOQUIN_BUILD_NUMBER); fi
[ -n "$build_number" ] || build_number=${GITHUB_RUN_NUMBER:-1}

identity=${VELOQUIN_SIGN_IDENTITY:-}
[ "$identity" != - ] || identity=""
keychain=${VELOQUIN_KEYCHAIN:-}
version=$(project_version)
check_version "$version"
check_tag "$tag" "$version"
check_build_number "$build_number"
# The build is held to the deployment target the caller states (12.0), not to the project's own.
[ "$skip_build" = 1 ] || stated_deployment_target > /dev/null
decide_mode "$no_notarize"
if [ "$mode" = notarised ]; then check_notary_key; fi
if [ "$mode" != adhoc ]; then
  resolve_identity
  check_certificate_expiry
fi
if [ "$mode" = notarised ]; then check_notary_access; fi

if [ "$skip_build" = 0 ] && [ "$check_only" = 0 ]; then
  "$root/tools/mac/build.sh" --build-dir "$build" --build-number "$build_number"
fi
if [ "$skip_build" = 1 ] || [ "$check_only" = 0 ]; then
  check_built_bundle installer
  check_built_bundle uninstaller
fi
if [ "$check_only" = 1 ]; then
  say "checks passed: version $version, build $build_number, $mode; nothing was signed (--check-only)"
  exit 0
fi

mkdir -p "$out"
out=$(cd "$out" && pwd -P)
image="$out/$kProduct-$version.dmg"
notary_log="$out/$kProduct-$version-notary-log.json"
work=$(mktemp -d "${TMPDIR:-/tmp}/veloquin-package.XXXXXX")
stage="$work/image"
mount_point=""
trap 'unmount; rm -rf "$work"' EXIT

stage_and_sign
make_image
if [ "$mode" = notarised ]; then
  notarise
  staple
else
  say "notarisation and Gatekeeper's assessment skipped: the image is signed $mode"
fi
check_mounted_image
write_checksum
report_outputs

if [ "$mode" = notarised ]; then
  say "done: $image is signed, notarised, stapled and accepted by Gatekeeper"
else
  say "done: $image"
  say "NOT FOR DISTRIBUTION: signed $mode, not notarised. Gatekeeper blocks it on any Mac but this one; it is for trying the programs."
fi
