#!/bin/bash
# The adaptive mesher against the plain greedy insertion (the peer in ../shared/peers/hmm,
# built here), as whole processes from a picture to a binary STL solid: the moon (512 x 512),
# the retina photograph (2048 x 2048) and a 1600 x 1600 picture of flat regions with sharp
# edges, at 0.1 % and 1 % of the depth. Prints each figure beside the peer's from the same
# run: median wall time over separate processes, triangles, peak memory.
# usage: [HMM_SRC=DIR] mesher_vs_greedy.sh BUILD_DIR [PROCESSES]
set -euo pipefail
build=$(realpath "$1")
runs="${2:-5}"
relivox="$build/relivox"
# The peer's source sits beside the project folder (HMM_SRC says where otherwise).
peer_src="${HMM_SRC:-$(cd "$(dirname "$0")/../.." && pwd)/../shared/peers/hmm/src}"
work="$build/bench-mesher-vs-greedy"
mkdir -p "$work"
peer="$work/hmm"
if [ ! -x "$peer" ]; then
  [ -d "$peer_src" ] || { echo "the greedy-insertion peer's source is not at $peer_src" >&2; exit 1; }
  g++ -std=c++17 -O3 -DNDEBUG -I "$peer_src" "$peer_src"/*.cpp -o "$peer" -lpthread
fi
data="$build/tools/samples/unpacked/usr/lib/python3/dist-packages/skimage/data"
[ -f "$work/moon.png" ] || cp "$data/moon.png" "$work/moon.png"
[ -f "$work/retina.png" ] || convert "$data/retina.jpg" -colorspace Gray -resize '2048x2048!' -depth 8 "$work/retina.png"
[ -f "$work/regions.png" ] || /usr/bin/python3 - "$work/regions.png" <<'PY'
import random, sys
from PIL import Image, ImageDraw
random.seed(7)
im = Image.new("L", (1600, 1600), 128)
d = ImageDraw.Draw(im)
for _ in range(60):
    x, y = random.randrange(1600), random.randrange(1600)
    w, h = random.randrange(40, 400), random.randrange(40, 400)
    shade = random.randrange(256)
    (d.ellipse if random.random() < 0.5 else d.rectangle)([x, y, x + w, y + h], fill=shade)
im.save(sys.argv[1])
PY

depth=50  # in pixels; the solid is half a mm a pixel, with a vertex on every pixel
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
triangles() { od -An -tu4 -j80 -N4 "$1" | tr -d ' '; }
# Runs "$@" $runs times; prints the median seconds and the peak KB of the last run.
measure() {
  local times=() kb=0
  for _ in $(seq "$runs"); do
    local start=$EPOCHREALTIME
    /usr/bin/time -o "$work/time" -f "%M" "$@" >/dev/null
    times+=("$(/usr/bin/python3 -c "print($EPOCHREALTIME - $start)")")
    kb=$(tail -1 "$work/time")
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $kb"
}
printf '%-8s %6s %22s %22s %22s\n' picture bound "time s (peer, ratio)" "triangles (peer, ratio)" "peak MB (peer, ratio)"
for picture in moon retina regions; do
  size=$(/usr/bin/python3 -c "from PIL import Image; print(Image.open('$work/$picture.png').width)")
  for share in 0.001 0.01; do
    ours=$(measure "$relivox" relief "$work/$picture.png" -o "$work/ours.stl" --pitch 0 --width "$((size / 2))" \
      --depth "$((depth / 2))" --base 1 --max-error "$(/usr/bin/python3 -c "print($share * $depth / 2)")" -q)
    theirs=$(measure "$peer" -z "$depth" -e "$share" -b 2 -q "$work/$picture.png" "$work/peer.stl")
    read -r t1 m1 <<<"$ours"
    read -r t2 m2 <<<"$theirs"
    n1=$(triangles "$work/ours.stl")
    n2=$(triangles "$work/peer.stl")
    /usr/bin/python3 - "$picture" "$share" "$t1" "$t2" "$n1" "$n2" "$m1" "$m2" <<'PY'
import sys
p, s, t1, t2, n1, n2, m1, m2 = sys.argv[1:]
t1, t2, n1, n2, m1, m2 = map(float, (t1, t2, n1, n2, m1, m2))
r = lambda a, b: a / b if b else float("nan")
print(f"{p:<8} {float(s)*100:5.1f}% {t1:6.3f} ({t2:6.3f}, {r(t1,t2):4.2f}x) {n1:9.0f} ({n2:9.0f}, {r(n1,n2):4.2f}x) "
      f"{m1/1024:6.1f} ({m2/1024:6.1f}, {r(m1,m2):4.2f}x)")
PY
  done
done
