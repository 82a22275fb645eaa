#!/usr/bin/env bash
# Measures Florisong's figures side by side in one run and prints them as
# Markdown: the replayer against a lean mixing loop, the compositor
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
if grep -q ',true,' "$tmp/replayer.csv"; then
  echo "figures: a replayer benchmark failed:" >&2
  grep ',true,' "$tmp/replayer.csv" >&2
  exit 1
fi
echo "## Replayer against the lean mixing loop"
echo
echo "Time per 1/50 s of sound, as the audio callback asks for it; \"decode\" is all of it (song clock, voice"
echo "frames, sample steps and buffers, mixing), \"mixing\" the mixer alone. \"lean\" is a two-pass loop over"
echo "the voices that sound in each replayer frame, \"ring\" the same loop ring modulating the voices the"
echo "replayer ring modulates; each benchmark's sound is checked against qbl_DecodeFrame's."
echo
echo "| case | channels (sounding) | time per 1/50 s | x real time (fastest run) | decode / lean | decode / ring | mixing / ring |"
echo "|---|---|---|---|---|---|---|"
# Columns by the header's names; each run's row first (the fastest is
# kept), then the medians.
awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
  $1 ~ /manual_time"$/ { if (!($1 in best) || $3 < best[$1]) best[$1] = $3 }
  $1 ~ /_median"$/ {
  run = $1; sub(/_median"$/, "\"", run)
  name = $1; gsub(/"|\/manual_time_median/, "", name)
  sub(/^BM_Tune\//, "tune ", name); sub(/^BM_WorstCase\//, "worst case, ", name)
  sub(/^BM_Channels\/channels:/, "busy tune widened, ", name); sub(/\/hz:/, " ch, ", name)
  sub(/^BM_RingStress/, "16 ring-modulated voices, 44100", name)
  if (name ~ /^tune /) name = name ", 44100"
  printf "| %s Hz | %d (%.1f) | %.1f us | %.0f (%.0f) | %.2f | %.2f | %.2f |\n", name, $col["channels"],
    $col["sounding"], $3 / 1000, $col["x_realtime"], 20000000 / best[run], $col["vs_lean"], $col["vs_ring"],
    $col["mix_vs_ring"] }' "$tmp/replayer.csv" | tee "$tmp/replayer.md"
echo

# Separate runs: a CSV report wants the same counters in every benchmark.
"$build/bench_show" --benchmark_filter='^(frame|frame_whole|busy_garden|busy_garden_whole|quiet_garden)/' --benchmark_min_time=0.2 "${reps[@]}" 2>/dev/null >"$tmp/show.csv"
"$build/bench_show" --benchmark_filter='^start_up' --benchmark_min_time=0.2 "${reps[@]}" 2>/dev/null >"$tmp/start.csv"
echo "## Compositor against clearing and copying a frame"
echo
echo "Time per frame of the compositor (\`render\`: measuring what the frame draws, copying the background"
echo "and clearing the layer and hit maps where it changed, drawing the part's objects there, the outline pass"
echo "over them, the volume bar), and in brackets that time as a multiple of a memset of the two maps and a"
echo "memcpy of the background at the same size, whole."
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
echo "The busy garden: the mean frame over 20 s of garden with a listener (tune petals plucked, a text box"
echo "opened, dragged and scrolled, the butterflies knocked down, a flower regrown), and the quiet garden:"
echo "the mean frame over 20 s of garden ticking on with nothing touched (the sun turns, the stalks sway,"
echo "clouds and butterflies fly). \"frozen\" is part 7 above, one moment drawn again and again, where"
echo "only what changes by itself (the caption fading in) repaints; \"whole\" is the same with every frame"
echo "repainted whole, as the frame after a part change or a resize is."
echo
echo "| garden | 1920 x 1080 | 3840 x 2160 |"
echo "|---|---|---|"
for kind in busy "busy, whole" quiet frozen "frozen, whole"; do
  row="| $kind |"
  for s in 1920x1080 3840x2160; do
    case $kind in
      busy) n="\"busy_garden/$s/iterations:1/manual_time_median\"" ;;
      "busy, whole") n="\"busy_garden_whole/$s/iterations:1/manual_time_median\"" ;;
      quiet) n="\"quiet_garden/$s/iterations:1/manual_time_median\"" ;;
      frozen) n="\"frame/$s/part7/manual_time_median\"" ;;
      *) n="\"frame_whole/$s/part7/manual_time_median\"" ;;
    esac
    t=$(awk -F, -v n="$n" '$1 == n { printf "%.2f ms (%.1f x)", $3 / 1000, $NF }' "$tmp/show.csv")
    row="$row ${t:-n/a} |"
  done
  echo "$row" | tee -a "$tmp/garden.md"
done
echo

echo "## Start-up"
echo
for size in -r320x240 -r1920x1080; do
  for video in dummy x11; do
    # A failed measurement (an X server too busy to open windows) is
    # reported in the table and the rest goes on.
    line=$(tools/startup-time.sh "$build" 21 $size $video) || line="start-up ($size, $video video): the measurement failed"
    echo "- whole process, $line" | tee -a "$tmp/start.md"
  done
done
inproc=$(awk -F, '/^"start_up_to_first_frame.*_median"/ { printf "%.1f ms", $3 }' "$tmp/start.csv")
echo "- in one process, the recorder from nothing to the first composed frame (platform, buffers, tables, the first tune, one tick; no process start, no waiting): $inproc"
echo

echo "## qblrender"
echo
# Ten minutes of tune 2 into a new file, whole process, against the decode
# of the same ten minutes alone on one thread (bench_render; the replayer
# table's tune 2 is its first 70 seconds, a lighter stretch): x real time
# by the wall clock and by the processor time the process used (user and
# system). The file is flushed to its disk before it is renamed into place,
# so a render into the temporary directory waits for the disk; one into
# /dev/shm (memory) shows the same work without it. Each run writes a new
# file: renaming over the run before's would time freeing its blocks too.
"$build/bench_render" --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null >"$tmp/render.csv"
if grep -q ',true,' "$tmp/render.csv"; then
  echo "figures: a render benchmark failed:" >&2
  grep ',true,' "$tmp/render.csv" >&2
  exit 1
fi
bench_x() { awk -F, -v n="\"$1/tune2/600s/iterations:1/manual_time_median\"" 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
  $1 == n { print $col["x_realtime"] }' "$tmp/render.csv"; }
decode=$(bench_x decode_alone)
in_memory=$(bench_x render_in_memory)
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v r="$1" -v d="$decode" 'BEGIN { printf "%.2f", r / d }'; }
# render_to DIR: medians of five whole-process renders into DIR, as
# "wall cpu" x real time.
render_to() {
  for ((i = 0; i < 5; i++)); do
    rm -f "$1/florisong-figures-$$.wav"
    /usr/bin/time -f '%e %U %S' -o "$tmp/time" "$build/qblrender" --tune 2 -l 600 -o "$1/florisong-figures-$$.wav"
    awk '{ printf "%.1f %.1f\n", 600 / $1, 600 / ($2 + $3) }' "$tmp/time"
  done >"$tmp/render"
  rm -f "$1/florisong-figures-$$.wav"
  echo "$(cut -d' ' -f1 "$tmp/render" | median) $(cut -d' ' -f2 "$tmp/render" | median)"
}
read -r disk disk_cpu < <(render_to "$tmp")
echo "- the decode alone, the same ten minutes on one thread: $(printf %.0f "$decode") x real time; the render's six threads into memory (no file): $(printf %.0f "$in_memory") x ($(ratio "$in_memory") x the decode)"
echo "- \`qblrender --tune 2 -l 600 -o FILE\`, whole process, FILE in the temporary directory (flushed to the disk; medians of 5): $disk x real time by the wall clock ($(ratio "$disk") x the decode alone), $disk_cpu x by processor time ($(ratio "$disk_cpu") x)"
shm=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  read -r shm shm_cpu < <(render_to /dev/shm)
  echo "- the same with FILE in /dev/shm (memory, no disk to wait for): $shm x real time by the wall clock ($(ratio "$shm") x the decode alone), $shm_cpu x by processor time ($(ratio "$shm_cpu") x)"
fi
echo

echo "## Ratios against the goals"
echo
awk -F'|' '$2 ~ /^ tune / { v = $6 + 0; if (v > worst) worst = v } END { printf "- every tune <= 1.1 x the lean loop: the largest %.2f x\n", worst }' "$tmp/replayer.md"
awk -F'|' '$2 ~ /worst case, 44100|ring-modulated/ { split($5, x, " "); gsub(/^ +| +$/, "", $2); printf "- %s: %.2f x the ring loop (<= 1.15), %s x real time (>= 1000)\n", $2, $7, x[1] }' "$tmp/replayer.md"
echo "- qblrender whole process / decode alone (>= 0.75), by the wall clock: $(ratio "$disk") into a file on the disk${shm:+, $(ratio "$shm") into a file in memory}"
awk -F'|' '$2 == " busy " || $2 == " quiet " { gsub(/ /, "", $2); split($3, a, "[()]"); split($4, b, "[()]")
  printf "- %s garden (<= %s the clear-and-copy): %s at 1920 x 1080, %s at 3840 x 2160\n", $2, $2 == "busy" ? "1.0 x" : "0.5 x", a[2], b[2] }' "$tmp/garden.md"
sed -n 's/.*(\(-r[0-9x]*\), x11 video.*program \/ bare \([0-9.]*\) x/- first frame under Xvfb at \1 (<= 1.1 x the bare SDL window): \2 x/p' "$tmp/start.md"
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
