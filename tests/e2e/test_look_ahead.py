"""The next picture is made ready while the current one is shown: the pictures shown and their
order stay those of the queue, a file removed or changed in the meantime is honoured at its
turn, and a key during the making of the next picture ends the saver at once."""

import os
import subprocess
import time

import harness
from harness import E2ETest, make_pictures, screen_size, wait_until_drawn, watch_colours

NAMES = {"red": (255, 0, 0), "lime": (0, 255, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0),
         "magenta": (255, 0, 255), "black": (0, 0, 0)}


class LookAheadTest(E2ETest):
    def start_show(self, s, queue, seconds):
        s.set_user_values({"QueueName": queue, "SCTime": str(seconds), "EffectDelay": "0",
                           "ChangeEffect": "3", "Background": "black"})
        return s.start("/s")

    def end_show(self, saver):
        self.assertIsNone(saver.poll(), "the saver runs throughout")
        harness.key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)

    def test_a_file_removed_or_changed_while_the_next_is_made_is_honoured_at_its_turn(self):
        s = self.sandbox()
        w, h = screen_size()
        red, lime, blue, yellow = make_pictures(s.root, ["red", "lime", "blue", "yellow"],
                                                size="%dx%d" % (w, h))
        queue = s.make_queue("order.qu3", [red, lime, blue, yellow])
        saver = self.start_show(s, queue, 2)
        wait_until_drawn(NAMES, "red", timeout=10)
        # Lime has been made ready by now; its file goes, and yellow's becomes another picture.
        os.unlink(lime)
        changed = yellow + ".new.jpg"
        subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (w, h), "xc:magenta", changed], check=True)
        os.rename(changed, yellow)
        seen = watch_colours(NAMES, 12, until=4)
        self.end_show(saver)
        self.assertEqual(seen, ["red", "blue", "magenta", "red"])

    def test_random_order_shows_every_picture_once_before_any_repeats(self):
        s = self.sandbox()
        w, h = screen_size()
        colours = ["red", "lime", "blue", "yellow"]
        pictures = make_pictures(s.root, colours, size="%dx%d" % (w, h))
        queue = s.make_queue("random.qu3", pictures, random=True)
        saver = self.start_show(s, queue, 1)
        # The desktop (black) first, then one whole cycle.
        seen = [c for c in watch_colours(NAMES, 12, until=5) if c != "black"]
        self.end_show(saver)
        self.assertEqual(sorted(seen[:4]), sorted(colours), seen)

    def test_a_key_while_the_next_picture_is_made_ends_the_saver_at_once(self):
        s = self.sandbox()
        pictures = []
        # Large progressive pictures, so that making the next one takes a good part of a second.
        for colour in ("red", "blue"):
            path = os.path.join(s.root, colour + ".jpg")
            subprocess.run(["/usr/bin/convert", "-size", "7000x5000", "xc:" + colour, "-attenuate", "0.3",
                            "+noise", "Gaussian", "-interlace", "JPEG", "-quality", "90", path], check=True)
            pictures.append(path)
        queue = s.make_queue("large.qu3", pictures)
        saver = self.start_show(s, queue, 1)
        # The change after the first (thumbnails stored, the look-ahead at work), then a key
        # once that change is over (a key during a change waits for it, by design), while the
        # next picture is being made.
        wait_until_drawn(NAMES, "red", timeout=20)
        deadline = time.monotonic() + 20
        w, h = screen_size()
        while time.monotonic() < deadline and harness.nearest_name(harness.pixel(w // 2, h - 2), NAMES) != "blue":
            time.sleep(0.002)
        time.sleep(0.05)
        pressed = time.monotonic()
        harness.key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)
        took = time.monotonic() - pressed
        self.assertLess(took, 1.0, "the saver ended %.2f s after the key" % took)


if __name__ == "__main__":
    harness.main()
