#!/usr/bin/env bash
# The tests on the Mac: configure with the tests on (GoogleTest from Homebrew), every warning an
# error, build, and run them with ctest. --sanitize builds and runs them under AddressSanitizer and
# UndefinedBehaviorSanitizer (Apple clang; leaks are not checked: LeakSanitizer is not offered on
# every Mac).
#
#   tools/mac/run-tests.sh [--build-dir DIR] [--sanitize]
set -euo pipefail
# shellcheck source=tools/mac/lib.sh
source "$(dirname "$0")/lib.sh"
require_darwin

build=""
sanitize=OFF
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --sanitize) sanitize=ON; shift ;;
    *) die "unknown argument: $1 (usage: $0 [--build-dir DIR] [--sanitize])" ;;
  esac
done
if [ -z "$build" ] && [ "$sanitize" = ON ]; then
  build="$root/build-mac-sanitize"
elif [ -z "$build" ]; then
  build="$root/build-mac-tests"
fi

set_configure_extra "$build"
cmake ${configure_extra[@]+"${configure_extra[@]}"} -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=Debug -DVELOQUIN_TESTS=ON -DVELOQUIN_WERROR=ON \
  "-DVELOQUIN_SANITIZE=$sanitize"
cmake --build "$build" --parallel "$(sysctl -n hw.ncpu)"

cd "$build"
if [ "$sanitize" = ON ]; then
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure
else
  ctest --output-on-failure
fi
