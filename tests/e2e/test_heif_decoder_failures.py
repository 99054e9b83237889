"""A HEIF picture that breaks its decoder costs the saver only that picture: the file that once
aborted the whole program, and a decoder process that crashes or hangs, are passed over for the
next picture of the queue while the saver keeps running."""

import os
import shutil
import stat
import subprocess
import time

import harness
from harness import E2ETest, key, make_pictures, wait_until_drawn, wait_window

COLOURS = {"red": (255, 0, 0), "black": (0, 0, 0), "blue": (0, 0, 255)}
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


class HeifDecoderFailureTest(E2ETest):
    def show_queue(self, s, pictures, binary=None):
        """Starts the saver on pictures, waits for the red one after the HEIF picture and returns
        the colours the screen showed until then."""
        queue = s.make_queue("heif.qu3", pictures)
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black",
                           "ChangeEffect": ""})
        if binary is None:
            saver = s.start("/s")
        else:
            saver = subprocess.Popen([binary, "/s"], env=s.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            s.processes.append(saver)
        harness.wait_saver(saver.pid)
        w, h = harness.screen_size()
        seen = []
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and "red" not in seen:
            name = harness.nearest_name(harness.pixel(w // 2, h // 2), COLOURS)
            if name != "black" and (not seen or seen[-1] != name):
                seen.append(name)
            time.sleep(0.05)
        wait_until_drawn(COLOURS, "red", timeout=15)
        self.assertIsNone(saver.poll(), "the saver ended")
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)
        return seen

    def program_with_decoder(self, s, script):
        """A copy of the program beside a decoder of our own making, which it starts for HEIF."""
        folder = os.path.join(s.root, "program")
        os.makedirs(folder)
        binary = shutil.copy(harness.BINARY, os.path.join(folder, "moravin"))
        decoder = os.path.join(folder, "moravin-heif-decode")
        with open(decoder, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + script + "\n")
        os.chmod(decoder, stat.S_IRWXU)
        return binary

    def blue_heic(self, s):
        png = os.path.join(s.root, "blue.png")
        # Full RGB: heif-enc misreads ImageMagick's palette PNG of one colour.
        subprocess.run(["/usr/bin/convert", "-size", "640x480", "xc:blue", "PNG24:" + png], check=True)
        heic = os.path.join(s.root, "blue.heic")
        subprocess.run(["heif-enc", "-q", "90", "-o", heic, png], check=True, capture_output=True)
        return heic

    def test_the_file_that_aborted_libheif_is_passed_over(self):
        s = self.sandbox()
        bad = os.path.join(s.root, "phone.heic")
        shutil.copy(os.path.join(DATA, "fuzz-regressions", "heif", "iden-of-a-non-picture.heic"), bad)
        self.show_queue(s, [bad] + make_pictures(s.root, ["red"]))

    def test_a_crashing_decoder_costs_only_its_picture(self):
        s = self.sandbox()
        binary = self.program_with_decoder(s, "kill -SEGV $$")
        # The HEIF picture went to the decoder and never showed.
        self.assertEqual(self.show_queue(s, [self.blue_heic(s)] + make_pictures(s.root, ["red"]), binary)[0], "red")

    def test_a_hanging_decoder_is_stopped(self):
        s = self.sandbox()
        binary = self.program_with_decoder(s, "exec sleep 120")
        started = time.monotonic()
        self.show_queue(s, [self.blue_heic(s)] + make_pictures(s.root, ["red"]), binary)
        self.assertLess(time.monotonic() - started, 15)
        # The killed decoder is gone, not left behind.
        left = subprocess.run(["pgrep", "-f", os.path.join(s.root, "program", "moravin-heif-decode")],
                              capture_output=True, text=True).stdout
        self.assertEqual(left, "")


if __name__ == "__main__":
    harness.main()
