"""The add dialog as a user meets it with awkward names: a folder reached by typing its path,
every file in it picked in the list, and the dialog's "Select" button. Each file picked is
added under its own bytes, also one whose name is not UTF-8, which the saver then shows."""

import os
import shutil
import time

from harness import (
    E2ETest, geometry, key, keys, main, make_pictures, wait_for, wait_saver, wait_until_drawn, wait_window,
    windows_named, xdotool)
from test_queue_commands import stored_paths

TITLE = "Moravin Image Screen Saver"
COLOURS = {"red": (255, 0, 0), "blue": (0, 0, 255), "black": (0, 0, 0)}


class AddDialogNamesTest(E2ETest):
    def add_every_file(self, process, window, folder):
        """In the add dialog: the folder's path typed in the names box and Return, then every
        file of its list picked, then "Select"."""
        keys(window, "ctrl+a", pause=0.15)
        adding = wait_window(r"Add Image\(s\)", pid=process.pid)
        xdotool("windowfocus", "--sync", adding)
        # The folder's path typed in the names box and Return: the dialog goes there.
        xdotool("type", "--delay", "10", folder + "/")
        keys(adding, "Return", pause=0.5)
        x, y, w, h = geometry(adding)
        # Into the file list (the first click closes the names box's completion list), then
        # every file in it, then "Select", right of the names box.
        xdotool("mousemove", "--sync", x + 200, y + 100, "click", "1")
        time.sleep(0.3)
        xdotool("click", "1")
        time.sleep(0.3)
        xdotool("key", "ctrl+a")
        time.sleep(0.3)
        xdotool("mousemove", "--sync", x + w - 76, y + 216, "click", "1")

    def test_every_file_picked_is_added_whatever_its_name(self):
        s = self.sandbox()
        pictures = os.path.join(s.root, "pictures")
        os.makedirs(pictures)
        made = make_pictures(s.root, ["red"])[0]
        names = [b'a"b.jpg', b"plain.jpg"]
        for name in names:
            shutil.copy(made, os.path.join(os.fsencode(pictures), name))
        queue = s.make_queue("untitled.qu3", [])
        s.set_user_values({"QueueName": queue, "SCPropertyPage": "0", "ShowPreview": "False"})
        process = s.start("/c")
        window = wait_window(TITLE, pid=process.pid)
        time.sleep(1.0)  # the first paint fills the list

        self.add_every_file(process, window, pictures)
        # "Your queue (Image list) is currently "Untitled." ...", titled as the window: not now.
        self.assertTrue(wait_for(lambda: len(windows_named(TITLE, process.pid)) >= 2, timeout=8))
        question = [q for q in windows_named(TITLE, process.pid) if q != window][0]
        keys(question, "alt+n", pause=0.15)
        self.assertTrue(wait_for(lambda: len(stored_paths(queue)) == len(names), timeout=8))
        self.assertEqual(sorted(stored_paths(queue)),
                         sorted(os.path.join(os.fsencode(pictures), n) for n in names))

    def test_a_name_that_is_not_utf8_is_listed_added_and_shown(self):
        s = self.sandbox()
        pictures = os.fsencode(os.path.join(s.root, "pictures"))
        os.makedirs(pictures)
        red, blue = make_pictures(s.root, ["red", "blue"])
        # Latin-1 "é", a byte that is no UTF-8, names the blue picture.
        odd = os.path.join(pictures, b"caf\xe9.jpg")
        shutil.copy(blue, odd)
        shutil.copy(red, os.path.join(pictures, b"plain.jpg"))
        queue = s.make_queue("names.qu3", [])
        s.set_user_values({"QueueName": queue, "SCPropertyPage": "0", "ShowPreview": "False"})
        process = s.start("/c")
        window = wait_window(TITLE, pid=process.pid)
        time.sleep(1.0)  # the first paint fills the list

        self.add_every_file(process, window, os.fsdecode(pictures))
        self.assertTrue(wait_for(lambda: len(stored_paths(queue)) == 2, timeout=8), stored_paths(queue))
        self.assertEqual(sorted(stored_paths(queue)), sorted([odd, os.path.join(pictures, b"plain.jpg")]))
        keys(window, "alt+f", "x", pause=0.15)
        self.assertEqual(process.wait(timeout=5), 0)

        # The saver shows the picture under that name.
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"})
        saver = s.start("/s")
        wait_saver(saver.pid)
        wait_until_drawn(COLOURS, "blue", timeout=8)
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)

if __name__ == "__main__":
    main()
