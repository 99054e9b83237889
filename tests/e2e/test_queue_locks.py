"""A queue file that another program holds is never written without its lock: the queue maker
waits, then says so and ends with status 1, and the configuration window's deletion stays in
its memory, both with the queue's bytes untouched, whether the file is named by its own name or
through a link. The lock lives in the runtime folder: the queue's folder holds only the queue."""

import fcntl
import os
import subprocess
import time

import harness
from harness import E2ETest, i16, keys, make_pictures, queue_bytes, wait_for, wait_window, xdotool

TITLE = "Moravin Image Screen Saver"
LOCK_WAIT = 5.0  # how long a writer waits for a held lock
HEADER = 25600


def lock_files_among_the_users_files(s):
    """Lock files anywhere in the sandbox but the runtime folder and the settings' own."""
    found = []
    for folder, _, names in os.walk(s.root):
        if folder.startswith(s.runtime):
            continue
        found += [os.path.join(folder, n) for n in names
                  if n.endswith(".lock") and n not in ("user.reg.lock", "machine.reg.lock")]
    return found


def hold_lock(s, queue):
    """Takes the queue's lock as another process of ours would; returns the open lock file."""
    st = os.stat(queue)
    folder = os.path.join(s.runtime, "moravin")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    f = open(os.path.join(folder, "queue-%x-%x.lock" % (st.st_dev, st.st_ino)), "w")
    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return f


class QueueLockTest(E2ETest):
    def make_queue(self, s, name, pictures):
        """The queue, and beside it only what the user put there."""
        queue = s.make_queue(name, pictures)
        self.assertEqual([n for n in os.listdir(s.root) if n.endswith(".qu3.lock")], [])
        return queue

    def test_the_queue_maker_refuses_to_add_while_another_program_holds_the_queue(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime"], size="64x48")
        queue = self.make_queue(s, "held.qu3", pictures[:1])
        link = os.path.join(s.root, "link.qu3")
        os.symlink(queue, link)
        before = queue_bytes(queue)
        lock = hold_lock(s, queue)
        for name in (queue, link):
            with self.subTest(name):
                started = time.monotonic()
                out = subprocess.run([harness.MAKE_QUEUE, name, pictures[1]], capture_output=True,
                                     env=s.env(), timeout=30)
                took = time.monotonic() - started
                self.assertEqual(out.returncode, 1, out.stderr)
                self.assertIn(b"waiting", out.stderr)
                self.assertIn(b"not added", out.stderr)
                self.assertGreaterEqual(took, LOCK_WAIT - 0.5)
                self.assertLess(took, LOCK_WAIT + 5)
                self.assertEqual(queue_bytes(queue), before)
        lock.close()
        out = subprocess.run([harness.MAKE_QUEUE, link, pictures[1]], capture_output=True, env=s.env())
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(i16(queue_bytes(queue), 268), 2)
        self.assertEqual([n for n in os.listdir(s.root) if n.endswith(".qu3.lock")], [])

    def test_a_deletion_in_the_configuration_window_waits_and_writes_nothing_while_held(self):
        s = self.sandbox()
        pictures = make_pictures(s.root, ["red", "lime"], size="64x48")
        queue = self.make_queue(s, "window.qu3", pictures)
        s.set_user_values({"QueueName": queue, "SCPropertyPage": "0", "ShowPreview": "False"})
        process = s.start("/c")
        window = wait_window(TITLE, pid=process.pid)
        time.sleep(1.0)  # the first paint fills the list
        before = queue_bytes(queue)
        lock = hold_lock(s, queue)
        x, y, w, h = harness.geometry(window)
        xdotool("mousemove", "--sync", x + 180, y + 264)  # the first line
        xdotool("click", "1")
        time.sleep(0.3)
        keys(window, "ctrl+d", pause=0.15)
        dialog = wait_window("Delete Image", pid=process.pid)
        keys(dialog, "Return", pause=0.15)  # "From Queue Only"
        time.sleep(LOCK_WAIT + 1.5)
        # The header with its entry tables as it was (selecting the line may store its thumbnail
        # in its record, which needs no lock), and both entries still listed.
        self.assertEqual(queue_bytes(queue)[:HEADER], before[:HEADER], "written without the lock")
        self.assertEqual(i16(queue_bytes(queue), 268), 2)
        self.assertIsNone(process.poll())
        lock.close()
        # The window goes on: the queue's next write carries the deletion kept in memory.
        keys(window, "alt+f", "x", pause=0.15)
        self.assertEqual(process.wait(timeout=10), 0)
        # Neither beside the queue nor in the installation folder.
        self.assertEqual(lock_files_among_the_users_files(s), [])
        self.assertTrue(os.listdir(os.path.join(s.runtime, "moravin")))


if __name__ == "__main__":
    harness.main()
