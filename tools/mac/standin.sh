# shellcheck shell=bash disable=SC2154 # root from lib.sh; kWordId, kCallSeconds, kContainerSeconds, out_work, allow_real_word from smoke.sh
# The stand-in Word of the smoke test (sourced by tools/mac/smoke.sh, after lib.sh): builds it,
# registers it with Launch Services, finds a real Word that the smoke test must not touch, and
# ends and removes the stand-in again. Expects out_work (a folder of our own) and kWordId.

readonly kLsregister=/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister
readonly kStandinSource="$root/tools/mac/standin-word"
word_container="$HOME/Library/Containers/com.microsoft.Word"
standin_app="$out_work/Applications/Microsoft Word.app"
standin_exe="$standin_app/Contents/MacOS/Microsoft Word"

jxa() {
  run_bounded "$kCallSeconds" osascript -l JavaScript "$root/tools/mac/dialogs.js" "$@"
}

# Runs a command that looks into Word's container, bounded in time: a process that reaches into
# another app's container may be held by a system prompt that nobody answers (the data-access
# prompt), so no such look may wait for ever. Returns the command's status, or 124 at the limit.
in_container() { run_bounded "$kContainerSeconds" "$@"; }

is_standin() {
  [ "$(plist_value "$1/Contents/Info.plist" VeloquinStandIn)" = true ]
}

# The container is the stand-in's when the stand-in marked it from inside its sandbox. (A look from
# this shell, before the stand-in is built: to find a real Word, and to clear the container.)
container_is_standins() {
  in_container test -e "$word_container/Data/.veloquin-standin"
}

# Asks a new instance of the stand-in, opened with open as a user's app is, to look at RELATIVE (a
# path inside the container's Data folder) with COMMAND (read, exists: tools/mac/standin-word/main.c),
# bounded in time. Prints its answer: "present", "absent", "error: ..." or "no answer ..."; for
# read, the file's bytes go to BYTES. The container's own app is judged as itself, where a look from
# this shell would be judged as whatever process is responsible for the shell.
standin_look() {
  local command=$1 relative=$2 bytes=${3:-/dev/null} answer="$out_work/standin-answer.txt" status=0
  rm -f "$answer"
  [ "$bytes" = /dev/null ] || rm -f "$bytes"
  run_bounded "$kContainerSeconds" open -n -W --stdout "$bytes" --stderr "$answer" "$standin_app" \
    --args "$command" "$relative" > /dev/null 2>&1 || status=$?
  if [ -s "$answer" ]; then
    tail -n 1 "$answer"
  else
    printf 'no answer (open ended with status %s)\n' "$status"
  fi
}

# Every real Word, one a line: an application Launch Services knows as com.microsoft.Word, or one
# in an Applications folder, that is not a stand-in; and Word's container when the stand-in did not
# make it. Stand-ins of earlier runs elsewhere are unregistered, so that Launch Services finds ours.
find_real_word() {
  local path
  real_word=""
  while IFS= read -r path; do
    if [ -z "$path" ] || [ ! -e "$path" ]; then continue; fi
    if is_standin "$path"; then
      [ "$path" = "$standin_app" ] || "$kLsregister" -u "$path" 2> /dev/null || true
      continue
    fi
    real_word="$real_word  $path"$'\n'
  done < <(jxa apps "$kWordId" || true)
  for path in "/Applications/Microsoft Word.app" "$HOME/Applications/Microsoft Word.app"; do
    if [ -e "$path" ] && ! is_standin "$path" && ! grep -qxF -- "  $path" <<< "$real_word"; then
      real_word="$real_word  $path"$'\n'
    fi
  done
  if in_container test -e "$word_container" && ! container_is_standins; then
    real_word="$real_word  $word_container (Word's data)"$'\n'
  fi
}

refuse_real_word() {
  find_real_word
  [ -n "$real_word" ] || return 0
  say "A real Microsoft Word is on this Mac:"
  printf '%s' "$real_word"
  if [ "$allow_real_word" = 1 ]; then
    say "Going on (--allow-real-word): the installer may start that Word and write the add-in's" \
      "manifest into its container, and the uninstaller removes it again."
    return 0
  fi
  die "the smoke test stops here so as not to touch it: the installer would start that Word and" \
    "write into its container. Run it on a Mac without Word (a CI runner), or pass" \
    "--allow-real-word to go on all the same."
}

# The stand-in Word, signed with the App Sandbox entitlement so that its first start makes Word's
# container.
build_standin() {
  local exe="$out_work/standin-word"
  rm -rf "$standin_app"
  mkdir -p "$standin_app/Contents/MacOS"
  cc -std=c11 -Wall -Wextra -Werror -O2 -mmacosx-version-min=12.0 -o "$exe" "$kStandinSource/main.c"
  cp "$exe" "$standin_exe"
  cp "$kStandinSource/Info.plist" "$standin_app/Contents/Info.plist"
  codesign --force -s - --entitlements "$kStandinSource/entitlements.plist" "$standin_app"
}

# Registers the stand-in and waits (bounded) until Launch Services gives it for com.microsoft.Word.
register_standin() {
  local tries=0
  "$kLsregister" -f "$standin_app"
  until grep -qxF -- "$standin_app" <<< "$(jxa apps "$kWordId" || true)"; do
    tries=$((tries + 1))
    [ "$tries" -lt 20 ] || die "Launch Services does not know $standin_app as $kWordId"
    sleep 0.5
  done
}

standin_pids() { pids_of_executable "$standin_exe"; }

standin_running() { [ -n "$(standin_pids)" ]; }

# Waits up to SECONDS for the stand-in to run (WANT=1) or not (WANT=0), as its processes and as
# Launch Services tell (the installer asks Launch Services whether Word runs).
await_standin() {
  local want=$1 seconds=$2 halves=0 running
  while :; do
    running=0
    if standin_running || grep -qF -- "$standin_app" <<< "$(jxa running "$kWordId" || true)"; then
      running=1
    fi
    [ "$running" = "$want" ] && return 0
    [ "$halves" -lt $((seconds * 2)) ] || return 1
    sleep 0.5
    halves=$((halves + 1))
  done
}

end_standin() {
  local pids
  pids=$(standin_pids)
  # shellcheck disable=SC2086 # one PID a word
  [ -z "$pids" ] || end_processes $pids
  await_standin 0 10 || say "note: Launch Services still lists the stand-in Word as running"
}

# Removes the stand-in's container (never a real Word's), so that the next run starts Word for the
# first time again. The system may refuse parts of it; that is said, not an error.
remove_standin_container() {
  container_is_standins || return 0
  in_container rm -rf "$word_container" 2> /dev/null || true
  if in_container test -e "$word_container"; then
    say "note: could not remove the stand-in's container $word_container entirely"
  fi
}

unregister_standins() {
  "$kLsregister" -u "$standin_app" 2> /dev/null || true
}
