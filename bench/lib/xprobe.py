#!/usr/bin/env python3
"""Measures a picture show from outside, for the saver benchmarks.

  xprobe.py first COLOUR X Y TIMEOUT -- COMMAND...
      starts COMMAND and prints the milliseconds until the screen pixel (X, Y) is COLOUR
      (rrggbb, within a small distance), read from the root window as fast as Xlib allows;
      then ends COMMAND. Prints "timeout" when the colour never came.
  xprobe.py changes QUEUE PID COUNT TIMEOUT
      follows the queue header's LastPosition, which the show stores at every change, and
      prints the seconds between COUNT + 1 changes, the CPU seconds PID used between the first
      and the last of them and its peak resident memory (MiB) on one line:
      "cpu <s> peak <MiB> intervals <s> <s> ...".
  xprobe.py shown X Y COUNT TIMEOUT
      follows the screen pixel (X, Y) and prints the seconds between COUNT + 1 changes of its
      colour: for a show that stores no LastPosition, such as another monitor's.
  xprobe.py cpu QUEUE PID SECONDS TIMEOUT
      waits for the first change (LastPosition no longer 0, see unshown), then prints the CPU
      seconds PID uses in the SECONDS after it.
  xprobe.py unshown QUEUE
      sets the queue header's LastPosition to 0, so that the first change is seen even in a
      queue of one picture.
"""

import os
import signal
import struct
import subprocess
import sys
import time

# The root window reader the end-to-end tests use.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from root_window import RootWindow  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def peak(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) // 1024
    return 0


def last_position(queue):
    try:
        with open(queue, "rb") as f:
            f.seek(4)
            return struct.unpack("<h", f.read(2))[0]
    except (OSError, struct.error):
        return None


class RootPixel(RootWindow):
    def get(self, px, py):
        return self.read(px, py, 1, [0])[0]


def near(value, want):
    return all(abs(((value >> s) & 255) - ((want >> s) & 255)) <= 24 for s in (0, 8, 16))


def first(args):
    colour, px, py, timeout = int(args[0], 16), int(args[1]), int(args[2]), float(args[3])
    command = args[5:]
    probe = RootPixel()
    if near(probe.get(px, py), colour):
        sys.exit("xprobe: the screen shows the colour before the start")
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = "timeout"
    while time.monotonic() - start < timeout:
        if near(probe.get(px, py), colour):
            result = f"{(time.monotonic() - start) * 1000:.1f}"
            break
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    print(result)


def changes(args):
    queue, pid, wanted, timeout = args[0], int(args[1]), int(args[2]), float(args[3])
    deadline = time.monotonic() + timeout
    last = last_position(queue)
    times, start_cpu = [], 0.0
    while len(times) <= wanted and time.monotonic() < deadline:
        now = last_position(queue)
        if now is not None and now != last:
            last = now
            times.append(time.monotonic())
            if len(times) == 1:
                start_cpu = cpu(pid)
        time.sleep(0.001)
    used = cpu(pid) - start_cpu if times else 0.0
    intervals = [b - a for a, b in zip(times, times[1:])]
    print("cpu %.3f peak %d intervals %s" % (used, peak(pid), " ".join("%.4f" % i for i in intervals)))


def shown(args):
    px, py, wanted, timeout = int(args[0]), int(args[1]), int(args[2]), float(args[3])
    deadline = time.monotonic() + timeout
    probe = RootPixel()
    last = probe.get(px, py)
    times = []
    while len(times) <= wanted and time.monotonic() < deadline:
        now = probe.get(px, py)
        if not near(now, last):
            last = now
            times.append(time.monotonic())
        time.sleep(0.001)
    print(" ".join("%.4f" % (b - a) for a, b in zip(times, times[1:])))


def cpu_after_first(args):
    queue, pid, seconds, timeout = args[0], int(args[1]), float(args[2]), float(args[3])
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if last_position(queue) not in (None, 0):
            break
        time.sleep(0.001)
    else:
        print("timeout")
        return
    start = cpu(pid)
    time.sleep(seconds)
    print("%.3f" % (cpu(pid) - start))


def unshown(args):
    with open(args[0], "r+b") as f:
        f.seek(4)
        f.write(struct.pack("<h", 0))


if __name__ == "__main__":
    {"first": first, "changes": changes, "shown": shown, "cpu": cpu_after_first, "unshown": unshown}[sys.argv[1]](sys.argv[2:])
