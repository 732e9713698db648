#!/bin/bash
# Shapes as the programs that print them read them: admesh finds nothing to fix, PrusaSlicer
# reports every shape manifold in one part and slices an arc, an upright plate, a lamp shade
# with a floor and a heart-shaped arc; the upright plate slices to at least five times the flat one's layers.
# A tool that is not installed is passed by; with neither the test is skipped (77).
# Usage: clients_test.sh RELIVOX PHOTO WORKDIR
set -u
relivox=$(realpath "$1") photo=$(realpath "$2") work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { sed -n "s/^$2 *[:=] *\([-0-9.]*\).*/\1/p" <<<"$1" | head -1; }
make() {
  local out=$1; shift
  "$relivox" relief "$photo" --pitch 1 --lithophane "$@" -o "$out" || fail "relief $* -o $out"
}
make flat.stl
make upright.stl --upright --border 3
make arc.stl --shape arc --angle 150
make arc.obj --shape arc --relief-side inside --border 2
make arc.3mf --shape arc --upright --diameter 120
make ascii.stl --shape arc --ascii
make lamp.stl --shape cylinder --diameter 60 --rim 3 --floor 2 --floor-hole 38
make cup.3mf --shape cylinder --relief-side inside --floor 1.5
make oval.stl --outline oval --border 6 --hole 4
make heart.3mf --shape arc --outline heart --border 3
solids="flat.stl upright.stl arc.stl arc.obj arc.3mf ascii.stl lamp.stl cup.3mf oval.stl heart.3mf"

tools=0
if command -v admesh >/dev/null; then
  tools=$((tools + 1))
  for f in flat.stl upright.stl arc.stl ascii.stl lamp.stl oval.stl; do
    report=$(admesh "$f")
    for zero in "Degenerate facets" "Edges fixed" "Facets removed" "Facets added" "Facets reversed" "Backwards edges"; do
      [ "$(field "$report" "$zero")" = "0" ] || fail "admesh $f: $zero is not 0"
    done
    [ "$(field "$report" "Number of parts")" = "1" ] || fail "admesh $f: not one part"
  done
fi

if command -v prusa-slicer >/dev/null; then
  tools=$((tools + 1))
  for f in $solids; do
    info=$(prusa-slicer --info "$f" 2>&1)
    grep -q "manifold = yes" <<<"$info" || fail "prusa-slicer $f: not manifold"
    [ "$(field "$info" number_of_parts)" = "1" ] || fail "prusa-slicer $f: not one part"
  done
  layers() { grep -c '^;LAYER_CHANGE' "$1" 2>/dev/null; }
  for f in flat.stl upright.stl arc.3mf lamp.stl heart.3mf; do
    prusa-slicer -g "$f" --output "$f.gcode" >/dev/null 2>&1 || fail "prusa-slicer cannot slice $f"
    grep -q "^G1 " "$f.gcode" 2>/dev/null || fail "prusa-slicer $f: no moves in the G-code"
  done
  flat=$(layers flat.stl.gcode) upright=$(layers upright.stl.gcode)
  echo "layers: flat $flat, upright $upright"
  [ "${upright:-0}" -ge $((5 * ${flat:-1})) ] || fail "the upright plate has $upright layers, the flat one $flat"
fi

[ "$tools" -gt 0 ] || { echo "no mesh tool installed"; exit 77; }
[ "$failures" -eq 0 ] || exit 1
echo "all clients agree"
