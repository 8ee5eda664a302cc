#!/usr/bin/env bash
# The Mac smoke test's verdict on the access to other apps' data (tools/mac/tcc-log.sh), read from
# tccd's lines as `log show --style syslog` writes them: a request of the service and its answer
# are tied by their msgID, other services' answers do not count, and a log without a request for
# the service means the protection was not enforced.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
root=$(cd "$here/../.." && pwd -P)
# shellcheck source=tools/mac/lib.sh
source "$root/tools/mac/lib.sh"
# shellcheck source=tools/mac/tcc-log.sh
source "$root/tools/mac/tcc-log.sh"
# shellcheck source=tests/tools/case-table.sh
source "$here/case-table.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

prefix='2026-12-18 03:00:01.000000+0000  localhost tccd[171]: [com.apple.TCC:access]'
ctx() { printf '%s AUTHREQ_CTX: msgID=%s, function=TCCAccessRequest, service=%s, preflight=no, query=1,\n' "$prefix" "$1" "$2"; }
result() { printf '%s AUTHREQ_RESULT: msgID=%s, authValue=%s, authReason=2, authVersion=1, desired_auth=0, error=(null),\n' "$prefix" "$1" "$2"; }
mismatch() { printf '%s Failed to match existing code requirement for subject com.veloquin.WordAddin.Installer and service %s\n' "$prefix" "$1"; }
unrelated() { printf '%s [com.apple.sandbox] deny(1) file-read-data /Users/runner/Library/Safari\n' "$prefix"; }

# name | log lines (functions above, ";"-separated) | the verdict's start
cases=(
  "no request for the service: not enforced|unrelated;ctx 9.1 kTCCServiceScreenCapture;result 9.1 0|not enforced: the log shows no request"
  "allowed|ctx 12.3 kTCCServiceSystemPolicyAppData;result 12.3 2|granted: 1 of 1 requests"
  "refused|ctx 12.3 kTCCServiceSystemPolicyAppData;result 12.3 0|denied: 1 of 1 requests"
  "macOS 27's service refused|ctx 40.1 kTCCServiceSystemPolicyAppDataDetailed;result 40.1 0|denied: 1 of 1 requests"
  "one allowed, one refused: refused|ctx 12.3 kTCCServiceSystemPolicyAppData;result 12.3 2;ctx 12.4 kTCCServiceSystemPolicyAppData;result 12.4 0|denied: 1 of 2 requests"
  "another service's refusal with the same answer order does not count|ctx 12.3 kTCCServiceSystemPolicyAppData;result 12.3 2;ctx 12.4 kTCCServiceScreenCapture;result 12.4 0|granted: 1 of 1 requests"
  "the answer logged before the request|result 12.3 0;ctx 12.3 kTCCServiceSystemPolicyAppData|denied: 1 of 1 requests"
  "a request without an answer|ctx 12.3 kTCCServiceSystemPolicyAppData|requested: 1 requests"
  "the grant's code requirement does not fit|mismatch kTCCServiceSystemPolicyAppData;ctx 12.3 kTCCServiceSystemPolicyAppData;result 12.3 0|denied: 1 of 1 requests for kTCCServiceSystemPolicyAppData* refused, 0 allowed; tccd found a row's code requirement not matching the program 1 time(s)"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name lines expected <<< "$row"
  IFS=';' read -r -a calls <<< "$lines"
  : > "$tmp/system.log"
  for call in "${calls[@]}"; do
    # shellcheck disable=SC2086 # a function and its arguments
    $call >> "$tmp/system.log"
  done
  verdict=$(data_access_verdict "$tmp/system.log")
  problem=""
  [[ "$verdict" == "$expected"* ]] || problem="the verdict is '$verdict', expected '$expected...'"
  report_case "$name" "$problem" "$(cat "$tmp/system.log")"
done
finish_cases tcc-log.sh "${#cases[@]}"
