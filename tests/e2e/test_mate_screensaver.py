"""Moravin under MATE's screen saver daemon, as a MATE user meets it: the daemon runs the theme
entry the installation puts in share/applications/screensavers, with $XSCREENSAVER_WINDOW naming
its window and a cleaned environment (settings are found the way a user's are, in the home
folder), shows the queue's picture, and ends the program within half a second of unblanking.

The daemon runs only programs inside its hack folders under /usr: the installation of this
test (into a prefix of its own) is linked there, with a copy of its entry, for the test's length."""

import os
import shutil
import subprocess
import tempfile
import time

import harness
from harness import E2ETest, make_pictures, nearest_name, pixel, reg_text, REG_HEADER, PROGRAM_KEY
from test_preview import build_tool
from test_xscreensaver_hack import process_ended, wait_for

COLOURS = {"red": (255, 0, 0), "black": (0, 0, 0)}
HACK_FOLDER = "/usr/libexec/xscreensaver"
THEME_FOLDER = "/usr/share/applications/screensavers"


def build_dir():
    return os.environ.get("MORAVIN_BUILD_DIR") or os.path.dirname(
        os.path.dirname(os.path.dirname(os.path.abspath(harness.BINARY))))


class MateScreensaverTest(E2ETest):
    def setUp(self):
        super().setUp()
        if not harness.MAKE_QUEUE:
            harness.MAKE_QUEUE = build_tool("MORAVIN_MAKE_QUEUE", "tools/moravin-make-queue")
        self.root = tempfile.mkdtemp(prefix="moravin-mate-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.prefix = os.path.join(self.root, "prefix")
        subprocess.run(["cmake", "--install", build_dir(), "--prefix", self.prefix], check=True,
                       capture_output=True)

    def install_theme_under_usr(self, name):
        """Links the installed program into the daemon's hack folder and copies the installed
        entry beside the daemon's own themes, naming that link; removed when the test ends."""
        installed_link = os.path.join(self.prefix, "libexec", "xscreensaver", "moravin")
        self.assertEqual(os.readlink(installed_link), "../../bin/moravin")
        with open(os.path.join(self.prefix, "share", "applications", "screensavers", "moravin.desktop")) as f:
            entry = f.read()
        self.assertIn("Exec=%s --root\n" % installed_link, entry)
        self.assertIn("TryExec=%s\n" % installed_link, entry)
        self.assertIn("Categories=Screensaver;\n", entry)
        link = os.path.join(HACK_FOLDER, name)
        theme = os.path.join(THEME_FOLDER, name + ".desktop")
        os.makedirs(HACK_FOLDER, exist_ok=True)
        os.symlink(installed_link, link)
        self.addCleanup(os.remove, link)
        with open(theme, "w") as f:
            f.write(entry.replace(installed_link, link))
        self.addCleanup(os.remove, theme)
        return link

    def user_home(self):
        """A home with the user's settings where a user's are: the daemon passes no MORAVIN_HIVES."""
        home = os.path.join(self.root, "home")
        settings = os.path.join(home, ".config", "moravin")
        os.makedirs(settings)
        queue = os.path.join(self.root, "mate.qu3")
        subprocess.run([harness.MAKE_QUEUE, queue] + make_pictures(self.root, ["red"]), check=True,
                       capture_output=True)
        values = {"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"}
        with open(os.path.join(settings, "user.reg"), "w") as f:
            f.write(REG_HEADER + "[HKEY_CURRENT_USER\\" + PROGRAM_KEY + "]\n" +
                    "".join('"%s"=%s\n' % (k, reg_text(v)) for k, v in values.items()))
        return home

    def session(self, home):
        """A private D-Bus session; XDG_CONFIG_HOME is exported before it starts, so that the
        daemon and gsettings share one dconf database in the home."""
        env = {k: v for k, v in os.environ.items() if k not in ("MORAVIN_HIVES", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        bus = subprocess.Popen(["dbus-run-session", "--", "sh", "-c",
                                'echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep 300'],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (bus.terminate(), bus.wait(timeout=5)))
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        return env

    def test_the_daemon_shows_our_theme_and_ends_it_within_half_a_second(self):
        name = "moravin-e2e-%d" % os.getpid()
        link = self.install_theme_under_usr(name)
        env = self.session(self.user_home())
        for key, value in (("mode", "single"), ("themes", "['screensavers-%s']" % name),
                           ("lock-enabled", "false")):
            subprocess.run(["gsettings", "set", "org.mate.screensaver", key, value], env=env, check=True)
        daemon = subprocess.Popen(["mate-screensaver", "--no-daemon"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: daemon.poll() is None and (daemon.terminate(), daemon.wait(timeout=5)))
        command = lambda verb: subprocess.run(["mate-screensaver-command", verb], env=env,
                                              capture_output=True, timeout=10)
        wait_for(lambda: command("--query").returncode == 0, 10, "the daemon did not start")

        self.assertEqual(command("--activate").returncode, 0)
        w, h = harness.screen_size()
        wait_for(lambda: nearest_name(pixel(w // 2, h // 2), COLOURS) == "red", 15,
                 "the queue's picture did not appear")
        ours = lambda: [int(p) for p in subprocess.run(["pgrep", "-f", "^" + link + " --root"],
                                                       capture_output=True, text=True).stdout.split()]
        shows = ours()
        self.assertEqual(len(shows), 1, shows)

        self.assertEqual(command("--deactivate").returncode, 0)
        started = time.monotonic()
        wait_for(lambda: process_ended(shows[0]), 3, "Moravin outlived the daemon's show")
        self.assertLess(time.monotonic() - started, 0.5)
        daemon.terminate()
        daemon.wait(timeout=5)
        self.assertEqual(ours(), [])


if __name__ == "__main__":
    harness.main()
