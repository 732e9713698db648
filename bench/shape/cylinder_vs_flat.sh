#!/bin/bash
# A 12-megapixel JPEG end to end as a 100 mm cylinder lithophane against the same flat plate,
# both to STL at the default pitch (and a lamp shade with a floor, and an oval plate); the
# median wall time of RUNS processes of each.
# Usage: cylinder_vs_flat.sh RELIVOX PHOTO_12MP.jpg [RUNS]
# (bench_relief writes relivox-bench-12mp.jpg into the temporary folder on its first run.)
set -euo pipefail
relivox=$(realpath "$1") photo=$(realpath "$2") runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# "WALL CPU": the medians of the wall time and of the processor time (user + system) over the
# runs; on a shared machine the processor time is the steadier of the two.
time_of() {
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %S" -o "$work/time" \
      "$relivox" relief "$photo" --lithophane --width 100 "$@" -o "$work/out.stl" --quiet
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time"
  done >"$work/times"
  echo "$(cut -d' ' -f1 "$work/times" | median) $(cut -d' ' -f2 "$work/times" | median)"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " ");
  printf "wall %.2f s (%.2f x), cpu %.2f s (%.2f x)", x[1], x[1] / y[1], x[2], x[2] / y[2] }'; }
flat=$(time_of)
cylinder=$(time_of --shape cylinder)
lamp=$(time_of --shape cylinder --rim 3 --floor 2 --floor-hole 20)
oval=$(time_of --outline oval --border 3)
echo "flat plate:       $(ratio "$flat" "$flat")"
echo "cylinder:         $(ratio "$cylinder" "$flat")"
echo "lamp with floor:  $(ratio "$lamp" "$flat")"
echo "oval plate:       $(ratio "$oval" "$flat")"
