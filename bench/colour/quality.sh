#!/bin/bash
# The fit against the plain mapping on six colour photographs, with a 4- and a 6-filament set:
# the mean CIEDE2000 of each predicted look against the photograph (area-averaged to the grid),
# as the summary line of `relivox relief --filaments` reports them.
# Usage: bench/colour/quality.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
build=${1:?build folder}
out=${2:-$(mktemp -d)}
photos=$build/tools/samples/unpacked/usr/lib/python3/dist-packages/skimage/data
four="black=#141414/0.6,blue=#2E5FA8/1.2,yellow=#F2D33C/3,white=#F5F5F5/4.5"
six="black=#141414/0.6,red=#C8302A/1.2,green=#3C8D3C/1.3,blue=#2E5FA8/1.2,yellow=#F2D33C/3,white=#F5F5F5/4.5"
mkdir -p "$out"
printf '| photograph | 4 filaments: fit | plain | ratio | 6 filaments: fit | plain | ratio |\n|---|---|---|---|---|---|---|\n'
for photo in astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png retina.jpg; do
  row="| ${photo%.*} |"
  for set in "$four" "$six"; do
    line=$("$build/relivox" relief "$photos/$photo" --filaments "$set" -o "$out/${photo%.*}-$(echo "$set" | tr -cd ',' | wc -c).png" | tail -1)
    fit=$(sed -E 's/.*mean CIEDE2000 ([0-9.]+).*/\1/' <<<"$line")
    plain=$(sed -E 's/.*plain mapping ([0-9.]+).*/\1/' <<<"$line")
    row+=" $fit | $plain | $(awk -v a="$fit" -v b="$plain" 'BEGIN { printf "%.2f", a / b }') |"
  done
  echo "$row"
done
