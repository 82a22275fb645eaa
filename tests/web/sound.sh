#!/usr/bin/env bash
# The replayer built to WebAssembly, run under Node, renders the first ten
# seconds of every tune byte for byte as the desktop qblrender does.
#   tests/web/sound.sh SOURCE_DIR DESKTOP_QBLRENDER WORK_DIR
set -eu
src=$1 desktop=$2 work=$3
web=$src/build-emcc/qblrender.js
command -v node >/dev/null || { echo "skipped: node is not installed"; exit 77; }
[ -f "$web" ] || { echo "no $web: run ./build.sh web"; exit 1; }
mkdir -p "$work"
status=0
for tune in 0 1 2 3 4 5 6 7 8; do
  "$desktop" --tune $tune -l 10 -o "$work/desktop-$tune.wav" >/dev/null
  node "$web" --tune $tune -l 10 -o "$work/web-$tune.wav" >/dev/null
  if cmp -s "$work/desktop-$tune.wav" "$work/web-$tune.wav"; then
    echo "tune $tune: the same $(stat -c %s "$work/web-$tune.wav") bytes"
  else
    echo "tune $tune differs: $(cmp "$work/desktop-$tune.wav" "$work/web-$tune.wav" 2>&1 | head -1)"
    status=1
  fi
done
exit $status
