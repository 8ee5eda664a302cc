#!/usr/bin/env bash
# The macOS backend, checked on Linux. Every platform/mac/*.mm file is compiled (syntax and
# types only) by clang as Objective-C++ with ARC against Debian's GNUstep headers, every warning
# an error: a misspelt selector, a wrong argument type, a constant that differs from the headers'
# fails here as it would on a Mac. Then each file must refuse to compile without ARC, and every
# function the platform headers declare must be defined by the files the macOS build compiles.
#
# Usage: check.sh [SOURCE_ROOT]. Exits 77 (skipped) when clang or the GNUstep headers are absent.
set -uo pipefail

root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
here=$root/tests/maccheck
clang=${VELOQUIN_MACCHECK_CLANG:-clang++}

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v "$clang" >/dev/null || skip "$clang not found (Debian: apt-get install clang)"
gnustep="libgnustep-base-dev libgnustep-gui-dev gnustep-make"
command -v gnustep-config >/dev/null ||
  skip "gnustep-config not found (Debian: apt-get install $gnustep)"
headers=$(gnustep-config --variable=GNUSTEP_SYSTEM_HEADERS)
[ -f "$headers/Foundation/Foundation.h" ] && [ -f "$headers/AppKit/AppKit.h" ] ||
  skip "GNUstep headers not found in $headers (Debian: apt-get install $gnustep)"
objc_runtime=$(gcc -print-file-name=include 2>/dev/null)
[ -f "$objc_runtime/objc/runtime.h" ] ||
  skip "GCC's Objective-C runtime headers not found (Debian: apt-get install libobjc-12-dev)"

# GNUstep's own defines and header folders; its folders as system ones, so that only warnings
# in our files count.
flags=()
for flag in $(gnustep-config --objc-flags); do
  case "$flag" in
    -D*) flags+=("$flag") ;;
    -I*) [ -d "${flag#-I}" ] && [ "${flag#-I}" != . ] && flags+=(-isystem "${flag#-I}") ;;
  esac
done
flags+=(
  -fsyntax-only -x objective-c++ -std=c++20
  -fobjc-runtime=gnustep-2.0 -fobjc-exceptions -fexceptions
  -isystem "$objc_runtime" -isystem "$here/include"
  -I "$root" -include "$here/gnustep_shim.h"
  -Wall -Wextra -Wshadow -Werror
  -Werror=objc-method-access -Wundeclared-selector -Werror=undeclared-selector
  -Wstrict-selector-match -Werror=strict-selector-match
)

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

sources=("$root"/platform/mac/*.mm)
[ -e "${sources[0]}" ] || fail "no platform/mac/*.mm files"

for source in "${sources[@]}"; do
  name=${source#"$root"/}
  if output=$("$clang" "${flags[@]}" -fobjc-arc "$source" 2>&1); then
    echo "compiles with ARC: $name"
  else
    echo "$output"
    fail "$name does not compile"
  fi
  # Without ARC the file must stop at its own guard, before anything else, rather than compile
  # into code that leaks every object.
  output=$("$clang" -fsyntax-only -x objective-c++ -std=c++20 -fno-objc-arc -Wfatal-errors \
    "$source" 2>&1)
  if ! grep -q 'platform/mac is built with ARC' <<<"$output"; then
    fail "$name compiles without ARC (its guard is missing)"
  fi
done

# The shared C++ files the macOS build compiles, as named in the if(APPLE) branch.
mapfile -t shared < <(sed -n '/^if(APPLE)/,/^else()/p' "$root/platform/CMakeLists.txt" |
  grep -oE '[a-z_/]+\.cpp' | sort -u | sed "s|^|$root/platform/|")
backend=("${sources[@]}" "${shared[@]}")

# Each function as often as it is declared (overloads too; classes defined in the headers left
# out): definitions start in column 0.
declared=$(sed -e 's://.*$::' -e '/^class /,/^};/d' "$root"/platform/*.h | grep -oE '\b[A-Z][A-Za-z0-9]*\(' | tr -d '(' |
  sort | uniq -c)
functions=0
while read -r count function; do
  functions=$((functions + count))
  defined=$(grep -hE "^[A-Za-z].*[^A-Za-z0-9_]${function}\(" "${backend[@]}" | grep -cv ';$')
  [ "$defined" -ge "$count" ] ||
    fail "$function is declared $count time(s) in platform/*.h, defined $defined time(s) for macOS"
done <<<"$declared"

echo "${#sources[@]} Objective-C++ files; $functions platform functions defined;" \
  "${#shared[@]} shared C++ file(s)"
if [ "$failures" -ne 0 ]; then
  echo "mac backend check: $failures failure(s)"
  exit 1
fi
echo "mac backend check: passed"
