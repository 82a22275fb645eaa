#!/usr/bin/env bash
# Start-up as the listener meets it: from starting the program's process to
# its first frame on the screen, for the whole process (loading the binary
# and SDL, the platform, every module's tables, the first tune, the first
# frame drawn and flipped). The program, run with FLORISONG_EXIT_AFTER_FIRST_FRAME
# set, prints the wall-clock time of its first flip and ends; the time is
# taken here just before the process starts. Beside it, in alternate runs,
# build/bench_bare_window: a bare SDL program that opens the same window
# and flips it once. Prints the median and the fastest of RUNS runs of
# each, in milliseconds, and the program's median as a multiple of the
# bare one's.
#   tools/startup-time.sh [BUILD_DIR] [RUNS] [-r<w>x<h>] [dummy|x11]
# dummy (the default) uses SDL's dummy video driver; x11 a real window on
# an Xvfb server of its own.
set -eu
build=${1:-build}
runs=${2:-21}
size=${3:--r320x240}
video=${4:-dummy}
export SDL_AUDIODRIVER=dummy FLORISONG_EXIT_AFTER_FIRST_FRAME=1
tmp=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT

if [ "$video" = x11 ]; then
  # Xvfb names its display on the descriptor once it accepts connections.
  Xvfb -displayfd 3 -screen 0 3840x2160x16 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
  xvfb=$!
  for ((i = 0; i < 200; i++)); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  [ -s "$tmp/display" ] || { echo "startup-time: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n 1 "$tmp/display") SDL_VIDEODRIVER=x11
else
  export SDL_VIDEODRIVER=dummy
fi

# One run of a program: milliseconds from its start to its first flip. A
# connection to the X server now and then fails at once; such a run is
# tried again, twice at most.
first_frame_ms() {
  local start shown try
  for try in 1 2 3; do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$tmp/err" || true
    shown=$(sed -n 's/^first frame at //p' "$tmp/err")
    [ -z "$shown" ] || break
  done
  if [ -z "$shown" ]; then
    echo "startup-time: $1 showed no first frame:" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  awk -v a="$start" -v b="$shown" 'BEGIN { printf "%.2f\n", (b - a) * 1000 }'
}

for ((i = 0; i < runs; i++)); do
  first_frame_ms "$build/florisong" -w "$size" >>"$tmp/program"
  first_frame_ms "$build/bench_bare_window" "$size" >>"$tmp/bare"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -n "$1" | head -n 1; }
p=$(median "$tmp/program") b=$(median "$tmp/bare")
echo "start-up to the first frame ($size, $video video, $runs runs): median $p ms, fastest $(fastest "$tmp/program") ms;" \
  "the bare SDL window: median $b ms, fastest $(fastest "$tmp/bare") ms; program / bare $(awk -v p="$p" -v b="$b" 'BEGIN { printf "%.2f", p / b }') x"
