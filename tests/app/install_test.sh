#!/usr/bin/env bash
# Installs the program into a fresh prefix and checks that the installed program finds its
# window module there: the command line runs, and without a display the window path loads
# the module and SDL and says that no display is available (not that the module is missing).
set -u
cmake=$1
build=$2
prefix=$3
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
bin="$prefix/bin/relivox"
[ -x "$bin" ] || fail "no $bin"
[ -f "$prefix/lib/relivox/relivox-window.so" ] || fail "the window module is not installed"
[ -f "$prefix/share/relivox/modeller.vga" ] || fail "the artwork is not installed"
"$bin" --version | grep -q '^relivox ' || fail "--version"
mkdir -p "$prefix/work"
cd "$prefix/work" || exit 1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LD_DEBUG=files LD_DEBUG_OUTPUT="$prefix/loaded" \
  "$bin" </dev/null 2>&1)
status=$?
echo "$out"
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
case "$out" in *"no display"*) ;; *) fail "the window path did not reach SDL" ;; esac
grep -q "$prefix/bin/../lib/relivox/relivox-window.so" "$prefix"/loaded.* || fail "the module was not loaded from the prefix"
# A folder without the screen image: the message names the installed copy.
printf 'polls 3\nclose\npolls 1\n' > run.rvx
out=$("$bin" --replay run.rvx 2>&1)
status=$?
echo "$out"
[ "$status" -eq 1 ] || fail "without modeller.vga: exit status $status, not 1"
case "$out" in *"Copy the installed $prefix/share/relivox/modeller.vga into this folder."*) ;;
  *) fail "the message does not name the installed modeller.vga" ;; esac
echo "PASS"
