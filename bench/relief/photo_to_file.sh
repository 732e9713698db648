#!/usr/bin/env bash
# A 12-megapixel colour photograph (4000 x 3000, JPEG quality 90) to a relief at the
# defaults, whole process: the median time to .stl, .png and .3mf over RUNS processes, each
# beside its floor measured in the same run (libjpeg-turbo's `djpeg -grayscale` of the same
# file) with the ratio and the goal; then the peak memory of the 12 MP run and of a 50 MP
# photograph (8660 x 5774) under `ulimit -v 4000000`, each beside 3 x its decoded grey picture.
#   usage: bench/relief/photo_to_file.sh BUILD [RUNS]
set -eu
build=$(cd "${1:?usage: $0 BUILD [RUNS]}" && pwd)
runs=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The benchmark writes its photograph (coffee.jpg scaled up, with sensor noise) into the
# temporary folder, here.
TMPDIR="$work" "$build/bench/bench_relief" --benchmark_filter=BM_Read12MpJpegOntoTheGrid --benchmark_min_time=0.01 >/dev/null 2>&1
photo=relivox-bench-12mp.jpg
relivox="$build/relivox"

hyperfine -N --style none -w 3 -r "$runs" --export-json times.json \
  "djpeg -grayscale -outfile /dev/null $photo" \
  "$relivox relief $photo -o out.stl --quiet" \
  "$relivox relief $photo -o out.png --quiet" \
  "$relivox relief $photo -o out.3mf --quiet" >/dev/null 2>&1
python3 - times.json "$runs" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
floor = statistics.median(results[0]["times"]) * 1000
print(f"12 MP JPEG to a relief at the defaults, median of {sys.argv[2]} processes")
print(f"{'':12}{'ms':>8}{'floor ms':>10}{'ratio':>8}{'goal':>7}")
for r, name, goal in zip(results[1:], (".stl", ".png", ".3mf"), (1.5, 1.5, 2.0)):
    ms = statistics.median(r["times"]) * 1000
    print(f"{name:12}{ms:8.1f}{floor:10.1f}{ms / floor:8.2f}{goal:7.1f}")
PY

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Peak resident memory in kB of a relief run, median of 3.
peak() {
  for k in 1 2 3; do
    /usr/bin/time -f "%M" -o measured "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
    tail -n 1 measured
  done | median
}
echo "peak memory, median of 3       MB  3 x grey MB"
for format in stl png 3mf; do
  kb=$(peak "$relivox" relief "$photo" -o "out.$format" --quiet)
  printf '12 MP to .%-18s%6d %12d\n' "$format" $((kb / 1024)) $((3 * 4000 * 3000 / 1048576))
done
# The 50 MP photograph, from the 12 MP one by ImageMagick, under a 4 GB address-space limit.
convert "$photo" -resize '8660x5774!' -quality 90 big.jpg
kb=$( (ulimit -v 4000000 && peak "$relivox" relief big.jpg -o big.stl --quiet) )
printf '50 MP to .stl, ulimit -v 4 GB %6d %12d\n' $((kb / 1024)) $((3 * 8660 * 5774 / 1048576))
