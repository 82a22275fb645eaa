#!/usr/bin/env bash
# The replayer as others get it: `cmake --install` of its component into a
# fresh prefix, the example C program built with cc through pkg-config
# against that, and run on a module compiled from one of the tunes' scores.
# Its second of sound must be a whole second and the same bytes qblrender
# writes for the same module, and not silent.
#   tests/replayer_example.sh BUILD_DIR WORK_DIR QBLSCORE QBLRENDER
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 work=$2 qblscore=$3 qblrender=$4
rm -rf "$work"
mkdir -p "$work"
fail=0

for component in replayer replayer-dev; do
  cmake --install "$build" --component $component --prefix "$work/prefix" >>"$work/install.log"
done
PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name florisong-replayer.pc)")
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$root/replayer/example/render_second.c" \
  $(pkg-config --cflags --libs florisong-replayer) -o "$work/render_second"

"$qblscore" "$root/assets/tunes/1-garden.qbs" -o "$work/garden.qbl" >/dev/null
"$work/render_second" "$work/garden.qbl" "$work/garden.wav"
"$qblrender" "$work/garden.qbl" -l 1 -o "$work/reference.wav" >/dev/null

size=$(stat -c %s "$work/garden.wav")
want=$((44 + 44100 * 4))
if [ "$size" -ne "$want" ]; then echo "example wrote $size bytes, not $want"; fail=1; fi
if ! cmp -s "$work/garden.wav" "$work/reference.wav"; then
  echo "example's sound differs from qblrender's for the same module"; fail=1
fi
peak=$(od -An -v -t d2 -j 44 "$work/garden.wav" |
       awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }')
if [ "$peak" -lt 1000 ]; then echo "example's second is silent (peak $peak)"; fail=1; fi

# A module that cannot be read: the replayer's message and a failing exit.
if out=$("$work/render_second" "$work/missing.qbl" "$work/missing.wav"); then
  echo "example succeeded on a missing file"; fail=1
elif [ "$out" != "Cannot open file" ]; then
  echo "example on a missing file printed: $out"; fail=1
fi

[ $fail -eq 0 ] && echo "replayer example: all passed (peak $peak)"
exit $fail
