#!/usr/bin/env bash
# A 12-megapixel colour photograph (4000 x 3000, JPEG quality 90) to a relief at the
# defaults, whole process: the median time to .stl, .png and .3mf over RUNS processes, each
# beside its floor measured in the same run (libjpeg-turbo's `djpeg -grayscale` of the same
# file) with the ratio and the goal, and beside the floor with the durable write of the same
# bytes added (`dd conv=fsync`); then the peak memory of the 12 MP run and of a 50 MP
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

# The files once, so that the floor of writing each durably can be timed on the same bytes:
# `dd conv=fsync` over the last copy, which, like the rename over the old file, frees it.
for format in stl png 3mf; do
  "$relivox" relief "$photo" -o "made.$format" --quiet
  cp "made.$format" "copy.$format"
done
hyperfine -N --style none -w 3 -r "$runs" --export-json times.json \
  "djpeg -grayscale -outfile /dev/null $photo" \
  "$relivox relief $photo -o out.stl --quiet" \
  "$relivox relief $photo -o out.png --quiet" \
  "$relivox relief $photo -o out.3mf --quiet" \
  "dd if=made.stl of=copy.stl bs=1M conv=fsync status=none" \
  "dd if=made.png of=copy.png bs=1M conv=fsync status=none" \
  "dd if=made.3mf of=copy.3mf bs=1M conv=fsync status=none" >/dev/null 2>&1
python3 - times.json "$runs" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
ms = [statistics.median(r["times"]) * 1000 for r in results]
floor = ms[0]
print(f"12 MP JPEG to a relief at the defaults, median of {sys.argv[2]} processes")
print(f"{'':8}{'ms':>8}{'djpeg ms':>10}{'ratio':>7}{'goal':>6}   {'durable write ms':>16}{'djpeg + write':>15}{'ratio':>7}")
for k, (name, goal) in enumerate(((".stl", 1.5), (".png", 1.5), (".3mf", 2.0))):
    ours, write = ms[1 + k], ms[4 + k]
    print(f"{name:8}{ours:8.1f}{floor:10.1f}{ours / floor:7.2f}{goal:6.1f}   {write:16.1f}{floor + write:15.1f}"
          f"{ours / (floor + write):7.2f}")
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
