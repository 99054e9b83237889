"""Pictures made to cost far more than they show never make the program deaf: a small PNG whose
data inflates to gigabytes is passed over as damaged at once, and a HEIF decoder that announces a
huge picture and then stalls is cut short by a key (the saver ends in its usual time) or by
SIGTERM (a hack ends within half a second), and is killed and reaped either way. The bombs are
made here, not kept in the tree."""

import os
import shutil
import signal
import stat
import struct
import subprocess
import time
import zlib

import harness
from harness import E2ETest, key, make_pictures, wait_until_drawn, wait_window

COLOURS = {"red": (255, 0, 0), "black": (0, 0, 0)}
# A key ends the saver once the picture change under way has given up: the close is deferred by
# whole seconds, the first time by one.
SAVER_KEY_LIMIT = 2.0
HACK_SIGTERM_LIMIT = 0.5


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bomb(path, megabytes, width=1, height=1):
    """An RGB PNG of width x height whose picture data inflates to about a thousand times the
    file's size in zeros. The deflate stream is one flushed piece repeated: cheap to make."""
    piece_size = 1 << 20
    compressor = zlib.compressobj(9)
    piece = (compressor.compress(b"\0" * piece_size) + compressor.flush(zlib.Z_SYNC_FLUSH))[2:]
    count = max(1, int(megabytes * (1 << 20) / len(piece)))
    total = count * piece_size
    # zlib header, the pieces, an empty final block, and the sum of that many zeros
    stream = b"\x78\xda" + piece * count + b"\x03\x00" + struct.pack(">I", 1 | (total % 65521) << 16)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    for at in range(0, len(stream), 1 << 20):
        out += png_chunk(b"IDAT", stream[at:at + (1 << 20)])
    out += png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)
    return total


def process_gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "X"
    except FileNotFoundError:
        return True


def children_of(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


class HostilePictureTest(E2ETest):
    def queue_of(self, s, pictures):
        queue = s.make_queue("hostile.qu3", pictures)
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black",
                           "ChangeEffect": ""})

    def start(self, s, binary, *args):
        p = subprocess.Popen([binary, *args], env=s.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        s.processes.append(p)
        return p

    def program_with_stalling_decoder(self, s):
        """A copy of the program beside a decoder that announces a 100-megapixel picture and then
        never sends it."""
        folder = os.path.join(s.root, "program")
        os.makedirs(folder)
        binary = shutil.copy(harness.BINARY, os.path.join(folder, "moravin"))
        decoder = os.path.join(folder, "moravin-heif-decode")
        with open(decoder, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nprintf 'SIZE\\020\\047\\000\\000\\020\\047\\000\\000'\nexec sleep 120\n")
        os.chmod(decoder, stat.S_IRWXU)
        heic = os.path.join(s.root, "stall.heic")
        png = os.path.join(s.root, "blue.png")
        subprocess.run(["/usr/bin/convert", "-size", "64x48", "xc:blue", "PNG24:" + png], check=True)
        subprocess.run(["heif-enc", "-q", "90", "-o", heic, png], check=True, capture_output=True)
        return binary, heic

    def wait_for_decoder(self, program):
        self.assertTrue(harness.wait_for(lambda: children_of(program.pid), 10), "the decoder never started")
        decoders = children_of(program.pid)
        time.sleep(0.3)  # well inside the wait for its pixels
        return decoders

    def test_a_png_bomb_is_passed_over_at_once(self):
        s = self.sandbox()
        bomb = os.path.join(s.root, "bomb.png")
        self.assertGreater(png_bomb(bomb, 4), 4_000_000_000)
        self.queue_of(s, [bomb] + make_pictures(s.root, ["red"]))
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        started = time.monotonic()
        wait_until_drawn(COLOURS, "red", timeout=6)
        self.assertLess(time.monotonic() - started, 4, "the bomb held the show up")
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)

        # A hack on the root window, told to end while it is at the bomb.
        hack = self.start(s, harness.BINARY, "--root")
        time.sleep(0.5)
        sent = time.monotonic()
        hack.send_signal(signal.SIGTERM)
        self.assertEqual(hack.wait(timeout=5), 0)
        self.assertLess(time.monotonic() - sent, HACK_SIGTERM_LIMIT)

    def test_a_key_cuts_short_the_wait_for_a_stalled_decoder(self):
        s = self.sandbox()
        binary, heic = self.program_with_stalling_decoder(s)
        self.queue_of(s, [heic] + make_pictures(s.root, ["red"]))
        saver = self.start(s, binary, "/s")
        harness.wait_saver(saver.pid)
        decoders = self.wait_for_decoder(saver)
        sent = time.monotonic()
        key("Escape")
        self.assertEqual(saver.wait(timeout=30), 0)
        self.assertLess(time.monotonic() - sent, SAVER_KEY_LIMIT)
        self.assertTrue(all(process_gone(p) for p in decoders), "the decoder was left running")

    def test_sigterm_ends_a_hack_waiting_for_a_stalled_decoder(self):
        s = self.sandbox()
        binary, heic = self.program_with_stalling_decoder(s)
        self.queue_of(s, [heic] + make_pictures(s.root, ["red"]))
        hack = self.start(s, binary, "--root")
        decoders = self.wait_for_decoder(hack)
        sent = time.monotonic()
        hack.send_signal(signal.SIGTERM)
        self.assertEqual(hack.wait(timeout=30), 0)
        self.assertLess(time.monotonic() - sent, HACK_SIGTERM_LIMIT)
        # The decoder goes with it, whether the hack reaped it or its death signal took it.
        self.assertTrue(harness.wait_for(lambda: all(process_gone(p) for p in decoders), 2),
                        "the decoder outlived the hack")


if __name__ == "__main__":
    harness.main()
