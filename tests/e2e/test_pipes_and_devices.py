"""Files that are not regular files where the saver expects a sound: a named pipe as a picture's
own sound, as the queue's default sound, or as the instrument bank for MIDI sounds. The saver
shows the picture without sound, and a key still ends it at once."""

import os
import stat
import struct
import subprocess
import time

import harness
from harness import E2ETest, key, make_pictures, wait_until_drawn, wait_window

COLOURS = {"red": (255, 0, 0), "black": (0, 0, 0)}
SOUNDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "sounds")

HEADER_SIZE = 25600
RECORD_SIZE = 5120
DEFAULT_SOUND_OFF = 271
DEFAULT_SOUND_FILE = 293
ENTRY_ORDER = 13600
SOUND_CHOICE = 276  # in the record: 0 the queue's default sound, 1 none, 2 its own
SOUND_FILE = 277


def text_field(text, capacity=255):
    data = os.fsencode(text)
    assert len(data) <= capacity
    return bytes([len(data)]) + data + b"\0" * (capacity - len(data))


def set_sounds(queue, default_sound=None, own_sound=None):
    """Gives the queue a default sound and its first entry its own sound (or the default)."""
    with open(queue, "r+b") as f:
        header = f.read(HEADER_SIZE)
        slot = struct.unpack_from("<h", header, ENTRY_ORDER)[0]
        if default_sound is not None:
            f.seek(DEFAULT_SOUND_OFF)
            f.write(b"\0")
            f.seek(DEFAULT_SOUND_FILE)
            f.write(text_field(default_sound))
        record = HEADER_SIZE + slot * RECORD_SIZE
        f.seek(record + SOUND_CHOICE)
        f.write(bytes([2 if own_sound is not None else 0]))
        if own_sound is not None:
            f.seek(record + SOUND_FILE)
            f.write(text_field(own_sound))


class SpecialSoundFilesTest(E2ETest):
    def show_and_end(self, s, queue, **values):
        settings = {"QueueName": queue, "SCTime": "30", "EffectDelay": "0", "Background": "black"}
        settings.update(values)
        s.set_user_values(settings)
        saver = s.start("/s")
        harness.wait_saver(saver.pid)
        wait_until_drawn(COLOURS, "red", timeout=5.0, spread=(60, 40))
        started = time.monotonic()
        key("Escape")
        while harness.saver_windows(saver.pid) and time.monotonic() - started < 3:
            time.sleep(0.02)
        gone = time.monotonic() - started
        self.assertEqual(saver.wait(timeout=4), 0)
        return gone

    def test_a_named_pipe_as_a_sound_shows_the_picture_silently_and_a_key_ends_it(self):
        cases = [
            ("the picture's own WAV sound", {"own": "pipe.wav"}, {}),
            ("the queue's default MIDI sound", {"default": "pipe.mid"}, {}),
            ("the instrument bank of a real MIDI sound", {"own": os.path.join(SOUNDS, "tone.mid")},
             {"SoundFont": "pipe.sf2"}),
        ]
        for what, sounds, values in cases:
            with self.subTest(what):
                s = self.sandbox()
                for name in ("pipe.wav", "pipe.mid", "pipe.sf2"):
                    os.mkfifo(os.path.join(s.root, name))
                at = lambda name: name if os.path.isabs(name) else os.path.join(s.root, name)
                values = {k: at(v) for k, v in values.items()}
                queue = s.make_queue("pipe.qu3", make_pictures(s.root, ["red"], size="320x240"))
                set_sounds(queue, default_sound=at(sounds["default"]) if "default" in sounds else None,
                           own_sound=at(sounds["own"]) if "own" in sounds else None)
                self.assertLess(self.show_and_end(s, queue, **values), 1.0)


class WallpaperFileTest(E2ETest):
    """The wallpaper bitmap of the last picture shown: in the user's cache folder by default,
    and never written through a link another user planted in a shared "TempDirectory"."""

    def show_with_wallpaper(self, s, **values):
        queue = s.make_queue("wall.qu3", make_pictures(s.root, ["red"], size="320x240"))
        settings = {"QueueName": queue, "SCTime": "30", "EffectDelay": "0", "Background": "black",
                    "SetWallpaper": "True"}
        settings.update(values)
        s.set_user_values(settings)
        env = s.env()
        env["XDG_CACHE_HOME"] = os.path.join(s.root, "cache")
        env.pop("XDG_CURRENT_DESKTOP", None)
        saver = subprocess.Popen([harness.BINARY, "/s"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        s.processes.append(saver)
        harness.wait_saver(saver.pid)
        wait_until_drawn(COLOURS, "red", timeout=5.0, spread=(60, 40))
        key("Escape")
        self.assertEqual(saver.wait(timeout=4), 0)

    def test_the_bitmap_lands_in_the_private_cache_folder(self):
        s = self.sandbox()
        self.show_with_wallpaper(s)
        folder = os.path.join(s.root, "cache", "moravin")
        self.assertEqual(stat.S_IMODE(os.lstat(folder).st_mode), 0o700)
        with open(os.path.join(folder, "moravin.bmp"), "rb") as f:
            self.assertEqual(f.read(2), b"BM")
        self.assertEqual(sorted(os.listdir(folder)), ["moravin.bmp"])

    def test_a_link_planted_in_a_shared_temporary_folder_is_not_written_through(self):
        s = self.sandbox()
        shared = os.path.join(s.root, "shared")
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        victim = os.path.join(s.root, "victim.txt")
        with open(victim, "w") as f:
            f.write("precious")
        os.symlink(victim, os.path.join(shared, "moravin.bmp"))
        self.show_with_wallpaper(s, TempDirectory=shared)
        with open(victim) as f:
            self.assertEqual(f.read(), "precious")
        self.assertTrue(os.path.islink(os.path.join(shared, "moravin.bmp")))


if __name__ == "__main__":
    harness.main()
