"""The configuration window's queue commands as a user meets them: files dragged from a file
manager onto the window, deletes, a relink, the queue-file commands, and "Use Folder as Queue"
followed by a saver that shows that folder. The queue file is checked in its bytes at the
format's offsets."""

import os
import subprocess
import time

import harness
from harness import (
    E2ETest, geometry, i16, keys, make_pictures, queue_bytes, text, wait_for, wait_until_drawn,
    wait_window, windows_named, xdotool)

TITLE = "Moravin Image Screen Saver"
DRAG_SOURCE = os.environ.get("MORAVIN_DRAG_SOURCE", "")


def stored_paths(path):
    """The paths of the entries in queue order, as bytes."""
    b = queue_bytes(path)
    return [text(b, 25600 + i16(b, 13600 + 2 * k) * 5120) for k in range(i16(b, 268))]


class QueueCommandsTest(E2ETest):
    def open(self, s, queue):
        s.set_user_values({"QueueName": queue, "SCPropertyPage": "0", "ShowPreview": "False"})
        process = s.start("/c")
        window = wait_window(TITLE, pid=process.pid)
        time.sleep(1.0)  # the first paint fills the list
        return process, window

    def close(self, process, window):
        keys(window, "alt+f", "x", pause=0.15)
        self.assertEqual(process.wait(timeout=5), 0)

    def choose_folder(self, process, folder):
        """In the folder chooser, which opens in the folder above `folder`: the folder's name typed
        into its list, Return to enter it, Return to choose the folder shown."""
        wait_window("Select Folder", pid=process.pid)
        time.sleep(0.5)  # the list is filled from a worker; the modal dialog has the focus
        xdotool("type", "--delay", "30", os.path.basename(folder))
        xdotool("key", "Return")
        time.sleep(0.5)
        xdotool("key", "Return")

    def click_first_line(self, window):
        """Clicks the list's first line, below the list's header on the "Images" page."""
        x, y, w, h = geometry(window)
        xdotool("mousemove", "--sync", x + 180, y + 264)
        xdotool("click", "1")
        time.sleep(0.3)

    def test_files_dragged_from_a_file_manager_are_added_whole_and_a_folder_skipped(self):
        self.assertTrue(DRAG_SOURCE, "MORAVIN_DRAG_SOURCE names the drag source")
        s = self.sandbox()
        queue = s.make_queue("drops.qu3", [])
        pictures = make_pictures(s.root, ["red", "lime"])
        long_name = os.path.join(s.root, "a picture with spaces, 'quotes' and a name past " + "x" * 100 + ".jpg")
        os.rename(pictures[1], long_name)
        # A name that is not UTF-8 (Latin-1 "é") arrives as its bytes.
        odd = os.path.join(os.fsencode(s.root), b"caf\xe9.jpg")
        os.rename(pictures[0], odd)
        folder = os.path.join(s.root, "a folder")
        os.makedirs(folder)
        process, window = self.open(s, queue)
        self.assertEqual(i16(queue_bytes(queue), 268), 0)

        source = subprocess.Popen([DRAG_SOURCE, odd, folder, long_name, "https://example.org/x.jpg"],
                                  env=s.env())
        s.processes.append(source)
        source_window = wait_window("moravin drag source")
        sx, sy, _, _ = geometry(source_window)
        x, y, w, h = geometry(window)
        xdotool("mousemove", "--sync", sx + 80, sy + 80)
        xdotool("mousedown", "1")
        # A real drag: the pointer travels to the window in steps with the button held.
        for step in range(1, 21):
            tx = sx + 80 + (x + w // 2 - sx - 80) * step // 20
            ty = sy + 80 + (y + h // 2 - sy - 80) * step // 20
            xdotool("mousemove", "--sync", tx, ty)
            time.sleep(0.03)
        time.sleep(0.3)
        xdotool("mouseup", "1")
        self.assertTrue(wait_for(lambda: i16(queue_bytes(queue), 268) == 2), stored_paths(queue))
        self.assertEqual(stored_paths(queue), [odd, os.fsencode(long_name)])
        source.kill()
        source.wait()
        self.close(process, window)

    def test_delete_from_queue_only_leaves_the_picture_and_from_queue_and_disk_trashes_it(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime", "blue"])
        queue = s.make_queue("three.qu3", pictures)
        data = os.path.join(s.root, "data")  # the desktop's trash lives below it
        os.makedirs(data)
        sandbox_env = s.env
        s.env = lambda: dict(sandbox_env(), XDG_DATA_HOME=data)
        process, window = self.open(s, queue)
        self.click_first_line(window)
        keys(window, "ctrl+d", pause=0.15)
        dialog = wait_window("Delete Image", pid=process.pid)
        if os.environ.get("MORAVIN_SCREENSHOTS"):
            subprocess.run(["/usr/bin/import", "-window", str(dialog),
                            os.path.join(os.environ["MORAVIN_SCREENSHOTS"], "delete-dialog.png")], check=True)
        keys(dialog, "Return", pause=0.15)  # OK, with "From Queue Only" checked
        self.assertTrue(wait_for(lambda: i16(queue_bytes(queue), 268) == 2))
        self.assertEqual(stored_paths(queue), [os.fsencode(p) for p in pictures[1:]])
        self.assertTrue(os.path.exists(pictures[0]))
        b = queue_bytes(queue)
        self.assertEqual(i16(b, 1600 + 2 * 0), 0)  # slot 1 is free, its record kept
        self.assertEqual(text(b, 25600 + 5120), os.fsencode(pictures[0]))

        # The first line is now lime.jpg: Down picks "From Queue and Disk", and Return then
        # cancels; OK itself deletes.
        self.click_first_line(window)
        keys(window, "ctrl+d", pause=0.15)
        dialog = wait_window("Delete Image", pid=process.pid)
        keys(dialog, "Down", "Return", pause=0.15)
        self.assertTrue(wait_for(lambda: not windows_named("Delete Image", process.pid)))
        time.sleep(0.3)
        self.assertEqual(i16(queue_bytes(queue), 268), 2)
        self.assertTrue(os.path.exists(pictures[1]))
        self.click_first_line(window)
        keys(window, "ctrl+d", pause=0.15)
        dialog = wait_window("Delete Image", pid=process.pid)
        keys(dialog, "Down", "Tab", "space", pause=0.15)
        self.assertTrue(wait_for(lambda: i16(queue_bytes(queue), 268) == 1))
        self.assertEqual(stored_paths(queue), [os.fsencode(pictures[2])])
        self.assertFalse(os.path.exists(pictures[1]))
        self.assertTrue(os.path.exists(os.path.join(data, "Trash", "files", "lime.jpg")))
        self.close(process, window)

    def test_relink_points_the_entry_at_the_same_name_in_the_chosen_folder(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime"])
        queue = s.make_queue("moved.qu3", pictures)
        moved = os.path.join(s.root, "moved to")
        os.makedirs(moved)
        process, window = self.open(s, queue)
        self.click_first_line(window)
        # "ReLink Image File": File menu, ten up from its end (the first Up reaches E&xit).
        keys(window, "alt+f", *["Up"] * 10, "Return", pause=0.15)
        self.choose_folder(process, moved)
        self.assertTrue(wait_for(lambda: stored_paths(queue)[0] == os.fsencode(os.path.join(moved, "red.jpg"))))
        b = queue_bytes(queue)
        self.assertEqual(stored_paths(queue)[1], os.fsencode(pictures[1]))
        self.assertEqual(text(b, 6), os.fsencode(moved + "/"))
        self.close(process, window)

    def test_use_folder_as_queue_then_the_saver_shows_that_folder(self):
        s = self.sandbox()
        shown = os.path.join(s.root, "shown")
        os.makedirs(shown)
        make_pictures(shown, ["lime"])
        queue = s.make_queue("folder.qu3", [])
        # A list queue has no folder of its own: the chooser opens where the program was started.
        here = os.getcwd()
        os.chdir(s.root)
        try:
            process, window = self.open(s, queue)
        finally:
            os.chdir(here)
        # File menu from its end (the first Up reaches E&xit): Save As, Clear, Change Queue, then
        # Use Folder as Queue (Change Folder is hidden for a list queue).
        keys(window, "alt+f", "Up", "Up", "Up", "Up", "Up", "Return", pause=0.15)
        self.choose_folder(process, shown)
        self.assertTrue(wait_for(lambda: queue_bytes(queue)[292] == 1))
        b = queue_bytes(queue)
        self.assertEqual(text(b, 135), os.fsencode(shown + "/"))
        self.assertEqual(i16(b, 268), 0)
        self.assertIn('"lastloadedpath"=', s.user_hive())
        self.close(process, window)

        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"})
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        wait_until_drawn({"lime": (0, 255, 0), "black": (0, 0, 0)}, "lime", timeout=8)
        harness.key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)

    def test_add_name_start_switch_save_as_and_clear_queues(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime", "blue"])
        untitled = s.make_queue("untitled.qu3", [])
        process, window = self.open(s, untitled)

        # Ctrl+A, the three paths typed into the dialog, then the untitled queue is named.
        keys(window, "ctrl+a", pause=0.15)
        adding = wait_window(r"Add Image\(s\)", pid=process.pid)
        xdotool("windowfocus", "--sync", adding)
        xdotool("type", "--delay", "10", " ".join('"%s"' % p for p in pictures))
        keys(adding, "Return", pause=0.15)
        time.sleep(1.0)
        keys(window, "alt+y")  # "Your queue (Image list, pause=0.15) is currently "Untitled." ..."
        naming = wait_window(r"Name your queue\?", pid=process.pid)
        keys(naming, "ctrl+a", pause=0.15)
        xdotool("type", "--delay", "20", "Holiday")
        keys(naming, "Return", pause=0.15)
        holiday = os.path.join(s.root, "Holiday.qu3")
        self.assertTrue(wait_for(lambda: os.path.exists(holiday)))
        self.assertFalse(os.path.exists(untitled))
        # In the order the dialog gives them, which is its own.
        self.assertEqual(sorted(stored_paths(holiday)), sorted(os.fsencode(p) for p in pictures))
        self.assertIn(harness.reg_text(holiday), s.user_hive())

        # Start New Queue File with a two-letter name: File menu, six up (the first Up is E&xit).
        keys(window, "alt+f", "Up", "Up", "Up", "Up", "Up", "Up", "Return", pause=0.15)
        naming = wait_window("New Queue Name", pid=process.pid)
        xdotool("windowfocus", "--sync", naming)
        xdotool("type", "--delay", "20", os.path.join(s.root, "ab"))
        keys(naming, "Return", pause=0.15)
        ab = os.path.join(s.root, "ab.QU3")
        self.assertTrue(wait_for(lambda: os.path.exists(ab)))
        self.assertEqual(len(queue_bytes(ab)), 25600)
        self.assertTrue(wait_for(lambda: harness.reg_text(ab) in s.user_hive()))

        # Ctrl+Q back to the named queue.
        keys(window, "ctrl+q", pause=0.15)
        opening = wait_window("Open Queue", pid=process.pid)
        xdotool("windowfocus", "--sync", opening)
        xdotool("type", "--delay", "20", holiday)
        keys(opening, "Return", pause=0.15)
        self.assertTrue(wait_for(lambda: harness.reg_text(holiday) in s.user_hive()))

        # The "..." menu lists ab.QU3 before Holiday.qu3: the first one is chosen.
        x, y, w, h = geometry(window)
        xdotool("mousemove", "--sync", x + 23, y + 482)
        xdotool("click", "1")
        time.sleep(0.5)
        keys(window, "Down", "Return", pause=0.15)
        self.assertTrue(wait_for(lambda: harness.reg_text(ab) in s.user_hive()))
        xdotool("click", "1")
        time.sleep(0.5)
        keys(window, "Down", "Down", "Return", pause=0.15)
        self.assertTrue(wait_for(lambda: harness.reg_text(holiday) in s.user_hive()))

        # Save Queue File As: a copy of the bytes, then the copy is the queue in use.
        keys(window, "alt+f", "Up", "Up", "Return", pause=0.15)
        saving = wait_window("Save Queue as", pid=process.pid)
        xdotool("windowfocus", "--sync", saving)
        xdotool("type", "--delay", "20", os.path.join(s.root, "copy"))
        keys(saving, "Return", pause=0.15)
        copy = os.path.join(s.root, "copy.qu3")
        self.assertTrue(wait_for(lambda: os.path.exists(copy)))
        self.assertEqual(queue_bytes(copy), queue_bytes(holiday))

        # Clear Queue File empties the copy alone and keeps its size.
        keys(window, "alt+f", "Up", "Up", "Up", "Return", pause=0.15)
        time.sleep(0.5)
        keys(window, "alt+y", pause=0.15)  # "Clearing queue.  Are you sure?"
        self.assertTrue(wait_for(lambda: i16(queue_bytes(copy), 268) == 0))
        self.assertEqual(len(queue_bytes(copy)), len(queue_bytes(holiday)))
        self.assertEqual(i16(queue_bytes(holiday), 268), 3)
        # The "Close" button ends the program.
        x, y, w, h = geometry(window)
        xdotool("mousemove", "--sync", x + 559, y + 326)
        xdotool("click", "1")
        self.assertEqual(process.wait(timeout=5), 0)


if __name__ == "__main__":
    harness.main()
