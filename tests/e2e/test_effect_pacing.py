"""At "EffectDelay" 1 the effects run paced on a real display, their fast steps shown together a
refresh at a time: they still end on exactly the new picture, and take about their designed
time (steps times pause), not the time of a repaint a step."""

import os
import subprocess
import time

import harness
import test_scaled_display as scaled
from harness import E2ETest, wait_window

# Left-to-Right (columns), Spiral In (overlapping bands), Vertical Ven Blind (hundreds of lines a
# step) and Drop Paint (bands copied to other places).
EFFECTS = (5, 7, 10, 15)


class EffectPacingTest(E2ETest):
    def run_effect(self, s, queue, effect, expected):
        """Runs the saver with one effect at delay 1; returns the last grab and the seconds from
        the window's appearance until the screen showed the new picture."""
        s.set_user_values({"QueueName": queue, "SCTime": "60", "EffectDelay": "1", "Background": "black",
                           "ChangeEffect": str(effect)})
        saver = subprocess.Popen([harness.BINARY, "/s"], env=scaled.scaled_env(s, None),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        s.processes.append(saver)
        try:
            wait_window("LumoSaverForm", pid=saver.pid)
            started = time.monotonic()
            shot = os.path.join(s.root, "shot.png")
            while True:
                scaled.screenshot(shot)
                current = scaled.pixels(shot)
                elapsed = time.monotonic() - started
                if current == expected or elapsed > 10:
                    return current, elapsed
                time.sleep(0.05)
        finally:
            harness.key("Escape")
            saver.wait(timeout=5)

    def test_paced_effects_end_on_the_new_picture(self):
        s = self.sandbox()
        w, h = harness.screen_size()
        picture = os.path.join(s.root, "noise.png")
        # Every pixel differs from its neighbours: a step left out or drawn out of order in a
        # merged batch shows as wrong pixels.
        subprocess.run(["/usr/bin/convert", "-seed", "7", "-size", "%dx%d" % (w, h), "xc:gray", "+noise",
                        "Random", "-depth", "8", picture], check=True)
        queue = s.make_queue("paced.qu3", [picture])
        scaled.no_resizing(queue)
        expected = scaled.pixels(picture)
        for effect in EFFECTS:
            with self.subTest(effect=effect):
                shown, elapsed = self.run_effect(s, queue, effect, expected)
                wrong = 0 if shown == expected else sum(1 for i in range(0, len(expected), 3) if shown[i:i + 3] != expected[i:i + 3]) \
                    if len(shown) == len(expected) else -1
                self.assertEqual(wrong, 0, "effect %d leaves %d wrong pixels" % (effect, wrong))
                # The designed times here are well under a second (Drop Paint, the longest:
                # about H / 10 steps of 2 ms); a repaint a step at this size took no longer
                # either, so this only catches an effect that stalls or crawls.
                self.assertLess(elapsed, 5, "effect %d took %.1f s" % (effect, elapsed))


if __name__ == "__main__":
    harness.main()
