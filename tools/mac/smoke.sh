#!/usr/bin/env bash
# Runs the built bundles as a user would, on this Mac's screen, beside a stand-in Word: the
# installer and then the uninstaller, twice. First with Word never started (the installer starts
# it and waits for its container), then with Word closed (the completion dialog's "打开 Word"
# starts it). Each dialog is read and answered through System Events (osascript) and photographed
# (screencapture); the installed manifest is compared byte for byte with the packaged one and its
# removal checked, by the stand-in Word itself: macOS judges an access to another app's data by
# the responsible process, and a look from this shell would be judged as the runner's agent, while
# the container's own app may always look into it (tools/mac/standin-word/main.c).
#
# Two ways to start the programs, each a run of its own:
# - open (the default): as a user does, through Launch Services with `open -W`, so that each
#   program answers to the system's privacy checks for itself. `open -W` does not pass a program's
#   exit status on, so this run judges by what can be seen: the dialogs, in the order expected,
#   the file, and the program's process having ended.
# - exec: the programs' executables started from the shell, for their exit statuses (each must
#   be 0). Their access to Word's container is then judged as this shell's responsible process:
#   where that process has no grant (tools/mac/ci-grant-app-data.sh lists what it granted), the
#   run says so and judges the exit statuses only, the dialogs and the files being reported.
# The folder picker is a failure (Word's folder could not be written) unless --expect-picker asks
# for it; then the installer must show it before its completion dialog. --expect-denied is for a
# Mac that refuses other apps' data (macOS 27 without a grant): the run expects the picker and
# then the way out (an alert with the button "重试" or one that opens System Settings), reports
# what it saw, and fails only where a dialog or a program's end does not come.
#
# Recorded in summary.txt: the macOS version, System Integrity Protection's status (csrutil), the
# responsible process of this shell (launchctl procinfo) and, at the end, one verdict on the data
# access read from the system's TCC and sandbox log of the run's minutes (system.log, from
# `log show`: who was asked for what, and who was refused): granted, denied or not enforced.
# Screenshots, logs, summary.txt, system.log and the TCC rows for the service (tcc-rows.txt) go to
# OUT (default out/mac-smoke).
#
#   tools/mac/smoke.sh [--build-dir DIR] [--out DIR] [--launch open|exec]
#                      [--expect-picker | --expect-denied] [--allow-real-word]
#
# It refuses to run where a real Microsoft Word is installed or has left its container, unless
# --allow-real-word is given: the installer would start that Word and write into its container.
# The terminal (or agent) that runs it needs Accessibility permission and may ask once for
# permission to control System Events and to record the screen. Every wait is bounded; the
# programs and the stand-in are ended on the way out, whatever happened.
set -euo pipefail
# shellcheck source=tools/mac/lib.sh
source "$(dirname "$0")/lib.sh"
require_darwin

build="$root/build-mac"
out="$root/out/mac-smoke"
launch=open
expect_picker=0
expect_denied=0
allow_real_word=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --launch) launch=$2; shift 2 ;;
    --expect-picker) expect_picker=1; shift ;;
    --expect-denied) expect_denied=1; shift ;;
    --allow-real-word) allow_real_word=1; shift ;;
    *) die "unknown argument: $1 (usage: $0 [--build-dir DIR] [--out DIR] [--launch open|exec] [--expect-picker | --expect-denied] [--allow-real-word])" ;;
  esac
done
case "$launch" in open | exec) ;; *) die "--launch takes open or exec" ;; esac
[ "$expect_picker" = 0 ] || [ "$expect_denied" = 0 ] || die "--expect-picker and --expect-denied exclude each other"

readonly kWordId=com.microsoft.Word
readonly kInstallerId=com.veloquin.WordAddin.Installer
readonly kUninstallerId=com.veloquin.WordAddin.Uninstaller
readonly kManifestName=7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml
readonly kDialogSeconds=90  # for the next dialog, or the program's end, after the last answer
readonly kCallSeconds=30    # for one osascript call
readonly kGoneSeconds=15    # for an answered dialog to close, the stand-in to start or end
readonly kLogSeconds=120   # for `log show` to gather the run's minutes
readonly kContainerSeconds=20  # for one look into Word's container (the stand-in's, or rm)
readonly kMaxDialogs=10        # per program run: more is a loop (重试 pressed again and again)

[ -d "$build" ] || die "$build is not a build folder: run tools/mac/build.sh"
build=$(cd "$build" && pwd -P)  # processes are found by their executable's full path
mkdir -p "$out/work"
out=$(cd "$out" && pwd -P)
out_work="$out/work"
rm -f "$out"/*.png "$out"/*.log "$out/summary.txt" "$out/screen.txt" "$out/tcc-rows.txt"
started=$(date '+%Y-%m-%d %H:%M:%S')
# shellcheck source=tools/mac/standin.sh
source "$root/tools/mac/standin.sh"
# shellcheck source=tools/mac/tcc-log.sh
source "$root/tools/mac/tcc-log.sh"

documents="$word_container/Data/Documents"
installed="$documents/wef/$kManifestName"
packaged="$(bundle_path "$build" installer)/Contents/Resources/veloquin-word-addin.xml"
summary="$out/summary.txt"
failures=0
shot=0
program_pid=""
judging=all  # all, exit (exit statuses only) or none (--expect-denied: report)

note() { say "$*" | tee -a "$summary"; }
fail() {
  note "FAIL: $*"
  failures=$((failures + 1))
}
# A failure of what the programs did with Word's container (the dialogs, the file): judged only
# where the access is the programs' own to have.
fail_access() {
  if [ "$judging" = all ]; then fail "$@"; else note "not judged: $*"; fi
}
# A failure of a program's run (its exit status, its end): judged unless the run only reports.
fail_run() {
  if [ "$judging" != none ]; then fail "$@"; else note "not judged: $*"; fi
}

# --- on the way out: nothing this run started stays running -------------------------------------
# The system's log of this run's minutes, as far as privacy (TCC) and the sandbox are concerned:
# which process asked for which service, what was granted or refused, and why.
collect_system_log() {
  local predicate
  predicate='subsystem == "com.apple.TCC" OR process == "tccd" OR sender == "Sandbox"'
  predicate+=' OR subsystem BEGINSWITH "com.apple.sandbox" OR process == "sandboxd"'
  predicate+=' OR process == "containermanagerd"'
  if run_bounded "$kLogSeconds" log show --style syslog --info --start "$started" \
    --predicate "$predicate" > "$out/system.log" 2>&1; then
    say "the TCC and sandbox log since $started: $out/system.log"
  else
    say "note: log show could not gather the TCC and sandbox log (see $out/system.log)"
  fi
}

# One verdict on the access to other apps' data, from system.log (tools/mac/tcc-log.sh), with
# System Integrity Protection's status beside it.
record_data_access() {
  local sip
  sip=$(csrutil status 2>&1 | head -n 1 || true)
  if [ -s "$out/system.log" ]; then
    note "data access: $(data_access_verdict "$out/system.log"); $sip"
  else
    note "data access: unknown (no system.log); $sip"
  fi
}

# The rows the TCC databases hold for the service after the run, tccd's own among them: the shape
# tccd writes, beside the grant's (best effort: reading needs Full Disk Access).
collect_tcc_rows() {
  local database
  for database in "$HOME/Library/Application Support/com.apple.TCC/TCC.db" \
    "/Library/Application Support/com.apple.TCC/TCC.db"; do
    printf '== %s\n' "$database"
    run_bounded 20 sqlite3 -cmd '.timeout 2000' -header "$database" \
      "SELECT service, client, client_type, auth_value, auth_reason, auth_version, hex(csreq),
       indirect_object_identifier, flags, last_modified FROM access
       WHERE service LIKE 'kTCCServiceSystemPolicyAppData%';" 2>&1 || true
  done > "$out/tcc-rows.txt"
}

cleanup() {
  local status=$? pids
  trap - EXIT
  pids="$(pids_of_executable "$(executable_path "$build" installer)")
$(pids_of_executable "$(executable_path "$build" uninstaller)")"
  # shellcheck disable=SC2086 # one PID a word
  end_processes $pids
  if [ -n "$program_pid" ] && process_alive "$program_pid"; then end_processes "$program_pid"; fi
  end_standin
  unregister_standins
  remove_standin_container
  collect_system_log
  record_data_access
  collect_tcc_rows
  if [ -n "${GITHUB_STEP_SUMMARY:-}" ] && [ -f "$summary" ]; then
    { echo '```'; cat "$summary"; echo '```'; } >> "$GITHUB_STEP_SUMMARY"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- what must hold before anything starts ------------------------------------------------------
real_home=$(dscl . -read "/Users/$(id -un)" NFSHomeDirectory | awk '{ print $2 }')
[ "$HOME" -ef "$real_home" ] ||
  die "HOME is $HOME, not your home folder $real_home: the system makes Word's container there"
for program in installer uninstaller; do
  [ -x "$(executable_path "$build" "$program")" ] ||
    die "$(bundle_path "$build" "$program") is not built: run tools/mac/build.sh"
done

probe=$(jxa probe 2>&1 || true)
case "$probe" in
  ok*) ;;
  *) die "System Events cannot be scripted from here ($probe). Give the program that runs this
script (Terminal, iTerm, sshd-keygen-wrapper over ssh, the CI agent) Accessibility permission in
System Settings > Privacy & Security > Accessibility, and allow it to control System Events when
asked. GitHub's hosted runners grant both to /bin/bash and /usr/bin/osascript." ;;
esac

note "macOS $(sw_vers -productVersion) ($(sw_vers -buildVersion)) on $(uname -m); System Events: $probe"
note "$(csrutil status 2>&1 | head -n 1 || true)"
responsible=$(responsible_process $$)
note "the responsible process of this shell (launchctl procinfo $$): ${responsible:-not known (sudo launchctl procinfo gave none)}"
refuse_real_word
end_standin
remove_standin_container
build_standin
register_standin

if [ "$launch" = open ]; then
  note "the programs are opened with open -W and judged by what can be seen"
else
  note "the programs are started by their executables and judged by their exit statuses too"
fi
if [ "$expect_denied" = 1 ]; then
  judging=none
  note "expecting other apps' data to be refused (--expect-denied): the picker, then the way out;" \
    "what comes is reported, and only a dialog or an end that does not come fails the run"
elif [ "$launch" = exec ] && [ "${CI:-}" = true ] &&
  ! grep -qxF -- "${responsible:-?}" "$build/ci-grant.txt" 2> /dev/null; then
  judging="exit"
  note "exec mode judges the exit statuses only: macOS judges the programs' access to Word's" \
    "container as this shell's responsible process (${responsible:-not known}), which no grant names" \
    "($build/ci-grant.txt); their dialogs and files are reported, not judged"
elif [ "$launch" = exec ]; then
  note "exec mode: the programs' access is judged as ${responsible:-the responsible process of this shell}," \
    "which the grant names"
fi

# --- one program, its dialogs answered -----------------------------------------------------------
start_program() {
  local program=$1 log="$out/$2-$1"
  if [ "$launch" = open ]; then
    open -W -n --stdout "$log.out.log" --stderr "$log.err.log" "$(bundle_path "$build" "$program")" &
  else
    "$(executable_path "$build" "$program")" > "$log.out.log" 2> "$log.err.log" &
  fi
  program_pid=$!
}

# The block of lines of the first window of the description that has a button.
first_dialog() {
  awk -F '\t' '
    $1 == "window" { if (found) exit; block = $0; next }
    { block = block "\n" $0 }
    $1 == "button" && !found { found = 1 }
    END { if (found) print block }' <<< "$1"
}

# The values of the lines of one kind (text, button) of a dialog's block, one a line.
values_of() { awk -F '\t' -v kind="$1" '$1 == kind { print $2 }' <<< "$2"; }

has_value() { grep -qxF -- "$2" <<< "$(values_of "$1" "$3")"; }

photograph() {
  local name=$1 geometry=$2 file
  shot=$((shot + 1))
  file=$(printf '%s/%02d-%s.png' "$out" "$shot" "$name")
  if ! { [ -n "$geometry" ] && run_bounded "$kCallSeconds" screencapture -x -R "$geometry" "$file"; }; then
    run_bounded "$kCallSeconds" screencapture -x "$file" || true
  fi
  if [ -f "$file" ]; then
    say "screenshot: $file"
  else
    note "note: screencapture could not take $file (is screen recording allowed?)"
  fi
}

# What the dialog is and which button a user presses in it, as "KIND:BUTTON"; nothing for a dialog
# that no user of this test would answer.
choose_answer() {
  local dialog=$1 open_word=$2
  if has_value text "安装完成" "$dialog"; then
    if [ "$open_word" = 1 ] && has_value button "打开 Word" "$dialog"; then
      printf 'completion:打开 Word\n'
    else
      printf 'completion:完成\n'
    fi
  elif has_value button "重试" "$dialog" || values_of button "$dialog" | grep -q '设置'; then
    printf 'wayout:%s\n' "$(give_up_button "$dialog")"
  elif has_value button "安装" "$dialog"; then
    printf 'picker:安装\n'
  elif has_value button "卸载" "$dialog"; then
    printf 'picker:卸载\n'
  elif has_value text "已卸载" "$dialog"; then
    printf 'uninstalled:确定\n'
  elif has_value button "确定" "$dialog"; then
    printf 'alert:确定\n'
  fi
}

# The way out, the alert that follows a refusal of Word's folder: a button "重试", or one that
# opens System Settings (its title names 设置, settings). Its button that gives up is neither of
# those; "重试" only where there is no other.
give_up_button() {
  local button
  while IFS= read -r button; do
    case "$button" in 重试 | *设置* | *[Ss]ettings*) ;; *) printf '%s\n' "$button"; return ;; esac
  done < <(values_of button "$1")
  printf '重试\n'
}

# Answers every dialog of the running program until it ends, and records each in the summary and
# in dialogs_seen (one "KIND:BUTTON|BUTTON" line each). Fails when neither a dialog nor the end
# comes in time.
answer_dialogs() {
  local id=$1 label=$2 open_word=$3 deadline description dialog answer kind button geometry count=0
  dialogs_seen=""
  deadline=$((SECONDS + kDialogSeconds))
  while process_alive "$program_pid"; do
    description=$(jxa windows "$id" 2> /dev/null || true)
    dialog=$(first_dialog "$description")
    if [ -z "$dialog" ]; then
      if [ "$SECONDS" -ge "$deadline" ]; then
        photograph "$label-no-dialog" ""
        jxa screen > "$out/screen.txt" 2>&1 || true
        fail "$label: no dialog and no end within ${kDialogSeconds} s; what the screen shows is in" \
          "screen.txt (a system prompt in front, such as the data-access prompt, cannot be" \
          "answered by a script)"
        return 1
      fi
      sleep 0.5
      continue
    fi
    count=$((count + 1))
    if [ "$count" -gt "$kMaxDialogs" ]; then
      fail "$label: more than $kMaxDialogs dialogs in one run: a loop"
      return 1
    fi
    answer=$(choose_answer "$dialog" "$open_word")
    kind=${answer%%:*}
    button=${answer#*:}
    geometry=$(awk -F '\t' '$1 == "window" { print $3; exit }' <<< "$dialog")
    sleep 0.3  # the dialog's fade-in
    photograph "$label-${kind:-unknown}" "$geometry"
    note "$label dialog: $(values_of text "$dialog" | paste -s -d '|' -)" \
      "[buttons: $(values_of button "$dialog" | paste -s -d '|' -)]"
    dialogs_seen="$dialogs_seen$kind:$(values_of button "$dialog" | paste -s -d '|' -)
"
    if [ -z "$answer" ]; then
      fail "$label: a dialog with no button a user of this smoke test would press"
      return 1
    fi
    press_until_gone "$id" "$dialog" "$button" || {
      fail "$label: the dialog stayed after pressing \"$button\" three times"
      return 1
    }
    note "$label pressed: $button"
    deadline=$((SECONDS + kDialogSeconds))
  done
}

# A dialog's texts and buttons, without its window's place (which may change while it opens).
dialog_content() { awk -F '\t' '$1 != "window"' <<< "$1"; }

# Presses BUTTON until the dialog is gone, at most three times (a panel's button may not take a
# press before the panel has finished opening), each time waiting a third of kGoneSeconds.
press_until_gone() {
  local id=$1 content tries deadline
  content=$(dialog_content "$2")
  for tries in 1 2 3; do
    jxa press "$id" "$3" > /dev/null || say "note: press $tries of \"$3\" failed"
    deadline=$((SECONDS + kGoneSeconds / 3))
    while process_alive "$program_pid"; do
      [ "$(dialog_content "$(first_dialog "$(jxa windows "$id" 2> /dev/null || true)")")" != "$content" ] &&
        return 0
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.3
    done
    process_alive "$program_pid" || return 0
  done
  return 1
}

# Waits up to kGoneSeconds for no process of the executable EXE to run.
await_no_process() {
  local exe=$1 halves=0
  while [ -n "$(pids_of_executable "$exe")" ]; do
    [ "$halves" -lt $((kGoneSeconds * 2)) ] || return 1
    sleep 0.5
    halves=$((halves + 1))
  done
}

# Runs one program to its end, its dialogs answered. Opened with open, it must have ended (open -W
# returned and no process of its executable runs), and open itself must have succeeded; started by
# its executable, its exit status must be 0.
run_program() {
  local program=$1 id=$2 label=$3 open_word=$4 exe
  exe=$(executable_path "$build" "$program")
  start_program "$program" "$label"
  answer_dialogs "$id" "$label-$program" "$open_word" ||
    die "$label: stopped at $program; screenshots and summary.txt are in $out"
  wait_bounded "$program_pid" "$kGoneSeconds" || die "$label: $program did not end"
  if [ "$launch" = exec ]; then
    note "$label: $program ended with status $wait_status"
    [ "$wait_status" = 0 ] || fail_run "$label: $program ended with status $wait_status, not 0"
    return 0
  fi
  [ "$wait_status" = 0 ] || fail "$label: open could not open $program (open -W ended with $wait_status)"
  if await_no_process "$exe"; then
    note "$label: $program ended (open -W returned, no process of $exe runs)"
  else
    fail_run "$label: $program still runs after open -W returned"
  fi
}

# --- the checks of one round ---------------------------------------------------------------------
# The dialogs the program showed (dialogs_seen, one "KIND:BUTTON|BUTTON" line each, in order) are
# exactly EXPECTED (the same form, one a line), the folder picker included only where the run
# expects it. An expected line "KIND:*" stands for that kind of dialog whatever its buttons.
expect_dialogs() {
  local label=$1 expected=$2 seen
  seen=$(grep -v '^$' <<< "$dialogs_seen" || true)
  if dialogs_match "$expected" "$seen"; then
    note "$label: the dialogs in order: $(paste -s -d ',' - <<< "$seen")"
    return 0
  fi
  if grep -q '^picker:' <<< "$seen" && ! grep -q '^picker:' <<< "$expected"; then
    fail_access "$label: the folder picker appeared, so writing into Word's folder failed (a run" \
      "that expects the picker says --expect-picker); the dialogs were [$(paste -s -d ',' - <<< "$seen")]"
    return 0
  fi
  fail_access "$label: the dialogs were [$(paste -s -d ',' - <<< "$seen")]," \
    "not [$(paste -s -d ',' - <<< "$expected")]"
}

# With --expect-denied: what the program showed, against the refused path (the picker, then the
# way out), said and never judged.
report_denied() {
  local label=$1 seen shown
  seen=$(grep -v '^$' <<< "$dialogs_seen" || true)
  shown="[$(paste -s -d ',' - <<< "$seen")]"
  if grep -q '^picker:' <<< "$seen" && grep -q '^wayout:' <<< "$seen"; then
    note "$label: refused, as expected: the folder picker, then the way out $shown"
  elif grep -q '^wayout:' <<< "$seen"; then
    note "$label: refused: the way out came without the folder picker $shown"
  elif grep -q '^picker:' <<< "$seen"; then
    note "$label: the folder picker came, but no way out (an alert with 重试 or 系统设置) after it $shown"
  else
    note "$label: not refused: the access was allowed or not enforced, so the refused path was not tested $shown"
  fi
}

# True when the lines of SEEN match the lines of EXPECTED one for one.
dialogs_match() {
  local expected=$1 seen=$2 want got
  [ "$(wc -l <<< "$expected")" = "$(wc -l <<< "$seen")" ] || return 1
  while IFS=$'\t' read -r want got; do
    case "$want" in
      *:\*) [ "${got%%:*}" = "${want%%:*}" ] || return 1 ;;
      *) [ "$got" = "$want" ] || return 1 ;;
    esac
  done < <(paste <(printf '%s\n' "$expected") <(printf '%s\n' "$seen"))
}

# The installed manifest and the wef folder, relative to the container's Data folder, as the
# stand-in Word looks at them.
readonly kInstalledInData="Documents/wef/$kManifestName"
readonly kWefInData="Documents/wef"

check_installed() {
  local label=$1 answer copy="$out_work/installed-manifest.xml"
  answer=$(standin_look read "$kInstalledInData" "$copy")
  case "$answer" in
    present)
      if cmp -s "$packaged" "$copy"; then
        note "$label: $installed is the packaged manifest, byte for byte (read by the stand-in Word)"
      else
        fail_access "$label: $installed differs from the packaged manifest (read by the stand-in Word)"
      fi
      ;;
    absent) fail_access "$label: $installed is missing (the stand-in Word finds none)" ;;
    *) fail_access "$label: the stand-in Word could not read $installed: $answer" ;;
  esac
  answer=$(standin_look exists .veloquin-standin)
  [ "$answer" = present ] ||
    fail_access "$label: Word's container was not made by the stand-in in its sandbox (its mark: $answer)"
}

check_removed() {
  local label=$1 answer
  answer=$(standin_look exists "$kInstalledInData")
  case "$answer" in
    absent) note "$label: the installed manifest is gone (the stand-in Word finds none)" ;;
    present) fail_access "$label: $installed is still there" ;;
    *) fail_access "$label: the stand-in Word could not look for $installed: $answer" ;;
  esac
  answer=$(standin_look exists "$kWefInData")
  [ "$answer" = present ] || fail_access "$label: the wef folder went with the manifest (the stand-in Word: $answer)"
}

# The installer's dialogs: the folder picker first where the run expects it, then COMPLETION.
installer_dialogs() {
  [ "$expect_picker" = 0 ] || printf 'picker:*\n'
  printf '%s\n' "$1"
}

# Checks the dialogs of the program that just ran against EXPECTED, or with --expect-denied reports
# them against the refused path.
judge_dialogs() {
  if [ "$expect_denied" = 1 ]; then report_denied "$1"; else expect_dialogs "$1" "$2"; fi
}

round() {
  local label=$1 first_start=$2
  note "== $label"
  if [ "$first_start" = 1 ]; then
    run_program installer "$kInstallerId" "$label" 0
    judge_dialogs "$label installer" "$(installer_dialogs "completion:完成")"
  else
    run_program installer "$kInstallerId" "$label" 1
    judge_dialogs "$label installer" "$(installer_dialogs "completion:打开 Word|完成")"
  fi
  # Word first, before a stand-in of the checks runs beside it.
  await_standin 1 "$kGoneSeconds" || fail_run "$label: Word was not started"
  check_installed "$label"
  run_program uninstaller "$kUninstallerId" "$label" 0
  judge_dialogs "$label uninstaller" "uninstalled:确定"
  check_removed "$label"
}

if in_container test -e "$word_container"; then
  note "note: the stand-in's container is still there: the first round starts with Word closed"
  round "1-word-closed" 0
else
  round "1-first-start" 1
fi
end_standin
round "2-word-closed" 0

if [ "$failures" -gt 0 ]; then
  die "$failures check(s) of the smoke test failed; screenshots and summary.txt are in $out"
fi
note "smoke test passed; screenshots and summary.txt are in $out"
