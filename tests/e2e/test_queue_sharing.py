"""One queue file used by a running saver and by the queue maker at once: pictures added
while the saver shows the queue stay in the file, byte for byte as the format lays them out,
after the saver has stored its position many times. The queue maker stores the screen's size.
A folder queue written by another program without the folder's trailing "/" still shows."""

import os
import struct
import subprocess
import time

import harness
from harness import E2ETest, make_pictures, screen_size, wait_window, watch_colours

HEADER = 25600
RECORD = 5120


def read_queue(path):
    """The queue file's header fields and records, read at the format's own offsets."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<h", data, 268)[0]
    order = [struct.unpack_from("<h", data, 13600 + 2 * k)[0] for k in range(count)]
    marks = [struct.unpack_from("<h", data, 1600 + 2 * s)[0] for s in range(6000)]

    def record(slot):
        r = data[HEADER + slot * RECORD:HEADER + (slot + 1) * RECORD]
        fixed_w, fixed_h = struct.unpack_from("<hh", r, 272)
        return {"path": r[1:1 + r[0]], "resize": r[269], "fixed": (fixed_w, fixed_h), "size": len(r)}

    return {
        "signature": data[:3],
        "last": struct.unpack_from("<h", data, 4)[0],
        "count": count,
        "order": order,
        "marks": marks,
        "records": [record(s) for s in order],
        "display_order": data[264],
        "small_fixed": struct.unpack_from("<hh", data, 282)[::-1],  # stored height first
        "large_fixed": struct.unpack_from("<hh", data, 276)[::-1],
        "threshold": struct.unpack_from("<hh", data, 288),
        "length": len(data),
    }


class QueueSharingTest(E2ETest):
    def add(self, queue, *pictures, env=None, args=()):
        out = subprocess.run([harness.MAKE_QUEUE, *args, queue, *pictures], capture_output=True, env=env)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout

    def test_additions_while_the_saver_runs_are_all_kept(self):
        s = self.sandbox()
        first = make_pictures(s.root, ["red", "lime"])
        queue = s.make_queue("shared.qu3", first, random=True)
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"})
        saver = s.start("/s")
        harness.wait_saver(saver.pid)

        # Names are bytes: one that is not UTF-8 and one that ends in a space go in unchanged.
        added = [p.encode() for p in make_pictures(s.root, ["blue", "yellow"])]
        for name in (b"caf\xe9.jpg", b"trail.jpg "):
            path = os.fsencode(s.root) + b"/" + name
            subprocess.run(["/usr/bin/convert", "-size", "64x48", "xc:gray", b"jpg:" + path], check=True)
            added.append(path)
        positions = set()

        def watch_positions(seconds):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                positions.add(read_queue(queue)["last"])
                time.sleep(0.1)

        for picture in added:
            self.assertIn(b"pictures", self.add(queue, picture))
            # Picture changes, each storing the saver's position, between two additions.
            watch_positions(1.6)
        watch_positions(2.5)
        self.assertIsNone(saver.poll(), "the saver still runs")
        saver.terminate()
        self.assertEqual(saver.wait(timeout=5), 0)

        q = read_queue(queue)
        self.assertEqual(q["signature"], b"QU3")
        paths = [p.encode() for p in first] + added
        self.assertEqual(q["count"], len(paths))
        self.assertEqual([r["path"] for r in q["records"]], paths)
        self.assertEqual(sorted(q["order"]), list(range(1, len(paths) + 1)))
        self.assertEqual([s for s in q["marks"] if s], list(range(1, len(paths) + 1)))
        self.assertEqual(q["length"], HEADER + (len(paths) + 1) * RECORD)
        self.assertTrue(all(r["resize"] == 3 and r["size"] == RECORD for r in q["records"]))
        self.assertEqual(q["display_order"], 2, "an addition keeps the queue's order")
        # The saver went on storing where it was: the positions of the two pictures it knows.
        self.assertEqual(positions, {1, 2})

    def test_the_queue_maker_stores_the_screen_size_or_the_one_chosen(self):
        s = self.sandbox()
        (picture,) = make_pictures(s.root, ["red"], size="64x48")
        w, h = screen_size()
        no_display = dict(os.environ)
        no_display.pop("DISPLAY", None)
        cases = [("screen.qu3", (), None, (w, h)),
                 ("chosen.qu3", ("--screen", "800x600"), None, (800, 600)),
                 ("headless.qu3", (), no_display, (1024, 768))]
        for name, args, env, size in cases:
            with self.subTest(name):
                queue = os.path.join(s.root, name)
                self.add(queue, picture, env=env, args=args)
                q = read_queue(queue)
                self.assertEqual(q["records"][0]["fixed"], size)
                self.assertEqual(q["small_fixed"], size)
                self.assertEqual(q["large_fixed"], size)
                self.assertEqual(q["threshold"], (size[0] // 2, size[1] // 2))
                # A later addition with another size leaves the queue's defaults as they are.
                self.add(queue, picture, args=("--screen", "640x480"))
                q = read_queue(queue)
                self.assertEqual(q["small_fixed"], size)
                self.assertEqual(q["records"][1]["fixed"], (640, 480))
        bad = subprocess.run([harness.MAKE_QUEUE, "--screen", "0x600", os.path.join(s.root, "x.qu3")],
                             capture_output=True)
        self.assertEqual(bad.returncode, 2)

    def test_a_folder_queue_stored_without_its_trailing_separator_shows_its_pictures(self):
        s = self.sandbox()
        folder = os.path.join(s.root, "pictures")
        os.makedirs(folder)
        make_pictures(folder, ["red", "lime"])
        queue = s.make_queue("folder.qu3", [], folder=folder)
        # As another writer or a hand edit leaves it: the folder without its "/".
        stored = folder.encode()
        with open(queue, "r+b") as f:
            f.seek(135)
            f.write(bytes([len(stored)]) + stored)
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"})
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        colours = {"red": (255, 0, 0), "lime": (0, 255, 0), "black": (0, 0, 0)}
        seen = set(watch_colours(colours, 5, until=4))
        saver.terminate()
        self.assertEqual(saver.wait(timeout=5), 0)
        self.assertTrue({"red", "lime"} & seen, seen)


if __name__ == "__main__":
    harness.main()
