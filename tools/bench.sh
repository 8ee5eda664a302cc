#!/usr/bin/env bash
# Runs every benchmark in an optimised build and prints a table: InstallInto against the floor of
# a verified atomic copy, the identity test and the remembered folder; then start-up to the first
# dialog and peak memory, installer against a bare GTK 3 dialog, on a private virtual display.
#   tools/bench.sh [STARTUP_RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-31}
tools/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELOQUIN_BENCH=ON -DVELOQUIN_TESTS=OFF \
  > /dev/null
cmake --build build-bench -j2 > /dev/null

echo "== placement (median of 15 repetitions, interleaved)"
build-bench/bench/placement_bench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json \
  --benchmark_out=build-bench/placement.json > /dev/null
python3 - build-bench/placement.json <<'PY'
import json, sys
rows = {b["run_name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
floor = rows["BM_FloorCopy"]["real_time"]
print(f"{'benchmark':24} {'median':>12} {'ratio to floor':>15}")
for name, row in rows.items():
    unit = row["time_unit"]
    ratio = f"{row['real_time'] / floor:.2f}" if name in ("BM_FloorCopy", "BM_InstallInto") else ""
    print(f"{name:24} {row['real_time']:9.1f} {unit:2} {ratio:>15}")
PY

echo "== start-up to the first dialog, $runs runs each, interleaved"
home=$(mktemp -d)
exec 3> "$home/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 2> /dev/null &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; rm -rf "$home"' EXIT
for _ in $(seq 50); do [ -s "$home/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$home/display")"
# No Word in this home: the installer's first dialog is its "Word not found" alert.
build-bench/bench/startup_bench "$runs" "$home" build-bench/bench/bare_dialog \
  build-bench/installer.app/Contents/MacOS/installer
