#!/usr/bin/env bash
# tools/mac/keychain.sh on Linux, the release's signing keychain: security and curl are stand-ins
# (tests/tools/mac-stand-ins), openssl is real and makes the .p12 files and certificates here. A
# .p12 in either encryption gives the identity; the intermediate is fetched only when the chain
# does not build without it, the one that issued the certificate, with retries; a wrong password
# and a download that never comes stop it with a message that says what to do.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
root=$(cd "$here/../.." && pwd -P)
script=$root/tools/mac/keychain.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=tests/tools/case-table.sh
source "$here/case-table.sh"

mkdir "$tmp/bin"
for tool in uname security curl sleep; do
  ln -s "$here/mac-stand-ins/stand-in" "$tmp/bin/$tool"
done

# Apple's two Developer ID intermediates as this test makes them (G2 names itself in its OU), and a
# Developer ID Application certificate issued by each.
cd "$tmp"
make_ca() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" \
    -out "$1.pem" -subj "$2" -days 30 2> /dev/null
}
make_leaf() {
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=Developer ID Application: Veloquin Test (TEAM123456)/OU=TEAM123456" 2> /dev/null
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days 30 2> /dev/null
}
make_ca g2 "/CN=Developer ID Certification Authority/OU=G2/O=Apple Inc./C=US"
make_ca g1 "/CN=Developer ID Certification Authority/OU=Apple Certification Authority/O=Apple Inc./C=US"
make_leaf leaf-g2 g2
make_leaf leaf-g1 g1

# p12 NAME LEAF PASSWORD [options...]: the certificate and its key as a .p12, in base64.
p12() {
  local name=$1 leaf=$2 password=$3
  shift 3
  openssl pkcs12 -export -in "$leaf.pem" -inkey "$leaf.key" -out "$name.p12" -passout "pass:$password" "$@"
  base64 -w0 "$name.p12" > "$name.b64"
}
legacy=(-certpbe PBE-SHA1-3DES -keypbe PBE-SHA1-3DES -macalg sha1)
p12 modern leaf-g2 secret                     # OpenSSL 3's default: AES-256, PBKDF2
p12 legacy leaf-g2 secret "${legacy[@]}"      # what -legacy and Keychain Access write
p12 chain leaf-g2 secret "${legacy[@]}" -certfile g2.pem
p12 older leaf-g1 secret "${legacy[@]}"

# name | exit status | text the output must hold | .p12 | environment (NAME=VALUE;...) | the
# download it must make (none: no download)
cases=(
  "a .p12 in AES is written again and imported|0|ok: the .p12 is imported, written again with 3DES|modern|STAND_IN_SYSTEM_INTERMEDIATE=1|none"
  "a .p12 in 3DES is imported as it is|0|ok: the .p12 is imported|legacy|STAND_IN_SYSTEM_INTERMEDIATE=1|none"
  "the system's G2 intermediate: nothing fetched|0|its intermediate is in the .p12 or the system's keychain|legacy|STAND_IN_SYSTEM_INTERMEDIATE=1|none"
  "the intermediate inside the .p12: nothing fetched, nothing imported twice|0|ok: signing identity 0123456789ABCDEF0123456789ABCDEF01234567|chain||none"
  "no intermediate: G2 fetched, a failed download tried again|0|try 1 of 3 failed (status 1): download of https://www.apple.com/certificateauthority/DeveloperIDG2CA.cer; trying again|legacy|STAND_IN_FAIL=curl=1|DeveloperIDG2CA.cer"
  "a certificate of the older intermediate fetches that one|0|ok: signing identity|older||DeveloperIDCA.cer"
  "a download that never comes|1|could not download https://www.apple.com/certificateauthority/DeveloperIDG2CA.cer|legacy|STAND_IN_FAIL=curl=9|DeveloperIDG2CA.cer"
  "a wrong password|1|the .p12 cannot be read with the password in P12_PASSWORD|legacy|P12_PASSWORD=wrong;STAND_IN_SYSTEM_INTERMEDIATE=1|none"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name expected_status expected_text p12_name environment download <<< "$row"
  log=$tmp/log
  rm -rf "$log".* "$tmp/keychain" "$tmp/github-env"
  mkdir "$tmp/keychain"
  : > "$log"
  variables=("PATH=$tmp/bin:$PATH" "HOME=$tmp" "CI=true" "STAND_IN_LOG=$log"
    "STAND_IN_KEYCHAIN=$tmp/keychain" "STAND_IN_CERTIFICATES=$tmp/leaf-g2.pem"
    "P12_BASE64=$(cat "$tmp/$p12_name.b64")" "P12_PASSWORD=secret" "GITHUB_ENV=$tmp/github-env")
  [ "$p12_name" != older ] || variables+=("STAND_IN_CERTIFICATES=$tmp/leaf-g1.pem")
  add_environment "$environment"
  output=$(env -i "${variables[@]}" bash "$script" create "$tmp/release.keychain-db" 2>&1) && status=0 || status=$?
  fetched=$(sed -n 's|^curl .*/certificateauthority/\([^ ]*\)$|\1|p' "$log" | sort -u)
  problem=""
  if [ "$status" != "$expected_status" ]; then
    problem="exit status $status, expected $expected_status"
  elif [[ "$output" != *"$expected_text"* ]]; then
    problem="the output does not say: $expected_text"
  elif [ "${fetched:-none}" != "$download" ]; then
    problem="fetched '${fetched:-none}', expected '$download'"
  elif [ "$status" = 0 ] && ! grep -qx "VELOQUIN_SIGN_IDENTITY=0123456789ABCDEF0123456789ABCDEF01234567" "$tmp/github-env"; then
    problem="the identity was not handed to the next steps (\$GITHUB_ENV)"
  fi
  report_case "$name" "$problem" "$output"
done

finish_cases keychain.sh "${#cases[@]}"
