#!/usr/bin/env bash
# The presenter's window case of test_screen_push in a real X server: a
# 16-bit Xvfb, SDL's X11 driver, the window read back through Xlib.
#   xvfb_push.sh TEST_SCREEN_PUSH OUTDIR
set -u
prog=$1 out=$2
mkdir -p "$out"
command -v Xvfb >/dev/null || { echo "xvfb push: Xvfb is missing"; exit 1; }

fail() { echo "xvfb push: $*"; exit 1; }

. "$(dirname "$0")/xvfb_start.sh"
trap '[ -n "${xvfb:-}" ] && kill $xvfb 2>/dev/null' EXIT
start_xvfb 320x240x16

SDL_VIDEODRIVER=x11 "$prog" --gtest_filter='ScreenPushWindow.*' >"$out/test.log" 2>&1
status=$?
cat "$out/test.log"
[ $status -eq 0 ] || fail "the window case failed"
# A case that skipped itself proved nothing.
grep -q '^\[       OK \] ScreenPushWindow\.' "$out/test.log" || fail "the window case did not run"
echo "xvfb push: passed"
