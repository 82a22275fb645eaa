#!/usr/bin/env bash
# The same bytes on another machine: the replayer built alone by the aarch64
# cross compiler (whose GCC would fuse multiply-adds where allowed), a hash of
# a minute of each of the nine tunes run there under qemu, and the same hash
# program built here; the lines must match.
#   tests/replayer_aarch64.sh WORK_DIR QBLSCORE
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1 qblscore=$2
rm -rf "$work"
mkdir -p "$work/include/florisong"
cp "$root/replayer/qbl_replay.h" "$work/include/florisong/"

# Builds the replayer alone into $work/$1 with compilers $2 (C) and $3 (C++),
# then the hash program against its static archive.
build_for() {
  local dir=$work/$1
  if ! cmake -S "$root/replayer" -B "$dir" -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" \
       -DCMAKE_BUILD_TYPE=Release >"$dir.log" 2>&1 || ! cmake --build "$dir" -j 4 >>"$dir.log" 2>&1; then
    echo "the replayer does not build with $3:"; grep -v '^\[' "$dir.log"; exit 1
  fi
  "$2" -std=c99 -O2 -I"$work/include" "$root/tests/replayer_hash.c" "$dir/libflorisong_replayer.a" \
    -lstdc++ -lm -o "$dir/replayer_hash"
}
build_for native cc c++
build_for aarch64 aarch64-linux-gnu-gcc aarch64-linux-gnu-g++

modules=()
for score in "$root"/assets/tunes/[0-9]-*.qbs; do
  out=$work/$(basename "$score" .qbs).qbl
  "$qblscore" "$score" -o "$out" >/dev/null
  modules+=("$out")
done
"$work/native/replayer_hash" "${modules[@]}" >"$work/native.txt"
qemu-aarch64 -L /usr/aarch64-linux-gnu "$work/aarch64/replayer_hash" "${modules[@]}" >"$work/aarch64.txt"
[ "$(wc -l <"$work/native.txt")" -eq 9 ] || { echo "native hashes:"; cat "$work/native.txt"; exit 1; }
if ! diff "$work/native.txt" "$work/aarch64.txt"; then
  echo "the aarch64 build renders other bytes (above: < here, > aarch64)"; exit 1
fi
echo "aarch64: the nine tunes render the same bytes"
