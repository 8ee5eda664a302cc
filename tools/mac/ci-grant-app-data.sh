#!/usr/bin/env bash
# CI only: grants access to other apps' data (kTCCServiceSystemPolicyAppData) in this runner's TCC
# database, before the smoke test. From macOS 14 on, writing into a sandboxed app's container (the
# stand-in Word's) raises the "access data from other apps" prompt, which nobody answers on a
# runner. TCC judges the responsible process of an access, not the process that makes it, so two
# kinds of client are granted:
# - the installer and the uninstaller, by bundle identifier: opened with `open`, each is its own
#   responsible process;
# - the responsible process of this step's shell (`launchctl procinfo`, "responsible path"), by
#   path: a program started from a step's shell, as the smoke test's exec mode starts them, is
#   judged as that process (the runner's agent), whatever our bundles are granted.
# Each row is written as an answer to the prompt is kept: the client's designated requirement as
# its code requirement (csreq, compiled from `codesign -d -r-` by csreq(1)), allowed (auth_value 2)
# by the user (auth_reason 2), for a bundle; a path client as the runner image writes its own path
# rows (actions/runner-images: images/macos/scripts/build/configure-tccdb-macos.sh), without one.
# A row already there is replaced, so that an earlier refusal does not stay. Then tccd is started
# again (launchctl(1) kickstart -k), so that it reads the database afresh, and the rows are read
# back. The clients granted are listed in BUILD/ci-grant.txt for the smoke test's verdict.
#
# macOS 27 asks for another service (kTCCServiceSystemPolicyAppDataDetailed) and refuses other
# apps' data by default, without a prompt: nothing is granted there, the refused path is what the
# smoke test then meets.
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
granted="$build/ci-grant.txt"
rm -f "$granted"

major=$(sw_vers -productVersion | cut -d. -f1)
say "macOS $(sw_vers -productVersion) ($(sw_vers -buildVersion)); $(csrutil status 2>&1 || true)"
if [ "$major" -lt 14 ]; then
  say "macOS $major has no prompt for other apps' data: nothing to grant"
  exit 0
fi
if [ "$major" -ge 27 ]; then
  say "macOS $major refuses other apps' data by default (kTCCServiceSystemPolicyAppDataDetailed), without" \
    "a prompt: nothing is granted, so that the smoke test meets the refused path"
  exit 0
fi

# Runs SQL on DATABASE through sqlite3, as the user or (with sudo as the first word) as root,
# waiting for a lock tccd holds and bounded in time.
run_sql() {
  local database=$1 sql=$2
  shift 2
  run_bounded "$kSqliteSeconds" "$@" sqlite3 -cmd '.timeout 5000' "$database" "$sql"
}

# The designated requirement of the bundle APP, compiled as tccd keeps it, in hex; nothing when it
# cannot be read.
designated_requirement() {
  local app=$1 text blob="$build/ci-grant-csreq.bin"
  text=$(codesign -d -r- "$app" 2>&1 | sed -n 's/^designated => //p')
  [ -n "$text" ] || return 0
  printf '%s\n' "$text" | csreq -r- -b "$blob" 2> /dev/null || return 0
  xxd -p "$blob" | tr -d '\n'
  rm -f "$blob"
}

# One row's columns by name (the table's columns grew from macOS 11 to 14; named, the others keep
# their defaults): SERVICE, CLIENT, CLIENT_TYPE (0 bundle identifier, 1 path), AUTH_REASON, CSREQ
# (hex, or empty).
row_sql() {
  local now csreq=NULL
  now=$(date +%s)
  [ -z "$5" ] || csreq="X'$5'"
  printf "INSERT OR REPLACE INTO access (service, client, client_type, auth_value, auth_reason, auth_version, csreq, indirect_object_identifier, flags, last_modified) VALUES ('%s', '%s', %s, 2, %s, 1, %s, 'UNUSED', 0, %s);" \
    "$1" "$2" "$3" "$4" "$csreq" "$now"
}

clients_sql=""
clients_list=()
for program in installer uninstaller; do
  app=$(bundle_path "$build" "$program")
  identifier=$(plist_value "$app/Contents/Info.plist" CFBundleIdentifier)
  [ -n "$identifier" ] || die "$app/Contents/Info.plist gives no CFBundleIdentifier: build the bundles first"
  requirement=$(designated_requirement "$app")
  [ -n "$requirement" ] || say "note: no designated requirement could be read from $app; its row has none"
  clients_sql+=$(row_sql "$kService" "$identifier" 0 2 "$requirement")
  clients_list+=("$identifier")
done

# The responsible process of this shell, which the smoke test's exec mode shares.
responsible=$(responsible_process $$)
if [ -n "$responsible" ]; then
  say "this shell's responsible process (launchctl procinfo $$): $responsible"
  clients_sql+=$(row_sql "$kService" "$responsible" 1 2 "")
  clients_list+=("$responsible")
else
  say "note: sudo launchctl procinfo $$ names no responsible path; the programs started from a shell are not granted"
fi

# Grants every client in DATABASE (with sudo as the first word of the rest for root's).
grant_in() {
  local database=$1
  shift
  run_sql "$database" "$clients_sql" "$@" || return 1
  say "granted in $database"
}

# What DATABASE holds for the service, read back.
read_back() {
  local database=$1
  shift
  run_sql "$database" "SELECT service, client, client_type, auth_value, auth_reason, auth_version,
    length(csreq), indirect_object_identifier, flags FROM access WHERE service LIKE '$kService%';" "$@"
}

# The user's database is the one a user's answer to the prompt goes to; it must take the grant.
# Where it is not at its place, the run says so and names every TCC database it can see, for the log.
if [ ! -f "$kUserDatabase" ]; then
  say "no TCC database at $kUserDatabase on macOS $major; TCC databases found:"
  run_bounded 30 find "$HOME/Library" /Library -maxdepth 4 -name 'TCC*.db' 2> /dev/null || true
  die "cannot grant $kService: the user's TCC database is not where the runner image writes it"
fi
say "$kUserDatabase: $(run_sql "$kUserDatabase" '.schema access' | tr -s ' \n' ' ')"
grant_in "$kUserDatabase" || die "could not write the grant into $kUserDatabase"
# The system database as well, as the image does for its own grants; a refusal there is reported.
system_granted=0
if [ -f "$kSystemDatabase" ] && grant_in "$kSystemDatabase" sudo; then
  system_granted=1
else
  say "note: $kSystemDatabase did not take the grant (the user's database has it)"
fi

# tccd caches what it read; started again, it reads the rows written behind its back.
run_bounded 20 launchctl kickstart -k "gui/$(id -u)/com.apple.tccd" ||
  say "note: the user's tccd could not be started again (launchctl kickstart -k gui/$(id -u)/com.apple.tccd)"
if [ "$system_granted" = 1 ]; then
  run_bounded 20 sudo -n launchctl kickstart -k system/com.apple.tccd ||
    say "note: the system's tccd could not be started again (launchctl kickstart -k system/com.apple.tccd)"
fi
sleep 2

say "read back from $kUserDatabase, tccd started again:"
rows=$(read_back "$kUserDatabase") || die "cannot read the grant back from $kUserDatabase"
printf '%s\n' "$rows"
for client in "${clients_list[@]}"; do
  grep -qF -- "$kService|$client|" <<< "$rows" ||
    die "the grant for $client is not in $kUserDatabase after tccd started again"
done
if [ "$system_granted" = 1 ]; then
  say "read back from $kSystemDatabase:"
  read_back "$kSystemDatabase" sudo || true
fi
printf '%s\n' "${clients_list[@]}" > "$granted"
say "granted $kService to: ${clients_list[*]} (listed in $granted)"
