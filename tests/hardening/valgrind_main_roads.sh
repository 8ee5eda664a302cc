#!/usr/bin/env bash
# The programs' main roads under valgrind, without a display: no invalid reads or writes, no
# use of uninitialised memory, no definite leaks.
#   valgrind_main_roads.sh INSTALLER UNINSTALLER
set -euo pipefail
installer=$1
uninstaller=$2
command -v valgrind > /dev/null || { echo "valgrind is not installed"; exit 1; }

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
home=$sandbox/home
mkdir -p "$home/Applications/Microsoft Word.app/Contents/MacOS" "$sandbox/tmp" \
  "$home/Library/Containers/com.microsoft.Word/Data/Documents"
cp /bin/true "$home/Applications/Microsoft Word.app/Contents/MacOS/Word"
cat > "$home/Applications/Microsoft Word.app/Contents/Info.plist" <<'PLIST'
<?xml version="1.0"?><plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.microsoft.Word</string>
<key>CFBundleExecutable</key><string>Word</string></dict></plist>
PLIST

run() {  # expected-status program
  local expected=$1 program=$2 status=0
  env -i HOME="$home" TMPDIR="$sandbox/tmp" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --track-origins=yes "$program" 2> "$sandbox/log" || status=$?
  if [ "$status" != "$expected" ]; then
    cat "$sandbox/log"
    echo "FAIL: $(basename "$program") exited $status, expected $expected"
    exit 1
  fi
  echo "ok: $(basename "$program") exited $status under valgrind"
}

run 0 "$installer"      # installs, completion dialog
run 0 "$installer"      # again, through the remembered folder
run 0 "$uninstaller"    # removes
documents=$home/Library/Containers/com.microsoft.Word/Data/Documents
rm -rf "$documents/wef" && echo x > "$documents/wef"
run 0 "$installer"      # placement fails, picker (cancelled without a display)
run 0 "$uninstaller"    # removal fails, picker
rm -rf "$home/Applications"
run 1 "$installer"      # no Word
