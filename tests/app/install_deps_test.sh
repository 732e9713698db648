#!/usr/bin/env bash
# scripts/install-deps against a stand-in package manager that finds nothing installed and
# prints pages of progress: `run` asks for no test package, each step is one line, and a
# failing step shows the end of apt's output and fails.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work/bin"
cd "$work" || exit 1

# Nothing is installed; apt-get prints noise, records what it is asked to install, and
# fails the install when FAIL_INSTALL is set. sudo and id stand in for a root shell.
cat >bin/dpkg-query <<'EOF'
#!/bin/sh
exit 1
EOF
cat >bin/apt-get <<'EOF'
#!/bin/sh
i=0
while [ $i -lt 200 ]; do echo "Get:$i http://deb.example/ progress"; i=$((i + 1)); done
case " $* " in
  *" install "*)
    shift 4
    echo "$@" >"$WORK/installed"
    if [ -n "${FAIL_INSTALL:-}" ]; then echo "E: Unable to locate package $1" >&2; exit 100; fi ;;
esac
exit 0
EOF
printf '#!/bin/sh\n"$@"\n' >bin/sudo
printf '#!/bin/sh\necho 0\n' >bin/id
chmod +x bin/*
export PATH="$work/bin:$PATH" WORK="$work"

fail=0
check() {
  if ! eval "$2"; then
    echo "FAIL: $1"
    fail=1
  fi
}

test_only="clang libclang-rt-14-dev libgtest-dev libbenchmark-dev xvfb xdotool imagemagick python3-pil netpbm
  python3-ezdxf assimp-utils admesh prusa-slicer lib3mf-dev"

out=$("$top/scripts/install-deps" run 2>&1)
status=$?
check "run succeeds" '[ $status -eq 0 ]'
check "run prints one line per step, not apt's progress: $out" '[ "$(printf "%s\n" "$out" | wc -l)" -eq 3 ]'
check "run says what it installs" 'printf "%s\n" "$out" | grep -q "^install-deps: installing .*libsdl2-dev"'
for p in $test_only; do
  check "run installs $p" '! grep -qw -- "$p" installed'
done
for p in build-essential cmake ninja-build libsdl2-dev libpng-dev libjpeg62-turbo-dev libcli11-dev libheif-dev; do
  check "run leaves out $p" 'grep -qw -- "$p" installed'
done

out=$("$top/scripts/install-deps" test 2>&1)
status=$?
check "test succeeds" '[ $status -eq 0 ]'
for p in $test_only libsdl2-dev; do
  check "test leaves out $p" 'grep -qw -- "$p" installed'
done

out=$(FAIL_INSTALL=1 "$top/scripts/install-deps" run 2>&1)
status=$?
check "a failed install fails" '[ $status -eq 1 ]'
check "a failed install names its step" 'printf "%s\n" "$out" | grep -q "^install-deps: failed: installing"'
check "a failed install shows apt's message" 'printf "%s\n" "$out" | grep -q "E: Unable to locate package"'
check "a failed install shows only the end of the log" '[ "$(printf "%s\n" "$out" | wc -l)" -lt 40 ]'

out=$("$top/scripts/install-deps" everything 2>&1)
status=$?
check "an unknown set is a usage error" '[ $status -eq 2 ]'
exit $fail
