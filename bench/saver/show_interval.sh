#!/usr/bin/env bash
# The time from one picture change to the next against the period, with 2-second periods and
# "EffectDelay" 0, under an Xvfb of its own at 1920x1080:
#   - two 6000x4000 (24-megapixel) progressive JPEGs, MORAVIN_INTERVAL_CHANGES changes (12);
#   - the real wallpapers (plasma-workspace-wallpapers, mate-backgrounds), two cycles through
#     MORAVIN_INTERVAL_PICTURES of them (13), the first making the thumbnails;
#   - the two JPEGs again on the second of two 1920x1080 monitors with "AllMonitors", whose
#     show stores no LastPosition: its changes are seen on its centre pixel;
# printing the median and the longest interval / period (goal: at most 1.03).
# Usage: show_interval.sh <moravin binary> <moravin-make-queue binary>
set -euo pipefail
moravin=$(realpath "$1")
make_queue=$(realpath "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/lib/saver_run.sh"
changes=${MORAVIN_INTERVAL_CHANGES:-12}
count=${MORAVIN_INTERVAL_PICTURES:-13}
period=2

bench_setup
mapfile -t wallpapers < <(bench_wallpapers "$count")
for colour in red blue; do
  /usr/bin/convert -size 6000x4000 "gradient:$colour-white" -attenuate 0.3 +noise Gaussian \
    -interlace JPEG -quality 90 "$work/$colour.jpg"
done

# Runs the saver over a queue for `wanted` changes after the first; prints the intervals.
intervals() {  # queue wanted
  bench_settings "QueueName=$1" "SCTime=$period" "EffectDelay=0" "ChangeEffect=3"
  "$moravin" /s >/dev/null 2>&1 &
  local pid=$!
  python3 "$here/lib/xprobe.py" changes "$1" "$pid" "$2" $((($2 + 2) * 10))
  bench_end_saver "$pid"
}

report() {  # label intervals...
  python3 - "$period" "$@" <<'PY'
import statistics, sys
period, label, values = float(sys.argv[1]), sys.argv[2], [float(v) for v in sys.argv[3:]]
if not values:
    print(f"{label}: no changes seen")
    sys.exit()
median, longest = statistics.median(values), max(values)
print(f"{label:<52} median {median:.3f} s  ratio {median / period:.3f}  longest {longest:.3f} s"
      f"  ratio {longest / period:.3f}  ({len(values)} intervals; goal <= 1.03)")
PY
}

bench_xvfb 1920x1080
cat "$work"/*.jpg "${wallpapers[@]}" >/dev/null
"$make_queue" "$work/two.qu3" "$work/red.jpg" "$work/blue.jpg" >/dev/null
intervals "$work/two.qu3" 2 >/dev/null  # stores the thumbnails
read -r _ _ _ _ _ values < <(intervals "$work/two.qu3" "$changes")
echo "interval between changes, period $period s, EffectDelay 0, at 1920x1080:"
report "two 6000x4000 progressive JPEGs" $values

"$make_queue" "$work/real.qu3" "${wallpapers[@]}" >/dev/null
read -r _ _ _ _ _ values < <(intervals "$work/real.qu3" $((2 * ${#wallpapers[@]})))
report "${#wallpapers[@]} real wallpapers, two cycles (first makes thumbnails)" $values

# Another monitor's show: a desk of two monitors side by side, the right one's centre watched.
bench_xvfb 3840x1080
xrandr --setmonitor LEFT 1920/500x1080/280+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1920/500x1080/280+1920+0 none >/dev/null
bench_settings "QueueName=$work/two.qu3" "SCTime=$period" "EffectDelay=0" "ChangeEffect=3" \
  "AllMonitors=True"
"$moravin" /s >/dev/null 2>&1 &
pid=$!
values=$(python3 "$here/lib/xprobe.py" shown 2880 540 "$changes" $(((changes + 3) * 10)))
bench_end_saver "$pid"
report "two 6000x4000 progressive JPEGs, second monitor" $values
