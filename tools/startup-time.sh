#!/usr/bin/env bash
# Start-up as the listener meets it: from starting the program's process to
# its first frame on the screen, for the whole process (loading the binary
# and SDL, the platform, every module's tables, the first tune, the first
# frame drawn and flipped). The program, run with SDL's dummy drivers and
# FLORISONG_EXIT_AFTER_FIRST_FRAME set, prints the wall-clock time of its
# first flip and ends; the time is taken here just before the process
# starts. Prints the median and the fastest of RUNS runs, in milliseconds.
#   tools/startup-time.sh [BUILD_DIR] [RUNS] [-r<w>x<h>]
set -eu
build=${1:-build}
runs=${2:-21}
size=${3:--r320x240}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy FLORISONG_EXIT_AFTER_FIRST_FRAME=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for ((i = 0; i < runs; i++)); do
  start=$EPOCHREALTIME
  "$build/florisong" -w "$size" >/dev/null 2>"$tmp/err"
  shown=$(sed -n 's/^first frame at //p' "$tmp/err")
  if [ -z "$shown" ]; then
    echo "startup-time: the program showed no first frame:" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  awk -v a="$start" -v b="$shown" 'BEGIN { printf "%.2f\n", (b - a) * 1000 }'
done | sort -n >"$tmp/ms"
median=$(awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }' "$tmp/ms")
fastest=$(head -n 1 "$tmp/ms")
echo "start-up to the first frame ($size, $runs runs): median $median ms, fastest $fastest ms"
