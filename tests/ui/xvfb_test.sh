#!/usr/bin/env bash
# The window under a real X server: starts Xvfb on a free display and runs the real-input
# test there, xdotool acting as the planner's mouse and keyboard. Exits 77 (skipped) when
# Xvfb or xdotool is missing. Stops the Xvfb it started.
set -u
gui_tests="$1"
if ! command -v Xvfb > /dev/null || ! command -v xdotool > /dev/null; then
  echo "Xvfb test skipped: needs the Debian packages xvfb and xdotool"
  exit 77
fi
work="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
WCLUSTER_XVFB_TEST=1 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" \
  "$gui_tests" --gtest_filter='RealInput.*'
