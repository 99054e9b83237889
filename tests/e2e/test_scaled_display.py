"""A scaled display (device pixel ratio 2) shows a picture exactly as an unscaled one does:
one picture pixel per screen pixel, centred, neither zoomed nor cropped, full screen and in
the preview's box."""

import os
import subprocess
import time

import harness
import test_preview as preview_tools
from harness import E2ETest, wait_window

PICTURE_SIZE = (240, 180)


def screenshot(path):
    subprocess.run(["/usr/bin/import", "-window", "root", path], check=True)


def pixels(path, crop=None):
    """The raw RGB bytes of a picture file, or of a crop (w, h, x, y) of it."""
    cmd = ["/usr/bin/convert", path]
    if crop:
        cmd += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
    return subprocess.run(cmd + ["-depth", "8", "rgb:-"], capture_output=True, check=True).stdout


def scaled_env(s, scale):
    env = s.env()
    env.pop("QT_SCALE_FACTOR", None)
    if scale:
        env["QT_SCALE_FACTOR"] = scale
    return env


def grab_when_still(window, shot, ready, timeout=8):
    """Grabs window into shot until two grabs in a row agree and ready(shot) holds."""
    deadline = time.monotonic() + timeout
    previous = None
    while time.monotonic() < deadline:
        subprocess.run(["/usr/bin/import", "-window", str(window), shot], check=True)
        current = pixels(shot)
        if current == previous and ready(shot):
            return current
        previous = current
        time.sleep(0.3)
    raise AssertionError("the picture did not settle within %s s" % timeout)


def no_resizing(queue):
    """Sets the queue's large and small pictures to "None": shown at their own size."""
    with open(queue, "r+b") as f:
        for offset in (274, 281):  # LargeResizeMode, SmallResizeMode
            f.seek(offset)
            f.write(bytes([2]))


class ScaledDisplayTest(E2ETest):
    def show_and_grab(self, s, queue, shot, scale=None):
        """Starts the saver (at the given QT_SCALE_FACTOR), waits until the picture stands
        still on the screen, grabs the screen into shot and ends the saver."""
        s.set_user_values({"QueueName": queue, "SCTime": "60", "EffectDelay": "0", "Background": "black",
                           "ChangeEffect": ""})
        saver = subprocess.Popen([harness.BINARY, "/s"], env=scaled_env(s, scale), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
        s.processes.append(saver)
        harness.wait_saver(saver.pid)
        w, h = harness.screen_size()
        centre = (w // 2, h // 2)
        deadline = time.monotonic() + 8
        previous = None
        while time.monotonic() < deadline:
            screenshot(shot)
            current = pixels(shot)
            # The picture is in place once the screen no longer shows the desktop at the centre
            # and two grabs in a row agree.
            if current == previous and harness.pixel(*centre) != (0, 0, 0):
                break
            previous = current
            time.sleep(0.3)
        harness.key("Escape")
        saver.wait(timeout=5)
        return w, h

    def test_an_unresized_picture_is_shown_pixel_for_pixel_at_device_pixel_ratio_two(self):
        s = self.sandbox()
        picture = os.path.join(s.root, "noise.png")
        # Every pixel differs from its neighbours, so a zoom, a shift or a blur shows at once.
        subprocess.run(["/usr/bin/convert", "-seed", "7", "-size", "%dx%d" % PICTURE_SIZE, "xc:gray",
                        "+noise", "Random", "-depth", "8", picture], check=True)
        queue = s.make_queue("scaled.qu3", [picture])
        no_resizing(queue)
        plain, scaled = os.path.join(s.root, "plain.png"), os.path.join(s.root, "scaled.png")

        w, h = self.show_and_grab(s, queue, plain)
        self.show_and_grab(s, queue, scaled, scale="2")

        pw, ph = PICTURE_SIZE
        place = (pw, ph, (w - pw) // 2, (h - ph) // 2)
        expected = pixels(picture)
        self.assertEqual(pixels(plain, place), expected, "the unscaled screen shows the picture as it is")
        self.assertEqual(pixels(scaled, place), expected, "the scaled screen shows the picture pixel for pixel")
        self.assertEqual(pixels(scaled), pixels(plain), "the whole screen is the same at both ratios")


    def test_the_preview_fills_its_box_pixel_for_pixel_at_device_pixel_ratio_two(self):
        s = self.sandbox()
        picture = os.path.join(s.root, "noise.png")
        subprocess.run(["/usr/bin/convert", "-seed", "11", "-size", "304x228", "xc:gray", "+noise", "Random",
                        "-depth", "8", picture], check=True)
        s.set_user_values({"QueueName": s.make_queue("preview.qu3", [picture]), "ChangeEffect": ""})
        box = preview_tools.Host("--position", "300x200", "--colour", "ff00ff")
        self.addCleanup(box.close)

        def shows_picture(shot):
            # Neither the host's magenta nor the black background at the box's centre and near
            # its corner (a large picture is fitted inside a small margin of the box).
            return all(pixels(shot, (1, 1, x, y)) not in (b"\xff\x00\xff", b"\x00\x00\x00")
                       for x, y in ((76, 57), (140, 104)))

        def preview_shot(name, scale=None):
            preview = subprocess.Popen([harness.BINARY, "/p", str(box.window)], env=scaled_env(s, scale),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            s.processes.append(preview)
            shot = os.path.join(s.root, name)
            try:
                return grab_when_still(box.window, shot, shows_picture)
            finally:
                preview.terminate()
                preview.wait(timeout=5)

        preview_shot("first.png")  # stores the picture's thumbnail, which later previews show
        plain = preview_shot("plain.png")
        scaled = preview_shot("scaled.png", scale="2")
        self.assertEqual(scaled, plain, "the box shows the same pixels at both ratios")


if __name__ == "__main__":
    harness.main()
