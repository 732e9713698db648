#!/bin/bash
# A filament print as PrusaSlicer takes it: the 3MF slices to G-code with one colour change
# (M600) at the top of the first layer of each swap that the STL's swap list names, in the
# layer heights the print assumes, and the solid is manifold. Skipped (77) without the slicer.
# Usage: slicer_client_test.sh RELIVOX PHOTO WORKDIR
set -u
relivox=$(realpath "$1") photo=$(realpath "$2") work=$3
command -v prusa-slicer >/dev/null || { echo "prusa-slicer is not installed"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

set=(--filaments "black=#141414/0.6,red=#C8302A/1.2,yellow=#F2D33C/3,white=#F5F5F5/4.5" --width 40 --pitch 0.5
     --layer-height 0.1 --first-layer 0.2)
"$relivox" relief "$photo" "${set[@]}" -o print.3mf || fail "relief -o print.3mf"
"$relivox" relief "$photo" "${set[@]}" -o print.stl -q || fail "relief -o print.stl"
prusa-slicer --export-gcode print.3mf -o print.gcode >slice.log 2>&1 || { cat slice.log; fail "slicing"; }

# Each swap's layer top: the height from which the new filament is printed plus a layer.
expected=$(sed -n 's/^layer [0-9]* at \([0-9.]*\) mm: load .* \(#[0-9A-F]*\)$/\1 \2/p' print.swaps.txt |
           awk '{ printf "%.2f %s\n", $1 + 0.1, $2 }')
changes=$(awk '/^;Z:/ { z = substr($0, 4) } /^;COLOR_CHANGE/ { split($0, f, ","); colour = f[3] }
               /^M600/ { printf "%.2f %s\n", z, colour }' print.gcode)
[ -n "$expected" ] || fail "no swaps in the list"
[ "$changes" = "$expected" ] || fail "colour changes at \"$changes\", the list says \"$expected\""
grep -q '^; layer_height = 0.1$' print.gcode || fail "the layer height is not 0.1"
grep -q '^; first_layer_height = 0.2$' print.gcode || fail "the first layer is not 0.2"
grep -q "^; filament_colour = #141414$" print.gcode || fail "the first filament's colour is not black"
# 4 mm tall: the first layer of 0.2 mm and 38 of 0.1 mm.
[ "$(grep -c '^;LAYER_CHANGE' print.gcode)" = 39 ] || fail "$(grep -c '^;LAYER_CHANGE' print.gcode) layers, not 39"
prusa-slicer --info print.3mf | grep -q '^manifold = yes' || fail "the solid is not manifold"

echo "colour changes: $changes"
[ "$failures" = 0 ] && echo PASS
exit $((failures > 0))
