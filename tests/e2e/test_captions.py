"""The caption as a user sees it on the running saver: nothing with "CaptionMode" 0, the file
name at the bottom left with 1, and the name with the date taken, a longer line, with 2; and
the same caption in the hack's show and in a preview box."""

import signal
import subprocess
import time

import harness
from harness import (E2ETest, key, main, make_pictures, nearest_name, pixel, screen_size, wait_saver,
                     wait_until_drawn)
from test_preview import Host

COLOURS = {"blue": (0, 0, 255), "black": (0, 0, 0)}


def bottom_left(window="root", size=None):
    """The bottom-left half-width strip (1/10 of the height, at least 16 pixels) of the screen or
    of a window of that size, as rows of (r, g, b)."""
    w, h = size or screen_size()
    width, height = w // 2, max(16, h // 10)
    ppm = subprocess.run(["/usr/bin/import", "-window", str(window), "-crop",
                          "%dx%d+0+%d" % (width, height, h - height), "-depth", "8", "ppm:-"],
                         capture_output=True, check=True).stdout
    # P6 header: magic, width, height, maximum, each followed by one blank.
    fields = ppm.split(maxsplit=4)
    cols, rows, data = int(fields[1]), int(fields[2]), fields[4]
    return [[tuple(data[(y * cols + x) * 3:(y * cols + x) * 3 + 3]) for x in range(cols)]
            for y in range(rows)]


def light_extent(rows):
    """How many near-white pixels the strip holds and how far right the last one is."""
    count, right = 0, -1
    for row in rows:
        for x, (r, g, b) in enumerate(row):
            if min(r, g, b) > 200:
                count += 1
                right = max(right, x)
    return count, right


class CaptionTest(E2ETest):
    def shown_caption(self, s, picture, mode):
        s.set_user_values({"QueueName": s.make_queue("c%s.qu3" % mode, [picture]), "SCTime": "60",
                           "EffectDelay": "0", "Background": "black", "CaptionMode": mode})
        saver = s.start("/s")
        wait_saver(saver.pid)
        wait_until_drawn(COLOURS, "blue", timeout=8)
        extent = light_extent(bottom_left())
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)
        return extent

    def test_a_caption_is_drawn_with_modes_1_and_2_and_none_with_0(self):
        s = self.sandbox()
        picture = make_pictures(s.root, ["blue"])[0]
        none = self.shown_caption(s, picture, "0")
        name = self.shown_caption(s, picture, "1")
        dated = self.shown_caption(s, picture, "2")
        self.assertEqual(none[0], 0, none)
        self.assertGreater(name[0], 100, name)
        self.assertGreater(dated[0], name[0], (name, dated))
        self.assertGreater(dated[1], name[1] + 40, (name, dated))

    def wait_blue(self, at, window="root"):
        deadline = time.monotonic() + 10
        while nearest_name(pixel(*at, window=window), COLOURS) != "blue":
            self.assertLess(time.monotonic(), deadline, "the picture was not shown")
            time.sleep(0.1)
        time.sleep(0.5)  # the caption comes once the transition has ended

    def test_the_hack_and_the_preview_show_the_caption_too(self):
        s = self.sandbox()
        queue = s.make_queue("c.qu3", make_pictures(s.root, ["blue"]))
        s.set_user_values({"QueueName": queue, "SCTime": "60", "EffectDelay": "0", "Background": "black",
                           "CaptionMode": "1"})
        w, h = screen_size()
        hack = s.start("--root")
        self.wait_blue((w // 2, h // 2))
        self.assertGreater(light_extent(bottom_left())[0], 100)
        hack.send_signal(signal.SIGTERM)
        hack.wait(timeout=5)

        box = Host("--size", "320x240", "--position", "100x100", "--colour", "000000")
        self.addCleanup(box.close)
        preview = s.start("/p", str(box.window))
        self.wait_blue((160, 120), box.window)
        self.assertGreater(light_extent(bottom_left(box.window, (320, 240)))[0], 10)
        preview.send_signal(signal.SIGTERM)
        preview.wait(timeout=5)


if __name__ == "__main__":
    main()
