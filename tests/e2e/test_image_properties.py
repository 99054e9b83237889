"""The image properties panel as a user meets it: real clicks on the queue list of the real
configuration window, the panel's texts read through the accessibility bus (the labels'
accessible names, as a screen reader reads them), the thumbnail seen on the screen, and the
tiling of two ctrl-clicked pictures found in both records' bytes of the queue file.

A private session bus and the accessibility bus launcher are started for the tests; the
bus is walked with /usr/bin/python3 and its dbus module (python3-dbus)."""

import json
import os
import struct
import subprocess
import tempfile
import time

import harness
from harness import E2ETest, make_pictures, wait_window

TITLE = "Moravin Image Screen Saver"
SYSTEM_PYTHON = "/usr/bin/python3"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
HEADER = 25600
RECORD = 5120
TILED = 260

# Prints the accessible objects of the application with the given process id as JSON:
# name, role and screen extents, in the order of the tree.
WALK = r"""
import dbus, json, sys
pid = int(sys.argv[1])
session = dbus.SessionBus()
address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
bus = dbus.bus.BusConnection(address)
driver = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
root = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
out = []
def walk(name, path, depth):
    if depth > 40:
        return
    o = bus.get_object(name, path)
    try:
        label = o.Get("org.a11y.atspi.Accessible", "Name", dbus_interface="org.freedesktop.DBus.Properties")
        role = o.GetRoleName(dbus_interface="org.a11y.atspi.Accessible")
    except dbus.DBusException:
        return
    try:
        x, y, w, h = o.GetExtents(dbus.UInt32(0), dbus_interface="org.a11y.atspi.Component")
    except dbus.DBusException:
        x = y = w = h = -1
    out.append({"name": str(label), "role": str(role), "extents": [int(x), int(y), int(w), int(h)]})
    for child_name, child_path in o.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
        walk(str(child_name), str(child_path), depth + 1)
for name, path in root.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
    try:
        if int(driver.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus")) == pid:
            walk(str(name), str(path), 0)
    except dbus.DBusException:
        pass
print(json.dumps(out))
"""


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def queue_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def i16(b, at):
    return struct.unpack_from("<h", b, at)[0]


def record(b, entry):
    """The image record of queue entry k (1-based), through EntryOrder."""
    slot = i16(b, 13600 + 2 * (entry - 1))
    return b[HEADER + slot * RECORD:HEADER + (slot + 1) * RECORD]


def fit(width, height, box_w, box_h):
    """A picture resized keeping its proportions to the screen (single precision, halves to even,
    as the show computes it)."""
    r = struct.unpack("f", struct.pack("f", width / height))[0]
    t = struct.unpack("f", struct.pack("f", box_w / box_h))[0]
    if r >= t:
        return box_w, round(struct.unpack("f", struct.pack("f", box_w / r))[0])
    return round(struct.unpack("f", struct.pack("f", box_h * r))[0]), box_h


class AccessibilityBus:
    """A session bus of our own with the accessibility bus on it."""

    def __init__(self):
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, check=True).stdout.split()
        self.address, self.pid = out[0], int(out[1])
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def close(self):
        self.launcher.kill()
        self.launcher.wait()
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass

    def objects(self, pid):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        out = subprocess.run([SYSTEM_PYTHON, "-c", WALK, str(pid)], env=env, capture_output=True,
                             text=True, timeout=30)
        if out.returncode != 0:
            raise AssertionError("the accessibility bus could not be read: " + out.stderr)
        return json.loads(out.stdout)


class ImagePropertiesTest(E2ETest):
    @classmethod
    def setUpClass(cls):
        cls.bus = AccessibilityBus()

    @classmethod
    def tearDownClass(cls):
        cls.bus.close()

    def open(self, s, queue, scale=None):
        s.set_user_values({"QueueName": queue, "SCPropertyPage": "0", "ShowPreview": "False"})
        sandbox_env = s.env

        def env():
            e = dict(sandbox_env(), DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                     QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            if scale:
                e["QT_SCALE_FACTOR"] = str(scale)
            return e
        s.env = env
        process = s.start("/c")
        # The accessible extents are in the window's own pixels; the pointer moves in the screen's.
        self.scale = scale or 1
        window = wait_window(TITLE, pid=process.pid)
        self.process = process
        self.wait_for(lambda: any(o["name"] == os.path.basename(queue).rsplit(".", 1)[0] + ".qu3"
                                  or o["name"].startswith("Q: ") for o in self.objects()))
        time.sleep(0.5)  # the first paint fills the list
        return process, window

    def objects(self):
        return self.bus.objects(self.process.pid)

    def names(self):
        return [o["name"] for o in self.objects()]

    def wait_for(self, test, timeout=8.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if test():
                return True
            time.sleep(0.1)
        return False

    def click(self, name, role=None, modifier=None):
        """Clicks the centre of the accessible object called name (of that role)."""
        found = [o for o in self.objects() if o["name"] == name and (role is None or o["role"] == role)
                 and o["extents"][2] > 0]
        self.assertTrue(found, "nothing called %r on the screen" % name)
        x, y, w, h = (v * self.scale for v in found[0]["extents"])
        xdotool("mousemove", "--sync", x + w // 2, y + h // 2)
        if modifier:
            xdotool("keydown", modifier)
        xdotool("click", "1")
        if modifier:
            xdotool("keyup", modifier)
        time.sleep(0.3)

    def colour_share(self, window, colour):
        """The share of the window's top left quarter (where the preview screen is) in colour."""
        shot = tempfile.mktemp(suffix=".png")
        subprocess.run(["/usr/bin/import", "-window", str(window), shot], check=True)
        out = subprocess.run(["/usr/bin/convert", shot, "-gravity", "NorthWest", "-crop", "40%x45%+0+0",
                              "+repage", "-alpha", "off", "-fuzz", "12%", "-fill", "black", "-opaque", "white",
                              "-fill", "white", "-opaque", colour, "-fill", "black", "+opaque", "white",
                              "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
                             capture_output=True, text=True, check=True).stdout
        os.unlink(shot)
        return float(out)

    def screenshot(self, window, name):
        folder = os.environ.get("MORAVIN_SCREENSHOTS")
        if folder:
            subprocess.run(["/usr/bin/import", "-window", str(window), os.path.join(folder, name)], check=True)

    def close(self, process, window):
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--delay", "50", "alt+f")
        time.sleep(0.2)
        xdotool("key", "x")
        self.assertEqual(process.wait(timeout=5), 0)

    def test_a_selected_picture_shows_its_size_resize_lines_and_thumbnail(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red"], size="640x480") + \
            make_pictures(s.root, ["blue"], size="300x500")
        queue = s.make_queue("two.qu3", pictures)
        process, window = self.open(s, queue)
        names = self.names()
        self.assertIn("Queue Defaults", names)
        self.assertIn("Default values are used for new image additions", names)

        screen_w, screen_h = harness.screen_size()
        self.click(pictures[0])
        self.assertTrue(self.wait_for(lambda: "640x480x16777216 Colors" in self.names()), self.names())
        names = self.names()
        self.assertIn("Image Properties", names)
        self.assertIn(pictures[0], names)  # the path line, under the list's line of that name
        self.assertIn("Default (Will Resize)", names)
        self.assertIn("Resizes to %dx%d" % fit(640, 480, screen_w, screen_h), names)
        self.assertIn("Default (None)", names)
        self.assertNotIn("Default values are used for new image additions", names)
        # The red thumbnail covers the preview screen.
        self.assertGreater(self.colour_share(window, "red"), 0.05)
        self.screenshot(window, "properties-picture.png")
        # Its record now holds the thumbnail the panel made.
        self.assertEqual(record(queue_bytes(queue), 1)[268], 1)

        self.click(pictures[1])
        self.assertTrue(self.wait_for(lambda: "300x500x16777216 Colors" in self.names()), self.names())
        self.assertIn("Resizes to %dx%d" % fit(300, 500, screen_w, screen_h), self.names())
        self.assertLess(self.colour_share(window, "red"), 0.01)
        self.assertGreater(self.colour_share(window, "blue"), 0.03)
        self.close(process, window)

    def test_tiling_set_for_two_ctrl_clicked_pictures_is_in_both_records(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime", "blue"], size="320x240")
        queue = s.make_queue("three.qu3", pictures)
        before = queue_bytes(queue)
        self.assertEqual([record(before, k)[TILED] for k in (1, 2, 3)], [0, 0, 0])
        process, window = self.open(s, queue)
        self.screenshot(window, "properties-defaults.png")
        self.click(pictures[0])
        self.assertTrue(self.wait_for(lambda: "320x240x16777216 Colors" in self.names()))
        self.click(pictures[2], modifier="ctrl")
        self.assertTrue(self.wait_for(lambda: "Set Properties for all selected images" in self.names()))
        self.screenshot(window, "properties-several.png")
        chosen = queue_bytes(queue)  # the first click made the first picture's thumbnail
        self.click("Tiled", role="radio button")
        self.assertTrue(self.wait_for(lambda: record(queue_bytes(queue), 3)[TILED] == 1))
        after = queue_bytes(queue)
        self.assertEqual([record(after, k)[TILED] for k in (1, 2, 3)], [1, 0, 1])
        # Nothing else of the records changed, and the header stayed as it was.
        for k in (1, 2, 3):
            changed = [i for i, (a, b) in enumerate(zip(record(chosen, k), record(after, k))) if a != b]
            self.assertEqual(changed, [TILED] if k != 2 else [])
        self.assertEqual(after[:HEADER], before[:HEADER])
        self.close(process, window)

    def test_the_three_modes_at_twice_the_pixel_ratio(self):
        """The panel at QT_SCALE_FACTOR=2, where the pointer's pixels are not the window's; the
        screenshots of the documentation when MORAVIN_SCREENSHOTS names a folder."""
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime"], size="640x480")
        queue = s.make_queue("two.qu3", pictures)
        process, window = self.open(s, queue, scale=2)
        self.screenshot(window, "properties-defaults@2x.png")
        self.click(pictures[0])
        self.assertTrue(self.wait_for(lambda: "640x480x16777216 Colors" in self.names()))
        self.screenshot(window, "properties-picture@2x.png")
        self.click(pictures[1], modifier="ctrl")
        self.assertTrue(self.wait_for(lambda: "Set Properties for all selected images" in self.names()))
        self.screenshot(window, "properties-several@2x.png")
        self.close(process, window)


if __name__ == "__main__":
    harness.main()
