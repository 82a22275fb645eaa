#!/bin/sh
# Builds a fuzz target with clang (libFuzzer, address and undefined-behaviour
# sanitizers), makes the seed corpus with the module builder and fuzzes for
# SECONDS (default 60).
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR] [reset|play|score]
# reset (the default) loads images; play also plays what loads; score runs
# the score compiler and dump (seeded with the nine scores and their images).
# Replay a crash: BUILD_DIR/fuzz_qbl_TARGET crash-<hash>, BUILD_DIR/fuzz_score crash-<hash>
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-60}
out=${2:-$root/build-fuzz}
target=${3:-reset}
mkdir -p "$out/corpus-$target"
san="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
replayer="$root/replayer/qbl_replay.cpp $root/replayer/qbl_decode.cpp $root/replayer/qbl_library.cpp"
case $target in
  reset | play) srcs=$replayer ;;
  score) ;;
  *) echo "run.sh: unknown target $target (reset, play or score)" >&2; exit 2 ;;
esac
if [ "$target" = score ]; then
  # shellcheck disable=SC2086
  clang++ -std=c++17 -O1 -g $san -I"$root" "$root/tests/fuzz/fuzz_score.cpp" \
    "$root/tools/lib/score.cpp" "$root/tools/lib/read_file.cpp" \
    $replayer -o "$out/fuzz_score"
  for s in "$root"/assets/tunes/*.qbs; do
    cp "$s" "$out/corpus-score/"
    # The images too, for the dump, when the tools are built beside.
    if [ -x "$out/../qblscore" ]; then
      "$out/../qblscore" -q "$s" -o "$out/corpus-score/$(basename "$s" .qbs).qbl"
    fi
  done
  "$out/fuzz_score" -max_total_time="$secs" -max_len=32768 -artifact_prefix="$out/" "$out/corpus-score"
  exit
fi
# shellcheck disable=SC2086
clang++ -std=c++17 -O1 -g $san -I"$root" \
  "$root/tests/fuzz/fuzz_qbl_$target.cpp" $srcs -o "$out/fuzz_qbl_$target"
# shellcheck disable=SC2086
g++ -std=c++17 -O1 -I"$root" -I"$root/tests" \
  "$root/tests/fuzz/make_seeds.cpp" "$root/tests/support/module_builder.cpp" \
  $replayer -lgtest -pthread -o "$out/make_seeds"
"$out/make_seeds" "$out/corpus-$target"
# The replayer prints nothing; keep stdout closed all the same, so that a
# stray print would not mix into the fuzzer's report on stderr.
"$out/fuzz_qbl_$target" -max_total_time="$secs" -close_fd_mask=1 -max_len=4096 "$out/corpus-$target"
