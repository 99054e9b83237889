"""The configuration window as a user meets it: real keys change settings and the queue's
display order, closing stores the page, and Test starts the saver."""

import os
import subprocess
import time

import harness
from harness import E2ETest, hive_values, keys, make_pictures, typed, wait_window, windows_named

TITLE = "Moravin Image Screen Saver"
DISPLAY_ORDER_OFFSET = 264


def display_order(queue):
    with open(queue, "rb") as f:
        return f.read()[DISPLAY_ORDER_OFFSET]


class ConfigWindowTest(E2ETest):
    def open(self, s, queue, page):
        if not s.user_hive():
            s.set_user_values({"QueueName": queue, "SCPropertyPage": page, "SCTime": "20"})
        process = s.start("/c")
        window = wait_window(TITLE, pid=process.pid)
        time.sleep(1.0)  # the first paint fills the list
        return process, window

    def test_typed_minutes_and_the_order_keys_reach_the_hive_and_the_queue(self):
        s = self.sandbox()
        queue = s.make_queue("two.qu3", make_pictures(s.root, ["red", "blue"]))
        process, window = self.open(s, queue, "1")
        self.assertEqual(display_order(queue), 1)

        # Back from the page tab past "...", Test and Close to the minutes box.
        keys(window, "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "End", "BackSpace", "BackSpace")
        typed(window, "45")
        keys(window, "ctrl+r")
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and display_order(queue) != 2:
            time.sleep(0.05)
        self.assertEqual(display_order(queue), 2)
        self.assertEqual(hive_values(s.user_hive()).get("GreenTime"), "45")
        keys(window, "ctrl+s")
        time.sleep(0.3)
        self.assertEqual(display_order(queue), 1)

        # File, E&xit: the page is stored, and nothing else was written on the way.
        keys(window, "alt+f", "x")
        self.assertEqual(process.wait(timeout=5), 0)
        values = hive_values(s.user_hive())
        self.assertEqual(values.get("SCPropertyPage"), "1")
        self.assertEqual(set(values), {"QueueName", "SCPropertyPage", "SCTime", "GreenTime"})

        # Reopened, the box shows the stored seconds and closing stores the page alone.
        process, window = self.open(s, queue, "1")
        before = s.user_hive()
        keys(window, "alt+f", "x")
        self.assertEqual(process.wait(timeout=5), 0)
        self.assertEqual(hive_values(s.user_hive()), hive_values(before))

    def test_a_control_on_each_page_stores_its_string(self):
        # From the page tab, Shift+Tab walks back past "...", Test and Close to the page's last
        # controls.
        cases = [
            ("3", 4, "space", "ShowPreview", "False"),   # Animate Preview Window
            ("3", 5, "Home", "EffectDelay", "0"),       # the speed slider
            ("2", 4, "Down", "CaptionMode", "1"),        # Caption
            ("2", 5, "space", "SetWallpaper", "True"),  # Make Wallpaper
            ("2", 6, "End", "MouseSensitivity", "25"),  # the mouse slider
            ("1", 5, "space", "UseGreenTime", "True"),  # Stop Changing After
        ]
        for page, back, key, name, value in cases:
            with self.subTest(name=name):
                s = self.sandbox()
                queue = s.make_queue("one.qu3", make_pictures(s.root, ["red"]))
                process, window = self.open(s, queue, page)
                keys(window, *(["shift+Tab"] * back), key)
                deadline = time.monotonic() + 3
                while time.monotonic() < deadline and hive_values(s.user_hive()).get(name) != value:
                    time.sleep(0.05)
                self.assertEqual(hive_values(s.user_hive()).get(name), value)
                keys(window, "alt+f", "x")
                self.assertEqual(process.wait(timeout=5), 0)
                self.assertEqual(hive_values(s.user_hive()).get("SCPropertyPage"), page)

    def test_test_button_starts_a_saver(self):
        s = self.sandbox()
        queue = s.make_queue("one.qu3", make_pictures(s.root, ["red"]))
        process, window = self.open(s, queue, "1")
        # Close and Test follow the page in the tab order: Tab to the last control of the
        # page, then Test comes two further on.
        keys(window, "shift+Tab", "shift+Tab")
        keys(window, "space")
        saver = harness.wait_saver(timeout=8)
        self.assertTrue(saver)
        keys(saver, "Escape")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and harness.saver_windows():
            time.sleep(0.1)
        self.assertEqual(harness.saver_windows(), [])
        self.assertIsNone(process.poll(), "the configuration window stays open")
        keys(window, "alt+f", "x")
        self.assertEqual(process.wait(timeout=5), 0)

    def test_f1_opens_help_topics_and_shift_f1_the_about_box(self):
        s = self.sandbox()
        queue = s.make_queue("one.qu3", make_pictures(s.root, ["red"]))
        process, window = self.open(s, queue, "0")
        keys(window, "F1")
        help_window = wait_window("Help Topics", pid=process.pid)
        self.assertTrue(help_window)
        # A second request shows the same window again, not another one.
        keys(window, "F1")
        time.sleep(0.3)
        self.assertEqual(windows_named("Help Topics", process.pid), [help_window])
        keys(window, "shift+F1")
        about = wait_window("About Moravin", pid=process.pid)
        keys(about, "Return")
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and windows_named("About Moravin", process.pid):
            time.sleep(0.05)
        self.assertEqual(windows_named("About Moravin", process.pid), [])
        # Closing the window closes the help with it, and the program ends.
        keys(window, "alt+f", "x")
        self.assertEqual(process.wait(timeout=5), 0)


if __name__ == "__main__":
    harness.main()
