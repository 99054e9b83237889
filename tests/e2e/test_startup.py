"""Start-up as a user meets it: switches, the running-instance checks on a real X server,
the missing installation, the queue-file fallback."""

import time

import harness
from harness import E2ETest, key, make_pictures, wait_window, window_class, window_property, windows_named

TITLE = "Moravin Image Screen Saver"


class StartupTest(E2ETest):
    def test_unknown_switches_bad_preview_handle_and_password_change_end_at_once_silently(self):
        s = self.sandbox()
        # The password change finds no password library on Linux and ends, as designed.
        for args in (["/x"], ["-s"], ["/p", "abc"], ["/p"], ["/a"], ["/A", "4194307"]):
            code, seconds = s.run(*args)
            self.assertEqual(code, 0, args)
            self.assertLess(seconds, 2.0, args)
        self.assertEqual(windows_named(TITLE), [])

    def test_configuration_opens_once(self):
        s = self.sandbox()
        first = s.start("/c:4711")
        window = wait_window(TITLE, pid=first.pid)
        self.assertEqual(window_class(window), "TConfig")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", window_property(window, "_NET_WM_STATE") or "")
        # A second configuration window is refused: that process ends at once.
        code, seconds = s.run("/c")
        self.assertEqual(code, 0)
        self.assertLess(seconds, 2.0)
        self.assertIsNone(first.poll(), "the first window must stay open")
        first.terminate()
        self.assertEqual(first.wait(timeout=5), 0)

    def test_running_saver_refuses_every_other_start_and_a_key_ends_it(self):
        s = self.sandbox()
        s.set_user_values({"QueueName": s.make_queue("one.qu3", make_pictures(s.root, ["red"]))})
        saver = s.start("/s")
        window = harness.wait_saver(saver.pid)
        self.assertEqual(window_class(window), "TLumoSaverForm")
        # A task list, a window rule or a screenshot tool sees the program, not a class of it.
        self.assertEqual(harness.window_property(window, "WM_CLASS"), '"moravin", "moravin"')
        self.assertEqual(harness.window_property(window, "_NET_WM_NAME"), '"Moravin"')
        for args in (["/s"], ["/c"], []):
            code, seconds = s.run(*args)
            self.assertEqual((code, seconds < 2.0), (0, True), args)
        key("space", window)
        self.assertEqual(saver.wait(timeout=2), 0)

    def test_missing_installation_is_reported_except_in_preview(self):
        s = self.sandbox(file_path=False)
        code, seconds = s.run("/p", "123")
        self.assertEqual((code, seconds < 2.0), (0, True))
        saver = s.start("/s")
        box = wait_window(TITLE, pid=saver.pid)
        self.assertIsNone(window_class(box), "a message box, not the configuration window")
        time.sleep(0.3)
        self.assertIsNone(saver.poll(), "the message waits for the user")
        key("Return", box)
        self.assertEqual(saver.wait(timeout=3), 0)
        self.assertNotIn("LumoSaverForm", s.user_hive())

    def test_queue_name_of_another_type_or_missing_falls_back_to_untitled(self):
        s = self.sandbox()
        notes = s.write("notes.txt", "not a queue")
        untitled = s.install + "/untitled.qu3"
        for stored in (notes, s.root + "/gone.qu3"):
            s.set_user_values({"QueueName": stored})
            saver = s.start("/s")
            # The fallback queue is new and empty: the saver says so and ends.
            box = wait_window(TITLE, pid=saver.pid)
            key("Return", box)
            self.assertEqual(saver.wait(timeout=3), 0)
            self.assertIn('"QueueName"=' + harness.reg_text(untitled), s.user_hive(), stored)

    def test_damaged_settings_file_is_reported_once_and_left_as_it_is(self):
        s = self.sandbox()
        damaged = harness.REG_HEADER + "[HKEY_CURRENT_USER\\Software]\n\"SCTime\"=\"20\n"
        s.write("user.reg", damaged)
        config = s.start("/c")
        box = wait_window(TITLE, pid=config.pid)
        self.assertIsNone(window_class(box), "the report comes first, as a message box")
        key("Return", box)
        # Then the program goes on with its defaults: the configuration window opens.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not any(window_class(w) == "TConfig"
                                                      for w in windows_named(TITLE)):
            time.sleep(0.05)
        self.assertTrue(any(window_class(w) == "TConfig" for w in windows_named(TITLE)))
        self.assertEqual(s.user_hive(), damaged)
        config.terminate()
        self.assertEqual(config.wait(timeout=5), 0)


if __name__ == "__main__":
    harness.main()
