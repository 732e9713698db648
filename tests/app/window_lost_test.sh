#!/usr/bin/env bash
# The window lost from outside under Xvfb: destroyed by another client (xdotool windowclose),
# the program's connection killed (xdotool windowkill), and the X server itself ended. Each
# must end the session as a close does: model.dta written, the lock and the thumbnails
# removed, the recording ended with `close` and replaying to the same model; status 0 for
# the close, non-zero when the display was lost. Every step waits for what it needs to see.
set -u
. "$(cd "$(dirname "$0")" && pwd)/xvfb_session.sh"
bin=$1
share=$2
work=$3
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
convert -size 200x320 gradient:black-white -rotate 90 ramp.png || fail "cannot make the picture"
"$bin" import ramp.png -o ramp.pcx >/dev/null || fail "relivox import failed"

press_until() {
  local x=$1 y=$2 what=$3
  shift 3
  point "$x" "$y"
  xdotool mousedown 1
  wait_for 60 "$@" || fail "$what"
  xdotool mouseup 1
}
exited() { ! kill -0 "$app" 2>/dev/null; }

# One session: browse, pick the picture (a converted model and a thumbnail cache), then the
# window is lost in the given way; checks the status and what is left in the folder.
lose_window() {
  local how=$1 expect=$2 dir="$work/$1"
  mkdir -p "$dir/replay"
  cp "$share/modeller.vga" ramp.pcx "$dir/"
  cp "$share/modeller.vga" ramp.pcx "$dir/replay/"
  rm -f "$work/display"
  start_xvfb
  (cd "$dir" && exec "$bin" --record session.rvx) >"$dir/app.log" 2>&1 &
  app=$!
  find_window
  point 620 475
  wait_for 60 pixel_is 586 223 "srgb(255,255,255)" || fail "$how: the panel was not drawn"
  press_until 585 398 "$how: no thumbnails" pixel_is 150 50 "srgb(255,255,255)"
  press_until 149 50 "$how: the picture was not converted" pixel_is_not 586 116 "srgb(0,0,0)"
  [ -f "$dir/0.BRW" ] && [ -f "$dir/.relivox.lock" ] || fail "$how: no cache or lock while running"
  case $how in
    windowclose) xdotool windowclose "$wid" ;;
    windowkill) xdotool windowkill "$wid" ;;
    server) kill "$xvfb" ;;
  esac
  wait_for 60 exited || fail "$how: the program did not end"
  wait "$app"
  local status=$?
  app=""
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  if [ "$expect" = zero ]; then
    [ "$status" -eq 0 ] || { cat "$dir/app.log"; fail "$how: exit status $status, not 0"; }
  else
    [ "$status" -ne 0 ] && [ "$status" -lt 128 ] || { cat "$dir/app.log"; fail "$how: exit status $status"; }
    grep -q "display was lost" "$dir/app.log" || { cat "$dir/app.log"; fail "$how: the loss is not said"; }
  fi
  [ "$(tr -cd '\n' <"$dir/model.dta" | wc -c)" -eq 20405 ] || fail "$how: model.dta is not whole"
  [ ! -e "$dir/.relivox.lock" ] || fail "$how: the lock is left behind"
  [ ! -e "$dir/0.BRW" ] || fail "$how: the thumbnail cache is left behind"
  grep -v '^polls' "$dir/session.rvx" | tail -n 1 | grep -qx close || fail "$how: the recording does not end with close"
  cp "$dir/session.rvx" "$dir/replay/"
  (cd "$dir/replay" && "$bin" --replay session.rvx >replay.log 2>&1) || { cat "$dir/replay/replay.log"; fail "$how: the recording does not replay"; }
  cmp -s "$dir/model.dta" "$dir/replay/model.dta" || fail "$how: the replay gives another model"
  echo "$how: status $status, model.dta whole, lock and cache removed, the recording replays"
}

lose_window windowclose zero
lose_window windowkill nonzero
lose_window server nonzero
echo "PASS"
