#!/usr/bin/env bash
# Whole-process CPU per picture change of the saver against feh showing the same files in the
# same run, under an Xvfb of its own, and the saver's peak resident memory over a run of real
# photographs at 1920x1080 and 3840x2160.
#   - real wallpapers (Debian's plasma-workspace-wallpapers and mate-backgrounds), first showing
#     (thumbnails still to be made) and a later pass (thumbnails stored);
#   - generated 5120x2880 JPEGs with their thumbnails stored.
# The saver runs with "SCTime" 1, "EffectDelay" 0 and Top-To-Bottom alone; its CPU is read from
# /proc between its first and its last counted change (a change is seen as the header's
# LastPosition moving), over one cycle through the pictures. feh's is (CPU over a tiny first
# picture and the n pictures - CPU over the tiny one alone) / n. Each figure is the median of
# MORAVIN_FEH_RUNS rounds (3), each round measuring every figure once, in turn.
# Usage: feh_comparison.sh <moravin binary> <moravin-make-queue binary>
set -euo pipefail
moravin=$(realpath "$1")
make_queue=$(realpath "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/lib/saver_run.sh"
# Pictures of each set; the saver is timed over as many changes, one cycle through them all,
# and feh over the same pictures after a tiny first one, so that both average the same files.
count=${MORAVIN_FEH_PICTURES:-13}
changes=$count
# Each figure is the median of this many runs: feh's own figure moves by a third between runs.
runs=${MORAVIN_FEH_RUNS:-3}

bench_setup
bench_need_feh
mapfile -t wallpapers < <(bench_wallpapers "$count")
[ ${#wallpapers[@]} -gt 1 ] || { echo "feh_comparison: no wallpapers found" >&2; exit 1; }
# Kept in MORAVIN_FEH_DATA when it is set, so that runs can share them.
generated_dir=${MORAVIN_FEH_DATA:-$work/generated}
mkdir -p "$generated_dir"
for i in $(seq 1 "$count"); do
  [ -s "$generated_dir/g$i.jpg" ] && continue
  /usr/bin/convert -size 5120x2880 "plasma:fractal" -seed "$i" -attenuate 0.2 +noise Gaussian -quality 90 \
    "$generated_dir/g$i.jpg" 2>/dev/null ||
    /usr/bin/convert -size 5120x2880 "gradient:hsl(${i}0,80%,50%)-white" -attenuate 0.3 +noise Gaussian -quality 90 \
      "$generated_dir/g$i.jpg"
done
mapfile -t generated < <(for i in $(seq 1 "$count"); do echo "$generated_dir/g$i.jpg"; done)
# feh's tiny first picture: its window is made and its first picture shown on this one, and the
# cost of a run over it alone is taken off.
/usr/bin/convert -size 16x16 xc:gray "$work/first.jpg"

# Runs the saver over the queue until `changes` changes after the first; prints
# "<CPU seconds per change> <peak resident MB>".
saver_run() {  # queue
  bench_settings "QueueName=$1" "SCTime=1" "EffectDelay=0" "ChangeEffect=3"
  "$moravin" /s >/dev/null 2>&1 &
  local pid=$!
  python3 - "$pid" "$1" "$changes" <<'PY'
import os, struct, sys, time
pid, queue, wanted = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
tick = os.sysconf("SC_CLK_TCK")
def cpu():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick
def position():
    with open(queue, "rb") as f:
        f.seek(4)
        return struct.unpack("<h", f.read(2))[0]
last, seen, start, deadline = position(), -1, 0.0, time.time() + 30 * wanted
while seen < wanted and time.time() < deadline:
    time.sleep(0.005)
    now = position()
    if now != last:
        last, seen = now, seen + 1
        if seen == 0:
            start = cpu()
used = cpu() - start
peak = 0
for line in open(f"/proc/{pid}/status"):
    if line.startswith("VmHWM:"):
        peak = int(line.split()[1]) // 1024
print(f"{used / max(seen, 1):.3f} {peak}")
PY
  xdotool key Escape >/dev/null 2>&1 || true
  sleep 0.5
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# feh's CPU per picture: n+1 files against 1 file, fitted to the screen, with no pause.
feh_cpu() {  # files...: user + system seconds of one feh run over them
  /usr/bin/time -f '%U %S' -o "$work/feh-time.txt" \
    feh --fullscreen --auto-zoom --on-last-slide quit --slideshow-delay 0.01 "$@" >/dev/null 2>&1 || true
  awk 'END { print $1 + $2 }' "$work/feh-time.txt"  # after any exit-status line
}
# feh's CPU per picture in one run: over the tiny first picture and the files, less the tiny
# picture alone.
feh_once() {  # files...
  local all one
  all=$(feh_cpu "$work/first.jpg" "$@")
  one=$(feh_cpu "$work/first.jpg")
  python3 -c "print(f'{($all - $one) / $#:.3f}')"
}

report() {  # label ours feh
  python3 -c "import sys; o,f=float('$2'),float('$3'); print(f'%-58s saver %.3f s  feh %.3f s  ratio %.2f  (goal <= 0.60)' % ('$1', o, f, o/f if f else 0))"
}

bench_xvfb 1920x1080
# Every file read once before, so that no run pays for the disk.
cat "${wallpapers[@]}" "${generated[@]}" >/dev/null
"$make_queue" "$work/gen.qu3" "${generated[@]}" >/dev/null
saver_run "$work/gen.qu3" >/dev/null  # stores the thumbnails
# Each round measures every figure once, in turn, so that whatever the machine does over the
# minutes of the benchmark falls on all of them alike; each figure is the median of its rounds.
first=() later=() gen=() feh_r=() feh_g=() peak_real=0
for round in $(seq "$runs"); do
  "$make_queue" "$work/real.qu3" "${wallpapers[@]}" >/dev/null
  read -r c p < <(saver_run "$work/real.qu3")
  first+=("$c")
  [ "$p" -gt "$peak_real" ] && peak_real=$p
  read -r c _ < <(saver_run "$work/real.qu3")
  later+=("$c")
  feh_r+=("$(feh_once "${wallpapers[@]}")")
  read -r c _ < <(saver_run "$work/gen.qu3")
  gen+=("$c")
  feh_g+=("$(feh_once "${generated[@]}")")
done
first_real=$(bench_median "${first[@]}")
later_real=$(bench_median "${later[@]}")
later_gen=$(bench_median "${gen[@]}")
feh_real=$(bench_median "${feh_r[@]}")
feh_gen=$(bench_median "${feh_g[@]}")
echo "CPU per picture change at 1920x1080, ${changes} changes, ${#wallpapers[@]} wallpapers, medians of ${runs} runs:"
report "real wallpapers, first showing (thumbnails made)" "$first_real" "$feh_real"
report "real wallpapers, thumbnails stored" "$later_real" "$feh_real"
report "generated 5120x2880 JPEGs, thumbnails stored" "$later_gen" "$feh_gen"
echo "peak resident memory over the real wallpapers at 1920x1080: ${peak_real} MB (goal: under 120 MB)"

bench_xvfb 3840x2160
"$make_queue" "$work/real4k.qu3" "${wallpapers[@]}" >/dev/null
read -r _ peak_4k < <(saver_run "$work/real4k.qu3")
echo "peak resident memory over the real wallpapers at 3840x2160: ${peak_4k} MB (goal: under 200 MB)"
