#!/usr/bin/env bash
# The real window under Xvfb, driven by xdotool: clicks made while a text field waits are not
# acted on afterwards, the pointer is held inside its limits, and the window keeps its minimum
# size. Every step waits for what it needs to see, with a generous bound, instead of sleeping.
set -u
. "$(cd "$(dirname "$0")" && pwd)/xvfb_session.sh"
bin=$1
share=$2
work=$3
for tool in Xvfb xdotool xprop import convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/run"
cp "$share/modeller.vga" "$work/run/"
cd "$work" || exit 1

start_xvfb

(cd run && exec "$bin") >"$work/app.log" 2>&1 &
app=$!
find_window

# A rectangle of program pixels x1 y1 x2 y2 from the last grab, as text to compare.
crop() {
  convert "$work/grab.png" -crop "$((($3 - $1 + 1) * scale))x$((($4 - $2 + 1) * scale))+$(($1 * scale))+$(($2 * scale))" \
    +repage -depth 8 rgb:- 2>/dev/null | od -An -tx1 | tr -d ' \n'
}
all_white() { grab && [ "$(convert "$work/grab.png" -crop "$((($3 - $1 + 1) * scale))x$((($4 - $2 + 1) * scale))+$(($1 * scale))+$(($2 * scale))" -format '%[fx:minima]' info:)" = 1 ]; }
crop_differs() { grab && [ "$(crop "$@")" != "$before" ]; }
press() { point "$1" "$2"; xdotool mousedown 1; }
release() { xdotool mouseup 1; }

red=srgb\(170,0,0\)
white=srgb\(255,255,255\)
point 620 475
wait_for 60 pixel_is 50 470 "$red" || fail "the main screen did not appear"
wait_for 60 pixel_is 586 223 "$white" || fail "the panel was not drawn"

# --- The minimum size: the window asks for it and comes back to it when made smaller.
xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'minimum size: 640 by 480' || fail "no minimum size hint"
xdotool windowsize "$wid" 300 200
big_enough() {
  local w h
  w=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
  h=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^HEIGHT=//p')
  [ "$w" -ge 640 ] && [ "$h" -ge 480 ]
}
wait_for 30 big_enough || fail "the window stayed smaller than 640 x 480"
xdotool windowsize "$wid" $((640 * scale)) $((480 * scale))
wait_for 30 pixel_is 586 223 "$white" || fail "the panel is not shown after the resize"
echo "minimum size kept"

# --- Clicks while the file-name field waits for keys are not acted on after Enter.
grab
before=$(crop 4 34 99 51)  # the Res X buttons and value
press 40 88
wait_for 30 all_white 8 79 95 86 || fail "the file-name field did not open"
release
for k in 1 2 3; do
  point 12 42
  xdotool click 1
done
xdotool type --delay 20 ab
xdotool key Return
# The loop runs again once a hint comes up over a control (after a second of stillness);
# by then any queued click would long have stepped the resolution.
# The hint box of a pointer right of the middle has a white margin 3 left of it and 6 up.
hint_over() { point "$1" "$2"; wait_for 30 pixel_is $(($1 - 3)) $(($2 - 6)) "$white"; }
hint_over 585 398 || fail "no hint over the browse button after the entry"
grab
[ "$(crop 4 34 99 51)" = "$before" ] || fail "clicks made while the field waited were acted on"
echo "queued clicks dropped"

# A click while the program reads the mouse does step the resolution.
grab
before=$(crop 4 34 99 51)
press 12 42
wait_for 30 crop_differs 4 34 99 51 || fail "a click on Res X - did nothing"
release

# --- The pointer stays inside the limits: Load Partial confines it to the bitmap preview.
# The press comes once the program is reading the mouse again (its hint is up).
hint_over 580 110 || fail "no hint over the bitmap preview"
xdotool mousedown 1
point 300 300
eval "$(xdotool getwindowgeometry --shell "$wid" | sed 's/^/WIN_/')"
inside() {
  local x y X Y
  eval "$(xdotool getmouselocation --shell)"
  x=$(((X - WIN_X) / scale))
  y=$(((Y - WIN_Y) / scale))
  [ "$x" -ge 536 ] && [ "$x" -le 636 ] && [ "$y" -ge 66 ] && [ "$y" -le 166 ]
}
wait_for 30 inside || { xdotool getmouselocation; echo "window $WIN_X $WIN_Y"; fail "the pointer stayed outside the Load Partial limits"; }
release
echo "pointer held inside its limits"

# --- EXIT and Ok; the file holds a resolution that the real click stepped down.
green=srgb\(85,255,85\)
press 589 456
wait_for 30 pixel_is 300 104 "$green" || fail "no exit dialog"
release
press 150 174
exited() { ! kill -0 "$app" 2>/dev/null; }
wait_for 60 exited || fail "the program did not end after Ok"
release 2>/dev/null
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || { cat "$work/app.log"; fail "exit status $status"; }
resx=$(sed -n 2p run/model.dta | tr -d '\r')
# How many steps the held button made depends on how long the screen grab took; the queued
# clicks were checked on the screen above.
[ "$resx" -lt 100 ] && [ "$resx" -ge 1 ] || fail "Res X is $resx"
echo "PASS"
