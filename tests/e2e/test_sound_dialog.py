"""The sound options dialog with the real binary: "Image Display" > "Default Sound" through the
keyboard, a WAV file chosen by typing its name in the file dialog, OK; the queue header holds
the sound, and the saver started afterwards plays it, heard on the null sink's monitor of the
test's PulseAudio daemon."""

import array
import os
import subprocess
import time

import harness
from harness import (
    E2ETest, keys, make_pictures, queue_bytes, text, wait_for, wait_until_drawn, wait_window, xdotool)

TITLE = "Moravin Image Screen Saver"
DEFAULT_SOUND_OFF = 271
DEFAULT_SOUND_FILE = 293
RATE = 22050


def pulse_there():
    try:
        return subprocess.run(["pactl", "info"], capture_output=True, timeout=5).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


class Recording:
    """Mono 16-bit samples from the null sink's monitor while the block runs."""

    def __init__(self, path):
        self.path = path
        self.process = None

    def __enter__(self):
        monitor = os.environ.get("MORAVIN_TEST_SINK", "moravin_null") + ".monitor"
        self.out = open(self.path, "wb")
        self.process = subprocess.Popen(["parec", "-d", monitor, "--raw", "--format=s16le",
                                         "--rate=%d" % RATE, "--channels=1", "--latency-msec=20"],
                                        stdout=self.out)
        time.sleep(0.5)  # the stream is connected before anything plays
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=5)
        self.out.close()

    def loudest(self):
        samples = array.array("h")
        with open(self.path, "rb") as f:
            data = f.read()
        samples.frombytes(data[:len(data) // 2 * 2])
        return max((abs(v) for v in samples), default=0), len(samples)


class SoundDialogTest(E2ETest):
    def test_a_default_sound_chosen_in_the_dialog_is_stored_and_heard_in_the_saver(self):
        if not pulse_there():
            self.skipTest("no PulseAudio daemon to play into (scripts/test starts one)")
        s = self.sandbox()
        sounds = os.path.join(s.root, "sounds")
        os.makedirs(sounds)
        bell = os.path.join(sounds, "Bell.WAV")
        subprocess.run(["sox", "-n", "-r", str(RATE), "-b", "16", "-c", "1", bell, "synth", "4", "sine", "440",
                        "vol", "0.8"], check=True)
        pictures = make_pictures(s.root, ["lime"])
        queue = s.make_queue("sound.qu3", pictures)
        s.set_user_values({"QueueName": queue, "SCPropertyPage": "0", "ShowPreview": "False"})

        config = s.start("/c")
        window = wait_window(TITLE, pid=config.pid, timeout=10)
        time.sleep(1.0)  # the first paint fills the list
        # "Image Display": its first item is active, the next enabled one (nothing is selected, so
        # "Resize Selected Images" is skipped) is "Default Sound".
        keys(window, "alt+i", "Down", "Return", pause=0.15)
        dialog = wait_window("Sound Options", pid=config.pid)
        # The checked "Use the default sound" has the focus; Tab reaches "Choose a sound".
        keys(dialog, "Tab", "space", pause=0.15)
        chooser = wait_window("Choose a Sound File", pid=config.pid)
        time.sleep(0.5)  # the list is filled from a worker
        xdotool("windowfocus", "--sync", chooser)
        xdotool("type", "--delay", "20", bell)
        xdotool("key", "Return")
        # The header holds the new default at once, before the dialog is closed.
        self.assertTrue(wait_for(lambda: text(queue_bytes(queue), DEFAULT_SOUND_FILE) == os.fsencode(bell)))
        self.assertIn('"SoundPath"=%s' % harness.reg_text(sounds + "/"), s.user_hive())
        keys(dialog, "Return", pause=0.15)  # OK, the default button
        self.assertTrue(wait_for(lambda: not harness.windows_named("Sound Options", config.pid)))
        b = queue_bytes(queue)
        self.assertEqual(b[DEFAULT_SOUND_OFF], 0)
        self.assertEqual(text(b, DEFAULT_SOUND_FILE), os.fsencode(bell))
        keys(window, "alt+f", "x", pause=0.15)
        self.assertEqual(config.wait(timeout=5), 0)

        s.set_user_values({"QueueName": queue, "SCTime": "30", "EffectDelay": "0", "Background": "black"})
        with Recording(os.path.join(s.root, "heard.raw")) as heard:
            saver = s.start("/s")
            harness.wait_saver(saver.pid, timeout=10)
            wait_until_drawn({"lime": (0, 255, 0), "black": (0, 0, 0)}, "lime", timeout=10)
            time.sleep(1.5)
            harness.key("Escape")
            self.assertEqual(saver.wait(timeout=5), 0)
        loudest, count = heard.loudest()
        self.assertGreater(count, RATE, "the recording of the monitor is too short")
        # A sine at 0.8 of full scale; silence from the null sink is exactly 0.
        self.assertGreater(loudest, 8000, "the default sound was not heard while the picture showed")


if __name__ == "__main__":
    harness.main()
