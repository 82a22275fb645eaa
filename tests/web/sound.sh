#!/usr/bin/env bash
# The replayer built to WebAssembly, with SIMD and without (the build for
# browsers that lack it), run under Node, decodes the first ten seconds of
# every tune sample for sample as the desktop qblrender renders them.
#   tests/web/sound.sh SOURCE_DIR DESKTOP_QBLRENDER WORK_DIR
set -eu
src=$1 desktop=$2 work=$3
command -v node >/dev/null || { echo "skipped: node is not installed"; exit 77; }
for tree in build-emcc build-emcc-nosimd; do
  [ -f "$src/$tree/decode_tune.js" ] || { echo "no $tree/decode_tune.js: run ./build.sh web"; exit 1; }
done
mkdir -p "$work"
status=0
for tune in 0 1 2 3 4 5 6 7 8; do
  "$desktop" --tune $tune -l 10 -o "$work/desktop-$tune.wav" >/dev/null
  for tree in build-emcc build-emcc-nosimd; do
    node "$src/$tree/decode_tune.js" $tune 10 "$work/web-$tune.raw"
    python3 - "$work/desktop-$tune.wav" "$work/web-$tune.raw" "$tune ($tree)" <<'PY' || status=1
import sys, wave
with wave.open(sys.argv[1]) as w:
    desktop = w.readframes(w.getnframes())
web = open(sys.argv[2], 'rb').read()
tune = sys.argv[3]
if desktop == web and len(web) == 10 * 44100 * 4:
    print(f"tune {tune}: the same {len(web) // 4} sample frames")
else:
    first = next((i for i, (a, b) in enumerate(zip(desktop, web)) if a != b), min(len(desktop), len(web)))
    print(f"tune {tune} differs: {len(desktop)} and {len(web)} bytes, first difference at sample frame {first // 4}")
    sys.exit(1)
PY
  done
done
exit $status
