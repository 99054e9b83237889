"""The time each picture stays: from the moment a transition has drawn the whole picture to
the first pixel of the next change, never less than the seconds a picture is set to stay.
The screen is read through Xlib many hundred times a second, at the top and bottom rows that
a Top-To-Bottom transition draws first and last."""

import os
import sys
import time

import harness
from harness import E2ETest, make_pictures, screen_size
from root_window import RootWindow

# The environment may ask for other periods, to measure the long-interval timing (above 32 s).
SECONDS = int(os.environ.get("MORAVIN_SHOW_SECONDS", "3"))
PERIODS = int(os.environ.get("MORAVIN_SHOW_PERIODS", "8"))
COLOURS = {"red": 0xFF0000, "blue": 0x0000FF, "lime": 0x00FF00}


class RowReader(RootWindow):
    """Reads chosen pixels of one screen row of the root window."""

    def row(self, y, xs, width):
        return self.read(0, y, width, xs)


def colour_name(value):
    def distance(name):
        want = COLOURS[name]
        return sum((((value >> s) & 255) - ((want >> s) & 255)) ** 2 for s in (0, 8, 16))
    return min(COLOURS, key=distance)


class ShowPeriodTest(E2ETest):
    def test_no_picture_change_starts_before_its_period_has_passed(self):
        s = self.sandbox()
        w, h = screen_size()
        queue = s.make_queue("period.qu3", make_pictures(s.root, list(COLOURS), size="%dx%d" % (w, h)))
        # The default speed, one effect: a transition of about half a second, drawn top to bottom.
        s.set_user_values({"QueueName": queue, "SCTime": str(SECONDS), "EffectDelay": "4", "ChangeEffect": "3",
                           "Background": "black"})
        reader = RowReader()
        xs = [w // 4, w // 2, 3 * w // 4]
        # Per picture: [colour, first poll showing it at the top, last poll before it was whole,
        # first poll showing it whole]. The gap is taken from the last poll before the picture
        # was whole to the first poll showing the next one, so that the polls' own delays can
        # only lengthen what is measured.
        pictures = []
        previous = None
        saver = s.start("/s")
        deadline = time.monotonic() + 10 + (SECONDS + 2) * (PERIODS + 2)
        try:
            while time.monotonic() < deadline and len(pictures) < PERIODS + 2:
                now = time.monotonic()
                top = [colour_name(v) for v in reader.row(0, xs, w)]
                bottom = [colour_name(v) for v in reader.row(h - 1, xs, w)]
                if (not pictures or pictures[-1][0] != top[0]) and top.count(top[0]) == len(top):
                    pictures.append([top[0], now, None, None])
                last = pictures[-1] if pictures else None
                if last and last[3] is None:
                    if all(c == last[0] for c in top + bottom):
                        last[2], last[3] = previous, now
                previous = now
                time.sleep(0.0005)
        finally:
            reader.close()
        self.assertIsNone(saver.poll(), "the saver runs throughout")
        harness.key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)
        # The first "picture" may be the desktop as it was; the periods run between the others.
        whole = [p for p in pictures[1:] if p[3] is not None]
        self.assertGreaterEqual(len(whole), PERIODS, pictures)
        gaps = [round((pictures[i + 1][1] - pictures[i][2]) * 1000) for i in range(1, len(pictures) - 1)
                if pictures[i][2] is not None]
        self.assertGreaterEqual(len(gaps), PERIODS - 1, gaps)
        print("\nms from a transition's end to the next change (%d s a picture): %s" % (SECONDS, gaps),
              file=sys.stderr)
        self.assertGreaterEqual(min(gaps), SECONDS * 1000, "ms from a transition's end to the next change: %s" % gaps)
        self.assertLess(max(gaps), SECONDS * 1000 + 1000, "the next change comes when the period is over: %s" % gaps)


if __name__ == "__main__":
    harness.main()
