#!/usr/bin/env bash
# The program itself, headless: it starts, runs its loop, and ends cleanly on a
# quit request (SDL turns SIGTERM and SIGINT into one), also without an audio
# device; help and version need no display; every way of failing to start
# says so in one line and exits 1, a wrong command line exits 2.
#   program_smoke.sh FLORISONG
set -u
prog=$1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Under the thread sanitizer: keep no access history, so that SDL's own
# start-up race comes without its second stack, as in long runs; its
# suppression must match it all the same (a report would exit 66).
export TSAN_OPTIONS="history_size=0${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
fail=0

# expect WHAT STATUS OUTPUT_PATTERN ARGS...: runs the program for at most 20 s
# and compares its exit status and its standard output (a glob pattern).
expect() {
  local what=$1 want_rc=$2 want_out=$3; shift 3
  local out rc
  out=$(timeout 20 "$prog" "$@" 2>/dev/null); rc=$?
  # shellcheck disable=SC2053
  if [ $rc -ne "$want_rc" ] || [[ $out != $want_out ]]; then
    echo "$what: exit status $rc (want $want_rc), output: $out"; fail=1
  fi
}

usage="You need to specify resolution like -r640x480 or so"
# A size too large to draw is refused as that, on stderr (sizes whose
# buffer size overflows 64 bits when multiplied out too).
for size in 100000x100000 1518500250x1518500250 99999999999x99999999999; do
  err=$(timeout 20 "$prog" -w -r$size 2>&1 >/dev/null); rc=$?
  [ $rc -eq 1 ] && [[ $err == "florisong: "*"x"*" is too large a screen to draw" ]] ||
    { echo "size $size: exit status $rc (want 1), stderr: $err"; fail=1; }
done
expect "bad -r" 2 "$usage" -w -r640
expect "-r without its height" 2 "$usage" -w -r640x
expect "-r and its size apart" 0 "florisong [0-9]*" -r 640x480 -w --version
expect "-wjunk" 2 "" -wjunk
expect "-help" 2 "" -help
expect "junk after -r" 2 "$usage" -w -r640x480junk
expect "unknown option" 2 "" -w --fullscreen
expect "argument" 2 "" -w song.qbl
expect "-h" 0 "usage: florisong *Escape*" -h
expect "--help" 0 "usage: florisong *Escape*" -w --help
expect "--version" 0 "florisong [0-9]*.[0-9]*.[0-9]*" --version
expect "-V" 0 "florisong [0-9]*.[0-9]*.[0-9]*" -V
SDL_VIDEODRIVER=nonexistent expect "no video device" 1 "SDL says: *" -w
err=$(timeout 20 "$prog" --nonsense 2>&1 >/dev/null)
[ "$err" = "florisong: unknown option '--nonsense'
Try 'florisong --help'." ] || { echo "unknown option: stderr: $err"; fail=1; }

# quit WHAT SECONDS OUTPUT: the show still runs after SECONDS, and a quit
# request (SIGTERM: a background job ignores SIGINT) then ends it with
# status 0 and the output given.
quit() {
  local what=$1 secs=$2 want_out=$3; shift 3
  local log rc
  log=$(mktemp)
  "$prog" -w "$@" >"$log" 2>&1 &
  local pid=$!
  sleep "$secs"
  if kill -0 $pid 2>/dev/null; then
    kill -TERM $pid
    ( sleep 20; kill -KILL $pid ) >/dev/null 2>&1 &
    local watchdog=$!
    wait $pid; rc=$?
    kill $watchdog 2>/dev/null
    # shellcheck disable=SC2053
    if [ $rc -ne 0 ] || [[ $(cat "$log") != $want_out ]]; then
      echo "$what: exit status $rc, output: $(cat "$log")"; fail=1
    fi
  else
    wait $pid; rc=$?
    echo "$what: ended by itself with status $rc, output: $(cat "$log")"; fail=1
  fi
  rm -f "$log"
}
quit "quit request" 3 ""
# No audio device: the one line, then the show goes on in silence until
# the quit request.
SDL_AUDIODRIVER=nonexistent quit "no audio device" 3 "SDL says: No available audio device"

[ $fail -eq 0 ] && echo "program smoke: all passed"
exit $fail
