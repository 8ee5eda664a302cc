#!/bin/sh
# The main job on a fresh Debian machine: installs what is missing, builds, makes a sandbox home
# with the simulated Word, and runs the installer and then the uninstaller in real dialogs — on
# your display when $DISPLAY is set and can be opened (you answer), otherwise on a private
# virtual display where each dialog is answered as a user would. Screenshots and a summary go to
# out/demo/ (or the folder given as the first argument).
#
#   tools/demo.sh [OUT_DIR] [--word-state first-start|closed|running|none]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/out/demo"
case "${1:-}" in
  --* | "") ;;
  *) out=$1; shift ;;
esac
build="$root/build"

cd "$root"
tools/install-deps.sh
cmake -S . -B "$build" > /dev/null
cmake --build "$build" -j2

word="$build/tests/fakeword/Microsoft Word.app"
display=""
if [ -n "${DISPLAY:-}" ]; then
  display=$DISPLAY
fi
# The private session bus must not see the user's display: the accessibility bus it starts
# would otherwise mark that display as its own.
exec env -u DISPLAY -u NO_AT_BRIDGE dbus-run-session -- /usr/bin/python3 "$root/tools/demo.py" \
  --installer "$build/installer.app/Contents/MacOS/installer" \
  --uninstaller "$build/uninstaller.app/Contents/MacOS/uninstaller" \
  --word "$word" --out "$out" --display "$display" "$@"
