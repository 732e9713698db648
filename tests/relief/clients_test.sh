#!/bin/bash
# Reliefs as the programs that print and render them read them: admesh finds nothing to fix,
# PrusaSlicer reports STL, OBJ and 3MF manifold in one part and slices them to G-code, assimp
# reads STL, OBJ and 3MF with the expected counts, and Python's zipfile finds the 3MF a plain
# zip (no ZIP64 fields, valid dates, every CRC right). A tool that is not installed is passed by; with
# none of them the test is skipped (77).
# Usage: clients_test.sh RELIVOX PHOTO WORKDIR
set -u
relivox=$(realpath "$1") photo=$(realpath "$2") work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { sed -n "s/^$2 *[:=] *\([-0-9.]*\).*/\1/p" <<<"$1" | head -1; }

# The triangles that relief reports for a file it writes.
declare -A triangles
make() {
  local out=$1; shift
  local line
  line=$("$relivox" relief "$@" -o "$out") || { fail "relief $* -o $out"; return; }
  triangles[$out]=$(sed -n 's/.*mm, \([0-9]*\) triangles.*/\1/p' <<<"$line")
  echo "$line"
}
make relief.stl "$photo" --pitch 1
make relief.obj "$photo" --pitch 1
make relief.3mf "$photo" --pitch 1
make litho.stl "$photo" --pitch 1 --lithophane --border 3 --smooth 0.5
make fine.stl "$photo" --pitch 0.2 --border 2 --border-height 5
make ascii.stl "$photo" --pitch 2 --ascii --invert --gamma 1.5

tools=0
if command -v admesh >/dev/null; then
  tools=$((tools + 1))
  for f in relief.stl litho.stl fine.stl ascii.stl; do
    report=$(admesh "$f")
    [ "$(field "$report" "Number of facets")" = "${triangles[$f]}" ] || fail "admesh $f: facets"
    for zero in "Total disconnected facets" "Degenerate facets" "Edges fixed" "Facets removed" "Facets added" \
                "Facets reversed" "Backwards edges"; do
      [ "$(field "$report" "$zero")" = "0" ] || fail "admesh $f: $zero is not 0"
    done
    [ "$(field "$report" "Number of parts")" = "1" ] || fail "admesh $f: not one part"
    volume=$(sed -n 's/.*Volume *: *\([0-9.]*\).*/\1/p' <<<"$report")
    awk -v v="$volume" 'BEGIN { exit !(v > 0) }' || fail "admesh $f: volume $volume"
  done
fi

if command -v prusa-slicer >/dev/null; then
  tools=$((tools + 1))
  for f in relief.stl relief.obj relief.3mf litho.stl; do
    info=$(prusa-slicer --info "$f" 2>&1)
    grep -q "manifold = yes" <<<"$info" || fail "prusa-slicer $f: not manifold"
    [ "$(field "$info" number_of_parts)" = "1" ] || fail "prusa-slicer $f: not one part"
    [ "$(field "$info" number_of_facets)" = "${triangles[$f]}" ] || fail "prusa-slicer $f: facets"
  done
  for f in relief.stl relief.obj relief.3mf; do
    prusa-slicer -g "$f" --output "$f.gcode" >/dev/null 2>&1 || fail "prusa-slicer cannot slice $f"
    grep -q "^G1 " "$f.gcode" 2>/dev/null || fail "prusa-slicer $f: no moves in the G-code"
  done
fi

if command -v assimp >/dev/null; then
  tools=$((tools + 1))
  for f in relief.stl relief.obj relief.3mf; do
    info=$(assimp info "$f" 2>&1)
    [ "$(field "$info" Faces)" = "${triangles[$f]}" ] || fail "assimp $f: faces"
    [ "$(field "$info" Meshes)" = "1" ] || fail "assimp $f: meshes"
  done
  # OBJ keeps the shared corners: the surface's and the base's border.
  vertices=$(grep -c '^v ' relief.obj)
  [ "$(field "$(assimp info relief.obj 2>&1)" Vertices)" = "$vertices" ] || fail "assimp relief.obj: vertices"
fi

if command -v python3 >/dev/null; then
  tools=$((tools + 1))
  python3 - relief.3mf <<'PY' || fail "zipfile relief.3mf"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None, "a CRC is wrong"
    names = z.namelist()
    assert names == ["[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model"], names
    for i in z.infolist():
        assert i.extract_version == 20 and i.extra == b"", (i.filename, i.extract_version, i.extra)
        year, month, day = i.date_time[:3]
        assert year >= 1980 and 1 <= month <= 12 and 1 <= day <= 31, (i.filename, i.date_time)
PY
fi

[ "$tools" -gt 0 ] || { echo "no mesh tool installed"; exit 77; }
[ "$failures" -eq 0 ] || exit 1
echo "all clients agree"
