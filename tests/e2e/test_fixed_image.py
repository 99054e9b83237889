"""The "Off-Fixed Image" timer setting as a user meets it in the configuration window: clicked
with the real pointer on the "Entry" page, it lets the preview show one picture and keep it,
also when the step after the click has no picture to show (a folder queue whose folder is still
empty) and the picture comes later; and the kept picture still fills the preview screen after
the window moved to a monitor of another device pixel ratio."""

import os
import shutil
import subprocess
import tempfile
import time

import harness
from harness import E2ETest, hive_values, make_pictures, wait_for
import test_image_properties as properties

STEP_SECONDS = 5  # the preview's period


def red_pixels(window):
    """How many of the window's pixels are red (a JPEG's red, near enough)."""
    shot = tempfile.mktemp(suffix=".png")
    subprocess.run(["/usr/bin/import", "-window", str(window), shot], check=True)
    out = subprocess.run(["/usr/bin/convert", shot, "-alpha", "off", "-fuzz", "12%", "-fill", "black",
                          "-opaque", "white", "-fill", "white", "-opaque", "red", "-fill", "black",
                          "+opaque", "white", "-colorspace", "gray",
                          "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    os.unlink(shot)
    return int(float(out))


def start_mixed_ratio_server():
    """An Xvfb of two RandR monitors side by side, each large enough for the window at ratio 2;
    returns (process, display)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                               "-screen", "0", "3200x1100x24"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              cwd=tempfile.gettempdir())
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = ":" + f.readline().strip()
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xrandr", "--setmonitor", "*LEFT", "1200/300x1100/280+0+0", "screen"], env=env,
                   check=True, capture_output=True)
    subprocess.run(["xrandr", "--setmonitor", "RIGHT", "2000/250x1100/140+1200+0", "none"], env=env,
                   check=True, capture_output=True)
    return server, display


class FixedImageTest(E2ETest):
    @classmethod
    def setUpClass(cls):
        cls.bus = properties.AccessibilityBus()

    @classmethod
    def tearDownClass(cls):
        cls.bus.close()

    # Clicks by accessible name and colours seen in the window's top left quarter (where the
    # preview screen is), as the image properties tests do.
    objects = properties.ImagePropertiesTest.objects
    names = properties.ImagePropertiesTest.names
    wait_for = properties.ImagePropertiesTest.wait_for
    click = properties.ImagePropertiesTest.click
    colour_share = properties.ImagePropertiesTest.colour_share
    close = properties.ImagePropertiesTest.close

    def open(self, s, queue):
        """The window on the "Entry" page at device pixel ratio 2 (where the fault was seen), its
        preview animated without a transition effect."""
        s.set_user_values({"QueueName": queue, "SCPropertyPage": "1", "ChangeEffect": ""})
        sandbox_env = s.env
        s.env = lambda: dict(sandbox_env(), DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                             QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_SCALE_FACTOR="2")
        self.process = s.start("/c")
        self.scale = 2  # accessible extents are in the window's pixels, the pointer in the screen's
        window = harness.wait_window("Moravin Image Screen Saver", pid=self.process.pid)
        self.wait_for(lambda: any(o["name"].startswith("Q: ") for o in self.objects()))
        return self.process, window

    def test_a_fixed_image_is_shown_once_a_picture_comes(self):
        s = self.sandbox()
        folder = os.path.join(s.root, "incoming")
        os.makedirs(folder)
        process, window = self.open(s, s.make_queue("folder.qu3", [], folder=folder))

        self.click("Off-Fixed Image", role="radio button")
        self.assertTrue(wait_for(lambda: hive_values(s.user_hive()).get("EnterTimer") == "Off"))
        # A step runs over the empty folder: it has no picture to show.
        time.sleep(STEP_SECONDS + 1.5)
        self.assertLess(self.colour_share(window, "red"), 0.01)

        # The picture arrives whole, moved in as a finished download or copy is.
        made = make_pictures(s.root, ["red"])[0]
        shutil.move(made, os.path.join(folder, "red.jpg"))
        self.assertTrue(self.wait_for(lambda: self.colour_share(window, "red") > 0.05,
                                      timeout=2 * STEP_SECONDS + 3),
                        "the fixed picture was never shown")
        self.close(process, window)

    def test_a_fixed_image_fills_the_preview_on_a_monitor_of_another_ratio(self):
        server, display = start_mixed_ratio_server()
        outer = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = display

        def restore():
            server.terminate()
            server.wait(timeout=5)
            os.environ["DISPLAY"] = outer
        self.addCleanup(restore)
        s = self.sandbox()
        queue = s.make_queue("one.qu3", make_pictures(s.root, ["red"]))
        s.set_user_values({"QueueName": queue, "SCPropertyPage": "1", "ChangeEffect": "",
                           "EnterTimer": "Off"})
        sandbox_env = s.env
        s.env = lambda: dict(sandbox_env(), QT_SCREEN_SCALE_FACTORS="LEFT=1;RIGHT=2")
        process = s.start("/c")
        window = harness.wait_window("Moravin Image Screen Saver", pid=process.pid, timeout=10)
        self.assertTrue(self.wait_for(lambda: red_pixels(window) > 5000))
        on_left = red_pixels(window)

        # Moved to the other monitor, and made large enough there for its controls.
        harness.xdotool("windowmove", "--sync", window, 1210, 10)
        harness.xdotool("windowsize", "--sync", window, 1400, 1080)
        # At twice the ratio the preview screen covers four times the pixels; a picture left at
        # its old size would cover as many as before.
        self.assertTrue(self.wait_for(lambda: red_pixels(window) > 3 * on_left,
                                      timeout=STEP_SECONDS + 3),
                        "%d red pixels on the left, %d on the right" % (on_left, red_pixels(window)))
        process.terminate()
        process.wait(timeout=5)


if __name__ == "__main__":
    harness.main()
