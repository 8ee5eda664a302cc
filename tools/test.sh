#!/usr/bin/env bash
# Installs what is missing, lints the GitHub workflows and the Mac scripts, checks the icon's
# images in the tree against their drawing (tools/icon.sh), builds warning-free, and runs every
# test; then the same suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer; then an optimised build, also warning-free; then a few seconds of
# each fuzz target (tools/fuzz.sh runs them longer).
# On macOS: checks for what is needed (tools/install-deps.sh says what to install), builds
# warning-free with the tests and runs them, then the same under the sanitizers
# (tools/mac/run-tests.sh); the lint and the fuzz targets are Linux's.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

if [ "$(uname -s)" = Darwin ]; then
  tools/mac/run-tests.sh --build-dir build
  if [ "${VELOQUIN_SKIP_SANITIZERS:-0}" != 1 ]; then
    tools/mac/run-tests.sh --build-dir build-sanitize --sanitize
  fi
  exit 0
fi

tools/lint-workflows.sh
# The icon's images in the tree are its drawing as rsvg-convert renders it.
tools/icon.sh check
# The release packaging and its signing keychain, their macOS tools stood in for.
tests/tools/package_test.sh
tests/tools/keychain_test.sh
# The Mac smoke test's verdict on the data access, read from tccd's log lines.
tests/tools/tcc_log_test.sh

# A build number other than the default, so that the bundle tests see it reach CFBundleVersion.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DVELOQUIN_WERROR=ON -DVELOQUIN_BUILD_NUMBER=2
cmake --build build -j2
(cd build && ctest --output-on-failure)

if [ "${VELOQUIN_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELOQUIN_WERROR=ON -DVELOQUIN_SANITIZE=ON
  cmake --build build-sanitize -j2
  # GTK and its libraries keep memory for the life of the process: leaks are not checked there.
  (cd build-sanitize &&
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -LE valgrind)
fi

# An optimised build warns where a debug build does not (GCC's flow analysis): it must build
# warning-free too.
if [ "${VELOQUIN_SKIP_RELEASE:-0}" != 1 ]; then
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELOQUIN_WERROR=ON
  cmake --build build-release -j2
fi

if [ "${VELOQUIN_SKIP_FUZZ:-0}" != 1 ]; then
  tools/fuzz.sh 5
fi
