#!/usr/bin/env bash
# CPU of showing a picture again: a one-picture queue of a 5120x2880 JPEG on a 1024x768 screen
# with 2-second periods, the saver's CPU over the 16 s (8 showings) after its first showing
# (goal: at most 0.15 s), against the same over a queue of two such pictures, which decodes at
# every showing, in the same run. Medians of MORAVIN_RESHOW_RUNS runs (3).
# Usage: reshow_cpu.sh <moravin binary> <moravin-make-queue binary>
set -euo pipefail
moravin=$(realpath "$1")
make_queue=$(realpath "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/lib/saver_run.sh"
runs=${MORAVIN_RESHOW_RUNS:-3}
seconds=16

bench_setup
for colour in red blue; do
  /usr/bin/convert -size 5120x2880 "gradient:$colour-white" -attenuate 0.3 +noise Gaussian \
    -quality 90 "$work/$colour.jpg"
done

cpu_over() {  # queue
  bench_settings "QueueName=$1" "SCTime=2" "EffectDelay=0" "ChangeEffect=3"
  python3 "$here/lib/xprobe.py" unshown "$1"
  "$moravin" /s >/dev/null 2>&1 &
  local pid=$!
  python3 "$here/lib/xprobe.py" cpu "$1" "$pid" "$seconds" 30
  bench_end_saver "$pid"
}

bench_xvfb 1024x768
"$make_queue" "$work/one.qu3" "$work/red.jpg" >/dev/null
"$make_queue" "$work/two.qu3" "$work/red.jpg" "$work/blue.jpg" >/dev/null
cpu_over "$work/one.qu3" >/dev/null  # stores the thumbnails
cpu_over "$work/two.qu3" >/dev/null
one=() two=()
for _ in $(seq "$runs"); do
  one+=("$(cpu_over "$work/one.qu3")")
  two+=("$(cpu_over "$work/two.qu3")")
done
one_median=$(bench_median "${one[@]}")
two_median=$(bench_median "${two[@]}")
python3 -c "
o, t = $one_median, $two_median
print(f'CPU over {$seconds} s of 2-second showings of a 5120x2880 JPEG at 1024x768, medians of $runs runs:')
print(f'  one picture shown again {o:.3f} s (goal <= 0.15)  two pictures in turn {t:.3f} s  ratio {o / t if t else 0:.2f}')
"
