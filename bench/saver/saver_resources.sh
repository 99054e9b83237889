#!/usr/bin/env bash
# The saver's resources over one minute of showing 6000x4000 JPEGs on a 1920x1080 screen:
# its peak resident memory (changing every 2 seconds), and the CPU time it uses between
# pictures (a 30-second period). Runs the installed-tree binary under an Xvfb of its own.
# Usage: saver_resources.sh <moravin binary> <moravin-make-queue binary>
set -euo pipefail
moravin=$1
make_queue=$2
seconds=${MORAVIN_RESOURCE_SECONDS:-60}
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
# A runtime folder of this run alone: a saver ends at once when another one of the same folder
# shows, even on another display.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$work/displayfd" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$work/displayfd"
export DISPLAY=":$number"

for colour in red green blue; do
  /usr/bin/convert -size 6000x4000 "gradient:$colour-white" -attenuate 0.3 +noise Gaussian -quality 90 "$work/$colour.jpg"
done
mkdir -p "$work/install"
"$make_queue" "$work/q.qu3" "$work"/red.jpg "$work"/green.jpg "$work"/blue.jpg >/dev/null
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin]\n"FilePath"="%s"\n' \
  "$work/install" >"$work/machine.reg"
export MORAVIN_HIVES="$work"

run() {  # period in seconds; prints max RSS (kB), user and system CPU seconds
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin]\n"QueueName"="%s"\n"SCTime"="%s"\n' \
    "$work/q.qu3" "$1" >"$work/user.reg"
  /usr/bin/time -f '%M %U %S' -o "$work/time.txt" "$moravin" /s >/dev/null 2>&1 &
  local pid=$!
  sleep "$seconds"
  xdotool key Escape
  wait $pid || true
  cat "$work/time.txt"
}

read -r rss user sys < <(run 2)
echo "saver, 6000x4000 JPEGs every 2 s on 1920x1080 for ${seconds} s: peak resident memory $((rss / 1024)) MB (goal: under 150 MB)"
read -r rss user sys < <(run 30)
echo "saver, 30-second period for ${seconds} s: CPU ${user} s user + ${sys} s system (two picture changes included), peak $((rss / 1024)) MB"
