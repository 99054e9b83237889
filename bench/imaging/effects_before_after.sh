#!/usr/bin/env bash
# Before and after in one run: builds this tree's effect benchmarks against an earlier revision
# of the sources and against this tree (Release, 6 jobs), then runs the image benchmark and the
# real-window benchmark of both, one after the other.
# Usage: bench/imaging/effects_before_after.sh <earlier revision> [WxH...]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
revision=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The earlier sources with today's benchmark files (they build against either).
mkdir -p "$work/before"
git archive "$revision" | tar -x -C "$work/before"
for file in bench/imaging/effect_timing.h bench/imaging/effect_bench.cpp bench/saver/effect_window_bench.cpp \
            bench/saver/effect_window.sh; do
  cp "$root/$file" "$work/before/$file"
done
register() {  # benchmark folder, target: its registration, unless the folder has it already
  grep -q "add_executable($2 " "$work/before/bench/$1/CMakeLists.txt" ||
    sed -n "/^add_executable($2 /,/)\$/p" "$root/bench/$1/CMakeLists.txt" >>"$work/before/bench/$1/CMakeLists.txt"
}
register imaging bench_effects
register saver effect_window_bench

build() {  # source tree, build folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORAVIN_BENCH=ON -DMORAVIN_TESTS=OFF >/dev/null
  cmake --build "$2" -j 6 --target bench_effects effect_window_bench >/dev/null
}
build "$work/before" "$work/before/build"
build "$root" "$root/build/bench"

for side in before after; do
  tree=$([ $side = before ] && echo "$work/before/build" || echo "$root/build/bench")
  echo "### $side: effects on an image"
  "$tree/bench/imaging/bench_effects" --benchmark_color=false
done
for side in before after; do
  tree=$([ $side = before ] && echo "$work/before/build" || echo "$root/build/bench")
  echo "### $side: effects on a real window"
  bench/saver/effect_window.sh "$tree/bench/saver/effect_window_bench" "$@"
done
