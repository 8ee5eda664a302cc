#!/usr/bin/env bash
# On Linux: installs with apt-get whichever of tools/packages.txt is missing (needs root, or sudo),
# node and npm from Debian where either is missing, and the workflow lint's npm packages
# (tools/lint) where they are missing or older than their lockfile.
# On macOS: installs nothing; checks for what the build and the tests need (Xcode's tools and
# CMake; nothing from Homebrew) and names where to get whatever is missing, exiting 1 when
# something required is.
set -euo pipefail
cd "$(dirname "$0")"

# Nothing on a Mac comes from a package manager: Xcode's tools, CMake (3.22 or later), and Ninja
# if it is there; the build fetches GoogleTest for the tests (cmake/GoogleTest.cmake), and the
# icon's images are in the tree.
check_mac() {
  local missing=0
  if xcode-select -p > /dev/null 2>&1 && xcrun --find clang++ > /dev/null 2>&1; then
    echo "ok: Xcode's command-line tools ($(xcode-select -p))"
  else
    echo "missing: Xcode's command-line tools: xcode-select --install"
    missing=1
  fi
  if xcrun --find iconutil > /dev/null 2>&1 || command -v iconutil > /dev/null; then
    echo "ok: iconutil, which packs the bundles' icon"
  else
    echo "missing: iconutil (macOS's own, /usr/bin/iconutil)"
    missing=1
  fi
  if command -v cmake > /dev/null; then
    echo "ok: $(cmake --version | head -n 1)"
  else
    echo "missing: CMake 3.22 or later: https://cmake.org/download/ (or any package manager)"
    missing=1
  fi
  if command -v ninja > /dev/null; then
    echo "ok: ninja $(ninja --version)"
  else
    echo "optional: ninja (builds use CMake's default generator without it)"
  fi
  return "$missing"
}

if [ "$(uname -s)" = Darwin ]; then
  check_mac || { echo "install what is missing (above), then run this again" >&2; exit 1; }
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_install() {
  echo "Installing: $*"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$@"
}

missing=()
while read -r package; do
  case "$package" in ''|'#'*) continue ;; esac
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done < packages.txt
[ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"

# The workflow lint runs on node (18 or later: Debian 12's). A node installed some other way, which
# often brings its own npm, is used as it is.
node_missing=()
command -v node > /dev/null || node_missing+=(nodejs)
command -v npm > /dev/null || node_missing+=(npm)
[ ${#node_missing[@]} -eq 0 ] || apt_install "${node_missing[@]}"
node_major=$(node -p 'process.versions.node.split(".")[0]')
[ "$node_major" -ge 18 ] || { echo "node $(node --version) is too old for tools/lint: 18 or later" >&2; exit 1; }

if [ ! -f lint/node_modules/.package-lock.json ] ||
  [ lint/package-lock.json -nt lint/node_modules/.package-lock.json ]; then
  echo "Installing the workflow lint's npm packages (tools/lint)"
  npm ci --prefix lint --no-audit --no-fund
fi
