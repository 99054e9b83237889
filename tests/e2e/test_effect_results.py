"""Every transition effect ends with the screen showing the new picture exactly, pixel for
pixel, on a plain display and on a scaled one (device pixel ratio 2)."""

import os
import subprocess
import time

import harness
import test_scaled_display as scaled
from harness import E2ETest, wait_window

EFFECT_COUNT = 15


class EffectResultTest(E2ETest):
    def screen_after(self, s, queue, effect, expected, scale):
        """Runs the saver with one effect, waits until the screen equals expected (or a
        timeout passes) and returns the last grab."""
        s.set_user_values({"QueueName": queue, "SCTime": "60", "EffectDelay": "0", "Background": "black",
                           "ChangeEffect": str(effect)})
        saver = subprocess.Popen([harness.BINARY, "/s"], env=scaled.scaled_env(s, scale),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        s.processes.append(saver)
        try:
            wait_window("LumoSaverForm", pid=saver.pid)
            shot = os.path.join(s.root, "shot.png")
            deadline = time.monotonic() + 10
            while True:
                scaled.screenshot(shot)
                current = scaled.pixels(shot)
                if current == expected or time.monotonic() > deadline:
                    return current
                time.sleep(0.2)
        finally:
            harness.key("Escape")
            saver.wait(timeout=5)

    def test_each_effect_leaves_exactly_the_new_picture_at_ratio_one_and_two(self):
        s = self.sandbox()
        w, h = harness.screen_size()
        picture = os.path.join(s.root, "noise.png")
        # Every pixel differs from its neighbours and the picture covers the whole screen, so a
        # step left out, a shifted copy or a stale repaint shows as wrong pixels.
        subprocess.run(["/usr/bin/convert", "-seed", "5", "-size", "%dx%d" % (w, h), "xc:gray", "+noise",
                        "Random", "-depth", "8", picture], check=True)
        queue = s.make_queue("effects.qu3", [picture])
        scaled.no_resizing(queue)
        expected = scaled.pixels(picture)
        for scale in (None, "2"):
            for effect in range(1, EFFECT_COUNT + 1):
                with self.subTest(effect=effect, scale=scale or "1"):
                    shown = self.screen_after(s, queue, effect, expected, scale)
                    wrong = 0 if shown == expected else sum(1 for i in range(0, len(expected), 3) if shown[i:i + 3] != expected[i:i + 3]) \
                        if len(shown) == len(expected) else -1
                    self.assertEqual(wrong, 0, "effect %d at scale %s leaves %d wrong pixels"
                                     % (effect, scale or "1", wrong))


if __name__ == "__main__":
    harness.main()
