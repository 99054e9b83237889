"""The saver and the configuration window in a Wayland session (a headless sway of two outputs
with its bar): native surfaces that cover every output edge to edge above the bar, the input
and the signal that end the saver, outputs that come and go, and the same through Xwayland.
Where there is no display at all, or the mode needs an X window that the session lacks, the
program says so on standard error."""

import os
import re
import subprocess
import tempfile
import time
import unittest

import harness
from harness import Sandbox, make_pictures, nearest_name
from test_preview import build_tool
import wayland_session
from wayland_session import Sway, pixel_of

COLOURS = {"red": (255, 0, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0), "black": (0, 0, 0),
           "desktop": (0, 255, 0), "bar": (255, 0, 255)}
PICTURES = ("red", "blue", "yellow")


def points(output):
    """The corners, the edge middles and the centre of an output (x, y, width, height)."""
    _, x, y, w, h = output
    return [(x + dx, y + dy) for dx in (0, w // 2, w - 1) for dy in (0, h // 2, h - 1)]


class WaylandTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = wayland_session.missing_tools()
        if missing:
            raise unittest.SkipTest("this machine cannot run sway: %s not installed" % ", ".join(missing))
        if not harness.MAKE_QUEUE:
            harness.MAKE_QUEUE = build_tool("MORAVIN_MAKE_QUEUE", "tools/moravin-make-queue")
        cls.sway = Sway()
        cls.outputs = cls.sway.outputs()
        assert len(cls.outputs) == 2, cls.outputs

    @classmethod
    def tearDownClass(cls):
        cls.sway.close()

    def setUp(self):
        self.sandboxes = []
        self.processes = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        for s in self.sandboxes:
            s.close()

    def start(self, *args, values=None, platform=None, pictures=PICTURES, env_values=None):
        """The program in this session with a queue of output-sized pictures; its standard
        error goes to the file self.stderr_path."""
        s = Sandbox()
        self.sandboxes.append(s)
        _, _, _, w, h = self.outputs[0]
        queue = s.make_queue("wl.qu3", make_pictures(s.root, pictures, size="%dx%d" % (w, h)))
        settings = {"QueueName": queue, "SCTime": "30", "EffectDelay": "0", "Background": "black"}
        settings.update(values or {})
        s.set_user_values(settings)
        env = s.env()
        env.pop("DISPLAY", None)
        env.update(self.sway.env())
        if platform == "xcb":
            env["DISPLAY"] = self.sway.x_display
            env["QT_QPA_PLATFORM"] = "xcb"
        env.update(env_values or {})
        self.stderr_path = os.path.join(s.root, "stderr.txt")
        with open(self.stderr_path, "w") as err:
            p = subprocess.Popen([harness.BINARY, *args], env=env, stdout=subprocess.DEVNULL, stderr=err)
        self.processes.append(p)
        return p

    def colours(self, output, shot=None):
        width, _, rgb = shot or self.sway.screenshot()
        return {nearest_name(pixel_of(width, rgb, x, y), COLOURS) for x, y in points(output)}

    def wait_covered(self, want, timeout=10):
        """Waits until each output shows one colour whole, as want(colours by output) says."""
        deadline = time.monotonic() + timeout
        seen = None
        while time.monotonic() < deadline:
            shot = self.sway.screenshot()
            seen = [self.colours(o, shot) for o in self.outputs]
            if want(seen):
                return seen
            time.sleep(0.1)
        failed = os.path.join(tempfile.gettempdir(), "moravin-wayland-failed.png")
        self.sway.screenshot(failed)
        self.fail("the outputs showed %s (screenshot: %s)" % (seen, failed))

    def our_windows(self, process):
        return [w for w in self.sway.windows() if w.get("pid") == process.pid]

    def end_with_key(self, saver):
        self.sway.key("Escape")
        sent = time.monotonic()
        saver.wait(timeout=5)
        return time.monotonic() - sent

    def stderr(self):
        with open(self.stderr_path) as f:
            return f.read()

    def test_a_show_on_every_output_edge_to_edge_above_the_bar_and_a_key_ends_it(self):
        # The protocol log shows what the program asks of the compositor.
        saver = self.start("/s", values={"AllMonitors": "True"}, env_values={"WAYLAND_DEBUG": "1"})
        pictures = lambda seen: all(len(c) == 1 and c <= set(PICTURES) for c in seen) and seen[0] != seen[1]
        self.wait_covered(pictures)
        windows = self.our_windows(saver)
        self.assertEqual({w["output"] for w in windows}, {o[0] for o in self.outputs})
        for w in windows:  # what the compositor, a task list or a screenshot tool sees
            self.assertEqual((w["name"], w["app_id"], w["fullscreen_mode"]), ("Moravin", "moravin", 1))
        # The show is drawn on sway's overlay layer, one surface an output, which holds the
        # keys even when one of the program's windows beneath is given the focus.
        self.sway.msg("[app_id=moravin] focus")
        self.assertLess(self.end_with_key(saver), 1.0)
        self.assertEqual(saver.returncode, 0)
        log = self.stderr()
        layers = re.findall(r"zwlr_layer_shell_v1@\d+\.get_layer_surface\(new id [^,]+, wl_surface@\d+, "
                            r"wl_output@\d+, (\d+), \"moravin\"\)", log)
        self.assertEqual(layers, ["3", "3"])
        self.assertEqual(len(re.findall(r"set_keyboard_interactivity\(1\)", log)), 2)
        self.assertNotIn("LumoSaverForm", log)

    def test_without_all_monitors_the_other_output_is_black_and_sigterm_ends_it_at_once(self):
        saver = self.start("/s")
        def one_picture(seen):
            return all(len(c) == 1 for c in seen) and {"black"} in seen and \
                any(c <= set(PICTURES) for c in seen)
        self.wait_covered(one_picture)
        time.sleep(0.3)
        saver.terminate()
        sent = time.monotonic()
        self.assertEqual(saver.wait(timeout=5), 0)
        self.assertLess(time.monotonic() - sent, 0.5)

    def test_an_output_plugged_in_during_the_show_is_covered(self):
        # In a session of its own, which keeps the new output. (Headless sway cannot take an
        # output away again: its disable fails to commit.)
        session = self.sway
        self.sway = Sway()
        try:
            saver = self.start("/s")
            self.wait_covered(lambda seen: all(len(c) == 1 and c != {"desktop"} for c in seen))
            self.sway.msg("create_output")
            deadline = time.monotonic() + 10
            while len(self.sway.outputs()) < 3 and time.monotonic() < deadline:
                time.sleep(0.05)
            added = self.sway.outputs()[2]
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and self.colours(added) != {"black"}:
                time.sleep(0.1)
            self.assertEqual(self.colours(added), {"black"})
            self.assertLess(self.end_with_key(saver), 1.0)
        finally:
            self.sway.close()
            self.sway = session

    def test_the_configuration_window_opens(self):
        config = self.start("/c")
        deadline = time.monotonic() + 10
        found = []
        while not found and time.monotonic() < deadline:
            found = [w for w in self.our_windows(config) if w["name"] == "Moravin Image Screen Saver"]
            time.sleep(0.1)
        self.assertTrue(found, self.sway.windows())
        self.assertEqual(found[0]["app_id"], "moravin")
        self.assertGreater(found[0]["rect"]["width"], 300)
        config.terminate()
        self.assertEqual(config.wait(timeout=5), 0)

    def test_through_xwayland_the_saver_covers_the_bar_too(self):
        # Sway puts a new X window on the output that has the focus. With the focus on the
        # primary output the saver's window is sway's full-screen window there; with it on the
        # other, the saver takes its window back to its own output, unmanaged.
        for focus, managed in ((0, 1), (1, 0)):
            with self.subTest(focus=self.outputs[focus][0]):
                self.sway.msg("focus", "output", self.outputs[focus][0])
                saver = self.start("/s", platform="xcb", values={"AllMonitors": "True"})
                seen = self.wait_covered(lambda seen: all(len(c) == 1 and c <= set(PICTURES) for c in seen))
                self.assertNotEqual(seen[0], seen[1])
                windows = self.our_windows(saver)  # the other output's cover is never managed
                self.assertEqual(len(windows), managed, windows)
                for w in windows:
                    self.assertEqual(w.get("shell"), "xwayland")
                    self.assertEqual(w["fullscreen_mode"], 1)
                    self.assertEqual(w["window_properties"]["class"], "moravin")
                    self.assertEqual(w["name"], "Moravin")
                self.assertLess(self.end_with_key(saver), 1.0)
                self.assertEqual(saver.returncode, 0)

    def test_the_compositor_gone_ends_the_saver_with_a_line(self):
        own = Sway(outputs=1)
        try:
            s = Sandbox()
            self.sandboxes.append(s)
            queue = s.make_queue("wl.qu3", make_pictures(s.root, ["red"]))
            s.set_user_values({"QueueName": queue, "EffectDelay": "0"})
            env = s.env()
            env.pop("DISPLAY", None)
            env.update(own.env())
            saver = subprocess.Popen([harness.BINARY, "/s"], env=env, stderr=subprocess.PIPE, text=True)
            self.processes.append(saver)
            self.addCleanup(saver.stderr.close)
            deadline = time.monotonic() + 10
            while not [w for w in own.windows() if w.get("pid") == saver.pid] and time.monotonic() < deadline:
                time.sleep(0.1)
            own.process.kill()
            saver.wait(timeout=5)
            self.assertIn("Wayland", saver.stderr.read())
        finally:
            own.close()


class NoDisplayTest(unittest.TestCase):
    def run_program(self, *args, **env_values):
        s = Sandbox()
        try:
            env = s.env()
            for name in ("DISPLAY", "WAYLAND_DISPLAY"):
                env.pop(name, None)
            env.update(env_values)
            p = subprocess.run([harness.BINARY, *args], env=env, capture_output=True, text=True, timeout=10)
            return p.returncode, p.stderr
        finally:
            s.close()

    def test_neither_display_is_a_line_and_exit_code_1(self):
        for args in (("/s",), ("/c",), ()):
            code, err = self.run_program(*args)
            self.assertEqual(code, 1, args)
            self.assertRegex(err, r"^moravin: no display: .*WAYLAND_DISPLAY.*DISPLAY.*\n$")

    def test_preview_and_hack_in_a_wayland_session_without_x_say_why(self):
        for args in (("/p", "1234"), ("--root",), ("--window-id", "0x400001")):
            code, err = self.run_program(*args, WAYLAND_DISPLAY="wayland-0")
            self.assertEqual(code, 1, args)
            self.assertIn("Wayland session has no X display", err)


if __name__ == "__main__":
    harness.main()
