"""Every transition effect ends with the screen showing the new picture exactly, pixel for
pixel, on a plain display and on a scaled one (device pixel ratio 2)."""

import os
import subprocess
import time

import harness
import test_scaled_display as scaled
from harness import E2ETest, wait_window

EFFECT_COUNT = 15


def noise_queue(s, name, seed):
    """A queue of one full-screen noise picture shown unresized, and the picture's pixels: every
    pixel differs from its neighbours, so a step left out, a shifted copy or a stale repaint
    shows as wrong pixels."""
    w, h = harness.screen_size()
    picture = os.path.join(s.root, name + ".png")
    subprocess.run(["/usr/bin/convert", "-seed", str(seed), "-size", "%dx%d" % (w, h), "xc:gray", "+noise",
                    "Random", "-depth", "8", picture], check=True)
    queue = s.make_queue(name + ".qu3", [picture])
    scaled.no_resizing(queue)
    return queue, scaled.pixels(picture)


def wrong_pixels(shown, expected):
    """How many pixels of a grab differ from the expected ones; -1 for a grab of another size."""
    if shown == expected:
        return 0
    if len(shown) != len(expected):
        return -1
    return sum(1 for i in range(0, len(expected), 3) if shown[i:i + 3] != expected[i:i + 3])


def show_effect(s, queue, effect, delay, expected, scale=None, poll=0.2):
    """Runs the saver with one effect at this delay, waits until the screen equals expected (or
    10 seconds pass) and returns the last grab and the seconds from the window's appearance."""
    s.set_user_values({"QueueName": queue, "SCTime": "60", "EffectDelay": str(delay), "Background": "black",
                       "ChangeEffect": str(effect)})
    saver = subprocess.Popen([harness.BINARY, "/s"], env=scaled.scaled_env(s, scale),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    s.processes.append(saver)
    try:
        harness.wait_saver(saver.pid)
        started = time.monotonic()
        shot = os.path.join(s.root, "shot.png")
        while True:
            scaled.screenshot(shot)
            current = scaled.pixels(shot)
            elapsed = time.monotonic() - started
            if current == expected or elapsed > 10:
                return current, elapsed
            time.sleep(poll)
    finally:
        harness.key("Escape")
        saver.wait(timeout=5)


class EffectResultTest(E2ETest):
    def test_each_effect_leaves_exactly_the_new_picture_at_ratio_one_and_two(self):
        s = self.sandbox()
        queue, expected = noise_queue(s, "effects", 5)
        for scale in (None, "2"):
            for effect in range(1, EFFECT_COUNT + 1):
                with self.subTest(effect=effect, scale=scale or "1"):
                    shown, _ = show_effect(s, queue, effect, 0, expected, scale)
                    wrong = wrong_pixels(shown, expected)
                    self.assertEqual(wrong, 0, "effect %d at scale %s leaves %d wrong pixels"
                                     % (effect, scale or "1", wrong))


if __name__ == "__main__":
    harness.main()
