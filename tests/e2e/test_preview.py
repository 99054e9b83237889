"""The preview inside another program's window: the box is a window of a small host program
(moravin-preview-host), the pictures solid colours, read back from the screen inside the box.
The preview shows the desktop's thumbnail, then the queue's pictures every 5 seconds, waits
for a box that is not yet mapped, and ends with exit code 0 when the box goes or on SIGTERM."""

import os
import signal
import subprocess
import time

import harness
from harness import E2ETest, make_pictures, nearest_name, pixel

BOX_AT = (300, 200)
COLOURS = {
    "red": (255, 0, 0),
    "blue": (0, 0, 255),
    "green": (0, 255, 0),
    "magenta": (255, 0, 255),
    "grey": (200, 200, 200),
    "black": (0, 0, 0),
}


def build_tool(env_name, relative):
    """A tool of the build tree: named by the environment, or found beside the binary's tree."""
    if os.environ.get(env_name):
        return os.environ[env_name]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(harness.BINARY))))
    return os.path.join(root, relative)


class Host:
    """One box window of the host program, at BOX_AT unless told otherwise."""

    def __init__(self, *args):
        self.process = subprocess.Popen(
            [build_tool("MORAVIN_PREVIEW_HOST", "tests/e2e/moravin-preview-host"), *args],
            stdout=subprocess.PIPE, text=True)
        self.window = int(self.process.stdout.readline())

    def signal(self, number):
        self.process.send_signal(number)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)
        self.process.stdout.close()


def window_parent(window):
    out = subprocess.run(["xwininfo", "-tree", "-id", str(window)], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "Parent window id:" in line:
            return int(line.split(":", 1)[1].split()[0], 16)
    return None


def root_window():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
    return int(out.split("Window id:", 1)[1].split()[0], 16)


def preview_windows(pid):
    out = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name", "^LumoScrForm$"],
                         capture_output=True, text=True).stdout
    return [int(w) for w in out.split()]


class PreviewTest(E2ETest):
    def setUp(self):
        super().setUp()
        if not harness.MAKE_QUEUE:
            harness.MAKE_QUEUE = build_tool("MORAVIN_MAKE_QUEUE", "tools/moravin-make-queue")
        self.hosts = []
        # A green desktop, so that its thumbnail can be told from everything else.
        self.host("--size", "%dx%d" % harness.screen_size(), "--position", "0x0", "--colour", "00ff00")

    def tearDown(self):
        for h in self.hosts:
            h.close()
        super().tearDown()

    def host(self, *args):
        h = Host(*args)
        self.hosts.append(h)
        return h

    def box(self, *args):
        return self.host("--position", "%dx%d" % BOX_AT, *args)

    def sandbox_with_queue(self, colours):
        s = self.sandbox()
        pictures = make_pictures(s.root, colours)
        s.set_user_values({"QueueName": s.make_queue("preview.qu3", pictures)})
        return s

    def colour_in(self, box, x=76, y=57):
        return nearest_name(pixel(x, y, box.window), COLOURS)

    def wait_colour(self, box, name, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.colour_in(box) == name:
                return time.monotonic()
            time.sleep(0.05)
        self.fail("the box never showed %s (shows %s)" % (name, self.colour_in(box)))

    def assert_ends(self, preview, within):
        started = time.monotonic()
        self.assertEqual(preview.wait(timeout=within + 2), 0)
        self.assertLess(time.monotonic() - started, within)

    def test_pictures_show_inside_the_box_in_order_and_the_box_going_ends_the_preview(self):
        s = self.sandbox_with_queue(["red", "blue"])
        box = self.box()
        started = time.monotonic()
        preview = s.start("/p", str(box.window))
        red_at = self.wait_colour(box, "red", 5)
        self.assertLess(red_at - started, 3.0, "the first picture comes at once")
        own = preview_windows(preview.pid)
        self.assertEqual(len(own), 1)
        self.assertEqual(window_parent(own[0]), box.window, "the preview is a child of its box")
        self.assertEqual(harness.window_class(own[0]), "TLumoScrForm")
        # The whole box is the preview's: no part of the host's own magenta is left.
        for x, y in ((1, 1), (150, 1), (1, 112), (150, 112)):
            self.assertNotEqual(self.colour_in(box, x, y), "magenta", (x, y))

        blue_at = self.wait_colour(box, "blue", 9)
        self.assertGreater(blue_at - red_at, 3.5, "one picture every 5 seconds")
        self.assertLess(blue_at - red_at, 8.0, "one picture every 5 seconds")

        box.signal(signal.SIGUSR1)  # the box is destroyed; its program goes on
        self.assert_ends(preview, 1.0)

    def test_a_box_not_yet_mapped_is_waited_for_and_sigterm_ends_the_preview(self):
        s = self.sandbox_with_queue(["red"])
        box = self.box("--unmapped")
        preview = s.start("/p", str(box.window))
        time.sleep(1.0)
        self.assertIsNone(preview.poll(), "the preview waits for its box")
        box.signal(signal.SIGUSR2)
        self.wait_colour(box, "red", 4)
        preview.send_signal(signal.SIGTERM)
        self.assert_ends(preview, 1.0)
        # The box is the host's: it stays, and the preview has left it.
        self.assertEqual(window_parent(box.window), root_window())
        self.wait_colour(box, "magenta", 2)

    def test_an_empty_queue_shows_the_desktop_thumbnail_alone(self):
        s = self.sandbox()  # no queue named: the installation's empty untitled queue
        box = self.box("--size", "200x150")
        preview = s.start("/p", str(box.window))
        self.wait_colour(box, "green", 4)
        time.sleep(0.5)
        # The thumbnail keeps the desktop's proportions at the top-left of the box; the rest
        # of the box is the preview's background, not the host's magenta. (The desktop shows
        # the box itself too, so the point looked at lies below where the box appears in the
        # thumbnail on any screen size.)
        self.assertEqual(self.colour_in(box, 10, 100), "green")
        self.assertNotIn(self.colour_in(box, 190, 140), ("green", "magenta"))
        self.assertIsNone(preview.poll())
        box.signal(signal.SIGUSR1)
        self.assert_ends(preview, 1.0)

    def test_a_box_that_is_gone_or_goes_before_it_is_mapped_or_sigterm_while_waiting_ends_the_preview(self):
        s = self.sandbox_with_queue(["red"])
        code, seconds = s.run("/p", "4242")  # no such window
        self.assertEqual((code, seconds < 2.0), (0, True))
        for end in ("box destroyed", "SIGTERM"):
            box = self.box("--unmapped")
            preview = s.start("/p", str(box.window))
            time.sleep(0.5)
            self.assertIsNone(preview.poll(), end)
            if end == "SIGTERM":
                preview.send_signal(signal.SIGTERM)
            else:
                box.signal(signal.SIGUSR1)
            self.assert_ends(preview, 1.0)


if __name__ == "__main__":
    harness.main()
