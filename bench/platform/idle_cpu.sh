#!/usr/bin/env bash
# Measures what the real window costs while nothing happens: CPU share of one core and
# wake-ups per second over 10 s at idle and while the file-name field waits for keys, under
# Xvfb. Then how long the hint takes to appear over a control and, with the wand, over the
# model. Goals: 1 % of a core or less, the hint after about one second.
#   usage: bench/platform/idle_cpu.sh BUILD [SECONDS]
set -u
build=$(cd "${1:?usage: $0 BUILD [SECONDS]}" && pwd)
seconds=${2:-10}
work=$(mktemp -d)
mkdir -p "$work/run"
cp "$build/share/modeller.vga" "$work/run/"
fail() { echo "idle_cpu: $*" >&2; exit 1; }
wait_for() {
  local bound=$1
  shift
  local deadline=$((SECONDS + bound))
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; done
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
(cd "$work/run" && exec "$build/relivox") >/dev/null 2>&1 &
app=$!
wid=""
find_window() { wid=$(xdotool search --name '^relivox$' 2>/dev/null | head -n 1); [ -n "$wid" ]; }
wait_for 30 find_window || fail "no window"
scale=$(($(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p') / 640))
point() { xdotool mousemove --window "$wid" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2)); }
pixel_is() {
  import -window "$wid" "$work/grab.png" 2>/dev/null || return 1
  [ "$(convert "$work/grab.png" -format "%[pixel:p{$(($1 * scale + scale / 2)),$(($2 * scale + scale / 2))}]" info:)" = "$3" ]
}
white=srgb\(255,255,255\)
point 620 475
wait_for 60 pixel_is 586 223 "$white" || fail "the panel was not drawn"

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$app/stat"; }
wakeups() { awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {n += $2} END {print n}' "/proc/$app/status"; }
measure() {
  local c0 w0 t0 c1 w1 t1
  c0=$(cpu); w0=$(wakeups); t0=$(date +%s.%N)
  sleep "$seconds"
  c1=$(cpu); w1=$(wakeups); t1=$(date +%s.%N)
  awk -v c="$((c1 - c0))" -v w="$((w1 - w0))" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v what="$1" \
    'BEGIN {s = t1 - t0; printf "%-34s %6.2f %% of a core, %7.1f wake-ups/s over %.1f s\n", what, 100 * c / hz / s, w / s, s}'
}
# Seconds from the pointer coming to rest at (x, y) until its hint box shows (the box of a
# pointer right of the middle has a white margin 3 left and 6 up of it).
hint_time() {
  point "$1" "$2"
  local t0 t1
  t0=$(date +%s.%N)
  wait_for 60 pixel_is $(($1 - 3)) $(($2 - 6)) "$white" || fail "no hint at $1 $2"
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v what="$3" 'BEGIN {printf "%-34s %6.2f s (including the screen grabs)\n", what, b - a}'
}

point 300 240
sleep 1
measure "idle over the model area:"
hint_time 585 398 "hint over the browse button:"
point 40 88
xdotool mousedown 1 mouseup 1
sleep 1
measure "while the file-name field waits:"
xdotool key Return
point 89 243  # the wand tool
xdotool mousedown 1 mouseup 1
point 500 200
sleep 0.5
hint_time 300 240 "hint with the wand over the model:"
