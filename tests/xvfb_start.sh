# Starts an Xvfb of its own for the Xvfb tests and waits until it answers:
# sourced, with fail() and $out set; sets $xvfb (its pid) and DISPLAY.
#   start_xvfb WxHxDEPTH
start_xvfb() {
  # The server picks a free display itself and writes its number to the file
  # once it accepts connections: the program starts only then, however loaded
  # the machine is.
  rm -f "$out/display"
  Xvfb -displayfd 3 -noreset -screen 0 "$1" -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
  xvfb=$!
  number=
  for _ in $(seq 600); do
    # The number counts once its line is whole.
    [ "$(wc -l <"$out/display" 2>/dev/null)" -ge 1 ] 2>/dev/null &&
      number=$(sed -n '1s/^\([0-9][0-9]*\)$/\1/p' "$out/display")
    [ -n "$number" ] && break
    kill -0 $xvfb 2>/dev/null || fail "Xvfb ended before it took connections: $(tail -n 1 "$out/xvfb.log")"
    sleep 0.1
  done
  [ -n "$number" ] || fail "Xvfb did not take connections within 60 s: $(tail -n 1 "$out/xvfb.log")"
  display=:$number
  export DISPLAY=$display
  # And a client of our own gets through before the program tries.
  answered=
  for _ in $(seq 300); do
    xdotool getmouselocation >/dev/null 2>&1 && answered=1 && break
    sleep 0.1
  done
  [ -n "$answered" ] || fail "Xvfb on $display took no client within 30 s: $(tail -n 1 "$out/xvfb.log")"
}
