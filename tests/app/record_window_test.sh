#!/usr/bin/env bash
# Records a session in the real window under Xvfb (browse, pick, a random effect, save, exit,
# driven by xdotool) and replays the recording headless: both runs must leave the same files. Every
# step waits for what it needs to see on the screen, with a generous bound, instead of sleeping.
set -u
. "$(cd "$(dirname "$0")" && pwd)/xvfb_session.sh"
bin=$1
share=$2
work=$3
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/window" "$work/replay"
cd "$work" || exit 1

# A picture of our own: a grey ramp, brought to the browser by relivox import.
convert -size 200x320 gradient:black-white -rotate 90 ramp.png || fail "cannot make the picture"
"$bin" import ramp.png -o window/ramp.pcx || fail "relivox import failed"
cp window/ramp.pcx replay/
cp "$share/modeller.vga" window/
cp "$share/modeller.vga" replay/

start_xvfb

(cd window && exec "$bin" --record session.rvx) >"$work/app.log" 2>&1 &
app=$!
find_window

# Holds the left button at (x, y) until the check passes, then lets go.
press_until() {
  local x=$1 y=$2 what=$3
  shift 3
  point "$x" "$y"
  xdotool mousedown 1
  wait_for 60 "$@" || fail "$what"
  xdotool mouseup 1
}

black=srgb\(0,0,0\)
listblue=srgb\(0,0,170\)
green=srgb\(85,255,85\)
point 620 475
wait_for 60 pixel_is 586 223 "srgb(255,255,255)" || fail "the panel was not drawn"
press_until 585 398 "no thumbnails" pixel_is 150 50 "srgb(255,255,255)"
press_until 149 50 "the picture was not converted" pixel_is_not 586 116 "$black"
# "randomz" from the effect list: its numbers come from the time of day.
# The button is held until the screen shows the press was seen: a program slowed down (by
# the sanitizers, or a busy machine) may not read the mouse within a quick click.
press_until 89 334 "the effect list did not open" pixel_is 150 7 "$listblue"
press_until 150 402 "the effect list did not close" pixel_is_not 150 7 "$listblue"
press_until 589 427 "no save dialog" pixel_is 300 104 "$green"
press_until 370 174 "the save dialog did not close" pixel_is_not 300 104 "$green"
wait_for 30 test -s window/relivox.ASC || fail "relivox.ASC was not written"
press_until 589 456 "no exit dialog" pixel_is 300 104 "$green"
point 150 174
xdotool mousedown 1
exited() { ! kill -0 "$app" 2>/dev/null; }
wait_for 60 exited || fail "the program did not end after Ok"
xdotool mouseup 1 2>/dev/null
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || { cat "$work/app.log"; fail "exit status $status"; }

cp window/session.rvx replay/
(cd replay && "$bin" --replay session.rvx >"$work/replay.log" 2>&1) || { cat "$work/replay.log"; fail "the recording did not replay"; }
for f in model.dta relivox.ASC; do
  cmp -s "window/$f" "replay/$f" || fail "$f differs between the window and the replay of its recording"
done
echo "PASS ($(grep -c . window/session.rvx) script lines)"
