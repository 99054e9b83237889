"""Thumbnails as the preview shows them: a transparent picture's thumbnail, made by the real
binary and stored in the queue, shows the background colour where the picture is
transparent, whatever colour the file keeps under its transparent pixels."""

import struct
import time
import zlib

import harness
from harness import E2ETest, nearest_name, pixel
from test_preview import Host, build_tool

COLOURS = {"red": (255, 0, 0), "blue": (0, 0, 255), "black": (0, 0, 0), "white": (255, 255, 255),
           "magenta": (255, 0, 255)}


def write_half_transparent_png(path, palette, width=640, height=480):
    """The left half fully transparent over a saturated blue, the right half opaque red: in
    true colour with alpha, or (palette) as entries of a palette with a transparency table."""
    if palette:
        row = b"".join(b"\x00" if x < width // 2 else b"\x01" for x in range(width))
        header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    else:
        row = b"".join(b"\x00\x00\xff\x00" if x < width // 2 else b"\xff\x00\x00\xff" for x in range(width))
        header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if palette:
        png += chunk(b"PLTE", b"\x00\x00\xff\xff\x00\x00") + chunk(b"tRNS", b"\x00\xff")
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class ThumbnailTest(E2ETest):
    def setUp(self):
        super().setUp()
        if not harness.MAKE_QUEUE:
            harness.MAKE_QUEUE = build_tool("MORAVIN_MAKE_QUEUE", "tools/moravin-make-queue")
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        super().tearDown()

    def test_transparent_areas_of_a_thumbnail_show_the_background(self):
        for palette in (False, True):
            with self.subTest(palette=palette):
                self.check_thumbnail(palette)

    def check_thumbnail(self, palette):
        s = self.sandbox()
        picture = s.root + "/half.png"
        write_half_transparent_png(picture, palette)
        s.set_user_values({"QueueName": s.make_queue("alpha.qu3", [picture]), "Background": "black"})
        box = Host("--position", "300x200")
        self.hosts.append(box)
        preview = s.start("/p", str(box.window))
        deadline = time.monotonic() + 6
        seen = None
        while time.monotonic() < deadline:
            seen = nearest_name(pixel(120, 57, box.window), COLOURS)
            if seen == "red":
                break
            time.sleep(0.1)
        self.assertEqual(seen, "red", "the picture's opaque half shows")
        # The transition may still be drawing over the desktop's thumbnail (whatever the
        # screen showed): the transparent half is judged once the picture stands.
        points = ((10, 10), (40, 57), (60, 100))
        deadline = time.monotonic() + 6
        while True:
            shown = [pixel(x, y, box.window) for x, y in points]
            if all(max(rgb) < 24 for rgb in shown) or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        for (x, y), rgb in zip(points, shown):
            self.assertLess(max(rgb), 24, "transparent area at %s shows %s, not the black background" % ((x, y), rgb))
        preview.kill()
        preview.wait()
        box.close()


if __name__ == "__main__":
    harness.main()
