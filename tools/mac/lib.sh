# shellcheck shell=bash
# Shared by the scripts in tools/mac (sourced, never run): messages, bounded waits, the build
# folder's settings and the bundles' places. Every wait here has a limit.

# shellcheck disable=SC2034 # the checkout's root, for the scripts that source this file
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)

say() { printf '%s\n' "$*"; }
die() {
  printf 'error: %s\n' "$*" >&2
  exit 1
}

require_darwin() {
  [ "$(uname -s)" = Darwin ] || die "$(basename "$0") runs on macOS only"
}

# Sets build from the arguments of a script whose only one is [--build-dir DIR] (default build-mac).
build_dir_argument() {
  build="$root/build-mac"
  while [ $# -gt 0 ]; do
    case "$1" in
      --build-dir) build=$2; shift 2 ;;
      *) die "unknown argument: $1 (usage: $0 [--build-dir DIR])" ;;
    esac
  done
}

# The value of a cache entry of a configured build folder, or nothing.
cache_value() {
  local build=$1 name=$2
  sed -n "s/^$name:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null | head -n 1
}

# The deployment target the caller states (VELOQUIN_DEPLOYMENT_TARGET, a version such as 12.0),
# which the built executables and Info.plists are held to. Ends the script when none is stated.
stated_deployment_target() {
  local target=${VELOQUIN_DEPLOYMENT_TARGET:-}
  [[ "$target" =~ ^[0-9]+\.[0-9]+$ ]] ||
    die "state the deployment target the bundles must have, as a version:" \
      "VELOQUIN_DEPLOYMENT_TARGET=12.0 $(basename "$0") ... (it is '$target')"
  printf '%s\n' "$target"
}

# Sets configure_extra to what a configure of BUILD adds: Ninja for a first configure where it is
# installed (a folder configured before keeps its generator). (macOS's bash is 3.2: no mapfile; an
# empty array is spelt ${configure_extra[@]+"${configure_extra[@]}"} under set -u.)
set_configure_extra() {
  local build=$1
  configure_extra=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja > /dev/null; then
    configure_extra+=(-G Ninja)
  fi
}

# The value of KEY in the property list PLIST, as PlistBuddy prints it; nothing when absent.
plist_value() {
  /usr/libexec/PlistBuddy -c "Print :$2" "$1" 2> /dev/null || true
}

bundle_path() { printf '%s/%s.app\n' "$1" "$2"; }
executable_path() { printf '%s/%s.app/Contents/MacOS/%s\n' "$1" "$2" "$2"; }

# True when PID runs (a zombie counts as ended).
process_alive() {
  local state
  state=$(ps -o state= -p "$1" 2> /dev/null) || return 1
  case "$state" in Z*) return 1 ;; esac
  return 0
}

# The PIDs of the processes whose command starts with the executable at PATH.
pids_of_executable() {
  ps -axo pid=,command= | awk -v exe="$1" '
    { pid = $1; sub(/^ *[0-9]+ /, "") }
    index($0, exe) == 1 { print pid }'
}

# Ends each PID given: a polite signal first, then, after up to three seconds, a hard one.
end_processes() {
  local pid waited
  [ $# -gt 0 ] || return 0
  for pid in "$@"; do kill -TERM "$pid" 2> /dev/null || true; done
  for pid in "$@"; do
    waited=0
    while process_alive "$pid" && [ "$waited" -lt 30 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if process_alive "$pid"; then kill -KILL "$pid" 2> /dev/null || true; fi
  done
  return 0
}

# Waits for the background child PID for at most SECONDS and sets wait_status to its exit status.
# Returns 1, with the child ended, when it is still running then.
wait_bounded() {
  local pid=$1 seconds=$2 tenths=0
  wait_status=""
  while process_alive "$pid"; do
    if [ "$tenths" -ge $((seconds * 10)) ]; then
      end_processes "$pid"
      wait "$pid" 2> /dev/null || true
      return 1
    fi
    sleep 0.1
    tenths=$((tenths + 1))
  done
  wait_status=0
  wait "$pid" || wait_status=$?
  return 0
}

# Runs a command with a time limit; its output goes where ours does. Returns its status, or 124
# when it was ended at the limit.
run_bounded() {
  local seconds=$1 pid
  shift
  "$@" &
  pid=$!
  if wait_bounded "$pid" "$seconds"; then
    return "$wait_status"
  fi
  say "timed out after ${seconds} s: $*" >&2
  return 124
}

# Runs a command up to TRIES times, PAUSE seconds apart, logged as WHAT, for the calls that fail now and then for
# reasons of the moment (a disk image "Resource busy", a ticket not yet published, a time-stamp
# server or a download that does not answer): one line per failed try, saying which try and what
# happens next. Returns the last try's status. A command that must start afresh on each try
# (a half-made file removed) is a function that does so.
retry() {
  local tries=$1 pause=$2 what=$3 try=1 status
  shift 3
  while :; do
    status=0
    "$@" || status=$?
    [ "$status" != 0 ] || return 0
    if [ "$try" -ge "$tries" ]; then
      say "try $try of $tries failed (status $status): $what; giving up" >&2
      return "$status"
    fi
    say "try $try of $tries failed (status $status): $what; trying again in ${pause} s" >&2
    sleep "$pause"
    try=$((try + 1))
  done
}

# The path of the process macOS holds responsible for PID, whose grants its privacy checks apply
# (launchctl procinfo, "responsible path"; it needs root, asked of sudo without a password); nothing
# where it cannot be read.
responsible_process() {
  { run_bounded 10 sudo -n launchctl procinfo "$1" 2> /dev/null || true; } |
    sed -n 's/^[[:space:]]*responsible path = //p' | head -n 1
}
