#!/usr/bin/env bash
# The README's quick start, run as written: the folder is prepared the way `make run`
# prepares run/ (headless, so the demo plays in run/demo/), then every line of the block
# after the "quick-start" mark runs there; each must succeed and write what it names.
set -euo pipefail
bin=$1
work=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
share="$(dirname "$bin")/share"
[ -f "$share/pictures/coffee.jpg" ] || { echo "SKIP: the sample photographs were not built"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY "$top/scripts/run-modeller" "$(dirname "$bin")" run >prepare.log 2>&1 ||
  { cat prepare.log; echo "FAIL: preparing run/ failed"; exit 1; }
# The indented lines after the mark, up to the first line that is not indented.
lines=$(awk '/<!-- quick-start -->/ {on = 1; next} on && /^    / {print substr($0, 5); next} on {exit}' "$top/README.md")
[ -n "$lines" ] || { echo "FAIL: no quick-start block in README.md"; exit 1; }
ran=0
while IFS= read -r line; do
  echo "\$ $line"
  bash -euc "$line" || { echo "FAIL: $line"; exit 1; }
  # A cd holds for the lines after it.
  case "$line" in "cd "*) cd "$(echo "${line#cd }" | awk '{print $1}')" ;; esac
  for out in $(echo "$line" | grep -o -- '-o [^ ]*' | cut -c4-); do
    [ -s "$out" ] || { echo "FAIL: $line wrote no $out"; exit 1; }
  done
  ran=$((ran + 1))
done <<<"$lines"
[ "$ran" -ge 3 ] || { echo "FAIL: only $ran quick-start lines"; exit 1; }
echo "the quick start ran: $ran lines"
