"""The "Off-Fixed Image" timer setting in the saver and in a hack: the one picture they keep is
the first that reaches the screen. A period with no picture to show (a folder queue whose folder
is still empty) leaves the turn to the next period, rather than leaving the screen without a
picture for good."""

import os
import shutil
import subprocess

import harness
from harness import E2ETest, make_pictures, nearest_name, pixel, screen_size

COLOURS = {"red": (255, 0, 0), "blue": (0, 0, 255), "black": (0, 0, 0)}


class FixedImageShowsTest(E2ETest):
    def folder_queue_still_empty(self, s):
        folder = os.path.join(s.root, "incoming")
        os.makedirs(folder)
        queue = s.make_queue("fixed.qu3", [], folder=folder)
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0",
                           "Background": "black", "EnterTimer": "Off"})
        return folder

    def arrive(self, s, folder, colour):
        """A picture moved into the folder whole, as a finished download or copy is."""
        made = make_pictures(s.root, [colour])[0]
        shutil.move(made, os.path.join(folder, colour + ".jpg"))

    def seen_at_centre(self, seconds):
        w, h = screen_size()
        return harness.watch_colours(COLOURS, seconds, w // 2, h // 2)

    def check_one_picture_kept(self, s, folder):
        self.assertEqual(self.seen_at_centre(2.5), ["black"])  # periods with nothing to show
        self.arrive(s, folder, "red")
        self.assertEqual(self.seen_at_centre(4), ["black", "red"])
        # Kept: a later picture does not take its place.
        self.arrive(s, folder, "blue")
        self.assertEqual(self.seen_at_centre(3), ["red"])

    def test_the_saver_keeps_the_first_picture_that_shows(self):
        s = self.sandbox()
        folder = self.folder_queue_still_empty(s)
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        self.check_one_picture_kept(s, folder)
        harness.key("Escape")
        self.assertEqual(saver.wait(timeout=4), 0)

    def test_a_hack_keeps_the_first_picture_that_shows(self):
        s = self.sandbox()
        folder = self.folder_queue_still_empty(s)
        hack = subprocess.Popen([harness.BINARY, "--root"], env=s.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        s.processes.append(hack)
        try:
            self.check_one_picture_kept(s, folder)
        finally:
            hack.terminate()
            hack.wait(timeout=5)


if __name__ == "__main__":
    harness.main()
