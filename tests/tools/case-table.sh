# shellcheck shell=bash
# Shared by the case tables of the tests in tests/tools (sourced, never run): each case runs a
# script under env -i with the variables it names, and is reported as ok or FAIL with the
# script's output.

failures=0

# Adds the assignments of ENVIRONMENT ("NAME=VALUE;...", may be empty) to the array variables.
add_environment() {
  local -a assignments
  [ -n "$1" ] || return 0
  IFS=';' read -r -a assignments <<< "$1"
  variables+=("${assignments[@]}")
}

# Reports the case NAME: ok when PROBLEM is empty, else FAIL with the problem and OUTPUT.
report_case() {
  local name=$1 problem=$2 output=$3
  if [ -n "$problem" ]; then
    printf 'FAIL: %s: %s\n--- output:\n%s\n---\n' "$name" "$problem" "$output"
    failures=$((failures + 1))
  else
    printf 'ok: %s\n' "$name"
  fi
}

# Ends the test: status 1 when a case failed. WHAT names the script, COUNT the number of cases.
finish_cases() {
  [ "$failures" = 0 ] || { echo "$1: $failures of $2 cases failed" >&2; exit 1; }
  echo "$1: all $2 cases passed"
}
