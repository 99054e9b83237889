"""The caption as a user sees it on the running saver: nothing with "CaptionMode" 0, the file
name at the bottom left with 1, and the name with the date taken, a longer line, with 2."""

import subprocess
import time

from harness import E2ETest, key, main, make_pictures, screen_size, wait_saver, wait_until_drawn

COLOURS = {"blue": (0, 0, 255), "black": (0, 0, 0)}


def bottom_left():
    """The screen's bottom-left quarter-width strip (1/10 of its height), as rows of (r, g, b)."""
    w, h = screen_size()
    width, height = w // 2, h // 10
    ppm = subprocess.run(["/usr/bin/import", "-window", "root", "-crop",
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


if __name__ == "__main__":
    main()
