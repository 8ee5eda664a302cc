#!/usr/bin/env bash
# The macOS build, checked on Linux as far as it goes without a Mac.
#
# The files the if(APPLE) branch of platform/CMakeLists.txt names are the macOS backend: every
# platform/mac/*.mm file must be among them, and each of them must exist. Each is compiled to an
# object file by clang, every warning an error: the .mm files as Objective-C++ with ARC against
# Debian's GNUstep headers and the shim in this folder (a misspelt selector, a wrong argument
# type, a constant that differs from the headers' fails here as it would on a Mac), the others as
# C++20. Each .mm file must refuse to compile without ARC. The programs' own files (core,
# installer, uninstaller, as their CMakeLists.txt name them) are compiled as well, and nm then
# checks our own symbols as a Mac link would, by their mangled names, so that a definition whose
# signature drifted from its header counts as missing:
# - every platform:: function that the installer, the uninstaller, core or the backend itself
#   calls, and every one that platform/*.h declares, is defined by a backend file;
# - no platform:: symbol is defined twice in one program (inline functions, defined weakly
#   wherever they are used, do not count);
# - each program has exactly one main.
#
# It does not prove that the files compile against Apple's SDK (GNUstep's declarations are close
# to Apple's, not the same, and the shim's are trusted), nor that anything links against Apple's
# frameworks, the Objective-C runtime or the C++ standard library: only our own symbols are
# looked at, and with libstdc++'s names where a Mac has libc++'s. Every listed file counts as
# linked, where a link of the static libraries takes only the members it needs. Which standard
# headers a file includes is not checked: they are parsed once, before every file. Nothing runs.
#
# Usage: check.sh [SOURCE_ROOT]. Exits 77 (skipped) when clang, binutils, python3, the GNUstep
# headers or GCC's Objective-C runtime headers are absent. Writes only to a temporary folder.
set -uo pipefail
# The helpers in this folder are imported by python3: no bytecode is written beside them.
export PYTHONDONTWRITEBYTECODE=1

root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
here=$root/tests/maccheck
clang=${VELOQUIN_MACCHECK_CLANG:-clang++}

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v "$clang" >/dev/null || skip "$clang not found (Debian: apt-get install clang)"
for tool in nm c++filt; do
  command -v "$tool" >/dev/null || skip "$tool not found (Debian: apt-get install binutils)"
done
command -v python3 >/dev/null || skip "python3 not found (Debian: apt-get install python3)"
gnustep="libgnustep-base-dev libgnustep-gui-dev gnustep-make"
command -v gnustep-config >/dev/null ||
  skip "gnustep-config not found (Debian: apt-get install $gnustep)"
headers=$(gnustep-config --variable=GNUSTEP_SYSTEM_HEADERS)
[ -f "$headers/Foundation/Foundation.h" ] && [ -f "$headers/AppKit/AppKit.h" ] ||
  skip "GNUstep headers not found in $headers (Debian: apt-get install $gnustep)"
objc_runtime=$(gcc -print-file-name=include 2>/dev/null)
[ -f "$objc_runtime/objc/runtime.h" ] ||
  skip "GCC's Objective-C runtime headers not found (Debian: apt-get install libobjc-12-dev)"

# Every file the check writes goes here; compiles still running when it ends are stopped.
work=$(mktemp -d) || exit 1
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null
  wait
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "mac backend check: $failures failure(s)"
    exit 1
  fi
  echo "mac backend check: passed"
  exit 0
}

# --- The files each part is built from -----------------------------------------------------------

# The .cpp and .mm files named in the add_library and add_executable calls of the CMake text on
# standard input, one a line, prefixed with `folder/`.
sources_of() {
  awk -v folder="$1" '
    /^[[:space:]]*add_(library|executable)\(/ { inside = 1 }
    inside {
      sub(/#.*/, "")
      for (i = 1; i <= NF; i++) {
        word = $i
        gsub(/[()]/, "", word)
        if (word ~ /\.(cpp|mm)$/) print folder "/" word
      }
      if (index($0, ")")) inside = 0
    }'
}

# The lines of the top-level if(APPLE) branch of a CMakeLists.txt.
apple_branch() {
  awk '/^if\(APPLE\)/ { inside = 1; next } inside && /^(else|endif)\(/ { exit } inside' "$1"
}

mapfile -t backend < <(apple_branch "$root/platform/CMakeLists.txt" | sources_of platform)
mapfile -t core < <(sources_of core <"$root/core/CMakeLists.txt")
mapfile -t installer < <(sources_of installer <"$root/installer/CMakeLists.txt")
mapfile -t uninstaller < <(sources_of uninstaller <"$root/uninstaller/CMakeLists.txt")

[ "${#backend[@]}" -gt 0 ] ||
  fail "platform/CMakeLists.txt names no sources in its if(APPLE) branch"
for part in core installer uninstaller; do
  declare -n part_sources=$part
  [ "${#part_sources[@]}" -gt 0 ] || fail "$part/CMakeLists.txt names no sources"
done
unset -n part_sources

for source in "${backend[@]}"; do
  [ -f "$root/$source" ] ||
    fail "$source is named in the if(APPLE) branch of platform/CMakeLists.txt but does not exist"
done
for file in "$root"/platform/mac/*.mm; do
  source=${file#"$root"/}
  printf '%s\n' "${backend[@]}" | grep -qxF "$source" ||
    fail "$source is left out of the macOS build (not in the if(APPLE) branch of" \
      "platform/CMakeLists.txt)"
done
for source in "${core[@]}" "${installer[@]}" "${uninstaller[@]}"; do
  [ -f "$root/$source" ] || fail "$source is named in its CMakeLists.txt but does not exist"
done
sources=("${backend[@]}" "${core[@]}" "${installer[@]}" "${uninstaller[@]}")

# --- Compiling, two jobs at a time (the machine is shared) ---------------------------------------

running=0
start() {
  if [ "$running" -ge 2 ]; then
    wait -n
    running=$((running - 1))
  fi
  "$@" &
  running=$((running + 1))
}

# GNUstep's own defines and header folders; its folders as system ones, so that only warnings
# in our files count.
objcxx_flags=()
for flag in $(gnustep-config --objc-flags); do
  case "$flag" in
    -D*) objcxx_flags+=("$flag") ;;
    -I*) [ -d "${flag#-I}" ] && [ "${flag#-I}" != . ] && objcxx_flags+=(-isystem "${flag#-I}") ;;
  esac
done
objcxx_flags+=(
  -std=c++20 -fobjc-arc -fblocks -fobjc-runtime=gnustep-2.0 -fobjc-exceptions -fexceptions
  -isystem "$objc_runtime" -isystem "$here/include" -I "$root"
  -Wall -Wextra -Wshadow -Werror
  -Werror=objc-method-access -Wundeclared-selector -Werror=undeclared-selector
  -Wstrict-selector-match -Werror=strict-selector-match
)
cxx_flags=(-std=c++20 -I "$root" -Wall -Wextra -Wshadow -Werror)

# What every file is compiled after, parsed once: the standard headers any of our files includes,
# and for the .mm files the shim (and the GNUstep headers it imports) first.
grep -d skip -hoE '^#include <[a-z_]+>' \
  "$root"/{platform,platform/mac,core,installer,uninstaller}/* | sort -u >"$work/standard.h"
{ echo "#include \"$here/gnustep_shim.h\""; cat "$work/standard.h"; } >"$work/objcxx.h"
start "$clang" "${cxx_flags[@]}" -x c++-header "$work/standard.h" -o "$work/cxx.pch" \
  >"$work/cxx.log" 2>&1
start "$clang" "${objcxx_flags[@]}" -x objective-c++-header "$work/objcxx.h" \
  -o "$work/objcxx.pch" >"$work/objcxx.log" 2>&1
# The tests: GoogleTest and the standard headers they include.
{
  echo "#include <gtest/gtest.h>"
  grep -r --include='*.cpp' --include='*.h' -hoE '^#include <[a-z_]+>' "$root/tests" | sort -u
} >"$work/tests.h"
start "$clang" "${cxx_flags[@]}" -x c++-header "$work/tests.h" -o "$work/tests.pch" \
  >"$work/tests.log" 2>&1
wait
running=0
if ! [ -f "$work/cxx.pch" ] || ! [ -f "$work/objcxx.pch" ] || ! [ -f "$work/tests.pch" ]; then
  cat "$work/cxx.log" "$work/objcxx.log" "$work/tests.log"
  fail "the shim or the standard headers do not compile"
  finish
fi

# One source to $work/<source>.o, the compiler's words in <source>.o.log (no object when it
# failed). A .mm file is also compiled without ARC, which must stop at its own guard, before
# anything else, rather than compile into code that leaks every object: that compile's words go
# to <source>.no-arc.
compile() {
  local source=$1 object=$work/$1.o
  mkdir -p "$(dirname "$object")"
  case "$source" in
    *.mm)
      "$clang" "${objcxx_flags[@]}" -x objective-c++ -include-pch "$work/objcxx.pch" \
        -I "$root/tests" -c "$root/$source" -o "$object" >"$object.log" 2>&1
      "$clang" -fsyntax-only -x objective-c++ -std=c++20 -fno-objc-arc -Wfatal-errors \
        "$root/$source" >"$work/$source.no-arc" 2>&1
      ;;
    tests/*.cpp)
      "$clang" "${cxx_flags[@]}" -x c++ -include-pch "$work/tests.pch" -I "$root/tests" \
        -DVELOQUIN_FIXTURES='"fixtures"' -DVELOQUIN_PACKAGED_MANIFEST='"manifest.xml"' \
        -c "$root/$source" -o "$object" >"$object.log" 2>&1
      ;;
    *)
      "$clang" "${cxx_flags[@]}" -x c++ -include-pch "$work/cxx.pch" \
        -c "$root/$source" -o "$object" >"$object.log" 2>&1
      ;;
  esac
}

# Every function platform/*.h declares and does not define inline: the header, a tab and the
# mangled name, one a line, read from clang's syntax tree of the headers.
declared_functions() {
  local header
  for header in "$root"/platform/*.h; do
    echo "#include \"${header#"$root"/}\""
  done >"$work/platform.cpp"
  "$clang" -x c++ -std=c++20 -I "$root" -fsyntax-only -Xclang -ast-dump=json \
    -Xclang -ast-dump-filter=platform "$work/platform.cpp" >"$work/platform.json" \
    2>"$work/platform.log" || return
  python3 - "$work/platform.json" "$root/" "$here" >"$work/declared" <<'EOF'
import re, sys

sys.path.insert(0, sys.argv[3])
from clang_json import trees

text, root = open(sys.argv[1]).read(), sys.argv[2]
ours = re.compile(r"_ZN[rVKRO]*8platform")
kinds = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl"}
declared, defined = {}, set()
current = ""  # the dump names a location's file only where it changes


def note(node):
    name = node.get("mangledName", "")
    if not ours.match(name) or node.get("isImplicit"):
        return
    body = any(child.get("kind") == "CompoundStmt" for child in node.get("inner", []))
    if body or node.get("inline") or "explicitlyDeleted" in node or "explicitlyDefaulted" in node:
        defined.add(name)
    elif current.startswith(root + "platform/"):
        declared.setdefault(name, current[len(root):])


def walk(value, key=None):
    global current
    if isinstance(value, list):
        for item in value:
            walk(item)
    elif isinstance(value, dict):
        if "file" in value and key != "includedFrom":
            current = value["file"]
        for child_key, child in value.items():
            walk(child, child_key)
            if child_key == "loc" and value.get("kind") in kinds:
                note(value)


# One tree for each declaration the filter matched, one after another.
for tree in trees(text):
    walk(tree)
for name, header in sorted(declared.items()):
    if name not in defined:
        print(f"{header}\t{name}")
EOF
}

start declared_functions
for source in "${sources[@]}"; do
  [ -f "$root/$source" ] && start compile "$source"
done
wait

objects=()
all_compiled=1
for source in "${sources[@]}"; do
  [ -f "$root/$source" ] || continue
  if [ -f "$work/$source.o" ]; then
    echo "compiles: $source"
    objects+=("$source.o")
  else
    cat "$work/$source.o.log"
    fail "$source does not compile"
    all_compiled=0
  fi
  if [[ $source == *.mm ]] && ! grep -q 'is built with ARC' "$work/$source.no-arc"
  then
    fail "$source compiles without ARC (its guard is missing)"
  fi
done
if ! [ -s "$work/declared" ]; then
  cat "$work/platform.log"
  fail "the functions platform/*.h declares could not be read"
  all_compiled=0
fi

# --- Our own symbols, as a Mac link would see them -----------------------------------------------

# The symbol table: for each object a line per symbol (its part, its source, nm's type letter and
# the mangled name, tab-separated), and for each declared function a line of type H.
symbol_table() {
  (cd "$work" && nm -A -P "${objects[@]}") | awk -v OFS='\t' '
    {
      source = $1
      sub(/\.o:$/, "", source)
      part = source
      sub(/\/.*/, "", part)
      print part == "platform" ? "backend" : part, source, $3, $2
    }'
  awk -F '\t' -v OFS='\t' '{ print "header", $1, "H", $2 }' "$work/declared"
}

# One line per problem, with demangled names.
# Type letters: U is undefined; B, D, R, T (and A, C, G, S) a definition; V, W (and u) a weak one.
link_problems() {
  awk -F '\t' '
    function ours(symbol) { return symbol ~ /^_Z(T[A-Z]|GV|Z)?N[rVKRO]*8platform/ }
    function add(list, item) { return list == "" ? item : list ", " item }
    # A function name without its parameters, to find a definition that drifted.
    function bare(name) {
      sub(/\(.*/, "", name)
      return name
    }
    # The files of a program (its own part, core and the backend) that define `symbol`, not
    # weakly.
    function definitions(program, symbol,    parts, q, list) {
      split(program " core backend", parts, " ")
      for (q = 1; q in parts; q++)
        if ((parts[q], symbol) in strong) list = add(list, strong[parts[q], symbol])
      return list
    }
    FILENAME == ARGV[1] { demangled[$1] = $2; next }
    {
      part = $1; source = $2; type = $3; symbol = $4
      if (type == "U" && ours(symbol) && index(", " users[symbol] ", ", ", " source ", ") == 0)
        users[symbol] = add(users[symbol], source)
      if (type == "H") declared_in[symbol] = source
      if (type == "U" && ours(symbol) || type == "H") needed[symbol] = 1
      if (part == "backend" && type ~ /^[ABCDGRSTVWu]$/) {
        backend_defines[symbol] = 1
        if (ours(symbol)) {
          name = bare(demangled[symbol])
          variants[name] = add(variants[name], demangled[symbol] " in " source)
        }
      }
      if (type ~ /^[ABCDGRST]$/ && ours(symbol)) strong_symbols[symbol] = 1
      if (type ~ /^[ABCDGRST]$/ && (ours(symbol) || symbol == "main"))
        strong[part, symbol] = add(strong[part, symbol], source)
    }
    END {
      for (symbol in needed) {
        if (symbol in backend_defines) continue
        problem = demangled[symbol] ": " \
          (symbol in users ? "used by " users[symbol] : "declared in " declared_in[symbol]) \
          ", but no macOS backend file defines it"
        name = bare(demangled[symbol])
        if (name in variants) problem = problem "; the backend defines " variants[name]
        print problem
      }
      split("installer uninstaller", programs, " ")
      for (p = 1; p in programs; p++) {
        mains = definitions(programs[p], "main")
        count = split(mains, unused, ", ")
        if (count != 1)
          print programs[p] ": main is defined " count " time(s)" (count ? ", in " mains : "")
        for (symbol in strong_symbols) {
          list = definitions(programs[p], symbol)
          if (split(list, unused, ", ") > 1 && !reported[symbol, list]++)
            print demangled[symbol] ": defined more than once, in " list
        }
      }
    }' "$work/demangled" "$work/symbols" | sort
}

if [ "$all_compiled" = 1 ]; then
  symbol_table >"$work/symbols"
  cut -f4 "$work/symbols" | sort -u >"$work/names"
  # Demangled, with libstdc++'s spelling of std::string shortened.
  string='std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >'
  c++filt <"$work/names" | sed -e "s/$string/std::string/g" -e 's/\[abi:cxx11\]//g' |
    paste "$work/names" - >"$work/demangled"
  while IFS= read -r problem; do
    fail "$problem"
  done < <(link_problems)
  echo "${#backend[@]} macOS backend files, $((${#sources[@]} - ${#backend[@]})) program files;" \
    "$(wc -l <"$work/declared") platform functions declared in platform/*.h," \
    "$(awk -F '\t' '$3 == "U" && $4 ~ /^_ZN[rVKRO]*8platform/ { print $4 }' "$work/symbols" |
      sort -u | wc -l) platform functions called"
else
  echo "symbols not checked: not every file compiled"
fi

# --- Calls newer than the deployment target ------------------------------------------------------

# clang refuses such a call outside `if (@available(...))` only for an Apple target
# (-Werror=unguarded-availability-new); availability.py applies the same rule to the syntax tree
# of each backend file, for every call the shim declares with a newer availability.
target=$(sed -n 's/^set(CMAKE_OSX_DEPLOYMENT_TARGET "\([0-9.]*\)".*/\1/p' "$root/CMakeLists.txt")
dumps=()
for source in "${backend[@]}"; do
  [[ $source == *.mm ]] && [ -f "$root/$source" ] || continue
  dumps+=("$work/$source.ast.json")
  start sh -c '"$@" >"$0" 2>/dev/null' "$work/$source.ast.json" "$clang" "${objcxx_flags[@]}" \
    -x objective-c++ -include-pch "$work/objcxx.pch" -fsyntax-only -Xclang -ast-dump=json \
    -Xclang -ast-dump-filter=platform "$root/$source"
done
wait
running=0
(cd "$root" && python3 "$here/availability.py" "$here/gnustep_shim.h" "$target" "${dumps[@]}") ||
  fail "a call newer than macOS $target is made without @available"

# Code that a newer SDK alone declares is kept apart by the SDK's version, and code that a newer
# deployment target deprecates by that target's: each file that asks either also compiles as
# Xcode 14's SDK (macOS 13) and as a build for macOS 14 and later would see it.
for source in "${backend[@]}"; do
  grep -q '__MAC_OS_X_VERSION_M' "$root/$source" 2>/dev/null || continue
  for define in __MAC_OS_X_VERSION_MAX_ALLOWED=130000 __MAC_OS_X_VERSION_MIN_REQUIRED=140000; do
    if ! "$clang" "${objcxx_flags[@]}" -D"$define" -x objective-c++ -include "$here/gnustep_shim.h" \
      -fsyntax-only "$root/$source" >"$work/$source.$define.log" 2>&1; then
      cat "$work/$source.$define.log"
      fail "$source does not compile with $define"
    fi
  done
done

# --- The tests a Mac builds ----------------------------------------------------------------------

# Each test program the Mac build makes (tests/CMakeLists.txt read as on a Mac), with every file it
# links: its tests, the support and doubles built for the Mac, our libraries and the backend.
python3 "$here/mac_build.py" "$root" tests >"$work/mac_tests"
[ -s "$work/mac_tests" ] || fail "tests/CMakeLists.txt names no test program for the Mac"
mapfile -t test_files < <(cut -f2 "$work/mac_tests" | tr ' ' '\n' | grep '^tests/' | sort -u)
for source in "${test_files[@]}"; do
  [ -f "$root/$source" ] || fail "$source is named in tests/CMakeLists.txt but does not exist"
  # The Linux layer's own headers are no part of the Mac's build.
  grep -n '^#include "platform/\(posix\|linux\)/' "$root/$source" 2>/dev/null |
    while IFS= read -r line; do echo "FAILED: $source:$line: the Mac's tests include the Linux layer"; done |
    grep . && failures=$((failures + 1))
  [ -f "$root/$source" ] && start compile "$source"
done
wait
running=0
tests_compiled=1
for source in "${test_files[@]}"; do
  [ -f "$root/$source" ] || continue
  if ! [ -f "$work/$source.o" ]; then
    cat "$work/$source.o.log"
    fail "$source does not compile for the Mac"
    tests_compiled=0
  fi
done
if [ "$tests_compiled" = 1 ] && [ "$all_compiled" = 1 ]; then
  while IFS=$'\t' read -r program files; do
    printf '%s\t' "$program"
    for file in $files; do printf '%s.o ' "$file"; done
    echo
  done <"$work/mac_tests" >"$work/mac_test_objects"
  while IFS= read -r problem; do
    fail "$problem"
  done < <(python3 "$here/test_symbols.py" "$work" "$work/mac_test_objects")
  echo "$(wc -l <"$work/mac_tests") test programs for the Mac, ${#test_files[@]} test files"
else
  echo "test symbols not checked: not every file compiled"
fi
finish
