# shellcheck shell=bash
# What the system's log says of the access to other apps' data (sourced by tools/mac/smoke.sh,
# after lib.sh; tests/tools/tcc_log_test.sh runs it on Linux). tccd logs each request with a
# message ID: its service in AUTHREQ_CTX (and AUTHREQ_PROMPTING), its answer under the same ID in
# AUTHREQ_RESULT, authValue 2 allowed, 0 denied; and "Failed to match existing code requirement"
# where a row's csreq does not fit the program asking.

readonly kAppDataServices=kTCCServiceSystemPolicyAppData  # and ...AppDataDetailed on macOS 27

# One line: "granted ...", "denied ...", "not enforced ..." or "requested ..." for the log LOG
# (as `log show --style syslog` writes it).
data_access_verdict() {
  local log=$1 counts asked granted denied mismatched
  counts=$(awk -v service="$kAppDataServices" '
    NR == FNR {
      if (index($0, service) > 0 && match($0, /msgID=[0-9.]+/)) {
        id = substr($0, RSTART, RLENGTH)
        if (!(id in ids)) asked++
        ids[id] = 1
      }
      if (index($0, "Failed to match existing code requirement") > 0 && index($0, service) > 0) mismatched++
      next
    }
    /AUTHREQ_RESULT/ && match($0, /msgID=[0-9.]+/) {
      id = substr($0, RSTART, RLENGTH)
      if ((id in ids) && match($0, /authValue=[0-9]+/)) {
        value = substr($0, RSTART + 10, RLENGTH - 10)
        if (value == 0) denied++; else if (value == 2) granted++
      }
    }
    END { print asked + 0, granted + 0, denied + 0, mismatched + 0 }' "$log" "$log")
  read -r asked granted denied mismatched <<< "$counts"
  local requirement=""
  [ "$mismatched" = 0 ] ||
    requirement="; tccd found a row's code requirement not matching the program $mismatched time(s)"
  if [ "$asked" = 0 ]; then
    say "not enforced: the log shows no request for $kAppDataServices*"
  elif [ "$denied" -gt 0 ]; then
    say "denied: $denied of $asked requests for $kAppDataServices* refused, $granted allowed$requirement"
  elif [ "$granted" -gt 0 ]; then
    say "granted: $granted of $asked requests for $kAppDataServices* allowed, none refused$requirement"
  else
    say "requested: $asked requests for $kAppDataServices*, no answer of 0 or 2 in the log$requirement"
  fi
}
