#!/usr/bin/env bash
# The saver as a whole process over a folder queue of a picture library with its subfolders:
# 100,000 pictures in 1,000 folders (the first a real 1920x1080 JPEG, the rest empty files,
# which the show skips as unreadable), shown on a 1920x1080 Xvfb of its own. Prints the time
# from the start to the first picture on the screen and the process's peak resident memory.
# Usage: tree_saver.sh <moravin binary> <moravin-make-queue binary>
set -euo pipefail
moravin=$1
make_queue=$2
work=$(mktemp -d /var/tmp/moravin-tree-saver-XXXXXX)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$work/displayfd" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$work/displayfd"
export DISPLAY=":$number"

library="$work/library"
for year in $(seq 2000 2009); do
  for event in $(seq -w 0 99); do
    folder="$library/$year/$year event $event"
    mkdir -p "$folder"
    (cd "$folder" && touch $(seq -f 'IMG_%05g.JPG' 0 99))
  done
done
/usr/bin/convert -size 1920x1080 gradient:orange-navy "$library/2000/2000 event 00/IMG_00000.JPG"
"$make_queue" --folder "$library/" "$work/tree.qu3" >/dev/null
mkdir -p "$work/install"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin]\n"FilePath"="%s"\n' \
  "$work/install" >"$work/machine.reg"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin]\n"QueueName"="%s"\n"SCTime"="2"\n"EffectDelay"="0"\n"Background"="black"\n"IncludeSubfolders"="True"\n' \
  "$work/tree.qu3" >"$work/user.reg"
export MORAVIN_HIVES="$work" XDG_RUNTIME_DIR="$work"

started=$(date +%s%N)
/usr/bin/time -f '%M' -o "$work/time.txt" "$moravin" /s >/dev/null 2>&1 &
pid=$!
first=""
for _ in $(seq 1000); do
  # The gradient's orange top-left corner once the first picture is drawn.
  colour=$(/usr/bin/import -window root -crop 1x1+5+5 -depth 8 txt:- 2>/dev/null | tail -1 | grep -o '#[0-9A-F]\{6\}' || true)
  if [ -n "$colour" ] && [ "$colour" != "#000000" ]; then first=$(date +%s%N); break; fi
  sleep 0.01
done
sleep 6
xdotool key Escape
wait $pid || true
if [ -n "$first" ]; then
  echo "saver, folder tree of 100000 pictures in 1000 folders: first picture on the screen after $(((first - started) / 1000000)) ms from the start (includes the process start)"
else
  echo "saver, folder tree: NO PICTURE SHOWN"
fi
echo "saver, folder tree over 8 s: peak resident memory $(($(cat "$work/time.txt") / 1024)) MB (goal: under 80 MB)"
