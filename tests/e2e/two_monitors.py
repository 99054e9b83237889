"""A desk of two RandR monitors on one Xvfb screen of its own, for the tests of a saver or hack
spread over several monitors."""

import os
import subprocess
import tempfile

LEFT_MONITOR = "1024/270x768/200+0+0"


def start_two_monitor_server(right_monitor):
    """An Xvfb of 2048 x 768 cut into a primary LEFT monitor of 1024 x 768 at the origin and a
    RIGHT one of right_monitor (xrandr's w/mmwxh/mmh+x+y); returns (process, display).
    -noreset keeps the monitors once their maker has gone."""
    folder = tempfile.mkdtemp(prefix="moravin-monitors-")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                               "-screen", "0", "2048x768x24"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = ":" + f.readline().strip()
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xrandr", "--setmonitor", "*LEFT", LEFT_MONITOR, "screen"], env=env, check=True)
    subprocess.run(["xrandr", "--setmonitor", "RIGHT", right_monitor, "none"], env=env, check=True)
    listed = subprocess.run(["xrandr", "--listmonitors"], env=env, capture_output=True, text=True).stdout
    assert "Monitors: 2" in listed, listed
    return server, display


class TwoMonitorDesk:
    """A test case mixin: every test of the class runs on its own two-monitor server, whose RIGHT
    monitor is the class's RIGHT_MONITOR."""

    RIGHT_MONITOR = "1024/270x768/200+1024+0"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.outer_display = os.environ.get("DISPLAY")
        cls.server, display = start_two_monitor_server(cls.RIGHT_MONITOR)
        os.environ["DISPLAY"] = display

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(timeout=5)
        if cls.outer_display is not None:
            os.environ["DISPLAY"] = cls.outer_display
        super().tearDownClass()
