#!/usr/bin/env bash
# The replayer's web module in Debian's headless Chromium
# (replayer_module.mjs): its example page loads, and a QBL module played
# through the module's AudioWorklet (into an OfflineAudioContext) comes out
# sample for sample as the desktop's qblrender --raw renders it (the
# replayer's own samples, without the program's output stage). Exits 77
# (skipped) only when Chromium, Node or npm is missing.
#   tests/web/replayer.sh SOURCE_DIR QBLSCORE DESKTOP_QBLRENDER OUT_DIR
set -eu
src=$1 qblscore=$2 desktop=$3 out=$4
for tool in chromium node npm python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$src/build-web/replayer/florisong-replayer.js" ] || { echo "no build-web/replayer/: run ./build.sh web"; exit 1; }
mkdir -p "$out"

cd "$src/tests/web"
bash npm_deps.sh

"$qblscore" "$src/assets/tunes/1-garden.qbs" -o "$out/garden.qbl" >/dev/null
"$desktop" --raw "$out/garden.qbl" -l 30 -o "$out/garden.wav" >/dev/null

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$src/build-web" >"$out/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/replayer/example.html')" 2>/dev/null && break
  sleep 0.1
done
node replayer_module.mjs "http://127.0.0.1:$port/replayer/example.html" "$out/garden.qbl" "$out/garden.wav"
