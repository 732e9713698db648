#!/bin/bash
# One photograph through `convert` to STL, the modeller's 101 x 101 grid: through the
# adaptive mesher against the same command with --max-error 0 (two triangles a cell, no
# mesher), as whole processes; medians over several, and the processor time of each beside
# its wall time (a grid that fits in a cache is meshed on one thread). The two commands take
# turns, process by process, so that a change in the machine's load meets both alike.
# usage: small_grid.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs="${2:-40}"
work="$build/bench-small-grid"
mkdir -p "$work"
photo="$build/share/pictures/coffee.jpg"
[ -f "$photo" ] || { echo "no sample photograph in $build/share/pictures" >&2; exit 1; }
/usr/bin/python3 - "$build/relivox" "$photo" "$work" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
relivox, photo, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
commands = {
    "mesher": [relivox, "convert", photo, "-o", f"{work}/adaptive.stl", "-q"],
    "--max-error 0": [relivox, "convert", photo, "-o", f"{work}/full.stl", "-q", "--max-error", "0"],
}
wall = {name: [] for name in commands}
cpu = {name: [] for name in commands}
for run in range(runs + 3):  # the first three warm the caches and are not counted
    for name, command in commands.items():
        start = time.perf_counter()
        child = subprocess.Popen(command)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        if status != 0:
            sys.exit(f"{' '.join(command)} failed")
        if run >= 3:
            wall[name].append(elapsed)
            cpu[name].append(usage.ru_utime + usage.ru_stime)
median = {name: statistics.median(times) for name, times in wall.items()}
for name in commands:
    c = statistics.median(cpu[name])
    print(f"{name:14} median {median[name]*1e3:6.2f} ms, processor {c*1e3:6.2f} ms ({c / median[name]:.2f} x its wall time)")
print(f"mesher / --max-error 0: {median['mesher'] / median['--max-error 0']:.2f} x (goal 1.3 x)")
PY
