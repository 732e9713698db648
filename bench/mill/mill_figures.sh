#!/bin/bash
# `relivox mill` end to end on a 12-megapixel photograph (the sample coffee.jpg scaled up to
# 4000 x 3000 with a little noise, made once with ImageMagick): 100 mm wide, ball:3, stepover
# 0.3 mm. Prints each process's wall time and their median, and the file's size against one
# line per grid point of the raster.
# usage: mill_figures.sh BUILD_DIR [PROCESSES] [MORE relivox mill OPTIONS...]
set -euo pipefail
build="$1"
runs="${2:-5}"
shift $(( $# > 1 ? 2 : 1 ))
top=$(cd "$(dirname "$0")/../.." && pwd)
work="$build/bench/mill-figures"
mkdir -p "$work"
photo="$work/mill-12mp.jpg"
if [ ! -f "$photo" ]; then
  convert "$top/tests/data/import/coffee.jpg" -resize '4000x3000!' -attenuate 0.3 +noise Gaussian -quality 90 "$photo"
fi
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  line=$("$build/relivox" mill "$photo" -o "$work/part.nc" --width 100 --tool ball:3 --stepover 0.3 "$@")
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc)")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "$line"
echo "median ${median} s over $runs processes (${times[*]})"
# One line per grid point: the part is 100 x 75 mm on a 0.2 mm grid, 501 x 376 vertices; the
# raster has 251 lines 0.3 mm apart, each through all 501 vertex columns.
lines=$(wc -l < "$work/part.nc")
bytes=$(wc -c < "$work/part.nc")
raster_points=$(( 251 * 501 ))
echo "file: $lines lines, $bytes bytes; one line per grid point would be $raster_points lines" \
  "(about $(( raster_points * 29 )) bytes at 29 bytes a line)"
