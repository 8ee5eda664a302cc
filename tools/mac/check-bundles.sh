#!/usr/bin/env bash
# Checks both built bundles as the system will read them, then signs them ad hoc with the hardened
# runtime and verifies the signature: plutil -lint of each Info.plist and its localized strings,
# the keys the programs and the system rely on, the packaged manifest byte for byte, and
# codesign --verify --strict. Run it on a folder that tools/mac/build.sh has built. Each bundle's
# LSMinimumSystemVersion is held to the deployment target the caller states, never to the build
# folder's cache.
#
#   VELOQUIN_DEPLOYMENT_TARGET=12.0 tools/mac/check-bundles.sh [--build-dir DIR]
set -euo pipefail
# shellcheck source=tools/mac/lib.sh
source "$(dirname "$0")/lib.sh"
require_darwin

build_dir_argument "$@"
[ -f "$build/CMakeCache.txt" ] || die "$build is not a configured build folder: run tools/mac/build.sh"

target=$(stated_deployment_target)
build_number=$(cache_value "$build" VELOQUIN_BUILD_NUMBER)
failures=0

fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}

expect_key() {
  local plist=$1 key=$2 expected=$3 actual
  actual=$(plist_value "$plist" "$key")
  if [ "$actual" = "$expected" ]; then
    say "ok: $key = $actual"
  else
    fail "$plist: $key is '$actual', expected '$expected'"
  fi
}

expect_text() {
  local plist=$1 key=$2 actual
  actual=$(plist_value "$plist" "$key")
  if [ -n "$actual" ]; then
    say "ok: $key = $actual"
  else
    fail "$plist: $key is missing or empty"
  fi
}

# Contents/Resources/zh-Hans.lproj/InfoPlist.strings: a valid strings file naming the bundle in
# Chinese, which the system shows because the bundle declares LSHasLocalizedDisplayName.
check_localized_names() {
  local strings=$1/Contents/Resources/zh-Hans.lproj/InfoPlist.strings key value
  if [ ! -f "$strings" ]; then
    fail "$strings is missing"
    return
  fi
  plutil -lint "$strings" > /dev/null || fail "$strings: plutil -lint refuses it"
  for key in CFBundleDisplayName CFBundleName; do
    value=$(plutil -extract "$key" raw -o - "$strings" 2> /dev/null || true)
    if [ -n "$value" ]; then
      say "ok: zh-Hans $key = $value"
    else
      fail "$strings gives no $key"
    fi
  done
}

check_icon() {
  local app=$1 plist=$2 icon
  icon=$(plist_value "$plist" CFBundleIconFile)
  if [ -z "$icon" ]; then
    fail "$plist: CFBundleIconFile is missing"
    return
  fi
  case "$icon" in *.icns) ;; *) icon="$icon.icns" ;; esac
  if [ -s "$app/Contents/Resources/$icon" ]; then
    say "ok: icon Contents/Resources/$icon"
  else
    fail "$app/Contents/Resources/$icon (CFBundleIconFile) is missing or empty"
  fi
}

check_build_number() {
  local plist=$1 version
  version=$(plist_value "$plist" CFBundleVersion)
  if [ -n "$build_number" ]; then
    expect_key "$plist" CFBundleVersion "$build_number"
  elif [[ "$version" =~ ^[1-9][0-9]*$ ]]; then
    say "ok: CFBundleVersion = $version"
  else
    fail "$plist: CFBundleVersion '$version' is not a positive build number"
  fi
}

check_bundle() {
  local program=$1 identifier=$2 app plist
  app=$(bundle_path "$build" "$program")
  plist=$app/Contents/Info.plist
  say "== $app"
  if [ ! -f "$plist" ]; then
    fail "$plist is missing"
    return
  fi
  plutil -lint "$plist" > /dev/null || fail "$plist: plutil -lint refuses it"
  expect_key "$plist" CFBundleIdentifier "$identifier"
  expect_key "$plist" CFBundleExecutable "$program"
  [ -x "$app/Contents/MacOS/$program" ] || fail "$app/Contents/MacOS/$program is missing"
  expect_key "$plist" CFBundlePackageType APPL
  expect_key "$plist" LSUIElement true
  expect_key "$plist" LSMinimumSystemVersion "$target"
  expect_text "$plist" NSAppDataUsageDescription
  expect_key "$plist" LSHasLocalizedDisplayName true
  check_localized_names "$app"
  check_icon "$app" "$plist"
  check_build_number "$plist"
}

# The installer carries the manifest it installs, unchanged.
check_packaged_manifest() {
  local packaged
  packaged=$(bundle_path "$build" installer)/Contents/Resources/veloquin-word-addin.xml
  if cmp -s "$root/installer/veloquin-word-addin.xml" "$packaged"; then
    say "ok: $packaged is the manifest from installer/"
  else
    fail "$packaged is missing or differs from installer/veloquin-word-addin.xml"
  fi
}

# Ad hoc, hardened runtime, no timestamp server (the runner has no identity); nothing is nested,
# so no --deep. A vendor signs with a Developer ID instead.
sign_and_verify() {
  local app
  app=$(bundle_path "$build" "$1")
  say "== signing $app"
  if ! codesign --force --options runtime --timestamp=none -s - "$app"; then
    fail "codesign could not sign $app"
    return
  fi
  codesign --verify --strict --verbose=2 "$app" || fail "codesign --verify --strict refuses $app"
  # The whole description first, then the look: grep -q ending a pipe early would kill codesign
  # with SIGPIPE, and under pipefail a signed bundle would read as unsigned.
  local display
  display=$(codesign --display --verbose=2 "$app" 2>&1) || fail "codesign --display fails on $app"
  if grep -q 'flags=.*runtime' <<< "$display"; then
    say "ok: $app is signed with the hardened runtime"
  else
    fail "$app is signed without the hardened runtime"
  fi
}

check_bundle installer com.veloquin.WordAddin.Installer
check_bundle uninstaller com.veloquin.WordAddin.Uninstaller
check_packaged_manifest
sign_and_verify installer
sign_and_verify uninstaller

if [ "$failures" -gt 0 ]; then
  die "$failures check(s) of the bundles in $build failed"
fi
say "all checks of the bundles in $build passed"
