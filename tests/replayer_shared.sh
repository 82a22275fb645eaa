#!/usr/bin/env bash
# The replayer as a distribution installs it: built alone for prefix /usr
# and installed with DESTDIR (components replayer and replayer-dev), the
# shared library in the multiarch folder with its SONAME, exporting qbl_
# symbols only; then a C99 program built with -Wall -Wextra -pedantic through
# pkg-config against it, run on modules compiled from the tunes' scores (one
# of them sped up to four replayer frames per 1/50 s).
#   tests/replayer_shared.sh WORK_DIR QBLSCORE [FLAGS]   (FLAGS: sanitizer options)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1 qblscore=$2 flags=${3:-}
rm -rf "$work"
mkdir -p "$work"
fail=0

if ! cmake -S "$root/replayer" -B "$work/build" -DCMAKE_INSTALL_PREFIX=/usr \
     -DCMAKE_CXX_FLAGS="-Werror $flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >"$work/build.log" 2>&1 ||
   ! cmake --build "$work/build" -j 4 >>"$work/build.log" 2>&1; then
  echo "the replayer does not build alone:"; grep -v '^\[' "$work/build.log"; exit 1
fi
dest=$work/dest
DESTDIR=$dest cmake --install "$work/build" --component replayer >"$work/install.log"
runtime=$(cd "$dest" && find . \( -type f -o -type l \) | sort | tr '\n' ' ')
DESTDIR=$dest cmake --install "$work/build" --component replayer-dev >>"$work/install.log"

multiarch=$(cc -print-multiarch)
libdir=$dest/usr/lib/${multiarch:+$multiarch}
lib=$libdir/libflorisong_replayer.so.2
want_runtime="./usr/lib/${multiarch:+$multiarch/}libflorisong_replayer.so.2 ./usr/lib/${multiarch:+$multiarch/}libflorisong_replayer.so.2.0.0 "
[ "$runtime" = "$want_runtime" ] || { echo "component replayer holds: $runtime"; fail=1; }
for f in libflorisong_replayer.so libflorisong_replayer.a pkgconfig/florisong-replayer.pc; do
  [ -e "$libdir/$f" ] || { echo "replayer-dev lacks $f in the library folder"; fail=1; }
done
[ -e "$dest/usr/include/florisong/qbl_replay.h" ] || { echo "replayer-dev lacks the header"; fail=1; }
soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libflorisong_replayer.so.2 ] || { echo "SONAME is '$soname'"; fail=1; }
if readelf -d "$lib" | grep -q TEXTREL; then echo "the shared library is not position-independent"; fail=1; fi
others=$(nm -D --defined-only "$lib" | awk '{ print $NF }' | grep -v '^qbl_' || true)
[ -z "$others" ] || { echo "exported besides qbl_ symbols: $others"; fail=1; }
nm -D --defined-only "$lib" | grep -q ' T qbl_RenderFloat$' || { echo "qbl_RenderFloat is not exported"; fail=1; }

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
if ! cc -std=c99 -pedantic -Wall -Wextra -Werror $flags "$root/tests/replayer_api.c" \
     $(pkg-config --cflags --libs florisong-replayer) -Wl,-rpath,"$libdir" -lpthread -lm \
     -o "$work/replayer_api" 2>"$work/cc.log"; then
  echo "the C program does not build against the installed library:"; cat "$work/cc.log"; exit 1
fi
ldd "$work/replayer_api" | grep -q "libflorisong_replayer.so.2 => $lib" ||
  { echo "the C program does not use the installed shared library"; fail=1; }

modules=()
for tune in 1-garden 4-sprint 8-brigade; do
  "$qblscore" "$root/assets/tunes/$tune.qbs" -o "$work/$tune.qbl" >/dev/null
  modules+=("$work/$tune.qbl")
done
sed 's/^multiplier 1$/multiplier 4/' "$root/assets/tunes/8-brigade.qbs" >"$work/fast.qbs"
grep -q '^multiplier 4$' "$work/fast.qbs" || { echo "no multiplier line to speed up"; fail=1; }
"$qblscore" "$work/fast.qbs" -o "$work/fast.qbl" >/dev/null
modules+=("$work/fast.qbl")
"$work/replayer_api" "${modules[@]}" || fail=1

exit $fail
