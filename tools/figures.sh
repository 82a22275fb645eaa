#!/usr/bin/env bash
# Measures Florisong's figures side by side in one run and prints them as
# Markdown: replayer speed per tune, frame cost per scene part at three
# screen sizes, start-up to the first frame, and peak memory.
#   tools/figures.sh [BUILD_DIR]   (a RelWithDebInfo build with benchmarks)
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)), build type RelWithDebInfo."
echo

"$build/bench_replayer" --benchmark_filter='BM_Tune' --benchmark_min_time=0.5 \
  --benchmark_format=csv 2>/dev/null >"$tmp/replayer.csv"
echo "## Replayer speed per tune"
echo
echo "| tune | time per 1/50 s frame | x real time |"
echo "|---|---|---|"
awk -F, '/^"BM_Tune\// {
  split($1, a, "/"); gsub(/"/, "", a[2]);
  printf "| %s | %.1f us | %.0f |\n", a[2], $4 / 1000, 20000000 / $4 }' "$tmp/replayer.csv"
echo

"$build/bench_show" --benchmark_min_time=0.3 --benchmark_format=csv 2>/dev/null >"$tmp/show.csv"
echo "## Frame cost per scene part (the compositor, one core)"
echo
echo "| part | 320 x 240 | 640 x 480 | 1920 x 1080 |"
echo "|---|---|---|---|"
names=(x "1 stars and first title" "2 planet slides in" "3 planet sinks" "4 stars leave" \
  "5 sunrise" "6 flowers grow" "7 garden" "8 sunset")
for p in 1 2 3 4 5 6 7 8; do
  row="| ${names[$p]} |"
  for s in 320x240 640x480 1920x1080; do
    t=$(awk -F, -v n="\"frame/$s/part$p\"" '$1 == n { printf "%.2f ms", $4 / 1000 }' "$tmp/show.csv")
    row="$row ${t:-n/a} |"
  done
  echo "$row"
done
echo
startup=$(awk -F, '/^"start_up_to_first_frame/ { printf "%.1f ms", $4 }' "$tmp/show.csv")
echo "## Start-up"
echo
echo "From nothing to the first frame composed (platform, buffers, tables, the first tune, one tick), at 320 x 240: **$startup**."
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
