#!/usr/bin/env bash
# Takes a picture of the settings dialog: runs the picture test under Xvfb with Wine's X11 driver,
# in a prefix of its own (the ordinary prefix uses the null driver, which draws nothing).
# usage: picture.sh TEST_EXE PREFIX PNG [GTEST_FILTER]
set -u
exe=$1 prefix=$2 png=$3 filter=${4:-DialogPicture.*}

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: no dialog picture taken (apt-get install xvfb)"
  exit 77
fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
if [ ! -f "$prefix/.ready" ]; then
  rm -rf "$prefix"
  wine wineboot --init </dev/null >/dev/null 2>&1
  # No window manager under Xvfb: Wine draws the frames and captions itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.ready"
fi

# Xvfb takes a display number nobody uses and writes it once it accepts connections: two of these
# scripts at once (two builds' tests) never share a screen that one of them then takes away.
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" </dev/null >/dev/null 2>&1 &
xvfb=$!
cleanup() { wineserver -k 2>/dev/null; kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
trap cleanup EXIT
for _ in $(seq 600); do [ -s "$number" ] || ! kill -0 "$xvfb" 2>/dev/null && break; sleep 0.1; done
display=$(tr -dc 0-9 <"$number")
rm -f "$number"
if [ -z "$display" ]; then
  echo "Xvfb gave no display within a minute: no dialog picture taken"
  exit 1
fi
export DISPLAY=":$display"

# Wine's helpers must not inherit ctest's pipes: start them first, detached from them.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
# A crash ends the program with a backtrace on its output; the crash dialog would wait, unseen on
# the virtual screen, until the test's timeout.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1

mkdir -p "$(dirname "$png")"
rm -f "$png"
MFCWIN_PICTURE="Z:$(echo "$png" | tr / '\\')" wine "$exe" --gtest_filter="$filter" --gtest_color=no </dev/null
rc=$?
[ $rc -eq 0 ] && [ -s "$png" ] && echo "picture: $png"
exit $rc
