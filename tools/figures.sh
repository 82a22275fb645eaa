#!/usr/bin/env bash
# Measures Florisong's figures side by side in one run and prints them as
# Markdown: the replayer against a minimal mixing loop, the compositor
# against clearing and copying a frame, start-up to the first frame, and
# peak memory. Benchmarks run five times; the tables show medians (and for
# the replayer's speed also the fastest run, the least disturbed on a
# shared machine).
#   tools/figures.sh [BUILD_DIR]   (a RelWithDebInfo build with benchmarks)
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
reps=(--benchmark_repetitions=5 --benchmark_format=csv)

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)), build type RelWithDebInfo, medians of five runs; the machine was shared, so absolute times move with its load while the ratios, measured in the same run, hold."
echo

"$build/bench_replayer" --benchmark_min_time=0.2 "${reps[@]}" 2>/dev/null >"$tmp/replayer.csv"
echo "## Replayer against the minimal mixing loop"
echo
echo "Time per 1/50 s of sound, as the audio callback asks for it; \"decode\" is all of it (song clock, voice"
echo "frames, sample steps and buffers, mixing), \"mixing\" the mixer alone; both as a multiple of the minimal"
echo "loop over the same voices and samples."
echo
echo "| case | channels | time per 1/50 s | x real time (fastest run) | decode / minimal | mixing / minimal |"
echo "|---|---|---|---|---|---|"
# Columns: 1 name, 3 real_time (ns), 11 channels, 12 mix_vs_minimal, 13 vs_minimal, 14 x_realtime.
# Each run's row first (the fastest is kept), then the medians.
awk -F, '$1 ~ /manual_time"$/ { if (!($1 in best) || $3 < best[$1]) best[$1] = $3 }
  $1 ~ /_median"$/ {
  run = $1; sub(/_median"$/, "\"", run)
  name = $1; gsub(/"|\/manual_time_median/, "", name)
  sub(/^BM_Tune\//, "tune ", name); sub(/^BM_WorstCase\//, "worst case, ", name)
  sub(/^BM_Channels\/channels:/, "busy tune widened, ", name); sub(/\/hz:/, " ch, ", name)
  if (name ~ /^tune /) name = name ", 44100"
  printf "| %s Hz | %d | %.1f us | %.0f (%.0f) | %.2f | %.2f |\n", name, $11, $3 / 1000, $14,
    20000000 / best[run], $13, $12 }' "$tmp/replayer.csv"
echo

# Separate runs: a CSV report wants the same counters in every benchmark.
"$build/bench_show" --benchmark_filter='^frame/' --benchmark_min_time=0.2 "${reps[@]}" 2>/dev/null >"$tmp/show.csv"
"$build/bench_show" --benchmark_filter='^start_up' --benchmark_min_time=0.2 "${reps[@]}" 2>/dev/null >"$tmp/start.csv"
echo "## Compositor against clearing and copying a frame"
echo
echo "Time per frame of the compositor (\`render\`: clearing the layer and hit maps, copying the background,"
echo "drawing the part's objects, the outline pass, the volume bar), and in brackets that time as a multiple"
echo "of a memset of the two maps and a memcpy of the background at the same size."
echo
echo "| part | 320 x 240 | 1920 x 1080 | 3840 x 2160 |"
echo "|---|---|---|---|"
names=(x "1 stars and first title" "2 planet slides in" "3 planet sinks" "4 stars leave" \
  "5 sunrise" "6 flowers grow" "7 garden" "8 sunset")
for p in 1 2 3 4 5 6 7 8; do
  row="| ${names[$p]} |"
  for s in 320x240 1920x1080 3840x2160; do
    t=$(awk -F, -v n="\"frame/$s/part$p/manual_time_median\"" \
      '$1 == n { printf "%.2f ms (%.1f x)", $3 / 1000, $NF }' "$tmp/show.csv")
    row="$row ${t:-n/a} |"
  done
  echo "$row"
done
echo

echo "## Start-up"
echo
tools/startup-time.sh "$build" 21 -r320x240 | sed 's/^/- whole process, /'
tools/startup-time.sh "$build" 21 -r1920x1080 | sed 's/^/- whole process, /'
inproc=$(awk -F, '/^"start_up_to_first_frame.*_median"/ { printf "%.1f ms", $3 }' "$tmp/start.csv")
echo "- in one process, the recorder from nothing to the first composed frame (platform, buffers, tables, the first tune, one tick; no process start, no waiting): $inproc"
echo

echo "## Peak memory"
echo
echo "| run | peak resident memory |"
echo "|---|---|"
for size in 320x240 640x480 1920x1080; do
  /usr/bin/time -f '%M' -o "$tmp/mem" "$build/florisong-shots" -r$size -t 4000 \
    -e 'click@3000:#2' -e 'click@3100:#11' -e 'click@3300:#19' >/dev/null
  echo "| the whole show at $size (recorder) | $(( $(cat "$tmp/mem") / 1024 )) MB |"
done
/usr/bin/time -f '%M' -o "$tmp/mem" timeout --preserve-status -s INT 15 "$build/florisong" -w >/dev/null 2>&1 || true
echo "| the program itself, 15 s at 320 x 240 | $(( $(cat "$tmp/mem") / 1024 )) MB |"
