#!/usr/bin/env bash
# Peak memory and time of `relivox relief` on the benchmark's 12-megapixel photograph at
# --pitch 0 (a vertex on every pixel: 12 M vertices, 24 M triangles), to 3MF and to STL,
# each over RUNS separate processes; the median of each. Goal: 1.5 GB or less.
#   usage: bench/relief/peak_memory.sh BUILD [RUNS]
set -eu
build=$(cd "${1:?usage: $0 BUILD [RUNS]}" && pwd)
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The benchmark writes the photograph into the temporary folder, here.
TMPDIR="$work" "$build/bench/bench_relief" --benchmark_filter=BM_Read12MpJpegOntoTheGrid --benchmark_min_time=0.01 >/dev/null 2>&1
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for format in 3mf stl; do
  : >"rss.$format"
  : >"time.$format"
  for ((k = 0; k < runs; k++)); do
    /usr/bin/time -f "%M %e" -o measured "$build/relivox" relief relivox-bench-12mp.jpg --pitch 0 -o "out.$format" --quiet
    read -r rss seconds <measured
    echo "$rss" >>"rss.$format"
    echo "$seconds" >>"time.$format"
    rm -f "out.$format"
  done
  echo "relief --pitch 0 to .$format: peak $(($(median <"rss.$format") / 1024)) MB," \
    "$(median <"time.$format") s (median of $runs)"
done
