#!/usr/bin/env bash
# The show in a real X window: Xvfb runs the display, xdotool is the listener.
# Waits for the garden, clicks a tune petal, a cloud and the sun, and checks
# that the program ends by itself, with status 0, after the sunset.
#   xvfb_smoke.sh FLORISONG FLORISONG-SHOTS OUTDIR
set -u
prog=$1 shots=$2 out=$3
mkdir -p "$out"
for t in Xvfb xdotool import convert; do
  command -v $t >/dev/null || { echo "xvfb smoke: $t is missing"; exit 1; }
done

fail() { echo "xvfb smoke: $*"; exit 1; }

# Where the first tune petal (hit id 1) and the sun (19) are at 320 x 240:
# the recorder knows, and the flowers and the sun stand where the scene puts
# them whatever the random seed.
where() {
  "$shots" -t "$2" -e "click@$2:#$1" 2>/dev/null | sed -n "s/.*click \([0-9]*\),\([0-9]*\) (id $1).*/\1 \2/p" | head -n 1
}
garden=$("$shots" -t 6000 2>/dev/null | sed -n 's/^tick \([0-9]*\): part 7$/\1/p')
[ -n "$garden" ] || fail "the recorder never reached the garden"
read -r petal_x petal_y <<<"$(where 1 $((garden + 300)))"
read -r sun_x sun_y <<<"$(where 19 $((garden + 300)))"
[ -n "${petal_x:-}" ] && [ -n "${sun_x:-}" ] || fail "no petal or sun found by the recorder"

# A server of our own (tests/xvfb_start.sh): the program starts only once
# it answers, however loaded the machine is.
. "$(dirname "$0")/xvfb_start.sh"
trap '[ -n "${xvfb:-}" ] && kill $xvfb 2>/dev/null; [ -n "${pid:-}" ] && kill $pid 2>/dev/null' EXIT
start_xvfb 800x600x16

SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$prog" -w >"$out/florisong.log" 2>&1 &
pid=$!
win=
for _ in $(seq 300); do
  kill -0 $pid 2>/dev/null || fail "the program ended before its window came: $(tail -n 1 "$out/florisong.log")"
  win=$(xdotool search --name '^Florisong$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window called Florisong"

shot() { import -display "$display" -window "$win" "$out/$1.png" 2>/dev/null; }
click() {
  xdotool mousemove --window "$win" "$1" "$2" click 1
  sleep 0.3
}

# The garden has come when the top of the sky is day blue; the ground and the
# flowers need some seconds more.
seconds=$(( (garden * 22) / 1000 + 60 ))
day=
for _ in $(seq $((seconds * 2))); do
  kill -0 $pid 2>/dev/null || fail "the program ended during the intro"
  pixel=$(import -display "$display" -window "$win" -crop 1x1+160+2 -depth 8 txt:- 2>/dev/null | tail -n 1)
  read -r g b <<<"$(sed -n 's/^[^(]*([0-9]*,\([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$pixel")"
  if [ -n "${b:-}" ] && [ "$g" -gt 180 ] && [ "$b" -gt 180 ]; then day=1; break; fi
  sleep 0.5
done
[ -n "$day" ] || fail "no day sky after $seconds s (last pixel: $pixel)"
sleep 8
shot garden

click "$petal_x" "$petal_y"
sleep 1

# Clouds drift at random: look for a white patch too big to be a petal
# (a 16-bit display shows white as #FCFCFC or so).
clicked_cloud=
for _ in $(seq 30); do
  import -display "$display" -window "$win" -crop 320x200+0+0 -depth 8 txt:- 2>/dev/null >"$out/sky.txt"
  read -r cx cy <<<"$(awk -F'[,: ]+' '
    /#F[8-9A-F]F[8-9A-F]F[8-9A-F] / { white[$1 "," $2] = 1; xs[n] = $1; ys[n] = $2; n++ }
    END {
      for (i = 0; i < n; i++) {
        ok = 1
        for (dy = -6; dy <= 6 && ok; dy += 2)
          for (dx = -6; dx <= 6 && ok; dx += 2)
            if (!((xs[i] + dx) "," (ys[i] + dy) in white)) ok = 0
        if (ok) { print xs[i], ys[i]; exit }
      }
    }' "$out/sky.txt")"
  if [ -n "${cx:-}" ]; then click "$cx" "$cy"; clicked_cloud=1; break; fi
  sleep 1
done
[ -n "$clicked_cloud" ] || echo "xvfb smoke: no cloud in sight to click (going on)"
sleep 2
shot after-clicks

click "$sun_x" "$sun_y"
for _ in $(seq 300); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "the program did not end after the sunset"
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status"
echo "xvfb smoke: 1 passed, 0 failed"
