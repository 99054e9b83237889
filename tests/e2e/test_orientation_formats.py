"""Phone photographs as a user meets them: a JPEG stored sideways with EXIF orientation 6 and a
HEIC picture are shown upright at their own size, matching ImageMagick's `-auto-orient` decode
of the same files."""

import math
import os
import struct
import subprocess
import time

import harness
from harness import E2ETest, wait_window
from test_scaled_display import no_resizing, pixels, screenshot

SIZE = (400, 300)  # the upright picture


def upright_picture(path):
    """Four quarters of different colours and a small green mark at the top left: any turn or
    mirror shows."""
    w, h = SIZE
    subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % SIZE, "xc:navy",
                    "-fill", "firebrick", "-draw", "rectangle %d,0 %d,%d" % (w // 2, w, h // 2),
                    "-fill", "gold", "-draw", "rectangle 0,%d %d,%d" % (h // 2, w // 2, h),
                    "-fill", "lime", "-draw", "rectangle 10,10 70,50", path], check=True)


def with_orientation(jpeg, orientation):
    tiff = b"II" + struct.pack("<HI", 42, 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    app1 = b"Exif\0\0" + tiff
    with open(jpeg, "rb") as f:
        data = f.read()
    with open(jpeg, "wb") as f:
        f.write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + data[2:])


def psnr(a, b):
    if len(a) != len(b):
        return 0.0
    mse = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


class OrientationAndFormatsTest(E2ETest):
    def shown(self, s, picture):
        """The saver's screen while it shows picture alone, unresized, on black."""
        queue = s.make_queue(os.path.basename(picture) + ".qu3", [picture])
        no_resizing(queue)
        s.set_user_values({"QueueName": queue, "SCTime": "60", "EffectDelay": "0", "Background": "black",
                           "ChangeEffect": ""})
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        w, h = harness.screen_size()
        shot = picture + ".screen.png"
        deadline = time.monotonic() + 10
        previous = None
        while time.monotonic() < deadline:
            screenshot(shot)
            current = pixels(shot)
            if current == previous and harness.pixel(w // 2 - 100, h // 2 - 75) != (0, 0, 0):
                break
            previous = current
            time.sleep(0.3)
        harness.key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)
        return shot, w, h

    def assert_shown_as(self, s, picture, reference):
        shot, w, h = self.shown(s, picture)
        pw, ph = SIZE
        place = (pw, ph, (w - pw) // 2, (h - ph) // 2)
        expected = pixels(reference, (pw, ph, 0, 0))
        self.assertGreater(psnr(pixels(shot, place), expected), 30.0)
        # Outside the picture the screen is the black background on every side: upright, not
        # turned (300 x 400) nor cut.
        for crop in ((2, ph, place[2] - 3, place[3]), (2, ph, place[2] + pw + 1, place[3]),
                     (pw, 2, place[2], place[3] - 3), (pw, 2, place[2], place[3] + ph + 1)):
            self.assertEqual(set(pixels(shot, crop)), {0}, crop)

    def test_a_sideways_jpeg_with_orientation_six_stands_upright(self):
        s = self.sandbox()
        upright = os.path.join(s.root, "upright.png")
        upright_picture(upright)
        stored = os.path.join(s.root, "phone.jpg")
        # Stored turned a quarter to the left, as a phone held upright writes it.
        subprocess.run(["/usr/bin/convert", upright, "-rotate", "-90", "-quality", "95", stored], check=True)
        with_orientation(stored, 6)
        reference = os.path.join(s.root, "reference.png")
        subprocess.run(["/usr/bin/convert", stored, "-auto-orient", reference], check=True)
        self.assertEqual(subprocess.run(["/usr/bin/identify", "-format", "%wx%h", reference], capture_output=True,
                                        text=True, check=True).stdout, "400x300")
        self.assert_shown_as(s, stored, reference)

    def test_a_heic_picture_is_shown(self):
        s = self.sandbox()
        upright = os.path.join(s.root, "upright.png")
        upright_picture(upright)
        heic = os.path.join(s.root, "phone.heic")
        subprocess.run(["heif-enc", "-q", "95", "-o", heic, upright], check=True, capture_output=True)
        reference = os.path.join(s.root, "reference.png")
        subprocess.run(["/usr/bin/convert", heic, "-auto-orient", reference], check=True)
        self.assert_shown_as(s, heic, reference)


if __name__ == "__main__":
    harness.main()
