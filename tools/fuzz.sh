#!/usr/bin/env bash
# Runs the fuzz targets (or one of them) for a given number of seconds each, keeping what they
# find in build-fuzz/tests/fuzz/corpus/<target>. A crash leaves its input in build-fuzz/tests/fuzz.
#   tools/fuzz.sh [SECONDS] [TARGET]      e.g. tools/fuzz.sh 600 manifest_check_fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
target=${2:-}
tools/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVELOQUIN_FUZZ=ON -DVELOQUIN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOQUIN_FUZZ_SMOKE_SECONDS="$seconds" > /dev/null
cmake --build build-fuzz -j2 --target fuzz_targets
cd build-fuzz
ctest -j2 -L fuzz ${target:+-R "^${target}_smoke$"} --output-on-failure --timeout $((seconds + 120)) -V |
  grep -E 'Test #|stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY|ERROR|crash-|tests passed|tests failed'
