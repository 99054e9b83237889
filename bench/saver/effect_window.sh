#!/usr/bin/env bash
# Runs effect_window_bench on an Xvfb of its own at each screen size (default: 1920x1080,
# 3840x2160 and 7680x4320). Usage: effect_window.sh <effect_window_bench binary> [WxH...]
set -euo pipefail
binary=$1
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 3840x2160 7680x4320)
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for size in "${sizes[@]}"; do
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" 3>"$work/displayfd" >/dev/null 2>&1 &
  xvfb=$!
  read -r number <"$work/displayfd"
  echo "== effect_window_bench at $size"
  DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$binary" --benchmark_color=false
  kill $xvfb
  wait $xvfb 2>/dev/null || true
  xvfb=
done
