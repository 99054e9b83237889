"""The preview resizes a picture as the saver would, scaled down to its box: with "Small:
None, Large: Proportional" a large picture is fitted inside the box, whole, with its frame
and the background around it, never drawn at twice the box's size and cut."""

import os
import struct
import subprocess
import time

import harness
from harness import E2ETest, nearest_name, pixel, screen_size

BOX_AT = (300, 200)
COLOURS = {"red": (255, 0, 0), "blue": (0, 0, 255), "black": (0, 0, 0), "magenta": (255, 0, 255)}
# Queue header fields: the resize methods of large and small pictures (0 Proportional,
# 2 None), their fixed-size codes and the threshold between them.
LARGE_RESIZE_MODE, LARGE_FIXED_SIZE, SMALL_RESIZE_MODE, SMALL_FIXED_SIZE, THRESHOLD = 274, 280, 281, 286, 288


def preview_host():
    if os.environ.get("MORAVIN_PREVIEW_HOST"):
        return os.environ["MORAVIN_PREVIEW_HOST"]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(harness.BINARY))))
    return os.path.join(root, "tests/e2e/moravin-preview-host")


def make_queue_tool():
    if harness.MAKE_QUEUE:
        return harness.MAKE_QUEUE
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(harness.BINARY))))
    return os.path.join(root, "tools/moravin-make-queue")


class PreviewFitTest(E2ETest):
    def setUp(self):
        super().setUp()
        harness.MAKE_QUEUE = make_queue_tool()
        self.host = subprocess.Popen([preview_host(), "--position", "%dx%d" % BOX_AT], stdout=subprocess.PIPE,
                                     text=True)
        self.box = int(self.host.stdout.readline())

    def tearDown(self):
        self.host.terminate()
        self.host.wait(timeout=5)
        self.host.stdout.close()
        super().tearDown()

    def colour_at(self, x, y):
        return nearest_name(pixel(x, y, self.box), COLOURS)

    def test_a_large_picture_is_fitted_inside_the_box(self):
        s = self.sandbox()
        # 2048 x 1536: red, with a blue frame a sixteenth of its width wide.
        picture = os.path.join(s.root, "large.png")
        subprocess.run(["/usr/bin/convert", "-size", "2048x1536", "xc:blue", "-fill", "red", "-draw",
                        "rectangle 128,128 1919,1407", picture], check=True)
        queue = s.make_queue("large.qu3", [picture])
        with open(queue, "r+b") as f:
            f.seek(LARGE_RESIZE_MODE)
            f.write(bytes([0]))
            f.seek(LARGE_FIXED_SIZE)
            f.write(bytes([0]))
            f.seek(SMALL_RESIZE_MODE)
            f.write(bytes([2]))
            f.seek(SMALL_FIXED_SIZE)
            f.write(bytes([0]))
            f.seek(THRESHOLD)
            f.write(struct.pack("<hh", 640, 480))
        s.set_user_values({"QueueName": queue, "Background": "black", "EffectDelay": "0"})
        preview = s.start("/p", str(self.box))
        deadline = time.monotonic() + 8
        while self.colour_at(76, 57) != "red" and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.colour_at(76, 57), "red", "the picture shows in the box")
        time.sleep(0.3)  # the transition's last steps

        # The screen's proportions scaled to the 152 x 114 box: the whole picture fits in the
        # box with room above and below, so its blue frame shows on every side, inside a
        # black background.
        w, h = screen_size()
        fitted_w, fitted_h = 152, round(1536 * w / 2048 / h * 114)
        fitted_w = min(fitted_w, round(fitted_h * 2048 / 1536))
        left, top = (152 - fitted_w) // 2, (114 - fitted_h) // 2
        frame = max(2, fitted_w // 16)
        inside = {
            "blue": [(left + frame // 2, 57), (left + fitted_w - 1 - frame // 2, 57), (76, top + frame // 2),
                     (76, top + fitted_h - 1 - frame // 2)],
            "red": [(76, 57), (left + 2 * frame, top + 2 * frame)],
        }
        for colour, points in inside.items():
            for x, y in points:
                self.assertEqual(self.colour_at(x, y), colour, (x, y, "fitted %dx%d" % (fitted_w, fitted_h)))
        if top >= 2:
            self.assertEqual(self.colour_at(76, top - 2), "black", "background above the picture")
        if left >= 2:
            self.assertEqual(self.colour_at(left - 2, 57), "black", "background left of the picture")
        self.assertIsNone(preview.poll())
        preview.terminate()
        self.assertEqual(preview.wait(timeout=5), 0)


if __name__ == "__main__":
    harness.main()
