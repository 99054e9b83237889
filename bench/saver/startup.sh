#!/usr/bin/env bash
# From the start of `moravin /s` to its first picture on the screen, against feh showing the
# same files from its start, by a probe of the screen's centre pixel in the same run, under an
# Xvfb of its own at 1920x1080: a one-picture queue and a 6000-entry queue (first picture red,
# the rest small grey ones). Medians of MORAVIN_STARTUP_RUNS runs (7), taken in turn.
# MORAVIN_STARTUP_BEFORE=<another moravin binary> (an earlier build) is measured in the same runs.
# MORAVIN_STARTUP_SCREEN=WxH measures another screen size (the first picture is of that size).
# MORAVIN_STARTUP_SESSION_BUS=1 gives the run a D-Bus session bus of its own, as a desktop session
# has: without one, Qt's accessibility bridge has libdbus start dbus-launch at every start of the
# saver (about 5 ms; feh uses no bus).
# Usage: startup.sh <moravin binary> <moravin-make-queue binary>
set -euo pipefail
moravin=$(realpath "$1")
make_queue=$(realpath "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/lib/saver_run.sh"
runs=${MORAVIN_STARTUP_RUNS:-7}
before=${MORAVIN_STARTUP_BEFORE:+$(realpath "$MORAVIN_STARTUP_BEFORE")}

bench_setup
bench_need_feh
screen=${MORAVIN_STARTUP_SCREEN:-1920x1080}
bench_xvfb "$screen"
centre_x=$(( ${screen%x*} / 2 )) centre_y=$(( ${screen#*x} / 2 ))
if [ "${MORAVIN_STARTUP_SESSION_BUS:-}" = 1 ]; then
  { read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS
  trap 'kill "$bus_pid" 2>/dev/null; bench_stop_xvfb; rm -rf "$work"' EXIT
fi
mkdir -p "$work/many"
/usr/bin/convert -size "$screen" xc:red -quality 90 "$work/many/00000-first.jpg"
/usr/bin/convert -size 64x48 xc:gray "$work/grey.jpg"
for i in $(seq 1 5999); do ln "$work/grey.jpg" "$work/many/$(printf %05d "$i").jpg"; done
mapfile -t many < <(ls "$work/many"/*.jpg | sort)
"$make_queue" "$work/one.qu3" "${many[0]}" >/dev/null
"$make_queue" "$work/many.qu3" "${many[@]}" >/dev/null

probe() {  # command...
  sleep 0.3  # the screen is back to the empty root
  python3 "$here/lib/xprobe.py" first ff0000 "$centre_x" "$centre_y" 10 -- "$@"
}
saver_first() {  # queue [binary]
  bench_settings "QueueName=$1" "SCTime=30" "EffectDelay=0" "ChangeEffect=3"
  python3 "$here/lib/xprobe.py" unshown "$1"  # the show starts at the first picture
  probe "${2:-$moravin}" /s
}
feh_first() {  # files...
  probe feh --fullscreen --auto-zoom "$@"
}

saver_first "$work/one.qu3" >/dev/null  # thumbnails stored, files read once
saver_first "$work/many.qu3" >/dev/null
one=() many_s=() feh_one=() feh_many=() before_one=() before_many=()
for _ in $(seq "$runs"); do
  one+=("$(saver_first "$work/one.qu3")")
  feh_one+=("$(feh_first "${many[0]}")")
  many_s+=("$(saver_first "$work/many.qu3")")
  feh_many+=("$(feh_first "${many[@]}")")
  if [ -n "$before" ]; then
    before_one+=("$(saver_first "$work/one.qu3" "$before")")
    before_many+=("$(saver_first "$work/many.qu3" "$before")")
  fi
done
report() {  # label ours feh [earlier build]
  python3 -c "o, f, b = float('$2'), float('$3'), '${4:-}'; print(f'%-40s saver {o:.1f} ms  feh {f:.1f} ms  ratio {o / f:.2f}  (goal <= 1.00)' % '$1' + (f'  earlier build {float(b):.1f} ms' if b else ''))"
}
median_or_none() { if [ $# -gt 0 ]; then bench_median "$@"; fi; }
echo "start to first picture on the screen, $screen, medians of $runs runs${DBUS_SESSION_BUS_ADDRESS:+, with a session bus}:"
report "one-picture queue" "$(bench_median "${one[@]}")" "$(bench_median "${feh_one[@]}")" \
  "$(median_or_none "${before_one[@]}")"
report "6000-entry queue" "$(bench_median "${many_s[@]}")" "$(bench_median "${feh_many[@]}")" \
  "$(median_or_none "${before_many[@]}")"
