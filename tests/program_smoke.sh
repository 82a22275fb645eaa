#!/usr/bin/env bash
# The program itself, headless: it starts, runs its loop, and ends cleanly on a
# quit request (SDL turns SIGINT into one); impossible sizes fail with a message.
set -u
prog=$1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fail=0

out=$(timeout --preserve-status -s INT 3 "$prog" -w 2>&1); rc=$?
if [ $rc -ne 0 ]; then echo "quit request: exit status $rc, output: $out"; fail=1; fi

out=$(timeout 20 "$prog" -w -r100000x100000 2>&1); rc=$?
if [ $rc -ne 0 ] || [ "$out" != "Out of memory" ]; then
  echo "huge size: exit status $rc, output: $out"; fail=1
fi

out=$(timeout --preserve-status -s INT 2 "$prog" -w -r640 2>&1); rc=$?
case "$out" in
  "You need to specify resolution like -r640x480 or so"*) ;;
  *) echo "bad -r: output: $out"; fail=1 ;;
esac
[ $rc -eq 0 ] || { echo "bad -r: exit status $rc"; fail=1; }

[ $fail -eq 0 ] && echo "program smoke: all passed"
exit $fail
