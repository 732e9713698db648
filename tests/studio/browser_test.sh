#!/usr/bin/env bash
# The studio end to end in Debian's chromium, driven by playwright-core (installed from npm
# into the build tree at the first run): the page saves an STL, which must be byte for byte
# what the command line the page shows writes; then TERM ends the server cleanly.
#   browser_test.sh RELIVOX SOURCE_DIR PHOTO WORK
set -u
relivox=$1 source=$2 photo=$3 work=$4
playwright_version=1.66.1

chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ] || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "SKIP: needs chromium, node and npm (scripts/install-deps test)"
  exit 77
fi
modules=$work/../studio-npm
if [ "$(node -p "require('$modules/node_modules/playwright-core/package.json').version" 2>/dev/null)" != "$playwright_version" ]; then
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-save --no-audit --no-fund --loglevel=error "playwright-core@$playwright_version" ||
    { echo "FAIL: cannot install playwright-core"; exit 1; }
fi

rm -rf "$work"
mkdir -p "$work/folder"
cp "$photo" "$work/folder/"
cd "$work/folder" || exit 1
"$relivox" studio --port 0 . >"$work/server.log" 2>&1 &
server=$!
address=""
for _ in $(seq 300); do
  address=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$work/server.log" | head -n 1)
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
fail=0
if [ -z "$address" ]; then
  echo "FAIL: the server printed no address"
  cat "$work/server.log"
  kill "$server" 2>/dev/null
  exit 1
fi

command=$(node "$source/tests/studio/browser_test.mjs" "$modules/node_modules/playwright-core" "$address" \
  "$photo" "$work/studio.png")
status=$?
if [ $status -ne 0 ]; then
  echo "FAIL: the page test failed"
  fail=1
else
  echo "the page's command line: $command"
  # The same options through the command line, into another file.
  args=${command#relivox }
  args=${args/from-page.stl/cli.stl}
  eval "\"\$relivox\" $args -q" || { echo "FAIL: $command"; fail=1; }
  cmp from-page.stl cli.stl || { echo "FAIL: the saved STL is not the command line's"; fail=1; }
fi

kill -TERM "$server"
wait "$server"
status=$?
if [ $status -ne 0 ] || ! grep -q "stopped" "$work/server.log"; then
  echo "FAIL: TERM did not end the server cleanly (status $status)"
  fail=1
fi
[ $fail -eq 0 ] && echo "PASS"
exit $fail
