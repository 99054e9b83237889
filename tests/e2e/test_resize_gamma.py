"""The resize and gamma dialogs as a user meets them: the default resize method chosen through
"Image Display" > "Default Resize Options" with real keys, then a saver that shows a small
picture with that method; gamma switched on with a value through "Correct Screen Gamma",
found in the user's hive and in the queue header's bytes."""

import os
import struct
import subprocess
import time

import harness
from harness import (
    E2ETest, geometry, hive_values, key, keys, pixel, queue_bytes, screen_size, typed, wait_for,
    wait_window, windows_named)

TITLE = "Moravin Image Screen Saver"
SMALL_RESIZE_MODE = 281
GAMMA_ON = 265
RESIZE_MODE, FIXED_SIZE, FIXED_WIDTH = 269, 270, 272


def screenshot(window, name):
    """Keeps a picture of a dialog for the documentation when MORAVIN_SCREENSHOTS names a folder."""
    folder = os.environ.get("MORAVIN_SCREENSHOTS")
    if folder:
        if os.environ.get("QT_SCALE_FACTOR") == "2":
            name = name.replace(".png", "@2x.png")
        subprocess.run(["/usr/bin/import", "-window", str(window), os.path.join(folder, name)], check=True)


def close_config(test, process, window):
    keys(window, "alt+f", "x")
    test.assertEqual(process.wait(timeout=5), 0)


class ResizeGammaTest(E2ETest):
    def open_config(self, s, queue):
        if not s.user_hive():
            s.set_user_values({"QueueName": queue, "SCPropertyPage": "0", "SCTime": "1", "EffectDelay": "0",
                               "Background": "black", "ShowPreview": "False"})
        process = s.start("/c")
        window = wait_window(TITLE, pid=process.pid)
        time.sleep(1.0)  # the first paint fills the list
        return process, window

    def choose_small_method(self, s, queue, moves, back_to_ok):
        """Opens "Default Resize Options" from the menu with keys, moves the small pictures'
        method by the keys given, goes back to OK with Shift+Tab and presses it; returns the
        stored SmallResizeMode."""
        process, window = self.open_config(s, queue)
        keys(window, "alt+i", "Return")
        dialog = wait_window("defresize", pid=process.pid)
        keys(dialog, *moves)
        screenshot(dialog, "default-resize-dialog.png")
        # Back past the size buttons (while enabled), Help and Cancel: the buttons end the tab order.
        keys(dialog, *(["shift+Tab"] * back_to_ok), "space")
        self.assertTrue(wait_for(lambda: not windows_named("defresize", pid=process.pid)))
        close_config(self, process, window)
        return queue_bytes(queue)[SMALL_RESIZE_MODE]

    def saver_shows(self, s, points):
        """Starts the saver and returns the colours at the points once the picture is drawn."""
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        w, h = screen_size()
        deadline = time.monotonic() + 8
        seen = None
        while time.monotonic() < deadline:
            seen = [pixel(x, y) for x, y in points]
            if seen[0][0] > 200:  # the centre is red: the picture is shown
                time.sleep(0.5)
                seen = [pixel(x, y) for x, y in points]
                break
            time.sleep(0.1)
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)
        return seen

    def test_the_default_method_chosen_in_the_dialog_is_how_the_saver_shows_a_small_picture(self):
        s = self.sandbox()
        picture = os.path.join(s.root, "small.png")
        subprocess.run(["/usr/bin/convert", "-size", "120x90", "xc:red", picture], check=True)
        queue = s.make_queue("small.qu3", [picture])
        w, h = screen_size()
        cx, cy = w // 2, h // 2
        # The centre, just inside the picture's corner, just outside it, and near the screen's corner.
        points = [(cx, cy), (cx - 55, cy - 40), (cx - 70, cy - 50), (20, 20)]

        # "None": the picture keeps its size in the centre. The dialog opens on the small
        # pictures' size buttons; Tab goes on to the first of their methods, "None".
        self.assertEqual(self.choose_small_method(s, queue, ["Tab", "space"], 3), 2)
        centre, inside, outside, corner = self.saver_shows(s, points)
        self.assertGreater(inside[0], 200)
        self.assertLess(outside[0], 60)
        self.assertLess(corner[0], 60)

        # "Stretch": it fills the screen. With "None" the size buttons are disabled, so the dialog
        # opens on the method; two down is "Stretch", which enables the size buttons again.
        self.assertEqual(self.choose_small_method(s, queue, ["Down", "Down"], 4), 1)
        centre, inside, outside, corner = self.saver_shows(s, points)
        self.assertGreater(outside[0], 200)
        self.assertGreater(corner[0], 200)

    def test_resize_selected_images_gives_every_selected_picture_the_method(self):
        s = self.sandbox()
        pictures = []
        for colour in ["red", "lime", "blue"]:
            pictures.append(os.path.join(s.root, colour + ".png"))
            subprocess.run(["/usr/bin/convert", "-size", "120x90", "xc:" + colour, pictures[-1]], check=True)
        queue = s.make_queue("three.qu3", pictures)
        process, window = self.open_config(s, queue)
        # A click on the first line of the list, then Shift+End selects down to the last.
        x, y, _, _ = geometry(window)
        scale = float(os.environ.get("QT_SCALE_FACTOR", "1"))
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + round(180 * scale)), str(y + round(264 * scale))],
                       check=True)
        subprocess.run(["xdotool", "click", "1"], check=True)
        time.sleep(0.3)
        keys(window, "shift+End")
        # "&Resize Selected Images" is the second item of "Image Display".
        keys(window, "alt+i", "Down", "Return")
        dialog = wait_window("imgResize", pid=process.pid)
        # It opens on the checked method, "Use Default"; Up is "Stretch"; Enter is OK.
        keys(dialog, "Up")
        screenshot(dialog, "image-resize-dialog.png")
        keys(dialog, "Return")
        self.assertTrue(wait_for(lambda: not windows_named("imgResize", pid=process.pid)))
        w, h = screen_size()
        for slot in (1, 2, 3):
            record = queue_bytes(queue)[25600 + slot * 5120:]
            self.assertEqual(record[RESIZE_MODE], 1, slot)  # Stretch
            self.assertEqual(record[FIXED_SIZE], 0, slot)  # the screen size
            self.assertEqual(struct.unpack_from("<hh", record, FIXED_WIDTH), (w, h))
        close_config(self, process, window)

    def test_gamma_switched_on_with_a_value_reaches_the_hive_and_the_header(self):
        s = self.sandbox()
        picture = os.path.join(s.root, "grey.png")
        subprocess.run(["/usr/bin/convert", "-size", "64x64", "xc:gray50", picture], check=True)
        queue = s.make_queue("grey.qu3", [picture])
        process, window = self.open_config(s, queue)
        self.assertEqual(queue_bytes(queue)[GAMMA_ON], 0)
        # "Correct Screen Gamma" is the last item of "Image Display".
        keys(window, "alt+i", "Up", "Return")
        dialog = wait_window("GammaCorr", pid=process.pid)
        screenshot(dialog, "gamma-dialog.png")
        # The slider has the focus: Page Up moves it by ten, to 1.1 from 1.
        keys(dialog, "Page_Up")
        keys(dialog, "Return")
        self.assertTrue(wait_for(lambda: queue_bytes(queue)[GAMMA_ON] == 1))
        self.assertEqual(hive_values(s.user_hive()).get("GammaCorrection"), "1.10000002384186")

        # The next use switches it off at once, keeping the value.
        keys(window, "alt+i", "Up", "Return")
        self.assertTrue(wait_for(lambda: queue_bytes(queue)[GAMMA_ON] == 0))
        self.assertEqual(windows_named("GammaCorr", pid=process.pid), [])
        self.assertEqual(hive_values(s.user_hive()).get("GammaCorrection"), "1.10000002384186")

        # On again with a typed value: the box holds the slider's text, replaced by typing.
        keys(window, "alt+i", "Up", "Return")
        dialog = wait_window("GammaCorr", pid=process.pid)
        keys(dialog, "Tab", "ctrl+a")
        typed(dialog, "0.8")
        keys(dialog, "Return")
        self.assertTrue(wait_for(lambda: queue_bytes(queue)[GAMMA_ON] == 1))
        self.assertEqual(hive_values(s.user_hive()).get("GammaCorrection"), "0.800000011920929")
        close_config(self, process, window)


if __name__ == "__main__":
    harness.main()
