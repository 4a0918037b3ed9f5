#!/usr/bin/env bash
# Two './run test' of one build folder at once: the second finds the server the first started and
# uses it, the first ends meanwhile, and the server lives until the second ends, which stops it.
# Wine, its server and the build tools are stand-ins; each step waits for the one before it.
set -euo pipefail
run=$1
work=$(mktemp -d)
mkdir -p "$work/bin" "$work/build/wineprefix"
touch "$work/build/wineprefix/.ready"
mkfifo "$work/ready" "$work/a.gate" "$work/b.gate"
# The gates stay open here too, so that whatever way the test ends it lets every run finish, with
# its stand-ins still in place, before it removes them.
exec 4<>"$work/a.gate" 5<>"$work/b.gate"
finish() {
  echo go >&4
  echo go >&5
  wait
  kill "$(cat "$work/server.pid" 2>/dev/null)" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# One server per prefix: a second start exits with status 2, as Wine's does.
cat >"$work/bin/wineserver" <<'STUB'
#!/usr/bin/env bash
pid=$STUB_WORK/server.pid
running() { [ -f "$pid" ] && kill -0 "$(cat "$pid")" 2>/dev/null; }
case $1 in
  -p*) running && exit 2; sleep 1000000 </dev/null >/dev/null 2>&1 & echo $! >"$pid" ;;
  -k) running && kill "$(cat "$pid")"; rm -f "$pid"; echo stopped >>"$STUB_WORK/stops" ;;
esac
exit 0
STUB
cat >"$work/bin/wine" <<'STUB'
#!/usr/bin/env bash
case $1 in
  *desktopkeeper*) echo "desktop held" ;;
  *vaultclient*) if ls "$STUB_WORK"/*.running >/dev/null 2>&1; then echo "beside a test"; else echo alone; fi \
                   >>"$STUB_WORK/demo.log" ;;
  check) if [ -f "$STUB_WORK/server.pid" ] && kill -0 "$(cat "$STUB_WORK/server.pid")" 2>/dev/null; then
           echo "server running"; else echo "server stopped"; fi ;;
esac
exit 0
STUB
# The tests of a run: say so, wait for the test's word, then look at the server.
cat >"$work/bin/ctest" <<'STUB'
#!/usr/bin/env bash
touch "$STUB_WORK/$STUB_NAME.running"
echo "$STUB_NAME" >"$STUB_WORK/ready"
read -r _ <"$STUB_WORK/$STUB_NAME.gate"
wine check
rm "$STUB_WORK/$STUB_NAME.running"
STUB
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin/"*
export PATH=$work/bin:$PATH BUILD_DIR=$work/build STUB_WORK=$work

# A run in the background says on "ready" when its tests start and when it has ended. The test
# holds "ready" open from here on: a word is never lost to a writer that closes late.
exec 3<>"$work/ready"
start() {
  (STUB_NAME=$1 "$run" test >"$work/$1.out" 2>&1 && echo passed >"$work/$1.rc" || echo failed >"$work/$1.rc"
   echo ended >"$work/ready") &
}
heard() { # what a run should say next
  local word
  read -r word <&3
  [ "$word" = "$2" ] && return 0
  echo "Run $1 said '$word' where '$2' was due:"; cat "$work/$1.out"; exit 1
}
start a
heard a a
start b
heard b b
echo go >&4
heard a ended
echo go >&5
heard b ended

failed=0
expect() { # what, expected, actual
  [ "$2" = "$3" ] || { echo "$1: expected '$2', got '$3'"; failed=1; }
}
expect "the first run" passed "$(cat "$work/a.rc")"
expect "the second run" passed "$(cat "$work/b.rc")"
expect "the first run's server" "server running" "$(grep '^server' "$work/a.out")"
expect "the second run's server after the first ended" "server running" "$(grep '^server' "$work/b.out")"
expect "the second run's word on the server" 1 "$(grep -c 'already runs for the prefix' "$work/b.out")"
expect "stops of the server" "stopped" "$(cat "$work/stops" 2>/dev/null)"
expect "the server after both" "server stopped" "$(wine check)"

# A demo started while a test runs waits for the test's end: the two change the same state in the
# prefix. It says so at once.
mkdir -p "$work/build/bin"
touch "$work/build/bin/vaultclient.exe"
start a
heard a a
("$run" demo >"$work/demo.out" 2>&1; echo ended >"$work/ready") &
for _ in $(seq 300); do grep -q 'Waiting for the other' "$work/demo.out" && break; sleep 0.1; done
expect "the demo's word while the test runs" 1 "$(grep -c 'Waiting for the other' "$work/demo.out")"
echo go >&4
heard a ended
heard demo ended
expect "the demo" alone "$(cat "$work/demo.log" 2>/dev/null)"
exit $failed
