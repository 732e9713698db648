#!/bin/bash
# A 12-megapixel JPEG end to end as a 100 mm cylinder lithophane against the same flat plate,
# both to STL at the default pitch; the median wall time of RUNS processes of each.
# Usage: cylinder_vs_flat.sh RELIVOX PHOTO_12MP.jpg [RUNS]
# (bench_relief writes relief-12mp.jpg into its working folder on its first run.)
set -euo pipefail
relivox=$(realpath "$1") photo=$(realpath "$2") runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
time_of() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$relivox" relief "$photo" --lithophane --width 100 "$@" -o "$work/out.stl" --quiet
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | median
}
flat=$(time_of)
cylinder=$(time_of --shape cylinder)
lamp=$(time_of --shape cylinder --rim 3 --floor 2 --floor-hole 20)
echo "flat plate:       $flat s"
echo "cylinder:         $cylinder s ($(echo "scale=2; $cylinder / $flat" | bc) x)"
echo "lamp with floor:  $lamp s ($(echo "scale=2; $lamp / $flat" | bc) x)"
