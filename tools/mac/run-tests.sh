#!/usr/bin/env bash
# The tests on the Mac: configure with the tests on (GoogleTest fetched at a pinned release and
# built with the tests' own flags: cmake/GoogleTest.cmake), every warning an error, build, and run
# them with ctest, which fails when it finds no test and ends any test that outlasts its limit.
# --sanitize builds and runs them under AddressSanitizer and UndefinedBehaviorSanitizer (Apple
# clang; leaks are not checked: LeakSanitizer is not offered on every Mac). --arch x86_64 builds
# them for Intel alone and, on Apple silicon, runs them under Rosetta.
#
# The tests make their sandboxes in a folder made for this run under ~/Library/Caches (not the
# temporary folder, whose /private Foundation strips when it resolves links), named to them in
# VELOQUIN_SANDBOX_PARENT and removed when the script ends, however it ends: what a test that
# crashed or ran out of time left behind goes with it. Once the tests have run, each signed test
# bundle must still pass a strict check of its seal: a test that changed a file inside it would
# have run, from then on, as a program whose signature no longer holds.
#
#   tools/mac/run-tests.sh [--build-dir DIR] [--sanitize] [--arch arm64|x86_64]
set -euo pipefail
# shellcheck source=tools/mac/lib.sh
source "$(dirname "$0")/lib.sh"
require_darwin

readonly kTestSeconds=300  # for one test program

build=""
sanitize=OFF
arch=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --sanitize) sanitize=ON; shift ;;
    --arch) arch=$2; shift 2 ;;
    *) die "unknown argument: $1 (usage: $0 [--build-dir DIR] [--sanitize] [--arch arm64|x86_64])" ;;
  esac
done
case "$arch" in '' | arm64 | x86_64) ;; *) die "--arch takes arm64 or x86_64" ;; esac
if [ -z "$build" ] && [ "$sanitize" = ON ]; then
  build="$root/build-mac-sanitize"
elif [ -z "$build" ]; then
  build="$root/build-mac-tests${arch:+-$arch}"
fi

# On Apple silicon, x86_64 test programs run under Rosetta: the system translates an executable
# that holds no arm64 slice whoever starts it, so ctest (the image's own, arm64) starts them as it
# is. Rosetta must be there.
if [ -n "$arch" ] && [ "$arch" != "$(uname -m)" ]; then
  [ "$arch" = x86_64 ] || die "this $(uname -m) Mac cannot run $arch programs"
  arch -x86_64 /usr/bin/true 2> /dev/null ||
    die "Rosetta is not installed, so x86_64 programs cannot run here:" \
      "softwareupdate --install-rosetta --agree-to-license"
  say "x86_64 programs run under Rosetta here (sysctl.proc_translated is" \
    "$(arch -x86_64 /usr/sbin/sysctl -n sysctl.proc_translated) in them)"
fi

configure=(-S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVELOQUIN_TESTS=ON -DVELOQUIN_WERROR=ON
  "-DVELOQUIN_SANITIZE=$sanitize")
[ -z "$arch" ] || configure+=("-DCMAKE_OSX_ARCHITECTURES=$arch")
set_configure_extra "$build"
cmake ${configure_extra[@]+"${configure_extra[@]}"} "${configure[@]}"
cmake --build "$build" --parallel "$(sysctl -n hw.ncpu)"

# Each Mach-O executable built holds the asked slice alone, so that the run below tests that slice.
check_slices() {
  local file archs count=0
  while IFS= read -r file; do
    archs=$(lipo -archs "$file" 2> /dev/null) || continue
    [ "$archs" = "$arch" ] || die "$file holds the slices '$archs', not $arch alone"
    count=$((count + 1))
  done < <(find "$build" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print)
  [ "$count" -gt 0 ] || die "no executable was built in $build"
  say "ok: $count executables in $build hold $arch alone"
}
[ -z "$arch" ] || check_slices

# A sandbox may hold items a test made immutable or unwritable: opened up first, then removed.
sandbox_parent=""
# shellcheck disable=SC2317 # run by the EXIT trap
remove_sandbox_parent() {
  [ -n "$sandbox_parent" ] && [ -d "$sandbox_parent" ] || return 0
  chflags -R nouchg "$sandbox_parent" 2> /dev/null || true
  chmod -R u+rwx "$sandbox_parent" 2> /dev/null || true
  rm -rf "$sandbox_parent" || say "warning: $sandbox_parent could not be removed"
}
trap remove_sandbox_parent EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
caches="$HOME/Library/Caches"
mkdir -p "$caches" || die "$caches cannot be made"
sandbox_parent=$(mktemp -d "$caches/veloquin-tests.XXXXXX") ||
  die "no folder for the test sandboxes could be made in $caches"
sandbox_parent=$(cd "$sandbox_parent" && pwd -P)
case "$sandbox_parent" in
  /private/*) die "the sandboxes' folder $sandbox_parent lies under /private, which Foundation strips" ;;
esac
export VELOQUIN_SANDBOX_PARENT="$sandbox_parent"

cd "$build"
ctest_args=(--output-on-failure --no-tests=error --timeout "$kTestSeconds")
status=0
if [ "$sanitize" = ON ]; then
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest "${ctest_args[@]}" || status=$?
else
  ctest "${ctest_args[@]}" || status=$?
fi

# Every test bundle is as it was signed.
bundles=0
while IFS= read -r bundle; do
  codesign --verify --strict "$bundle" ||
    die "$bundle was changed after it was signed: its seal no longer holds"
  bundles=$((bundles + 1))
done < <(find "$build/tests" -maxdepth 1 -name '*.app' -type d)
[ "$bundles" -gt 0 ] || die "no test bundle was found in $build/tests"
say "ok: the seal of each of the $bundles test bundles holds after the run"
exit "$status"
