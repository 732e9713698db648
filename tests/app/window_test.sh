#!/usr/bin/env bash
# Drives the real window under Xvfb with xdotool: start, save as DXF, exit. Checks that the
# window shows what the replay shows and that the files are written. Every step waits for
# what it needs to see on the screen, with a generous bound, instead of sleeping.
set -u
. "$(cd "$(dirname "$0")" && pwd)/xvfb_session.sh"
bin=$1
share=$2
work=$3
for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/window" "$work/replay"
cp "$share/modeller.vga" "$work/window/"
cp "$share/modeller.vga" "$work/replay/"
cd "$work" || exit 1

start_xvfb

# Started the way `make run` starts it, in its own working directory.
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/run-modeller" "$(dirname "$bin")" "$work/window" >"$work/app.log" 2>&1 &
app=$!
wid=""
find_window
echo "window $wid at scale $scale"

red=srgb\(170,0,0\)
green=srgb\(85,255,85\)
lightred=srgb\(255,85,85\)

# Start-up is done when the panel is drawn: the info box in its red, the mask preview white.
point 620 475
wait_for 60 pixel_is 50 470 "$red" || fail "the main screen did not appear"
wait_for 60 pixel_is 586 223 "srgb(255,255,255)" || fail "the panel was not drawn"

# The same start under replay; the window must show the same picture (the pointer aside).
printf 'polls 5\nshot start.png\nclose\npolls 1\n' >replay/start.rvx
(cd replay && "$bin" --replay start.rvx >/dev/null 2>&1) || fail "replay of the start failed"
grab
convert "$work/grab.png" -sample "$((100 / scale))%" -type TrueColor "$work/window-start.png"
convert replay/start.png -type TrueColor "$work/replay-start.png"
diff=$(compare -metric AE "$work/window-start.png" "$work/replay-start.png" null: 2>&1)
echo "pixels that differ from the replay: $diff"
[ "${diff%%.*}" -lt 300 ] 2>/dev/null || fail "window and replay differ in $diff pixels"

# "Save Current Model": hold the button until the dialog shows its green title bar.
point 589 427
xdotool mousedown 1
wait_for 30 pixel_is 300 104 "$green" || fail "no save dialog"
xdotool mouseup 1
# The DXF mark turns light red.
point 212 154
xdotool mousedown 1
wait_for 30 pixel_is 215 153 "$lightred" || fail "the DXF mark did not turn on"
xdotool mouseup 1
# Save: the dialog closes and the file is written.
point 370 174
xdotool mousedown 1
wait_for 30 pixel_is_not 300 104 "$green" || fail "the save dialog did not close"
xdotool mouseup 1
wait_for 30 test -s window/relivox.DXF || fail "relivox.DXF was not written"

# "EXIT to DOS Prompt", then Ok.
point 589 456
xdotool mousedown 1
wait_for 30 pixel_is 300 104 "$green" || fail "no exit dialog"
xdotool mouseup 1
point 150 174
xdotool mousedown 1
exited() { ! kill -0 "$app" 2>/dev/null; }
wait_for 60 exited || fail "the program did not end after Ok"
xdotool mouseup 1 2>/dev/null
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || { cat "$work/app.log"; fail "exit status $status"; }

lines=$(tr -cd '\n' <window/model.dta | wc -c)
[ "$lines" -eq 20405 ] || fail "model.dta has $lines lines"
tail -c 5 window/relivox.DXF | od -c | grep -q 'E   O   F  \\r  \\n' || fail "relivox.DXF does not end with EOF"
dxflines=$(tr -cd '\n' <window/relivox.DXF | wc -c)
[ "$dxflines" -eq $((19 + 9801 * 30 + 3)) ] || fail "relivox.DXF has $dxflines lines"
echo "PASS"
