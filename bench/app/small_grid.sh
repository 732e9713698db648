#!/bin/bash
# One photograph through `convert` to STL, the modeller's 101 x 101 grid: through the
# adaptive mesher against the same command with --max-error 0 (two triangles a cell, no
# mesher), as whole processes; medians over several, and the processor time of each beside
# its wall time (a grid that fits in a cache is meshed on one thread).
# usage: small_grid.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs="${2:-40}"
work="$build/bench-small-grid"
mkdir -p "$work"
photo="$build/share/pictures/coffee.jpg"
[ -f "$photo" ] || { echo "no sample photograph in $build/share/pictures" >&2; exit 1; }
hyperfine -N -w 3 -r "$runs" --export-json "$work/times.json" \
  "$build/relivox convert $photo -o $work/adaptive.stl -q" \
  "$build/relivox convert $photo -o $work/full.stl -q --max-error 0" >/dev/null
/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
a, b = json.load(open(sys.argv[1]))["results"]
for name, r in (("mesher", a), ("--max-error 0", b)):
    cpu = r["user"] + r["system"]
    print(f"{name:14} median {r['median']*1e3:6.2f} ms, processor {cpu*1e3:6.2f} ms ({cpu / r['mean']:.2f} x its wall time)")
print(f"mesher / --max-error 0: {a['median'] / b['median']:.2f} x (goal 1.3 x)")
PY
