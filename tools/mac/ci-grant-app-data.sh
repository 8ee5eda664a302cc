#!/usr/bin/env bash
# CI only: grants the installer and the uninstaller access to other apps' data
# (kTCCServiceSystemPolicyAppData) in this runner's TCC database, before the smoke test. From
# macOS 14 on, writing into a sandboxed app's container (the stand-in Word's) raises the "access
# data from other apps" prompt, which nobody answers on a runner. The rows are written the way the
# runner image's own configuration writes its grants (actions/runner-images:
# images/macos/scripts/build/configure-tccdb-macos.sh with configure_user_tccdb and
# configure_system_tccdb in images/macos/scripts/helpers/utils.sh): a client given by its bundle
# identifier, allowed, set by the system, no code requirement. A row already there is replaced, so
# that an earlier refusal does not stay.
#
# It refuses to run unless CI=true: on a person's Mac that access is theirs to give, in System
# Settings > Privacy & Security, when the prompt asks.
#
#   CI=true tools/mac/ci-grant-app-data.sh [--build-dir DIR]
set -euo pipefail
# shellcheck source=tools/mac/lib.sh
source "$(dirname "$0")/lib.sh"
[ "${CI:-}" = true ] ||
  die "this changes the Mac's privacy database and runs on CI runners only (CI=true); on your own" \
    "Mac, answer the prompt or allow the programs in System Settings > Privacy & Security"
require_darwin

build_dir_argument "$@"

readonly kService=kTCCServiceSystemPolicyAppData
readonly kSqliteSeconds=20
readonly kUserDatabase="$HOME/Library/Application Support/com.apple.TCC/TCC.db"
readonly kSystemDatabase="/Library/Application Support/com.apple.TCC/TCC.db"

major=$(sw_vers -productVersion | cut -d. -f1)
say "macOS $(sw_vers -productVersion) ($(sw_vers -buildVersion))"
if [ "$major" -lt 14 ]; then
  say "macOS $major has no prompt for other apps' data: nothing to grant"
  exit 0
fi

identifiers=()
for program in installer uninstaller; do
  plist="$(bundle_path "$build" "$program")/Contents/Info.plist"
  identifier=$(plist_value "$plist" CFBundleIdentifier)
  [ -n "$identifier" ] || die "$plist gives no CFBundleIdentifier: build the bundles first"
  identifiers+=("$identifier")
done

# Runs SQL on DATABASE through sqlite3, as the user or (with sudo as the first word) as root,
# waiting for a lock tccd holds and bounded in time.
run_sql() {
  local database=$1 sql=$2
  shift 2
  run_bounded "$kSqliteSeconds" "$@" sqlite3 -cmd '.timeout 5000' "$database" "$sql"
}

# The values of one row of the access table as the image's scripts give them (17 columns from
# macOS 14 on), for the bundle identifier IDENTIFIER.
access_row() {
  local now
  now=$(date +%s)
  printf "'%s','%s',0,2,4,1,NULL,NULL,NULL,'UNUSED',NULL,0,%s,NULL,NULL,'UNUSED',%s" \
    "$kService" "$1" "$now" "$now"
}

# Grants every identifier in DATABASE; prints what the database then holds for them.
grant_in() {
  local database=$1 identifier sql=""
  shift
  for identifier in "${identifiers[@]}"; do
    sql="${sql}INSERT OR REPLACE INTO access VALUES($(access_row "$identifier"));"
  done
  run_sql "$database" "$sql" "$@" || return 1
  say "granted in $database:"
  run_sql "$database" "SELECT service, client, client_type, auth_value, auth_reason FROM access
    WHERE service = '$kService';" "$@"
}

# The user's database is the one a user's answer to the prompt goes to; it must take the grant.
# Where it is not at its place (macOS 27 is reported to move it and to close it to direct access),
# the run says so and names every TCC database it can see, for the log.
if [ ! -f "$kUserDatabase" ]; then
  say "no TCC database at $kUserDatabase on macOS $major; TCC databases found:"
  run_bounded 30 find "$HOME/Library" /Library -maxdepth 4 -name 'TCC*.db' 2> /dev/null || true
  die "cannot grant $kService: the user's TCC database is not where the runner image writes it"
fi
say "$kUserDatabase: $(run_sql "$kUserDatabase" '.schema access' | tr -s ' \n' ' ')"
grant_in "$kUserDatabase" || die "could not write the grant into $kUserDatabase"

# The system database as well, as the image does for its own grants; a refusal there is reported.
if [ -f "$kSystemDatabase" ]; then
  grant_in "$kSystemDatabase" sudo ||
    say "note: $kSystemDatabase did not take the grant (the user's database has it)"
fi
