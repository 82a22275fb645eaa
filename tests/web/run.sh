#!/usr/bin/env bash
# The page in Debian's headless Chromium (browser_test.mjs), served from
# 127.0.0.1: at 1280 x 720 with the mouse and at a phone's 390 x 844 by
# touch, and turned from portrait to landscape and back (rotate_test.mjs).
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
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null
fi

# What the third petal must make heard: tune 2 as the desktop renders it.
"$desktop" --tune 2 -l 4 -o "$out/tune2.wav" >/dev/null

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$src/build-web" >"$out/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done

status=0
node browser_test.mjs "http://127.0.0.1:$port/" "$out/tune2.wav" "$out" 1280x720 || status=1
node browser_test.mjs "http://127.0.0.1:$port/" "$out/tune2.wav" "$out" 390x844 touch || status=1
node rotate_test.mjs "http://127.0.0.1:$port/" "$out" || status=1
exit $status
