"""The first start on a fresh home: no queue was ever made or chosen, so the saver shows the
user's pictures (XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures), subfolders included, as a
folder queue, where it used to say that the queue is empty; a folder of a hundred thousand files or a pictures folder
that is a link loop costs no hang."""

import os
import signal
import subprocess
import time

import harness
from harness import E2ETest, make_pictures, nearest_name, pixel, text
from test_xscreensaver_hack import wait_for

COLOURS = {"red": (255, 0, 0), "lime": (0, 255, 0), "black": (0, 0, 0)}
FOLDER_QUEUE = 292  # the header's byte that marks a folder queue
IMAGE_FOLDER = 135  # its length-prefixed folder


class FirstStartTest(E2ETest):
    def fresh_home(self):
        """A sandbox whose settings hold nothing yet, with a home of its own."""
        s = self.sandbox(first_start=True)
        home = os.path.join(s.root, "home")
        os.makedirs(home)
        env = s.env()
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        return s, home, env

    def start(self, s, env, *args):
        p = subprocess.Popen([harness.BINARY, *args], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
        s.processes.append(p)
        return p

    def centre(self):
        w, h = harness.screen_size()
        return nearest_name(pixel(w // 2, h // 2), COLOURS)

    def test_the_saver_shows_the_pictures_folder_of_a_fresh_home(self):
        s, home, env = self.fresh_home()
        pictures = os.path.join(home, "Pictures")
        # Cameras and photo managers keep pictures in folders by year and event.
        os.makedirs(os.path.join(pictures, "2026", "holiday"))
        make_pictures(os.path.join(pictures, "2026", "holiday"), ["red"])
        saver = self.start(s, env, "/s")
        wait_for(lambda: self.centre() == "red", 10, "the pictures folder was not shown")
        self.assertEqual(harness.windows_named("Moravin Image Screen Saver", saver.pid), [])
        saver.send_signal(signal.SIGTERM)
        saver.communicate(timeout=5)
        # The first start made the default queue, a folder queue of the pictures: later starts
        # find it, and the user's own choices from then on are theirs.
        queue = os.path.join(s.install, "untitled.qu3")
        with open(queue, "rb") as f:
            header = f.read(512)
        self.assertEqual(header[FOLDER_QUEUE], 1)
        self.assertEqual(text(header, IMAGE_FOLDER), (pictures + "/").encode())
        values = harness.hive_values(s.user_hive())
        self.assertEqual(values["QueueName"], queue)
        self.assertEqual(values["IncludeSubfolders"], "True")

    def test_the_configuration_window_opens_on_the_same_folder_queue(self):
        s, home, env = self.fresh_home()
        pictures = os.path.join(home, "Pictures")
        os.makedirs(pictures)
        make_pictures(pictures, ["red"])
        config = self.start(s, env, "/c")
        harness.wait_window("Moravin Image Screen Saver", timeout=10, pid=config.pid)
        with open(os.path.join(s.install, "untitled.qu3"), "rb") as f:
            header = f.read(512)
        self.assertEqual(header[FOLDER_QUEUE], 1)
        self.assertEqual(text(header, IMAGE_FOLDER), (pictures + "/").encode())
        config.terminate()
        config.communicate(timeout=5)

    def test_user_dirs_name_the_pictures_folder(self):
        s, home, env = self.fresh_home()
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Bilder"\n')
        os.makedirs(os.path.join(home, "Pictures"))
        make_pictures(os.path.join(home, "Pictures"), ["red"])
        bilder = os.path.join(home, "Bilder")
        os.makedirs(bilder)
        make_pictures(bilder, ["lime"])
        saver = self.start(s, env, "/s")
        wait_for(lambda: self.centre() == "lime", 10, "XDG_PICTURES_DIR was not shown")
        saver.send_signal(signal.SIGTERM)
        saver.communicate(timeout=5)

    def test_a_crowded_or_looping_pictures_folder_costs_no_hang(self):
        s, home, env = self.fresh_home()
        pictures = os.path.join(home, "Pictures")
        os.makedirs(pictures)
        for i in range(100000):
            open(os.path.join(pictures, "note%06d.txt" % i), "w").close()
        make_pictures(pictures, ["red"])
        started = time.monotonic()
        saver = self.start(s, env, "/s")
        wait_for(lambda: self.centre() == "red", 20, "the picture among 100,000 files was not shown")
        saver.send_signal(signal.SIGTERM)
        saver.communicate(timeout=5)

        s, home, env = self.fresh_home()
        os.symlink(os.path.join(home, "Pictures"), os.path.join(home, "Pictures"))
        saver = self.start(s, env, "/s")
        # Nothing of the user's to show: the saver goes on as before the first start rule, or on
        # the desktop's wallpapers, and comes up either way.
        harness.wait_saver(pid=saver.pid, timeout=10)
        saver.send_signal(signal.SIGTERM)
        saver.communicate(timeout=5)


if __name__ == "__main__":
    harness.main()
