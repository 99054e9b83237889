"""The add dialog as a user meets it with awkward names: a folder reached by typing its path,
every file in it picked in the list, and the dialog's "Select" button. Each file picked is
added under its own bytes."""

import os
import shutil
import time

from harness import (
    E2ETest, geometry, keys, main, make_pictures, wait_for, wait_window, windows_named, xdotool)
from test_queue_commands import stored_paths

TITLE = "Moravin Image Screen Saver"


class AddDialogNamesTest(E2ETest):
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

        keys(window, "ctrl+a", pause=0.15)
        adding = wait_window(r"Add Image\(s\)", pid=process.pid)
        xdotool("windowfocus", "--sync", adding)
        # The folder's path typed in the names box and Return: the dialog goes there.
        xdotool("type", "--delay", "10", pictures + "/")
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
        # "Your queue (Image list) is currently "Untitled." ...", titled as the window: not now.
        self.assertTrue(wait_for(lambda: len(windows_named(TITLE, process.pid)) >= 2, timeout=8))
        question = [q for q in windows_named(TITLE, process.pid) if q != window][0]
        keys(question, "alt+n", pause=0.15)
        self.assertTrue(wait_for(lambda: len(stored_paths(queue)) == len(names), timeout=8))
        self.assertEqual(sorted(stored_paths(queue)),
                         sorted(os.path.join(os.fsencode(pictures), n) for n in names))


if __name__ == "__main__":
    main()
