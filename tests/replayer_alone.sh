#!/usr/bin/env bash
# The replayer on its own: its sources include only headers of their own
# folder and of the standard library (never SDL); a copy of replayer/ with no
# other folder of the project beside it configures and builds alone without
# warnings; its public header is plain C99; and a C program links against
# that library with nothing but the C++ runtime and libm.
#   tests/replayer_alone.sh WORK_DIR
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work/src" "$work/include/florisong"
fail=0

# Quoted includes name a header of replayer/ itself, angle includes a bare
# standard header: <SDL/SDL.h>, <SDL.h> and "app/shell.h" all fail this.
cd "$root/replayer"
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/p' <<<"${line#*:}")
  if [ -n "$header" ]; then
    [[ $header != */* && -f $header ]] && continue
  elif grep -qE '#[[:space:]]*include[[:space:]]*<[a-z_]+(\.h)?>' <<<"$line"; then
    continue
  fi
  echo "replayer/$file includes what is not its own or the standard library's: ${line#*:}"
  fail=1
done < <(grep -E '^[[:space:]]*#[[:space:]]*include' *.h *.cpp /dev/null)
cd - >/dev/null

cp -r "$root/replayer" "$work/src/replayer"
if ! cmake -S "$work/src/replayer" -B "$work/build" -DCMAKE_CXX_FLAGS=-Werror >"$work/build.log" 2>&1; then
  echo "the replayer does not configure alone:"; cat "$work/build.log"; exit 1
fi
if ! cmake --build "$work/build" >"$work/build.log" 2>&1; then
  echo "the replayer does not build alone:"; grep -v '^\[' "$work/build.log"; exit 1
fi

cp "$root/replayer/qbl_replay.h" "$work/include/florisong/"
if ! cc -std=c99 -pedantic -Wall -Wextra -Werror -I"$work/include" \
     "$root/replayer/example/render_second.c" "$work/build/libflorisong_replayer.a" \
     -lstdc++ -lm -o "$work/render_second" 2>"$work/cc.log"; then
  echo "a C program does not compile or link against the replayer alone:"
  cat "$work/cc.log"
  fail=1
fi

[ $fail -eq 0 ] && echo "replayer alone: all passed"
exit $fail
