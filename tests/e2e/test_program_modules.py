"""The program's modules with the real binary: a show of JPEG pictures starts without loading
GraphicsMagick, the sound players or the help (nor the system libraries behind them); a TGA and a
PCX picture load the decoder module and show, a MIDI sound loads the sound module and is heard;
a program installed without its modules still shows the pictures it can read."""

import os
import shutil
import subprocess
import time

import harness
from harness import E2ETest, key, make_pictures, wait_until_drawn, watch_colours
from test_pipes_and_devices import set_sounds
from test_sound_dialog import Recording, pulse_there

COLOURS = {"red": (255, 0, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0), "black": (0, 0, 0)}
SOUNDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "sounds")
# What only some pictures, sounds or windows need, each as a module and its system library.
LATE = {"decoder": ("moravin-magick.so", "libGraphicsMagick"),
        "sound": ("moravin-sound.so", "libfluidsynth"),
        "multimedia": ("moravin-sound.so", "libQt6Multimedia"),
        "help": ("moravin-help.so", "libQt6Help")}


def mapped_files(pid):
    with open("/proc/%d/maps" % pid) as f:
        return {os.path.basename(line.split()[-1]) for line in f if "/" in line}


def loaded(files, name):
    return any(f.startswith(name) for f in files)


class ProgramModulesTest(E2ETest):
    def show(self, s, pictures, values=None, sound=None):
        queue = s.make_queue("show.qu3", pictures)
        if sound:
            set_sounds(queue, own_sound=sound)
        s.set_user_values(dict({"QueueName": queue, "SCTime": "30", "EffectDelay": "0",
                                "Background": "black"}, **(values or {})))
        saver = s.start("/s")
        harness.wait_saver(saver.pid, timeout=10)
        return saver

    def end(self, saver):
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)

    def test_a_jpeg_show_loads_no_module_and_a_tga_or_pcx_picture_loads_the_decoder(self):
        s = self.sandbox()
        saver = self.show(s, make_pictures(s.root, ["red"]))
        wait_until_drawn(COLOURS, "red", timeout=10)
        files = mapped_files(saver.pid)
        for what, (module, library) in LATE.items():
            self.assertFalse(loaded(files, module), what)
            self.assertFalse(loaded(files, library), what)
        self.assertFalse(loaded(files, "libheif"), "HEIF is decoded in a process of its own")
        self.end(saver)

        s = self.sandbox()
        pictures = (make_pictures(s.root, ["blue"], ext="tga") +
                    make_pictures(s.root, ["yellow"], ext="pcx"))
        saver = self.show(s, pictures, {"SCTime": "1"})
        seen = watch_colours(COLOURS, 10, until=4)
        self.assertIn("blue", seen)
        self.assertIn("yellow", seen)
        files = mapped_files(saver.pid)
        self.assertTrue(loaded(files, "moravin-magick.so"))
        self.assertTrue(loaded(files, "libGraphicsMagick"))
        self.assertFalse(loaded(files, "moravin-sound.so"))
        self.end(saver)

    def test_a_midi_sound_loads_the_sound_module_and_is_heard(self):
        if not pulse_there():
            self.skipTest("no PulseAudio daemon to play into (scripts/test starts one)")
        s = self.sandbox()
        with Recording(os.path.join(s.root, "heard.raw")) as heard:
            saver = self.show(s, make_pictures(s.root, ["red"]), sound=os.path.join(SOUNDS, "tone.mid"))
            wait_until_drawn(COLOURS, "red", timeout=10)
            time.sleep(1.5)
            files = mapped_files(saver.pid)
            self.end(saver)
        self.assertTrue(loaded(files, "moravin-sound.so"))
        self.assertTrue(loaded(files, "libfluidsynth"))
        loudest, count = heard.loudest()
        self.assertGreater(count, 22050, "the recording of the monitor is too short")
        self.assertGreater(loudest, 2000, "the MIDI sound was not heard while the picture showed")

    def test_without_its_modules_the_program_shows_the_pictures_it_can_read(self):
        s = self.sandbox()
        # The program alone, in a folder with no modules beside it.
        bin_dir = os.path.join(s.root, "bin")
        os.makedirs(bin_dir)
        alone = os.path.join(bin_dir, "moravin")
        shutil.copy2(harness.BINARY, alone)
        pictures = (make_pictures(s.root, ["blue"], ext="tga") + make_pictures(s.root, ["red"]))
        queue = s.make_queue("show.qu3", pictures)
        set_sounds(queue, own_sound=os.path.join(SOUNDS, "tone.mid"))
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0",
                           "Background": "black"})
        saver = subprocess.Popen([alone, "/s"], env=s.env(), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
        s.processes.append(saver)
        harness.wait_saver(saver.pid, timeout=10)
        seen = watch_colours(COLOURS, 5)
        self.assertIn("red", seen)
        self.assertNotIn("blue", seen)
        files = mapped_files(saver.pid)
        for what, (module, library) in LATE.items():
            self.assertFalse(loaded(files, library), what)
        self.end(saver)


if __name__ == "__main__":
    harness.main()
