"""The hack on a desk of two monitors of different sizes (RandR monitors on one Xvfb screen of
its own): under the real xscreensaver daemon, which starts one hack per monitor, each hack's
pictures are fitted to its own monitor; on a bare root window the primary monitor shows the
pictures and the other is black, or shows its own with "AllMonitors"."""

import subprocess
import time

import harness
from harness import E2ETest, nearest_name, pixel
from test_preview import build_tool
from test_xscreensaver_hack import (COLOURS, XscreensaverDaemon, assert_framed, framed_picture,
                                    hack_processes, process_ended, wait_for)
from two_monitors import TwoMonitorDesk

LEFT = (0, 0, 1024, 768)  # the primary monitor
RIGHT = (1024, 0, 800, 600)


class HackMonitorsTest(TwoMonitorDesk, E2ETest):
    RIGHT_MONITOR = "800/211x600/158+1024+0"  # smaller than LEFT, as RIGHT says

    def setUp(self):
        super().setUp()
        if not harness.MAKE_QUEUE:
            harness.MAKE_QUEUE = build_tool("MORAVIN_MAKE_QUEUE", "tools/moravin-make-queue")

    def framed_sandbox(self, **values):
        s = self.sandbox()
        queue = s.make_queue("framed.qu3", [framed_picture(s.root)])
        settings = {"QueueName": queue, "SCTime": "2", "EffectDelay": "0", "Background": "black"}
        settings.update(values)
        s.set_user_values(settings)
        return s

    def colour(self, x, y):
        return nearest_name(pixel(x, y), COLOURS)

    def test_the_daemon_gets_each_monitors_pictures_fitted_to_that_monitor(self):
        s = self.framed_sandbox()
        daemon = XscreensaverDaemon(self, s)
        self.assertEqual(daemon.command("-activate").returncode, 0)
        assert_framed(self, "root", LEFT, timeout=15)
        assert_framed(self, "root", RIGHT)
        hacks = hack_processes(daemon.binary)
        self.assertEqual(len(hacks), 2, hacks)
        self.assertEqual(daemon.command("-deactivate").returncode, 0)
        started = time.monotonic()
        for hack in hacks:
            wait_for(lambda: process_ended(hack), 3, "a hack outlived its daemon")
        self.assertLess(time.monotonic() - started, 1.0)

    def test_a_bare_root_shows_on_the_primary_monitor_and_on_every_one_with_all_monitors(self):
        right_middle = (RIGHT[0] + RIGHT[2] // 2, RIGHT[1] + RIGHT[3] // 2)
        for all_monitors, right in (("False", "black"), ("True", "framed")):
            s = self.framed_sandbox(AllMonitors=all_monitors)
            env = s.env()
            env.pop("XSCREENSAVER_WINDOW", None)
            hack = subprocess.Popen([harness.BINARY, "--root"], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            s.processes.append(hack)
            assert_framed(self, "root", LEFT)
            if right == "black":
                time.sleep(0.5)
                self.assertEqual(self.colour(*right_middle), "black")
                self.assertEqual(self.colour(RIGHT[0] + 5, RIGHT[1] + 5), "black")
            else:
                assert_framed(self, "root", RIGHT)
            hack.terminate()
            self.assertEqual(hack.wait(timeout=3), 0)
            subprocess.run(["xsetroot", "-solid", "black"], check=True)


if __name__ == "__main__":
    harness.main()
