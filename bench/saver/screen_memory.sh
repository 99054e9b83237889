#!/usr/bin/env bash
# The saver's peak resident memory against what its screen needs and against feh, each under an
# Xvfb of its own, 1-second periods, "EffectDelay" 0, one cycle through the pictures:
#   - 16x16 pictures at 3840x2160 (goal: under 140 MiB);
#   - the real wallpapers at 3840x2160 (goal: at most feh's peak over them) and at 1920x1080
#     (goal: under 110 MiB);
# each also against the budget of the design's three screen-size buffers (the frame shown, the
# picture being drawn, the effect's source) plus one fitted picture plus 40 MiB.
# Usage: screen_memory.sh <moravin binary> <moravin-make-queue binary>
set -euo pipefail
moravin=$(realpath "$1")
make_queue=$(realpath "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/lib/saver_run.sh"
count=${MORAVIN_MEMORY_PICTURES:-13}

bench_setup
bench_need_feh
mapfile -t wallpapers < <(bench_wallpapers "$count")
for colour in red green blue; do /usr/bin/convert -size 16x16 "xc:$colour" "$work/small-$colour.png"; done
/usr/bin/convert -size 16x16 xc:gray "$work/first.jpg"

saver_peak() {  # queue changes
  bench_settings "QueueName=$1" "SCTime=1" "EffectDelay=0" "ChangeEffect=3"
  "$moravin" /s >/dev/null 2>&1 &
  local pid=$!
  python3 "$here/lib/xprobe.py" changes "$1" "$pid" "$2" $((($2 + 2) * 10)) | awk '{ print $4 }'
  bench_end_saver "$pid"
}

feh_peak() {  # files...
  /usr/bin/time -f '%M' -o "$work/feh-time.txt" \
    feh --fullscreen --auto-zoom --on-last-slide quit --slideshow-delay 0.01 "$@" >/dev/null 2>&1 || true
  awk 'END { printf "%d\n", $1 / 1024 }' "$work/feh-time.txt"
}

# Peak against the budget at WxH; fitted: the fitted picture's pixels.
report() {  # label peak width height fitted-pixels [feh-peak]
  python3 - "$@" <<'PY'
import sys
label, peak, w, h, fitted = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
screen = w * h * 4 / 2**20
budget = 3 * screen + fitted * 4 / 2**20 + 40
line = f"{label:<44} peak {peak} MiB  budget {budget:.0f} MiB  ratio {peak / budget:.2f}"
if len(sys.argv) > 6:
    feh = int(sys.argv[6])
    line += f"  feh {feh} MiB  ratio {peak / feh:.2f}"
print(line)
PY
}

echo "peak resident memory, 1-second periods, EffectDelay 0:"
bench_xvfb 3840x2160
cat "${wallpapers[@]}" >/dev/null
"$make_queue" "$work/small.qu3" "$work"/small-*.png >/dev/null
saver_peak "$work/small.qu3" 3 >/dev/null  # stores the thumbnails
# A new queue's options fit small pictures to the screen too: 2160x2160.
report "16x16 pictures at 3840x2160 (goal < 140)" "$(saver_peak "$work/small.qu3" 6)" 3840 2160 $((2160 * 2160))
"$make_queue" "$work/real.qu3" "${wallpapers[@]}" >/dev/null
saver_peak "$work/real.qu3" ${#wallpapers[@]} >/dev/null
report "${#wallpapers[@]} wallpapers at 3840x2160 (goal <= feh)" "$(saver_peak "$work/real.qu3" ${#wallpapers[@]})" \
  3840 2160 $((3840 * 2160)) "$(feh_peak "$work/first.jpg" "${wallpapers[@]}")"
bench_xvfb 1920x1080
"$make_queue" "$work/real2k.qu3" "${wallpapers[@]}" >/dev/null
saver_peak "$work/real2k.qu3" ${#wallpapers[@]} >/dev/null
report "${#wallpapers[@]} wallpapers at 1920x1080 (goal < 110)" "$(saver_peak "$work/real2k.qu3" ${#wallpapers[@]})" \
  1920 1080 $((1920 * 1080)) "$(feh_peak "$work/first.jpg" "${wallpapers[@]}")"
