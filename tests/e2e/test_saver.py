"""The saver as a user meets it: a queue of real picture files shown full screen in order or
at random, missing files skipped, the input that ends it, the empty queue, the last position
kept, a folder queue that picks up a new picture."""

import os
import shutil
import struct
import subprocess
import time

import harness
from harness import E2ETest, key, make_pictures, wait_until_drawn, wait_window, watch_colours, window_property

COLOURS = {"red": (255, 0, 0), "lime": (0, 255, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0),
           "black": (0, 0, 0)}
TITLE = "Moravin Image Screen Saver"


def shown(seq):
    """The pictures in a colour sequence: the desktop before the first picture and any black
    frame of a transition left out."""
    return [c for c in seq if c != "black"]


def wait_gone(saver, timeout=3.0):
    """Seconds until the saver window of this process is no longer shown."""
    started = time.monotonic()
    while harness.saver_windows(saver.pid) and time.monotonic() - started < timeout:
        time.sleep(0.02)
    return time.monotonic() - started


class SaverTest(E2ETest):
    def start_saver(self, s, queue, **values):
        settings = {"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"}
        settings.update(values)
        s.set_user_values(settings)
        saver = s.start("/s")
        window = harness.wait_saver(saver.pid)
        return saver, window

    def end_saver(self, saver):
        """Ends the saver with a key; returns the seconds until its window was gone."""
        started = time.monotonic()
        key("Escape")
        gone = wait_gone(saver)
        # A picture change under way holds the process for whole seconds more, hidden.
        self.assertEqual(saver.wait(timeout=4), 0)
        return gone

    def test_sequential_queue_shows_its_pictures_in_order_and_a_key_ends_it_at_once(self):
        s = self.sandbox()
        queue = s.make_queue("seq.qu3", make_pictures(s.root, ["red", "lime", "blue"]))
        saver, _ = self.start_saver(s, queue)
        seen = shown(watch_colours(COLOURS, 8, until=6))
        self.assertGreaterEqual(len(seen), 4, seen)
        start = seen.index("red")
        self.assertEqual(seen[start:start + 4], ["red", "lime", "blue", "red"][: len(seen) - start])
        self.assertLess(self.end_saver(saver), 1.0)

    def test_missing_file_is_skipped(self):
        s = self.sandbox()
        red, lime, blue = make_pictures(s.root, ["red", "lime", "blue"])
        queue = s.make_queue("gap.qu3", [red, lime, blue])
        os.remove(lime)
        saver, _ = self.start_saver(s, queue)
        seen = shown(watch_colours(COLOURS, 6, until=5))
        self.assertNotIn("lime", seen)
        self.assertIn("red", seen)
        self.assertIn("blue", seen)
        self.end_saver(saver)

    def test_random_order_shows_every_picture_before_a_repeat(self):
        s = self.sandbox()
        queue = s.make_queue("rnd.qu3", make_pictures(s.root, ["red", "lime", "blue", "yellow"]), random=True)
        saver, _ = self.start_saver(s, queue)
        seen = shown(watch_colours(COLOURS, 10, until=5))
        self.assertGreaterEqual(len(seen), 4, seen)
        self.assertEqual(sorted(seen[:4]), ["blue", "lime", "red", "yellow"], seen)
        self.end_saver(saver)

    def test_mouse_moves_up_to_the_sensitivity_are_tolerated(self):
        s = self.sandbox()
        queue = s.make_queue("m.qu3", make_pictures(s.root, ["red"]))
        saver, _ = self.start_saver(s, queue, SCTime="60", MouseSensitivity="6")
        # Moves made while the first picture is still being drawn are forgotten when it ends.
        wait_until_drawn(COLOURS, "red")
        for i in range(7):
            subprocess.run(["xdotool", "mousemove", str(100 + 20 * i), str(100 + 10 * i)], check=True)
            time.sleep(0.15)
        time.sleep(0.3)
        self.assertIsNone(saver.poll(), "seven moves must not end the saver")
        subprocess.run(["xdotool", "mousemove", "400", "300"], check=True)
        self.assertEqual(saver.wait(timeout=2), 0)

    def test_a_click_ends_the_running_saver(self):
        s = self.sandbox()
        queue = s.make_queue("c.qu3", make_pictures(s.root, ["blue"]))
        saver, _ = self.start_saver(s, queue, SCTime="60")
        self.assertEqual(watch_colours(COLOURS, 5, until=2)[-1], "blue")
        subprocess.run(["xdotool", "click", "1"], check=True)
        self.assertEqual(saver.wait(timeout=2), 0)

    def test_empty_queue_shows_its_message_and_ends(self):
        s = self.sandbox()
        queue = s.make_queue("empty.qu3", [])
        s.set_user_values({"QueueName": queue})
        saver = s.start("/s")
        box = wait_window(TITLE, pid=saver.pid)
        self.assertIsNone(window_property(box, "_MORAVIN_WINDOW_CLASS"))
        key("Return", box)
        self.assertEqual(saver.wait(timeout=3), 0)

    def test_last_position_is_stored_in_the_queue_file(self):
        s = self.sandbox()
        queue = s.make_queue("pos.qu3", make_pictures(s.root, ["red", "lime", "blue"]))
        saver, _ = self.start_saver(s, queue)
        seen = shown(watch_colours(COLOURS, 6, until=3))
        self.end_saver(saver)
        with open(queue, "rb") as f:
            header = f.read(25600)
        self.assertEqual(header[:3], b"QU3")
        last = struct.unpack_from("<h", header, 4)[0]
        self.assertEqual(["red", "lime", "blue"][last - 1], seen[-1], (last, seen))

    def test_folder_queue_picks_up_a_picture_copied_into_its_folder(self):
        s = self.sandbox()
        folder = os.path.join(s.root, "pictures")
        os.makedirs(folder)
        make_pictures(folder, ["red", "lime"])
        queue = s.make_queue("folder.qu3", [], folder=folder)
        saver, _ = self.start_saver(s, queue)
        self.assertTrue({"red", "lime"} & set(watch_colours(COLOURS, 4, until=3)))
        blue = make_pictures(s.root, ["blue"])[0]
        shutil.copy(blue, os.path.join(folder, "zz-blue.jpg"))
        self.assertIn("blue", watch_colours(COLOURS, 8, until=8))
        self.end_saver(saver)



class SaverEndingTest(E2ETest):
    """Ending in the middle of a picture change: prompt, exit code 0, the queue file intact."""

    def big_queue(self, s):
        pictures = make_pictures(s.root, ["red", "lime", "blue"], size="6000x4000")
        queue = s.make_queue("big.qu3", pictures)
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "3", "Background": "black"})
        return queue

    def assert_queue_intact(self, queue, size):
        with open(queue, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), size)
        self.assertEqual(data[:3], b"QU3")
        self.assertEqual(struct.unpack_from("<h", data, 268)[0], 3)  # EntryCount
        self.assertIn(struct.unpack_from("<h", data, 4)[0], (0, 1, 2, 3))  # LastPosition

    def test_a_key_during_loads_and_transitions_hides_the_saver_at_once_and_ends_it(self):
        s = self.sandbox()
        queue = self.big_queue(s)
        size = os.path.getsize(queue)
        for delay in (0.3, 0.9, 1.6, 2.4, 3.1):
            saver = s.start("/s")
            harness.wait_saver(saver.pid)
            time.sleep(delay)
            key("Escape")
            self.assertLess(wait_gone(saver), 1.0, delay)
            self.assertEqual(saver.wait(timeout=5), 0, delay)
            self.assert_queue_intact(queue, size)

    def test_sigterm_ends_the_saver_cleanly(self):
        s = self.sandbox()
        queue = self.big_queue(s)
        size = os.path.getsize(queue)
        saver = s.start("/s")
        window = harness.wait_saver(saver.pid)
        time.sleep(1.2)
        started = time.monotonic()
        saver.terminate()
        self.assertEqual(saver.wait(timeout=5), 0)
        self.assertLess(time.monotonic() - started, 2.0)
        self.assert_queue_intact(queue, size)
        # The saver window no longer counts as running: a new saver starts.
        self.assertEqual(harness.saver_windows(), [])
        del window


if __name__ == "__main__":
    harness.main()
