#!/bin/sh
# Peak memory of relief and convert batches against the bound the README states: the batch
# budget (1 GB) beside the program's own memory, for every format and several -j. Also the
# bytes a grid vertex takes on the way to each format, the figures of kReliefFormatCosts.
# Usage: bench/app/batch_memory.sh [BUILD] [PHOTOS] [MEGAPIXELS]
set -eu
build=${1:-build}
count=${2:-16}
mp=${3:-24}
relivox=$(cd "$build" && pwd)/relivox
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

side=$(awk -v mp="$mp" 'BEGIN { printf "%dx%d", sqrt(mp * 1e6 * 4 / 3), sqrt(mp * 1e6 * 3 / 4) }')
# Progressive: the decoder holds every coefficient, the costliest kind of JPEG.
convert -size "$side" plasma:fractal -quality 90 -interlace Plane photo.jpg
for n in $(seq 1 "$count"); do ln -s photo.jpg "p$n.jpg"; done

peak() { /usr/bin/time -f %M "$@" -q 2>&1 >/dev/null | tail -1; }  # KB
convert -size 32x32 xc:gray small.png
own=$(peak "$relivox" convert small.png -o own.asc --resolution 1)
bound=$(( 1048576 + own ))
echo "$count photographs of $side ($mp MP); stated bound: 1 GB budget + $own KB of the program = $bound KB"
printf '%-10s %-6s %5s %12s %8s\n' command format -j "peak KB" "of bound"
for j in 1 4 15 64; do
  for format in stl 3mf obj png; do
    rm -rf out
    kb=$(peak "$relivox" relief p*.jpg -o out --format "$format" -j "$j")
    printf '%-10s %-6s %5s %12s %7s%%\n' relief "$format" "$j" "$kb" $(( 100 * kb / bound ))
  done
  rm -rf out
  kb=$(peak "$relivox" convert p*.jpg -o out --format stl -j "$j")
  printf '%-10s %-6s %5s %12s %7s%%\n' convert stl "$j" "$kb" $(( 100 * kb / bound ))
done

# Bytes a vertex: one relief at a vertex a pixel of a 2000 x 2000 grey PNG (4 M vertices),
# less the same run on a 2 x 2 grid's worth of work.
convert -size 2000x2000 plasma:fractal -colorspace gray grid.png
base=$(peak "$relivox" relief grid.png -o base.png --pitch 100)
echo "bytes a vertex at the peak (4 M vertices, 2000 x 2000 PNG at --pitch 0):"
for format in stl obj 3mf png; do
  kb=$(peak "$relivox" relief grid.png -o "v.$format" --pitch 0 --width 400)
  echo "  $format: $(( (kb - base) * 1024 / 4000000 ))"
done
