"""The "Desktop" background as a user sees it around a small picture: black on a plain X
server, and the desktop's own colour where the desktop names one (GNOME's background setting
through a private keyfile settings store, Plasma's colour wallpaper through its configuration)."""

import os
import subprocess
import time

import harness
from harness import E2ETest, key, make_pictures, pixel, screen_size, wait_until_drawn, wait_window

COLOURS = {"red": (255, 0, 0), "other": (128, 128, 128)}


class DesktopColourTest(E2ETest):
    def border_around_picture(self, desktop_env):
        """Starts the saver on a small red picture with the "Desktop" background and returns
        the colours at the four corners of the screen once the picture is drawn."""
        s = self.sandbox()
        queue = s.make_queue("small.qu3", make_pictures(s.root, ["red"], size="200x150"))
        s.set_user_values({"QueueName": queue, "SCTime": "30", "EffectDelay": "0", "Background": "Desktop"})
        env = s.env()
        for name in ("XDG_CURRENT_DESKTOP", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME"):
            env.pop(name, None)
        env["XDG_CACHE_HOME"] = os.path.join(s.root, "cache")
        env.update(desktop_env(s.root))
        saver = subprocess.Popen([harness.BINARY, "/s"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        s.processes.append(saver)
        harness.wait_saver(saver.pid)
        wait_until_drawn(COLOURS, "red", timeout=5.0, spread=(40, 30))
        w, h = screen_size()
        corners = [pixel(x, y) for x, y in ((5, 5), (w - 6, 5), (5, h - 6), (w - 6, h - 6))]
        key("Escape")
        self.assertEqual(saver.wait(timeout=4), 0)
        return corners

    def assertNear(self, seen, expected):
        for colour in seen:
            self.assertLessEqual(max(abs(a - b) for a, b in zip(colour, expected)), 2, (seen, expected))

    def test_plain_x_server_gives_a_black_border(self):
        self.assertNear(self.border_around_picture(lambda root: {}), (0, 0, 0))

    def test_gnome_background_setting_gives_its_primary_colour(self):
        def gnome(root):
            config = os.path.join(root, "config")
            os.makedirs(os.path.join(config, "glib-2.0", "settings"))
            with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
                f.write("[org/gnome/desktop/background]\nprimary-color='#3465a4'\n")
            return {"XDG_CURRENT_DESKTOP": "ubuntu:GNOME", "GSETTINGS_BACKEND": "keyfile",
                    "XDG_CONFIG_HOME": config}
        self.assertNear(self.border_around_picture(gnome), (0x34, 0x65, 0xa4))

    def test_plasma_colour_wallpaper_gives_its_colour(self):
        def plasma(root):
            config = os.path.join(root, "config")
            os.makedirs(config)
            with open(os.path.join(config, "plasma-org.kde.plasma.desktop-appletsrc"), "w") as f:
                f.write("[Containments][1]\nlastScreen=0\nplugin=org.kde.plasma.folder\n"
                        "wallpaperplugin=org.kde.color\n\n"
                        "[Containments][1][Wallpaper][org.kde.color][General]\nColor=0,85,127\n")
            return {"XDG_CURRENT_DESKTOP": "KDE", "XDG_CONFIG_HOME": config}
        self.assertNear(self.border_around_picture(plasma), (0, 85, 127))


if __name__ == "__main__":
    harness.main()
