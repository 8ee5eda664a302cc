#!/usr/bin/env bash
# A Release build of both bundles for Apple silicon and Intel in one (universal), every warning an
# error, then a check of both executables: both slices there (lipo -archs) and each slice built for
# the deployment target (vtool -show-build: minos).
# Without --deployment-target the build is left to the project's own target, and the executables
# are held to the target the caller states in VELOQUIN_DEPLOYMENT_TARGET (the workflow states
# 12.0), never to what the build folder's cache says: a target lost from the project is caught.
# With --deployment-target VERSION the build is made for VERSION and held to it; a higher one
# (14.0) makes calls deprecated there fail the build too.
# --build-number sets the bundles' CFBundleVersion (VELOQUIN_BUILD_NUMBER; tools/mac/package.sh).
#
#   VELOQUIN_DEPLOYMENT_TARGET=12.0 tools/mac/build.sh [--build-dir DIR] [--build-number N]
#   tools/mac/build.sh [--build-dir DIR] --deployment-target VERSION [--build-number N]
set -euo pipefail
# shellcheck source=tools/mac/lib.sh
source "$(dirname "$0")/lib.sh"
require_darwin

build="$root/build-mac"
target=""
build_number=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --deployment-target) target=$2; shift 2 ;;
    --build-number) build_number=$2; shift 2 ;;
    *) die "unknown argument: $1 (usage: $0 [--build-dir DIR] [--deployment-target VERSION] [--build-number N])" ;;
  esac
done

configure=(-S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELOQUIN_WERROR=ON
  "-DCMAKE_OSX_ARCHITECTURES=arm64;x86_64")
if [ -n "$target" ]; then
  configure+=("-DCMAKE_OSX_DEPLOYMENT_TARGET=$target")
  expected=$target
else
  expected=$(stated_deployment_target)
fi
if [ -n "$build_number" ]; then
  configure+=("-DVELOQUIN_BUILD_NUMBER=$build_number")
fi
set_configure_extra "$build"
cmake ${configure_extra[@]+"${configure_extra[@]}"} "${configure[@]}"
cmake --build "$build" --parallel "$(sysctl -n hw.ncpu)"

say "deployment target expected: $expected (the build folder's cache says" \
  "$(cache_value "$build" CMAKE_OSX_DEPLOYMENT_TARGET))"

# Each executable holds exactly the two slices, each with the deployment target as its minimum.
check_executable() {
  local exe=$1 archs minos
  [ -x "$exe" ] || die "$exe is missing"
  archs=$(lipo -archs "$exe" | tr ' ' '\n' | sort | tr '\n' ' ')
  [ "$archs" = "arm64 x86_64 " ] || die "$exe holds the slices '$archs', not arm64 and x86_64"
  minos=$(vtool -show-build "$exe" | awk '$1 == "minos" { print $2 }' | sort -u | tr '\n' ' ')
  [ "$minos" = "$expected " ] ||
    die "$exe is built for macOS '$minos' (vtool -show-build), not $expected in both slices"
  [ "$(vtool -show-build "$exe" | awk '$1 == "minos"' | wc -l | tr -d ' ')" = 2 ] ||
    die "$exe: vtool -show-build shows no minimum version for each slice"
  say "ok: $exe: slices $archs, minos $expected in each"
}

for program in installer uninstaller; do
  check_executable "$(executable_path "$build" "$program")"
done
