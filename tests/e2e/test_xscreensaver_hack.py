"""Moravin as an xscreensaver hack, as a Linux user meets it: the real xscreensaver daemon runs
`moravin --root` when the screen blanks and ends it when it unblanks; a window given by id gets
the show at its size and follows its resizes; a signal or the window's end stops the hack at
once; a command line that makes no sense is said on standard error."""

import os
import pwd
import shutil
import signal
import subprocess
import time

import harness
from harness import E2ETest, make_pictures, nearest_name, pixel
from test_preview import Host, build_tool, root_window

COLOURS = {"red": (255, 0, 0), "lime": (0, 255, 0), "black": (0, 0, 0), "magenta": (255, 0, 255)}
NOBODY = pwd.getpwnam("nobody")
LAST_POSITION = slice(4, 6)  # the header's LastPosition: the one field a show writes
HEADER_SIZE = 25600


def hack_processes(binary):
    out = subprocess.run(["pgrep", "-f", "^" + binary + " --root"], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def wait_for(test, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if test():
            return time.monotonic()
        time.sleep(0.05)
    raise AssertionError(what)


def process_ended(pid):
    """Ended, even when nobody has reaped it yet (its parent, the daemon's helper, is gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def framed_picture(folder):
    """A 640 x 480 picture, red inside a lime frame 40 pixels wide: fitted to a window the frame
    shows at its edges; a crop of the picture fitted to a larger screen shows none."""
    picture = os.path.join(folder, "framed.png")
    subprocess.run(["/usr/bin/convert", "-size", "640x480", "xc:lime", "-fill", "red", "-draw",
                    "rectangle 40,40 599,439", picture], check=True)
    return picture


def assert_framed(test, window, area, timeout=10):
    """The framed picture fills area (x, y, width, height) of window ("root": the screen):
    the frame at its edges, red in its middle."""
    x, y, width, height = area
    inset = max(1, width // 80)
    points = {(x + inset, y + inset): "lime", (x + width - 1 - inset, y + height - 1 - inset): "lime",
              (x + width // 2, y + inset): "lime", (x + width // 2, y + height // 2): "red"}
    seen = {}

    def shown():
        seen.clear()
        seen.update({p: nearest_name(pixel(*p, window), COLOURS) for p in points})
        return seen == points
    try:
        wait_for(shown, timeout, "")
    except AssertionError:
        test.fail("the picture is not fitted to %d x %d at %d,%d: %s" % (width, height, x, y, seen))


def without_last_position(data):
    return data[:LAST_POSITION.start] + data[LAST_POSITION.stop:]


class XscreensaverDaemon:
    """The real xscreensaver daemon of a sandbox, with `programs: <our binary> --root`. It refuses
    to run hacks as root: the daemon, and so our hack, run as nobody, on a copy of the binary
    that nobody can run wherever the build tree lies."""

    def __init__(self, test, s):
        home = os.path.join(s.root, "home")
        os.makedirs(home)
        self.binary = os.path.join(s.root, "moravin")
        shutil.copy(harness.BINARY, self.binary)
        os.chmod(s.root, 0o755)
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write("mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                    "programs: %s --root\n" % self.binary)
        for folder, _, files in os.walk(s.root):
            for name in [folder] + [os.path.join(folder, n) for n in files]:
                os.chown(name, NOBODY.pw_uid, NOBODY.pw_gid)
        self.env = s.env()
        self.env.update(HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self.nobody = ["setpriv", "--reuid=%d" % NOBODY.pw_uid, "--regid=%d" % NOBODY.pw_gid,
                       "--clear-groups"]
        daemon = subprocess.Popen(self.nobody + ["xscreensaver", "-no-splash"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(lambda: (daemon.terminate(), daemon.wait(timeout=5)))
        wait_for(lambda: self.command("-version").returncode == 0, 10, "the daemon did not start")

    def command(self, verb):
        return subprocess.run(self.nobody + ["xscreensaver-command", verb], env=self.env,
                              capture_output=True, timeout=10)


class HackTest(E2ETest):
    def setUp(self):
        super().setUp()
        if not harness.MAKE_QUEUE:
            harness.MAKE_QUEUE = build_tool("MORAVIN_MAKE_QUEUE", "tools/moravin-make-queue")
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        super().tearDown()

    def sandbox_with_queue(self, colours, **values):
        s = self.sandbox()
        queue = s.make_queue("hack.qu3", make_pictures(s.root, colours))
        settings = {"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"}
        settings.update(values)
        s.set_user_values(settings)
        return s, queue

    def start_hack(self, s, *args, env=None):
        p = subprocess.Popen([harness.BINARY, *args], env=env or s.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        s.processes.append(p)
        return p

    def test_the_xscreensaver_daemon_runs_our_pictures_and_ends_the_hack(self):
        s, queue = self.sandbox_with_queue(["red"])
        daemon = XscreensaverDaemon(self, s)
        binary, command = daemon.binary, daemon.command
        with open(queue, "rb") as f:
            before = f.read()

        self.assertEqual(command("-activate").returncode, 0)
        w, h = harness.screen_size()
        wait_for(lambda: nearest_name(pixel(w // 2, h // 2), COLOURS) == "red", 15,
                 "our picture did not appear on the blanked screen")
        hacks = hack_processes(binary)
        self.assertEqual(len(hacks), 1, hacks)

        self.assertEqual(command("-deactivate").returncode, 0)
        started = time.monotonic()
        wait_for(lambda: process_ended(hacks[0]), 3, "the hack outlived its daemon")
        self.assertLess(time.monotonic() - started, 1.0)
        with open(queue, "rb") as f:
            after = f.read()
        # Whole: the header as it was but for the position the show stored, every record in its
        # place (a first showing may store the picture's thumbnail in its record).
        self.assertEqual(len(after), len(before))
        self.assertEqual(without_last_position(after[:HEADER_SIZE]), without_last_position(before[:HEADER_SIZE]))

    def test_a_given_window_gets_the_show_at_its_size_and_sigterm_ends_it_at_once(self):
        s, queue = self.sandbox_with_queue(["red"])
        box = Host("--size", "320x240", "--position", "100x100", "--colour", "ff00ff")
        self.hosts.append(box)
        hack = self.start_hack(s, "--window-id", "0x%x" % box.window)
        colour_at = lambda x, y: nearest_name(pixel(x, y, box.window), COLOURS)
        wait_for(lambda: colour_at(160, 120) == "red", 10, "the show did not appear in the window")
        # A 640 x 480 picture fitted into 320 x 240 fills it: none of the host's magenta is left.
        self.assertEqual([colour_at(x, y) for x, y in ((2, 2), (317, 237))], ["red", "red"])

        # The window grows: the show follows it.
        subprocess.run(["xdotool", "windowsize", str(box.window), "640", "480"], check=True)
        wait_for(lambda: colour_at(600, 440) == "red", 10, "the show did not follow the resize")

        started = time.monotonic()
        hack.send_signal(signal.SIGTERM)
        self.assertEqual(hack.wait(timeout=3), 0)
        self.assertLess(time.monotonic() - started, 0.5)

    def framed_sandbox(self):
        s = self.sandbox()
        queue = s.make_queue("framed.qu3", [framed_picture(s.root)])
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"})
        return s

    def assert_framed(self, window, width, height):
        assert_framed(self, window, (0, 0, width, height))

    def test_the_settings_preview_command_line_fits_the_picture_to_its_window(self):
        # xscreensaver-settings runs the user's command line with its preview window appended.
        s = self.framed_sandbox()
        box = Host("--size", "400x300", "--position", "100x100", "--colour", "ff00ff")
        self.hosts.append(box)
        env = s.env()
        env["XSCREENSAVER_WINDOW"] = "0x7ffffff0"  # no window: --window-id, given later, wins
        hack = self.start_hack(s, "--seconds", "5", "--root", "--window-id", "0x%x" % box.window,
                               env=env)
        self.assert_framed(box.window, 400, 300)
        self.assertIsNone(hack.poll())

    def test_xscreensaver_settings_previews_our_pictures_fitted_to_its_pane(self):
        s = self.framed_sandbox()
        daemon = XscreensaverDaemon(self, s)
        dialog = subprocess.Popen(daemon.nobody + ["xscreensaver-settings"], env=daemon.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (dialog.terminate(), dialog.wait(timeout=5)))
        # The dialog runs the programs line with its preview pane appended.
        previews = lambda: subprocess.run(["pgrep", "-af", "^%s --root --window-id " % daemon.binary],
                                          capture_output=True, text=True).stdout.split()
        wait_for(previews, 15, "the settings dialog ran no preview")
        pane = int(previews()[-1], 16)
        _, _, w, h = harness.geometry(pane)
        # The 4:3 picture fitted into the pane keeps its proportions, centred.
        scale = min(w / 640, h / 480)
        fw, fh = round(640 * scale), round(480 * scale)
        assert_framed(self, pane, ((w - fw) // 2 + 1, (h - fh) // 2 + 1, fw - 2, fh - 2))

    def test_a_resized_window_gets_pictures_fitted_to_each_new_size(self):
        s = self.framed_sandbox()
        box = Host("--size", "400x300", "--position", "100x100", "--colour", "ff00ff")
        self.hosts.append(box)
        hack = self.start_hack(s, "--window-id", str(box.window))
        self.assert_framed(box.window, 400, 300)
        resize = lambda w, h: subprocess.run(["xdotool", "windowsize", str(box.window), str(w), str(h)],
                                             check=True)
        resize(200, 150)
        self.assert_framed(box.window, 200, 150)
        # Sizes no picture can be fitted to sensibly: the show goes on, and comes back.
        for w, h in ((1, 1), (16000, 16000)):
            resize(w, h)
            time.sleep(0.5)
            self.assertIsNone(hack.poll(), "the hack ended at %d x %d" % (w, h))
        resize(320, 240)
        self.assert_framed(box.window, 320, 240)
        hack.send_signal(signal.SIGTERM)
        _, err = hack.communicate(timeout=3)
        self.assertEqual(hack.returncode, 0)
        self.assertEqual(err.count("larger than the screen"), 1, err)

    def test_a_read_only_settings_file_is_said_on_standard_error_and_the_show_goes_on(self):
        # No queue chosen yet: the start stores the default queue's name, which it cannot.
        s = self.sandbox()
        s.make_queue(os.path.join("share", "untitled.qu3"), make_pictures(s.root, ["red"]))
        s.set_user_values({"SCTime": "1", "EffectDelay": "0", "Background": "black"})
        hive = os.path.join(s.root, "user.reg")
        os.chmod(hive, 0o444)
        box = Host("--size", "320x240", "--position", "100x100", "--colour", "ff00ff")
        self.hosts.append(box)
        hack = self.start_hack(s, "--window-id", str(box.window))
        wait_for(lambda: nearest_name(pixel(160, 120, box.window), COLOURS) == "red", 10,
                 "the show did not go on")
        self.assertEqual(harness.windows_named("Moravin Image Screen Saver", hack.pid), [])
        hack.send_signal(signal.SIGTERM)
        _, err = hack.communicate(timeout=3)
        self.assertEqual(err.count("is read-only"), 1, err)

    def test_starts_that_change_nothing_leave_the_settings_file_as_it_was(self):
        s, queue = self.sandbox_with_queue(["red"])
        hive = os.path.join(s.root, "user.reg")
        box = Host("--size", "320x240", "--position", "100x100", "--colour", "ff00ff")
        self.hosts.append(box)
        w, h = harness.screen_size()
        on_screen = lambda: nearest_name(pixel(w // 2, h // 2), COLOURS) == "red"
        in_box = lambda: nearest_name(pixel(160, 120, box.window), COLOURS) == "red"
        # A first start may store what was missing (the queue's name is there already).
        starts = [(["/s"], on_screen), (["/p", str(box.window)], in_box),
                  (["--root"], on_screen), (["--window-id", str(box.window)], in_box)]
        for args, shown in starts:
            subprocess.run(["xsetroot", "-solid", "black"], check=True)
            with open(hive, "rb") as f:
                before = f.read()
            stamp = os.stat(hive).st_mtime_ns
            p = self.start_hack(s, *args)
            wait_for(shown, 10, "%s showed nothing" % args)
            p.send_signal(signal.SIGTERM)
            p.communicate(timeout=5)
            with open(hive, "rb") as f:
                self.assertEqual(f.read(), before, args)
            self.assertEqual(os.stat(hive).st_mtime_ns, stamp, args)

    def test_a_saver_an_idle_daemon_started_logs_its_message_and_its_box_ends_with_it(self):
        # xss-lock and swayidle run "moravin /s" and end it with SIGTERM; the user's own empty
        # queue is theirs, and gets its message.
        s, _ = self.sandbox_with_queue([])
        saver = self.start_hack(s, "/s")
        harness.wait_window("Moravin Image Screen Saver", timeout=10, pid=saver.pid)
        started = time.monotonic()
        saver.send_signal(signal.SIGTERM)
        _, err = saver.communicate(timeout=3)
        self.assertLess(time.monotonic() - started, 0.5)
        self.assertEqual(err.count("There are no files in the Moravin queue."), 1, err)

    def test_xscreensaver_window_naming_the_root_or_another_screens_window(self):
        s, _ = self.sandbox_with_queue(["red"])
        env = s.env()
        env["XSCREENSAVER_WINDOW"] = str(root_window())
        hack = self.start_hack(s, "--root", env=env)
        w, h = harness.screen_size()
        wait_for(lambda: nearest_name(pixel(w // 2, h // 2), COLOURS) == "red", 10,
                 "no show on the root window")
        hack.send_signal(signal.SIGTERM)
        self.assertEqual(hack.wait(timeout=3), 0)

        # A display of two screens: a window of the second cannot be drawn into from the first.
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                                   "-screen", "0", "320x240x24", "-screen", "1", "320x240x24"],
                                  pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait(timeout=5)))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            display = ":" + f.readline().strip()
        host = subprocess.Popen([build_tool("MORAVIN_PREVIEW_HOST", "tests/e2e/moravin-preview-host"),
                                 "--size", "200x150"], env=dict(os.environ, DISPLAY=display + ".1"),
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (host.terminate(), host.wait(timeout=5), host.stdout.close()))
        other = int(host.stdout.readline())
        env.update(DISPLAY=display + ".0", XSCREENSAVER_WINDOW=str(other))
        hack = self.start_hack(s, "--root", env=env)
        _, err = hack.communicate(timeout=10)
        self.assertEqual(hack.returncode, 1)
        self.assertIn("on another screen", err)

    def test_the_window_going_ends_the_hack(self):
        s, _ = self.sandbox_with_queue(["red"])
        box = Host("--size", "200x150", "--position", "50x50", "--colour", "ff00ff")
        self.hosts.append(box)
        hack = self.start_hack(s, "--window-id", str(box.window))
        wait_for(lambda: nearest_name(pixel(100, 75, box.window), COLOURS) == "red", 10, "no show")
        box.signal(signal.SIGUSR1)  # destroys the window, the host stays
        started = time.monotonic()
        self.assertEqual(hack.wait(timeout=3), 0)
        self.assertLess(time.monotonic() - started, 1.0)

    def test_a_command_line_that_makes_no_sense_is_said_and_ends(self):
        s, _ = self.sandbox_with_queue(["red"])
        cases = [
            (["--window-id"], None, "needs a window id"),
            (["--window-id", "pear"], None, "not a window id"),
            (["--window-id", "0x7ffffff0"], None, "does not exist"),
            (["--seconds", "5", "--window-id", "0x7ffffff0", "--root"], "0x7ffffff0", "does not exist"),
            (["--root"], "garbage", "XSCREENSAVER_WINDOW"),
            (["--root", "--seconds", "0"], None, "--seconds"),
            (["--root", "--frobnicate"], None, "unknown option"),
        ]
        for args, xss_window, said in cases:
            env = s.env()
            env.pop("XSCREENSAVER_WINDOW", None)
            if xss_window is not None:
                env["XSCREENSAVER_WINDOW"] = xss_window
            p = self.start_hack(s, *args, env=env)
            _, err = p.communicate(timeout=5)
            self.assertIn(said, err, args)
            self.assertEqual(p.returncode, 1, args)


if __name__ == "__main__":
    harness.main()
