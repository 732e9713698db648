# Sourced by the real-window tests: a private Xvfb display, the program's window found on
# it, and the small steps they share. Every wait is bounded and polls for what it needs to
# see instead of sleeping. Needs $work (the test's folder) and sets $app for the caller.

fail() { echo "FAIL: $*"; exit 1; }

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
  local bound=$1
  shift
  local deadline=$((SECONDS + bound))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
  done
}

# Starts Xvfb on a free display and exports DISPLAY; the program ($app) and Xvfb are ended
# when the test ends. Without -noreset the server resets each time its last client leaves
# (as the probe below does), and a program that connects during the reset finds no display.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  app=""
  trap 'kill $app $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
  wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
  # The program finds no display if it connects before the server answers.
  wait_for 30 xdotool getdisplaygeometry >/dev/null 2>&1 || { cat "$work/xvfb.log"; fail "Xvfb does not answer"; }
}

# The program's window: the one of that name that already holds the whole screen (a window
# may be found before it has its final size, or one that is going away). Sets wid, width and
# scale, or fails the test.
wid=""
width=0
scale=1
find_window_once() {
  local id w
  for id in $(xdotool search --name '^relivox$' 2>/dev/null); do
    w=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')
    if [ "${w:-0}" -ge 640 ]; then
      wid=$id
      width=$w
      return 0
    fi
  done
  return 1
}
# Polls for the window for at most 60 seconds, and stops early once the program has ended.
find_window() {
  local deadline=$((SECONDS + 60)) found=1
  until find_window_once && found=0; do
    [ $SECONDS -lt $deadline ] || break
    [ -z "$app" ] || kill -0 "$app" 2>/dev/null || break
  done
  if [ $found -ne 0 ]; then
    local id
    for id in $(xdotool search --name '^relivox$' 2>/dev/null); do
      echo "window $id: $(xdotool getwindowgeometry --shell "$id" 2>&1 | tr '\n' ' ')"
    done
    [ -f "$work/app.log" ] && tail -n 5 "$work/app.log"
    echo "DISPLAY=$DISPLAY"; tail -n 5 "$work/xvfb.log"
    fail "no relivox window of at least 640 pixels"
  fi
  scale=$((width / 640))
}

# The colour of the program's pixel (x, y), from a capture of the window.
grab() { import -window "$wid" "$work/grab.png" 2>/dev/null; }
pixel_is() {
  grab || return 1
  local c
  c=$(convert "$work/grab.png" -format "%[pixel:p{$(($1 * scale + scale / 2)),$(($2 * scale + scale / 2))}]" info: 2>/dev/null)
  [ "$c" = "$3" ]
}
pixel_is_not() { ! pixel_is "$@" && [ -s "$work/grab.png" ]; }
point() { xdotool mousemove --window "$wid" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2)); }
