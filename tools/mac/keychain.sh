#!/usr/bin/env bash
# CI only: the release's signing keychain. `create` makes a keychain for this job alone, with a
# random password, and puts the Developer ID certificate and its key in it from the .p12 given in
# P12_BASE64 (its password in P12_PASSWORD), then names the identity for tools/mac/package.sh
# (VELOQUIN_SIGN_IDENTITY and VELOQUIN_KEYCHAIN, in $GITHUB_ENV when set). `delete` removes it.
#
# - A .p12 in either encryption is taken: macOS's `security import` refuses one that OpenSSL 3
#   wrote with its default AES-256/PBKDF2 ("MAC verification failed during PKCS12 import"), so
#   where the first import fails, the .p12 is read with openssl and written again with the
#   algorithms macOS reads (3DES, SHA-1 MAC: what OpenSSL 3's -legacy writes, but not needing its
#   legacy module), and imported once more. Where neither works, the message says what to do.
# - The Developer ID intermediate is fetched only when the identity is not valid without it: it may
#   be in the .p12, and the hosted image has Developer ID G2 in its system keychain
#   (actions/runner-images: images/macos/scripts/build/configure-machine.sh). Then only the
#   intermediate that issued this certificate (G2, or the older one) is fetched from Apple, with
#   bounded retries; one the keychain already holds is not an error.
#
#   CI=true P12_BASE64=... P12_PASSWORD=... tools/mac/keychain.sh create KEYCHAIN
#   CI=true tools/mac/keychain.sh delete KEYCHAIN
set -euo pipefail
# shellcheck source=tools/mac/lib.sh
source "$(dirname "$0")/lib.sh"
[ "${CI:-}" = true ] ||
  die "this changes the keychain search list and runs on CI runners only (CI=true); on your own" \
    "Mac, keep the certificate in your login keychain (docs/releasing.md)"
require_darwin

readonly kAppleCertificates=https://www.apple.com/certificateauthority
readonly kDownloadTries=3 kDownloadPauseSeconds=10

[ $# = 2 ] || die "usage: $0 create|delete KEYCHAIN"
command=$1
keychain=$2

if [ "$command" = delete ]; then
  if [ -f "$keychain" ]; then security delete-keychain "$keychain"; fi
  exit 0
fi
[ "$command" = create ] || die "usage: $0 create|delete KEYCHAIN"
[ -n "${P12_BASE64:-}" ] || die "P12_BASE64 is empty: no certificate to import"

umask 077
work=$(mktemp -d "${TMPDIR:-/tmp}/veloquin-keychain.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The identity's name when the keychain holds a valid Developer ID Application identity.
valid_identity() {
  security find-identity -v -p codesigning "$keychain" |
    awk '/"Developer ID Application: / { print $2; exit }'
}

# Imports the .p12 at FILE; prints what security said when it refuses.
import_p12() {
  security import "$1" -k "$keychain" -f pkcs12 -P "$P12_PASSWORD" -T /usr/bin/codesign 2>&1
}

# Writes the .p12 at FILE again, as TO, with 3DES and a SHA-1 MAC. The reading tries OpenSSL 3's
# legacy module as well, for a .p12 in RC2 that an OpenSSL 3 without it cannot read.
rewrite_p12() {
  local from=$1 to=$2 pem="$work/identity.pem"
  openssl pkcs12 -in "$from" -passin env:P12_PASSWORD -nodes -out "$pem" 2> /dev/null ||
    openssl pkcs12 -legacy -in "$from" -passin env:P12_PASSWORD -nodes -out "$pem" 2> /dev/null ||
    return 1
  openssl pkcs12 -export -in "$pem" -out "$to" -passout env:P12_PASSWORD \
    -certpbe PBE-SHA1-3DES -keypbe PBE-SHA1-3DES -macalg sha1 2> /dev/null
  rm -f "$pem"
}

keychain_password=$(openssl rand -base64 32)
if [ -n "${GITHUB_ACTIONS:-}" ]; then echo "::add-mask::$keychain_password"; fi
security create-keychain -p "$keychain_password" "$keychain"
security set-keychain-settings -lut 7200 "$keychain"
security unlock-keychain -p "$keychain_password" "$keychain"

p12="$work/developer-id.p12"
printf '%s' "$P12_BASE64" | base64 --decode > "$p12" ||
  die "P12_BASE64 is not base64 (base64 -i DeveloperID.p12 makes it)"
if refusal=$(import_p12 "$p12"); then
  say "ok: the .p12 is imported"
else
  say "security import refuses the .p12 ($refusal); writing it again with 3DES and a SHA-1 MAC"
  rewrite_p12 "$p12" "$work/developer-id-3des.p12" ||
    die "the .p12 cannot be read with the password in P12_PASSWORD, by security or by openssl" \
      "(security said: $refusal). Check the password; or export the certificate with its key" \
      "again from Keychain Access, or with OpenSSL 3 as openssl pkcs12 -export -legacy ..."
  refusal=$(import_p12 "$work/developer-id-3des.p12") ||
    die "security import refuses the .p12 in either encryption ($refusal): export the certificate" \
      "with its key again from Keychain Access, or with OpenSSL 3 as openssl pkcs12 -export -legacy ..."
  say "ok: the .p12 is imported, written again with 3DES"
fi
rm -f "$p12" "$work/developer-id-3des.p12"

# The intermediate, only where the chain does not already build.
fetch_intermediate() {
  curl -fsSL --max-time 60 -o "$work/$1" "$kAppleCertificates/$1"
}

if [ -z "$(valid_identity)" ]; then
  issuer=$(security find-certificate -c "Developer ID Application: " -p "$keychain" |
    openssl x509 -noout -issuer 2> /dev/null) ||
    die "the .p12 holds no Developer ID Application certificate (security find-certificate)"
  case "$issuer" in
    *"OU = G2"* | *"OU=G2"*) intermediate=DeveloperIDG2CA.cer ;;
    *) intermediate=DeveloperIDCA.cer ;;
  esac
  say "the identity is not valid yet (its chain does not build); its issuer: $issuer; fetching $intermediate"
  retry "$kDownloadTries" "$kDownloadPauseSeconds" "download of $kAppleCertificates/$intermediate" \
    fetch_intermediate "$intermediate" || die "could not download $kAppleCertificates/$intermediate"
  if ! answer=$(security import "$work/$intermediate" -k "$keychain" -t cert 2>&1); then
    case "$answer" in
      *"already exists"*) say "the keychain already holds $intermediate" ;;
      *) die "security import refuses $intermediate: $answer" ;;
    esac
  fi
else
  say "ok: the identity's chain builds without a download (its intermediate is in the .p12 or the system's keychain)"
fi

security set-key-partition-list -S apple-tool:,apple:,codesign: -s -k "$keychain_password" "$keychain" > /dev/null
# The keychain joins the user's search list, ahead of the runner's own.
searched=()
while IFS= read -r line; do
  line=${line#"${line%%[![:space:]]*}"}
  line=${line#\"}
  searched+=("${line%\"}")
done < <(security list-keychains -d user)
security list-keychains -d user -s "$keychain" ${searched[@]+"${searched[@]}"}

identity=$(valid_identity)
[ -n "$identity" ] ||
  die "the certificate in the .p12 gives no valid Developer ID Application identity" \
    "(security find-identity -v -p codesigning): is it a Developer ID Application certificate, not expired or revoked?"
say "ok: signing identity $identity in $keychain"
if [ -n "${GITHUB_ENV:-}" ]; then
  printf 'VELOQUIN_SIGN_IDENTITY=%s\nVELOQUIN_KEYCHAIN=%s\n' "$identity" "$keychain" >> "$GITHUB_ENV"
fi
