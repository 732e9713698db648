#!/bin/bash
# The mesher's figures: for each photograph, the median wall time over separate processes,
# the triangles and the peak memory of one process (heightfield, mesh and solid included).
# usage: mesher_figures.sh BUILD_DIR [PROCESSES] [THREADS]
set -euo pipefail
bench="$1/bench/bench_relief"
runs="${2:-5}"
threads="${3:-0}"
for photo in 0 1 2; do
  filter="BM_AdaptiveSolid/photo:$photo/threads:$threads/tile:64/prune:1/"
  times=()
  for _ in $(seq "$runs"); do
    line=$(/usr/bin/time -f "rss %M" "$bench" --benchmark_filter="$filter" --benchmark_min_time=0.01 2>&1 | grep -E "^BM_|^rss")
    times+=("$(echo "$line" | awk '/^BM_/ {print $2}')")
    rss=$(echo "$line" | awk '/^rss/ {print $2}')
    tris=$(echo "$line" | grep -o 'triangles=[^ ]*')
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "photo $photo: median ${median} ms over $runs processes (${times[*]}), $tris, peak ${rss} KB"
done
