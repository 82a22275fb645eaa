#!/bin/sh
# Builds the loader fuzz target with clang (libFuzzer, address and
# undefined-behaviour sanitizers), makes the seed corpus with the module
# builder and fuzzes for SECONDS (default 60).
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR]
# Replay a crash: BUILD_DIR/fuzz_qbl_reset crash-<hash>
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-60}
out=${2:-$root/build-fuzz}
mkdir -p "$out/corpus"
san="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
clang++ -std=c++17 -O1 -g $san -I"$root" \
  "$root/tests/fuzz/fuzz_qbl_reset.cpp" "$root/replayer/qbl_replay.cpp" -o "$out/fuzz_qbl_reset"
g++ -std=c++17 -O1 -I"$root" -I"$root/tests" \
  "$root/tests/fuzz/make_seeds.cpp" "$root/tests/support/module_builder.cpp" \
  "$root/replayer/qbl_replay.cpp" -lgtest -pthread -o "$out/make_seeds"
"$out/make_seeds" "$out/corpus"
# Loader messages go to stdout; keep the fuzzer's own report on stderr.
"$out/fuzz_qbl_reset" -max_total_time="$secs" -close_fd_mask=1 -max_len=4096 "$out/corpus"
