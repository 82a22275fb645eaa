#!/usr/bin/env bash
# The show's window resized in a real X server: Xvfb runs the display,
# xdotool resizes the window and presses F. After each new size the window
# has it, and the garden's sky and ground fill it, top to bottom and edge
# to edge; the program ends with status 0 on Escape.
#   xvfb_resize.sh FLORISONG OUTDIR
set -u
prog=$1 out=$2
mkdir -p "$out"
for t in Xvfb xdotool import; do
  command -v $t >/dev/null || { echo "xvfb resize: $t is missing"; exit 1; }
done

fail() { echo "xvfb resize: $*"; exit 1; }

. "$(dirname "$0")/xvfb_start.sh"
trap '[ -n "${xvfb:-}" ] && kill $xvfb 2>/dev/null; [ -n "${pid:-}" ] && kill $pid 2>/dev/null' EXIT
start_xvfb 800x600x16

SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$prog" -w -r320x240 >"$out/florisong.log" 2>&1 &
pid=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --name '^Florisong$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window called Florisong"

# r g b of one pixel of the window (of the whole display in full screen,
# which SDL draws into a window of its own)
src=
pixel() {
  import -display "$display" -window "${src:-$win}" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -n 1 |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# The garden has come when the top of the sky is day blue (about a minute
# of intro); the flowers need some seconds more.
day=
for _ in $(seq 240); do
  kill -0 $pid 2>/dev/null || fail "the program ended during the intro"
  read -r r g b <<<"$(pixel 160 2)"
  if [ -n "${b:-}" ] && [ "$g" -gt 180 ] && [ "$b" -gt 180 ]; then day=1; break; fi
  sleep 0.5
done
[ -n "$day" ] || fail "no day sky after two minutes"
sleep 6

# expect W H NAME: the window is W x H, sky at its top corners' height and
# ground along its bottom row.
expect() {
  local w=$1 h=$2 name=$3 geometry
  for _ in $(seq 40); do
    geometry=$(xdotool getwindowgeometry "$win" 2>/dev/null | sed -n 's/.*Geometry: *//p')
    [ "$geometry" = "${w}x${h}" ] && break
    sleep 0.1
  done
  [ "$geometry" = "${w}x${h}" ] || fail "$name: the window is $geometry, not ${w}x${h}"
  sleep 1  # a few frames at the new size
  import -display "$display" -window "${src:-$win}" "$out/$name.png" 2>/dev/null
  # A butterfly may cross one of the rows looked at: a column has sky if
  # one of three rows under the caption line shows it.
  local x y sky
  for x in 2 $((w / 2)) $((w - 3)); do
    sky=
    for y in $((h / 12 + 30)) $((h / 12 + 60)) $((h / 12 + 90)); do
      read -r r g b <<<"$(pixel "$x" "$y")"
      if [ -n "${b:-}" ] && [ "$b" -gt 150 ] && [ "$b" -ge "$r" ]; then sky=1; break; fi
    done
    [ -n "$sky" ] || fail "$name: no sky at column $x ($r $g $b)"
  done
  for x in 2 $((w - 3)); do
    read -r r g b <<<"$(pixel "$x" $((h - 1)))"
    [ -n "${g:-}" ] && [ "$g" -gt 120 ] && [ "$g" -gt "$r" ] && [ "$g" -gt "$b" ] ||
      fail "$name: no ground at column $x of the bottom row ($r $g $b)"
  done
  echo "xvfb resize: $name ${w}x${h}: sky and ground"
}

expect 320 240 start
xdotool windowsize "$win" 640 300
expect 640 300 landscape
xdotool windowsize "$win" 300 600
expect 300 600 portrait
xdotool key --window "$win" f
src=root
expect 800 600 full-screen
xdotool key f
src=
expect 300 600 window-again

xdotool windowfocus "$win" 2>/dev/null; xdotool key --window "$win" Escape
for _ in $(seq 50); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "the program did not end on Escape"
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status"
echo "xvfb resize: passed"
