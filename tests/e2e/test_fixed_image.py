"""The "Off-Fixed Image" timer setting as a user meets it in the configuration window: clicked
with the real pointer on the "Entry" page, it lets the preview show one picture and keep it,
also when the step after the click has no picture to show (a folder queue whose folder is still
empty) and the picture comes later."""

import os
import shutil
import time

import harness
from harness import E2ETest, hive_values, make_pictures, wait_for
import test_image_properties as properties

STEP_SECONDS = 5  # the preview's period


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


if __name__ == "__main__":
    harness.main()
