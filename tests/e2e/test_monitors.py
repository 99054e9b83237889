"""The saver on a desk of two monitors (RandR monitors on one Xvfb screen of its own): the
pictures on the primary one, the other black rather than showing the desktop, and input on
either monitor ends the saver; with "AllMonitors" a show of its own on each monitor."""

import subprocess
import time
import unittest

import harness
from harness import E2ETest, make_pictures, nearest_name, pixel, wait_window
from test_preview import Host, build_tool
from two_monitors import TwoMonitorDesk

COLOURS = {"red": (255, 0, 0), "lime": (0, 255, 0), "blue": (0, 0, 255), "black": (0, 0, 0)}
HEADER_SIZE = 25600
LAST_POSITION = slice(4, 6)  # little-endian 16-bit, the header's only field the show writes
LEFT_CENTRE = (512, 384)
RIGHT_CENTRE = (1536, 384)


class MonitorsTest(TwoMonitorDesk, E2ETest):
    def setUp(self):
        super().setUp()
        if not harness.MAKE_QUEUE:
            harness.MAKE_QUEUE = build_tool("MORAVIN_MAKE_QUEUE", "tools/moravin-make-queue")
        # A green desktop over both monitors, so that any of it left showing is seen.
        self.desktop = Host("--size", "2048x768", "--position", "0x0", "--colour", "00ff00")
        deadline = time.monotonic() + 5  # its first paint may come after its window is up
        while time.monotonic() < deadline and not (
                self.colour(LEFT_CENTRE) == self.colour(RIGHT_CENTRE) == "lime"):
            time.sleep(0.02)

    def tearDown(self):
        self.desktop.close()
        super().tearDown()

    def colour(self, point):
        return nearest_name(pixel(*point), COLOURS)

    def start_saver(self):
        s = self.sandbox()
        queue = s.make_queue("two.qu3", make_pictures(s.root, ["red"]))
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"})
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        deadline = time.monotonic() + 10
        while self.colour(LEFT_CENTRE) != "red" and time.monotonic() < deadline:
            time.sleep(0.05)
        return saver

    def test_pictures_on_the_primary_monitor_and_the_other_black(self):
        self.assertEqual(self.colour(RIGHT_CENTRE), "lime")  # the desktop, before the saver
        saver = self.start_saver()
        self.assertEqual(self.colour(LEFT_CENTRE), "red")
        self.assertEqual(self.colour(RIGHT_CENTRE), "black")
        self.assertEqual(self.colour((2040, 760)), "black")
        harness.key("Escape")
        self.assertEqual(saver.wait(timeout=4), 0)
        self.assertEqual(self.colour(RIGHT_CENTRE), "lime")  # the cover went with the saver

    def test_a_click_on_the_other_monitor_ends_the_saver(self):
        saver = self.start_saver()
        time.sleep(0.5)  # the first picture's change has settled
        subprocess.run(["xdotool", "mousemove", "1600", "300", "click", "1"], check=True)
        self.assertEqual(saver.wait(timeout=4), 0)

    def test_all_monitors_show_pictures_of_their_own_and_a_key_still_ends_it(self):
        s = self.sandbox()
        queue = s.make_queue("all.qu3", make_pictures(s.root, ["red", "blue"]))
        with open(queue, "rb") as f:
            header_before = f.read(HEADER_SIZE)
        s.set_user_values({"QueueName": queue, "SCTime": "60", "EffectDelay": "0", "Background": "black",
                           "AllMonitors": "True"})
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        shown = None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            shown = (self.colour(LEFT_CENTRE), self.colour(RIGHT_CENTRE))
            if shown == ("red", "blue"):
                break
            time.sleep(0.05)
        # The primary shows the first picture, the other monitor the next one.
        self.assertEqual(shown, ("red", "blue"))
        self.assertEqual(self.colour((1030, 5)), "blue")  # the whole monitor, fitted to its size
        time.sleep(0.3)  # both changes have settled

        harness.key("Escape")
        pressed = time.monotonic()
        self.assertEqual(saver.wait(timeout=4), 0)
        self.assertLess(time.monotonic() - pressed, 1.0)
        self.assertEqual(self.colour(RIGHT_CENTRE), "lime")  # the other show went with the saver

        with open(queue, "rb") as f:
            header_after = f.read(HEADER_SIZE)
        # Only the primary's show stores where it stopped: at its one picture, the first.
        self.assertEqual(int.from_bytes(header_after[LAST_POSITION], "little"), 1)
        self.assertTrue(header_after[:LAST_POSITION.start] == header_before[:LAST_POSITION.start] and
                        header_after[LAST_POSITION.stop:] == header_before[LAST_POSITION.stop:],
                        "the queue header changed beyond LastPosition")


if __name__ == "__main__":
    harness.main()
