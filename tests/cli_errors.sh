#!/bin/bash
# Every tool as a careful user meets it: each bad command line gives one
# clear line (plus the "Try ... --help" hint for usage errors) on standard
# error, nothing on standard output, and the right exit status; --help and
# --version exit 0; nothing outside the named output is touched.
#   tests/cli_errors.sh BUILD_DIR
set -u
bin=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/florisong-cli-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# expect STATUS LINES COMMAND...: the exit status and the number of lines on
# standard error; standard output must stay empty.
expect() {
  local want=$1 lines=$2
  shift 2
  "$@" >out.txt 2>err.txt </dev/null
  local got=$?
  local n
  n=$(wc -l <err.txt)
  if [ "$got" != "$want" ] || [ "$n" != "$lines" ] || [ -s out.txt ]; then
    echo "FAIL: $* -> status $got (want $want), $n stderr lines (want $lines)"
    sed 's/^/  stderr: /' err.txt
    sed 's/^/  stdout: /' out.txt | head -3
    failures=$((failures + 1))
  fi
}
usage_error() { expect 2 2 "$@"; }
failure() { expect 1 1 "$@"; }

for tool in qblplay qblrender qblscore florisong-shots florisong-soak drawpicture textshots \
            mkfont mkletters mkboxes mkicon; do
  usage_error "$bin/$tool" --no-such-option
  usage_error "$bin/$tool" -Z
  "$bin/$tool" --help >help.txt 2>&1 || { echo "FAIL: $tool --help exits $?"; failures=$((failures + 1)); }
  grep -q usage help.txt || { echo "FAIL: $tool --help prints no usage"; failures=$((failures + 1)); }
  v=$("$bin/$tool" --version)
  case $v in "$tool "[0-9]*.[0-9]*.[0-9]*) ;; *) echo "FAIL: $tool --version says '$v'"; failures=$((failures + 1)) ;; esac
done

# Standard output that cannot be written is a failure, said in one line:
# help, version and the tools' reports alike.
mknod stdout-full c 1 7 2>/dev/null || ln -s /dev/full stdout-full
to_full() {
  "$@" >stdout-full 2>err.txt </dev/null
  local got=$? n
  n=$(wc -l <err.txt)
  if [ "$got" != 1 ] || [ "$n" != 1 ] || ! grep -q "cannot write standard output" err.txt; then
    echo "FAIL: $* >/dev/full -> status $got (want 1), $n stderr lines (want 1)"
    sed 's/^/  stderr: /' err.txt
    failures=$((failures + 1))
  fi
}
for prog in florisong qblplay qblrender qblscore florisong-shots florisong-soak drawpicture textshots \
            mkfont mkletters mkboxes mkicon; do
  to_full "$bin/$prog" --help
  to_full "$bin/$prog" --version
done
to_full "$bin/qblrender" -i "$root/assets/tunes/3-dew.qbs"
to_full "$bin/florisong-shots" -t 50
to_full "$bin/florisong-soak" -m 1
rm -f stdout-full

# Numbers taken on trust before.
usage_error "$bin/florisong-soak" -m inf
usage_error "$bin/florisong-soak" -m nan
usage_error "$bin/florisong-soak" -m 0
usage_error "$bin/florisong-soak" -s abc
usage_error "$bin/florisong-soak" -s -1
usage_error "$bin/florisong-soak" -r640x480junk
usage_error "$bin/florisong-soak" --size=99999999999x99999999999
usage_error "$bin/florisong-shots" -r1518500250x1518500250
usage_error "$bin/florisong-shots" -t 12abc
usage_error "$bin/florisong-shots" -f 1,,2
usage_error "$bin/florisong-shots" -e bogus@1
usage_error "$bin/drawpicture" -r 10x10
usage_error "$bin/drawpicture" -s 1e3
usage_error "$bin/textshots" -r 640x480x
# One past the last tune: a score in assets/tunes/ for each.
tunes=$(ls "$root"/assets/tunes/[0-9]-*.qbs | wc -l)
usage_error "$bin/qblrender" --tune="$tunes"
usage_error "$bin/qblrender" -t 3 --rate 44
usage_error "$bin/qblrender" -t 3 --fade inf
usage_error "$bin/qblrender" -t 3 --seconds=-2
usage_error "$bin/qblrender" -t 3 -s
usage_error "$bin/qblrender" --album
usage_error "$bin/qblscore" -o
usage_error "$bin/qblrender" --info=3 -t 1
usage_error "$bin/qblscore" --dump --generate
# A length that rounds to no sample would write an empty WAV.
usage_error "$bin/qblrender" -t 1 -l 1e-300
usage_error "$bin/qblrender" -t 1 -l 0.00002 -r 8000
usage_error "$bin/florisong-soak" -m 1e-300
# An empty name is no file (it would have been the root folder).
usage_error "$bin/florisong-shots" -o ''
usage_error "$bin/florisong-shots" -a ''
usage_error "$bin/textshots" -o ''
usage_error "$bin/qblrender" -t 1 -o ''
usage_error "$bin/qblrender" --album ''
usage_error "$bin/mkfont" -m ''
usage_error "$bin/mkletters" -p ''

# Files: refused with one line, exit 1, and left as they were.
"$bin/qblscore" -q -o song.qbl "$root/assets/tunes/8-brigade.qbs" || exit 1
cp song.qbl before.qbl
failure "$bin/qblscore" /dev/zero
failure "$bin/qblscore" --dump /dev/zero
failure "$bin/qblrender" /dev/zero
failure "$bin/qblrender" song.qbl -o ./song.qbl
# As root a faulty build would replace the machine's /dev/full with a plain
# file: write to a private node of the same device instead.
full=/dev/full
mknod devfull c 1 7 2>/dev/null && full=$PWD/devfull
failure "$bin/qblrender" -l 1 song.qbl -o "$full"
failure "$bin/qblscore" --dump song.qbl -o song.qbl
# The font tools read their fonts as bounded regular files and never write
# over one.
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf m.ttf
cp m.ttf font-before
ln -s m.ttf link.ttf
mkfifo fifo.ttf
failure "$bin/mkfont" -b m.ttf -o m.ttf
failure "$bin/mkfont" -m m.ttf -o ./link.ttf
failure "$bin/mkletters" -f m.ttf -o m.ttf
failure "$bin/mkletters" -f m.ttf -p link.ttf -o letters.cpp
failure timeout 10 "$bin/mkletters" -f fifo.ttf -o letters.cpp
failure "$bin/mkletters" -f missing.ttf -o letters.cpp
cmp -s m.ttf font-before || { echo "FAIL: m.ttf changed"; failures=$((failures + 1)); }
rm -f m.ttf font-before link.ttf fifo.ttf
cmp -s song.qbl before.qbl || { echo "FAIL: song.qbl changed"; failures=$((failures + 1)); }
[ -c "$full" ] || { echo "FAIL: $full is no longer a device"; failures=$((failures + 1)); }
rm -f devfull
extra=$(ls -A | grep -v -x -e song.qbl -e before.qbl -e out.txt -e err.txt -e help.txt)
[ -z "$extra" ] || { echo "FAIL: files left behind: $extra"; failures=$((failures + 1)); }

# A render stopped by a signal ends by that signal and leaves no temporary
# file (an album keeps the tunes it finished). (A background job starts with SIGINT
# ignored, so the writer's own test sends that one.)
mkdir signals
for sig in TERM HUP; do
  for args in "-t 1 -l 21600 -o signals/x.wav" "--album signals"; do
    # shellcheck disable=SC2086
    "$bin/qblrender" $args 2>/dev/null &
    pid=$!
    for _ in $(seq 100); do [ -n "$(ls -A signals)" ] && break; sleep 0.01; done
    kill -$sig $pid
    wait $pid
    got=$?
    want=$((128 + $(kill -l $sig)))
    left=$(ls -A signals | grep "^\\.")
    if [ "$got" != "$want" ] || [ -n "$left" ]; then
      echo "FAIL: qblrender $args stopped by SIG$sig -> status $got (want $want), left: $left"
      failures=$((failures + 1))
    fi
    rm -f signals/* signals/.??*
  done
done
rmdir signals

# The recorder's failures are said on stderr, naming the real cause (its
# log of the run stays on stdout).
log_aside() { "$@" >/dev/null; }
failure log_aside "$bin/florisong-shots" -t 50 -f 10 -o ./no-such-folder
failure log_aside "$bin/florisong-shots" -t 50 -a ./no-such-folder/x.wav
grep -q "No such file" err.txt || { echo "FAIL: florisong-shots -a names no cause"; failures=$((failures + 1)); }

# Control bytes in a title or a file name are shown escaped: they can
# neither drive the terminal nor split a one-line message.
sed 's/^title .*/title "bad\\x1b[31m\\x07\\x0aline"/' "$root/assets/tunes/3-dew.qbs" >escapes.qbs
"$bin/qblrender" -i escapes.qbs >info.txt 2>&1
grep -qF 'title:        bad\x1b[31m\x07\x0aline' info.txt && ! grep -q "$(printf '\033')" info.txt ||
  { echo "FAIL: a title's control bytes printed raw"; failures=$((failures + 1)); }
failure "$bin/qblrender" "$(printf 'no\nsuch\033.qbl')"
grep -qF 'no\x0asuch\x1b.qbl' err.txt || { echo "FAIL: a file name's control bytes printed raw"; failures=$((failures + 1)); }
failure "$bin/qblscore" "$(printf 'no\nsuch.qbs')"
rm -f escapes.qbs info.txt

# Options as on every other command line.
"$bin/qblrender" -il1 --tune=8 >info.txt 2>&1 || { echo "FAIL: bundled -il1"; failures=$((failures + 1)); }
grep -q "44100 sample frames" info.txt || { echo "FAIL: -il1 did not mean --info --seconds 1"; failures=$((failures + 1)); }
"$bin/qblrender" -l 0.1 -o ./-song.wav -- song.qbl 2>/dev/null && [ -s ./-song.wav ] ||
  { echo "FAIL: -- before a module"; failures=$((failures + 1)); }

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command lines answered as expected"
