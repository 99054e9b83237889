"""What a new user met in the configuration window, with real keys and clicks: a missing
picture reported once and its message closed with Return, the folder chooser that takes a
typed path, questions that destroy something answering No to Return, and help that can be
read while a dialog is open."""

import os
import subprocess
import time

import harness
from harness import (
    E2ETest, geometry, i16, keys, make_pictures, queue_bytes, text, wait_for, wait_window,
    windows_named, xdotool)

TITLE = "Moravin Image Screen Saver"
ENTRY_COUNT = 268


class FirstUseTest(E2ETest):
    def open(self, s, queue, page="0", **values):
        s.set_user_values({"QueueName": queue, "SCPropertyPage": page, "ShowPreview": "False",
                           **values})
        process = s.start("/c")
        window = wait_window(TITLE, pid=process.pid)
        time.sleep(1.0)  # the first paint fills the list
        return process, window

    def close(self, process, window):
        keys(window, "alt+f", "x", pause=0.15)
        self.assertEqual(process.wait(timeout=5), 0)

    def click_line(self, window, line):
        """Clicks a line of the queue list on the "Images" page."""
        x, y, w, h = geometry(window)
        # A move --sync waits for the pointer to move: it never returns when it is there already.
        xdotool("mousemove", "--sync", x + 5, y + 5)
        xdotool("mousemove", "--sync", x + 180, y + 264 + 18 * line)
        xdotool("click", "1")

    def boxes(self, process):
        """Mapped windows of the process titled as the application: the window and its boxes."""
        return windows_named(TITLE, process.pid)

    def test_a_missing_picture_is_reported_once_and_return_closes_the_message(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime"])
        queue = s.make_queue("moved.qu3", pictures)
        os.rename(pictures[0], os.path.join(s.root, "elsewhere.jpg"))
        process, window = self.open(s, queue)

        self.click_line(window, 0)
        self.assertTrue(wait_for(lambda: len(self.boxes(process)) == 2),
                        "the missing file is reported")
        message = [w for w in self.boxes(process) if w != window][0]
        keys(message, "Return")
        self.assertTrue(wait_for(lambda: len(self.boxes(process)) == 1))
        # The Return's release reaches the list: it selects nothing again, so no box comes back.
        time.sleep(1.0)
        self.assertEqual(self.boxes(process), [window])
        # A click on the same line is the same selection, reported already.
        self.click_line(window, 0)
        time.sleep(1.0)
        self.assertEqual(self.boxes(process), [window])
        # The other line, then back: a new selection, reported again.
        keys(window, "Down")
        time.sleep(0.5)
        keys(window, "Up")
        self.assertTrue(wait_for(lambda: len(self.boxes(process)) == 2))
        message = [w for w in self.boxes(process) if w != window][0]
        keys(message, "Return")
        self.assertTrue(wait_for(lambda: len(self.boxes(process)) == 1))
        time.sleep(1.0)
        self.assertEqual(self.boxes(process), [window])
        self.close(process, window)

    def test_ctrl_d_on_a_picture_that_cannot_be_read_opens_delete(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime"])
        with open(pictures[0], "wb") as f:
            f.write(b"\xff\xd8 no picture at all" * 10)
        queue = s.make_queue("unreadable.qu3", pictures)
        process, window = self.open(s, queue)
        self.click_line(window, 0)
        self.assertTrue(wait_for(lambda: len(self.boxes(process)) == 2), "the file is reported")
        keys([w for w in self.boxes(process) if w != window][0], "Return")
        self.assertTrue(wait_for(lambda: len(self.boxes(process)) == 1))
        keys(window, "ctrl+d")
        dialog = wait_window("Delete Image", pid=process.pid)
        keys(dialog, "Return")  # OK, "From Queue Only"
        self.assertTrue(wait_for(lambda: i16(queue_bytes(queue), ENTRY_COUNT) == 1))
        self.close(process, window)

    def test_return_answers_no_to_clearing_the_queue(self):
        s = self.sandbox()
        queue = s.make_queue("kept.qu3", make_pictures(s.root, ["red", "lime"]))
        process, window = self.open(s, queue)
        # "Clear Queue File", three up from the File menu's end (the first Up reaches E&xit).
        for answer, count in (("Return", 2), ("alt+y", 0)):
            keys(window, "alt+f", "Up", "Up", "Up", "Return", pause=0.15)
            self.assertTrue(wait_for(lambda: len(self.boxes(process)) == 2),
                            "Clearing queue.  Are you sure?")
            question = [w for w in self.boxes(process) if w != window][0]
            keys(question, answer, pause=0.15)
            self.assertTrue(wait_for(lambda: len(self.boxes(process)) == 1))
            self.assertTrue(wait_for(lambda: i16(queue_bytes(queue), ENTRY_COUNT) == count))
            time.sleep(0.3)
            self.assertEqual(i16(queue_bytes(queue), ENTRY_COUNT), count)
        self.close(process, window)

    def test_the_folder_chooser_takes_a_typed_path(self):
        s = self.sandbox()
        deep = os.path.join(s.root, "photos", "2026", "summer holiday")
        os.makedirs(deep)
        make_pictures(deep, ["red"])
        queue = s.make_queue("empty.qu3", [])
        process, window = self.open(s, queue)
        # "Use Folder as Queue": five up from the File menu's end (the first Up reaches E&xit).
        keys(window, "alt+f", "Up", "Up", "Up", "Up", "Up", "Return", pause=0.15)
        chooser = wait_window("Select Folder", pid=process.pid)
        time.sleep(0.8)  # laid out and listed
        # The folder box at the top: click into it, replace its path with the one typed.
        x, y, w, h = geometry(chooser)
        xdotool("mousemove", "--sync", x + 5, y + h // 2)
        xdotool("mousemove", "--sync", x + w // 2, y + 20)
        xdotool("click", "1")
        time.sleep(0.2)
        keys(chooser, "ctrl+a", pause=0.2)
        xdotool("type", "--delay", "10", deep)
        time.sleep(0.3)
        keys(chooser, "Return", pause=0.5)
        self.assertTrue(windows_named("Select Folder", process.pid), "Return in the box only goes there")
        keys(chooser, "Return", pause=0.15)  # chooses the folder shown
        self.assertTrue(wait_for(lambda: queue_bytes(queue)[292] == 1, timeout=8))
        self.assertEqual(text(queue_bytes(queue), 135), os.fsencode(deep) + b"/")
        self.close(process, window)

    def test_help_asked_for_in_the_sound_dialogs_can_be_scrolled_while_they_are_open(self):
        s = self.sandbox()
        queue = s.make_queue("sound.qu3", make_pictures(s.root, ["lime"]))
        process, window = self.open(s, queue)
        # "Image Display", then "Default Sound" (with nothing selected the next enabled item).
        keys(window, "alt+i", "Down", "Return", pause=0.15)
        dialog = wait_window("Sound Options", pid=process.pid)
        keys(dialog, "F1")
        help_window = wait_window("Help Topics", pid=process.pid, timeout=10)
        # Small enough that the page scrolls.
        xdotool("windowsize", "--sync", help_window, 420, 220)
        time.sleep(0.5)
        before = self.shot(help_window)
        x, y, w, h = geometry(help_window)
        xdotool("mousemove", "--sync", x + w - 60, y + h // 2)
        for _ in range(4):
            xdotool("click", "5")  # the wheel, down
            time.sleep(0.1)
        self.assertTrue(wait_for(lambda: self.shot(help_window) != before, timeout=3),
                        "the help page scrolls while the dialog is open")
        self.assertTrue(windows_named("Sound Options", process.pid))

        # F1 in "Choose a Sound File" opens help too, and it works while both dialogs are open.
        keys(dialog, "Tab", "space", pause=0.15)
        chooser = wait_window("Choose a Sound File", pid=process.pid)
        time.sleep(0.3)
        before = self.shot(help_window)
        keys(chooser, "F1")
        self.assertTrue(wait_for(lambda: self.shot(help_window) != before, timeout=3),
                        "F1 in the chooser shows its page")
        keys(chooser, "Escape", pause=0.15)
        keys(dialog, "Escape", pause=0.15)
        self.assertTrue(wait_for(lambda: not windows_named("Sound Options", process.pid)))
        self.close(process, window)

    def shot(self, window):
        return subprocess.run(["/usr/bin/import", "-window", str(window), "rgb:-"],
                              capture_output=True, check=True).stdout


if __name__ == "__main__":
    harness.main()
