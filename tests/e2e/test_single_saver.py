"""Savers started at the same moment: exactly one of them shows, the others end at once and
silently, as a saver started beside a running one does. Once the one that runs starts to
close, a new saver may start."""

import time

import harness
from harness import E2ETest, key, make_pictures, windows_named

ROUNDS = 8
TOGETHER = 3


class SingleSaverTest(E2ETest):
    def saver_sandbox(self):
        s = self.sandbox()
        queue = s.make_queue("one.qu3", make_pictures(s.root, ["red", "blue"]))
        s.set_user_values({"QueueName": queue, "SCTime": "60", "EffectDelay": "0", "Background": "black"})
        return s

    def test_savers_started_together_show_exactly_one_window(self):
        s = self.saver_sandbox()
        for round_number in range(ROUNDS):
            savers = [s.start("/s") for _ in range(TOGETHER)]
            deadline = time.monotonic() + 5
            while not harness.saver_windows() and time.monotonic() < deadline:
                time.sleep(0.05)
            # Long enough for a second saver to set up and show, had it gone on.
            time.sleep(1.5)
            shown = harness.saver_windows()
            running = [p for p in savers if p.poll() is None]
            self.assertEqual(len(shown), 1, "round %d: %d saver windows" % (round_number, len(shown)))
            self.assertEqual(len(running), 1, "round %d: %d savers still running" % (round_number, len(running)))
            for p in savers:
                if p is not running[0]:
                    self.assertEqual(p.returncode, 0)
                    self.assertEqual(p.stdout.read(), b"", "a second saver ends silently")
            key("Escape")
            self.assertEqual(running[0].wait(timeout=5), 0)
            deadline = time.monotonic() + 3
            while harness.saver_windows() and time.monotonic() < deadline:
                time.sleep(0.05)


if __name__ == "__main__":
    harness.main()
