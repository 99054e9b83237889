# Services the tests need, started and stopped by the test command itself.
# Sourced by scripts/test; every function registers its own cleanup with add_cleanup.

cleanups=()
add_cleanup() { cleanups+=("$1"); }
run_cleanups() {
  local i
  for ((i=${#cleanups[@]}-1; i>=0; i--)); do eval "${cleanups[$i]}" || true; done
}

# Xvfb on a display number it picks itself; exports DISPLAY.
start_xvfb() {
  local fifo dir
  dir=$(mktemp -d)
  fifo="$dir/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  local pid=$!
  local number
  read -r -t 20 number <"$fifo" || { echo "test: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$number"
  add_cleanup "kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf '$dir'"
  echo "test: Xvfb on $DISPLAY"
}

# A PulseAudio daemon of our own with a null sink whose monitor tests record; exports
# PULSE_SERVER and MORAVIN_TEST_SINK.
start_pulse() {
  local dir
  dir=$(mktemp -d)
  export MORAVIN_TEST_SINK=moravin_null
  HOME="$dir" XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir/pulse" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n --use-pid-file=no \
      --load="module-null-sink sink_name=$MORAVIN_TEST_SINK" \
      --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
      --load="module-always-sink" >"$dir/pulse.log" 2>&1 &
  local pid=$!
  export PULSE_SERVER="unix:$dir/native"
  add_cleanup "kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf '$dir'"
  local i
  for i in $(seq 50); do
    pactl info >/dev/null 2>&1 && { pactl set-default-sink "$MORAVIN_TEST_SINK" >/dev/null 2>&1 || true; echo "test: PulseAudio at $PULSE_SERVER"; return 0; }
    sleep 0.2
  done
  echo "test: PulseAudio did not start" >&2; cat "$dir/pulse.log" >&2
  return 1
}
