#!/bin/bash
# The modeller's paths against the build the speed work started from (commit e6953a8), in
# one run: that commit is checked out beside the build, its benchmarks built, and each path's
# median printed beside the same benchmark of this tree with the ratio.
# usage: modeller_against_start.sh BUILD_DIR [REPETITIONS]
set -euo pipefail
build=$(realpath "$1")
reps="${2:-5}"
top=$(cd "$(dirname "$0")/.." && pwd)
start=e6953a8
base="$build/start-$start"
if [ ! -d "$base/src" ]; then
  rm -rf "$base"
  git -C "$top" worktree add -q --detach "$base/src" "$start"
fi
cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$base/build" --target bench_view bench_deform bench_select bench_import >/dev/null
filter='DrawModel|Rotation|Recompute/Hyper|Recompute/Dopler|PastePhaseTwo|ReadPcxAndConvert|Pixelate|Brush|Correction'
medians() {
  for b in view deform select import; do
    "$1/bench/bench_$b" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
      --benchmark_filter="$filter" 2>/dev/null | awk '/_median/ {sub("_median", "", $1); print $1, $2}'
  done
}
join <(medians "$base/build" | sort) <(medians "$build" | sort) |
  awk '{printf "%-44s %9.1f us  start %9.1f us  %5.2f x\n", $1, $3, $2, $3 / $2}'
