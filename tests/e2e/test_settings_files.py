"""Settings files as a user may leave them: a named pipe or a folder where user.reg should be
is reported in a message box at once, and the program goes on with its defaults, leaving it
as it is."""

import os
import stat
import time

import harness
from harness import E2ETest, key, wait_window, window_class, windows_named

TITLE = "Moravin Image Screen Saver"


class SettingsFilesTest(E2ETest):
    def test_a_pipe_or_a_folder_as_the_settings_file_is_reported_and_never_waited_on(self):
        for kind, make, check in (("pipe", os.mkfifo, stat.S_ISFIFO), ("folder", os.mkdir, stat.S_ISDIR)):
            with self.subTest(kind):
                s = self.sandbox()
                path = os.path.join(s.root, "user.reg")
                make(path)
                config = s.start("/c")
                box = wait_window(TITLE, pid=config.pid)
                self.assertIsNone(window_class(box), "the report comes first, as a message box")
                key("Return", box)
                deadline = time.monotonic() + 5
                while time.monotonic() < deadline and not any(window_class(w) == "TConfig"
                                                              for w in windows_named(TITLE, pid=config.pid)):
                    time.sleep(0.05)
                self.assertTrue(any(window_class(w) == "TConfig" for w in windows_named(TITLE, pid=config.pid)))
                self.assertTrue(check(os.lstat(path).st_mode), "left as it was")
                config.terminate()
                self.assertEqual(config.wait(timeout=5), 0)


if __name__ == "__main__":
    harness.main()
