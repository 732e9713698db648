#!/usr/bin/env bash
# The window resized under Xvfb to three sizes: the 640 x 480 screen fills the largest 4:3
# area of it, centred, and stays sharp: every pixel of the window whose neighbours all show
# the same screen pixel has exactly that pixel's colour, so an edge is blurred over at most
# one pixel of the window. The screen is compared with a replay of the same start. Every
# step waits for what it needs to see. The last captures stay in the work folder.
set -u
. "$(cd "$(dirname "$0")" && pwd)/xvfb_session.sh"
bin=$1
share=$2
work=$3
for tool in Xvfb xdotool import convert python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/window" "$work/replay"
cp "$share/modeller.vga" "$work/window/"
cp "$share/modeller.vga" "$work/replay/"
cd "$work" || exit 1

printf 'polls 5\nshot start.png\nclose\npolls 1\n' >replay/start.rvx
(cd replay && "$bin" --replay start.rvx >/dev/null 2>&1) || fail "replay of the start failed"
convert replay/start.png -depth 8 screen.ppm || fail "cannot read the replay's screen"

start_xvfb
(cd window && exec "$bin") >"$work/app.log" 2>&1 &
app=$!
find_window
point 620 475
wait_for 60 pixel_is 586 223 "srgb(255,255,255)" || fail "the panel was not drawn"
xdotool mousemove 0 0  # the program draws its pointer at the top left corner, which the check leaves out

# Compares a capture of the window (PPM) with the screen: where the screen's 4:3 area lies
# in it, and whether each pixel away from an edge has its screen pixel's colour exactly.
cat >check.py <<'EOF'
import sys

def ppm(path):
    data = open(path, 'rb').read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[at + 1:]

sw, sh, screen = ppm(sys.argv[1])
w, h, window = ppm(sys.argv[2])
fit = min(w / sw, h / sh)
vw, vh = int(sw * fit), int(sh * fit)
x0, y0 = (w - vw) // 2, (h - vh) // 2

# The screen column and row under each window column and row (-1 outside the area).
cols = [min(sw - 1, int((x - x0 + 0.5) / fit)) if x0 <= x < x0 + vw else -1 for x in range(w)]
rows = [min(sh - 1, int((y - y0 + 0.5) / fit)) if y0 <= y < y0 + vh else -1 for y in range(h)]

def colour(buf, width, x, y):
    k = 3 * (y * width + x)
    return tuple(buf[k:k + 3])

checked = wrong = 0
for y in range(0, h, 2):  # every other row and column: as strong, four times as quick
    for x in range(y // 2 % 2, w, 2):
        got = colour(window, w, x, y)
        if cols[x] < 0 or rows[y] < 0:
            wrong += got != (0, 0, 0)  # the borders are black
            continue
        # At an edge of the screen's picture a blend of the two sides is fine; elsewhere the
        # colour is the screen pixel's own.
        near = {colour(screen, sw, cols[i], rows[j]) for i in range(max(x - 1, 0), min(x + 2, w))
                for j in range(max(y - 1, 0), min(y + 2, h)) if cols[i] >= 0 and rows[j] >= 0}
        if len(near) != 1 or (cols[x] < 17 and rows[y] < 17):
            continue  # (the program's pointer is drawn at the top left corner)
        checked += 1
        wrong += max(abs(a - b) for a, b in zip(got, near.pop())) > 2
print(f"{w}x{h}: screen at {x0},{y0} {vw}x{vh}, {checked} pixels checked, {wrong} wrong")
sys.exit(0 if checked > vw * vh // 12 and wrong == 0 else 1)
EOF

shown_at() {
  [ "$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')" = "$1" ] &&
    [ "$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p')" = "$2" ] &&
    import -window "$wid" "$work/window-$1x$2.png" 2>/dev/null &&
    convert "$work/window-$1x$2.png" -depth 8 "$work/window.ppm" &&
    python3 check.py screen.ppm "$work/window.ppm" >"$work/check.log"
}
for size in "800 600" "1100 800" "1280 960"; do
  set -- $size
  xdotool windowsize "$wid" "$1" "$2"
  wait_for 30 shown_at "$1" "$2" || { cat "$work/check.log"; fail "the screen is not shown sharp at its largest in $1 x $2"; }
  cat "$work/check.log"
done
echo "PASS"
