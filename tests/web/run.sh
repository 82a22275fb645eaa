#!/usr/bin/env bash
# The page in Debian's headless Chromium, served from 127.0.0.1:
# browser_test.mjs at 1280 x 720 with the mouse and at a phone's 390 x 844
# by touch; rotate_test.mjs (a phone turned from portrait to landscape and
# back); pause_test.mjs (a pause holds the song); page_test.mjs (the
# failures, the keyboard, the policy, offline, the build without SIMD);
# touch_test.mjs (the text box under a finger, and the wheel);
# present_test.mjs (the canvas takes only the changed rectangles, and
# holds the program's own pixels).
# Exits 77 (skipped) only when Chromium, Node or npm is missing.
#   tests/web/run.sh SOURCE_DIR DESKTOP_QBLRENDER OUT_DIR
set -eu
src=$1 desktop=$2 out=$3
for tool in chromium node npm python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$src/build-web/index.html" ] || { echo "no build-web/index.html: run ./build.sh web"; exit 1; }
mkdir -p "$out"

# playwright-core as the lock file pins it; it brings no browser.
cd "$src/tests/web"
bash npm_deps.sh

# What the third petal must make heard: tune 2 as the desktop renders it;
# and the first tune, which the pause test holds the page's sound against.
"$desktop" --tune 2 -l 4 -o "$out/tune2.wav" >/dev/null
"$desktop" --tune 0 -l 20 -o "$out/tune0.wav" >/dev/null

# serve [serve.py options]: serves build-web/ and sets $url; every server
# started ends with this script.
servers=()
trap 'for s in "${servers[@]}"; do kill "$s" 2>/dev/null; done' EXIT
serve() {
  local log=$out/server-${#servers[@]}.port
  python3 "$src/tests/web/serve.py" "$src/build-web" "$@" >"$log" 2>"$out/server.log" &
  servers+=($!)
  for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.05; done
  url="http://127.0.0.1:$(cat "$log")/"
}

status=0
serve
node browser_test.mjs "$url" "$out/tune2.wav" "$out" 1280x720 || status=1
node browser_test.mjs "$url" "$out/tune2.wav" "$out" 390x844 touch || status=1
node rotate_test.mjs "$url" "$out" || status=1
node pause_test.mjs "$url" "$out/tune0.wav" || status=1
node page_test.mjs "$src/build-web" "$out" || status=1
node touch_test.mjs "$url" "$out" || status=1
node present_test.mjs "$url" || status=1
exit $status
