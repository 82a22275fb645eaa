#!/bin/sh
# Builds a fuzz target with clang (libFuzzer, address and undefined-behaviour
# sanitizers), makes the seed corpus with the module builder and fuzzes for
# SECONDS (default 60).
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR] [reset|play]
# reset (the default) loads images; play also plays what loads.
# Replay a crash: BUILD_DIR/fuzz_qbl_TARGET crash-<hash>
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-60}
out=${2:-$root/build-fuzz}
target=${3:-reset}
mkdir -p "$out/corpus-$target"
san="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
case $target in
  reset) srcs="$root/replayer/qbl_replay.cpp" ;;
  play) srcs="$root/replayer/qbl_replay.cpp $root/replayer/qbl_decode.cpp" ;;
  *) echo "run.sh: unknown target $target (reset or play)" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
clang++ -std=c++17 -O1 -g $san -I"$root" \
  "$root/tests/fuzz/fuzz_qbl_$target.cpp" $srcs -o "$out/fuzz_qbl_$target"
g++ -std=c++17 -O1 -I"$root" -I"$root/tests" \
  "$root/tests/fuzz/make_seeds.cpp" "$root/tests/support/module_builder.cpp" \
  "$root/replayer/qbl_replay.cpp" -lgtest -pthread -o "$out/make_seeds"
"$out/make_seeds" "$out/corpus-$target"
# Loader messages go to stdout; keep the fuzzer's own report on stderr.
"$out/fuzz_qbl_$target" -max_total_time="$secs" -close_fd_mask=1 -max_len=4096 "$out/corpus-$target"
