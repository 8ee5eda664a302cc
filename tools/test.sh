#!/usr/bin/env bash
# Installs what is missing, builds warning-free, and runs every test: with them the lint of the
# GitHub workflows and the Mac scripts, the icon's images in the tree against their drawing
# (tools/icon.sh) and the release tools' checks (tests/tools/). Then the same suite again built
# with AddressSanitizer and UndefinedBehaviorSanitizer (but valgrind, the macOS compile check and
# the tools' checks, which the build does not change); then an optimised build of the programs,
# also warning-free; then a few seconds of each fuzz target (tools/fuzz.sh runs them longer). Each
# stage's time is printed.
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

# Each stage says when it starts and how long the one before took.
stage_name=""
stage_start=$SECONDS
stage() {
  [ -n "$stage_name" ] && echo "== $stage_name: $((SECONDS - stage_start)) s"
  stage_name=$1
  stage_start=$SECONDS
  [ "$1" != "(end)" ] && echo "== $1"
  return 0
}

# A build number other than the default, so that the bundle tests see it reach CFBundleVersion.
# ctest runs six tests at a time: most of the test programs' time is spent waiting (for dialogs,
# for busy files, for processes), and each works in sandboxes of its own; those that keep cores
# busy (the compile check, valgrind, the lint, the packaging) count as two. (Eight at once, with
# those as three, was slower, and the disk's syncs slowed the sanitized programs' runs sixfold.)
stage "Debug build and every test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DVELOQUIN_WERROR=ON -DVELOQUIN_BUILD_NUMBER=2
cmake --build build -j2
(cd build && ctest --output-on-failure -j6)

if [ "${VELOQUIN_SKIP_SANITIZERS:-0}" != 1 ]; then
  stage "the same under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELOQUIN_WERROR=ON -DVELOQUIN_SANITIZE=ON
  cmake --build build-sanitize -j2
  # GTK and its libraries keep memory for the life of the process: leaks are not checked there.
  # valgrind runs in the plain build only; the macOS compile check and the tools' checks do not
  # depend on the build and ran above.
  (cd build-sanitize &&
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j6 -LE 'valgrind|maccheck|tools')
fi

# An optimised build warns where a debug build does not (GCC's flow analysis): the programs and
# everything they are built from must build warning-free too. The tests are built warning-free
# twice above, and an optimised build of them ships nothing.
if [ "${VELOQUIN_SKIP_RELEASE:-0}" != 1 ]; then
  stage "optimised build of the programs"
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELOQUIN_WERROR=ON -DVELOQUIN_TESTS=OFF
  cmake --build build-release -j2
fi

if [ "${VELOQUIN_SKIP_FUZZ:-0}" != 1 ]; then
  stage "fuzz smoke"
  tools/fuzz.sh 5
fi
stage "(end)"
