"""What `cmake --install` puts where a desktop looks: the menu entry, the icons, the AppStream
description and the man page, each checked by the desktop's own validators; and the two
switches that print to standard output."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = ""
BINARY = ""


class InstalledFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="moravin-install-")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def installed(self, *parts):
        path = os.path.join(self.prefix, "share", *parts)
        self.assertTrue(os.path.isfile(path), path + " is not installed")
        return path

    def test_menu_entry_opens_the_configuration_window(self):
        entry = self.installed("applications", "org.moravin.Moravin.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.strip(), "", "the validator has hints: " + result.stdout)
        with open(entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertIn("Exec=moravin /c", lines)
        self.assertIn("Icon=moravin", lines)

    def test_icon_in_every_size_of_the_hicolor_theme(self):
        self.installed("icons", "hicolor", "scalable", "apps", "moravin.svg")
        for size in (16, 32, 48, 64, 128, 256):
            png = self.installed("icons", "hicolor", "%dx%d" % (size, size), "apps", "moravin.png")
            with open(png, "rb") as f:
                header = f.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            width = int.from_bytes(header[16:20], "big")
            height = int.from_bytes(header[20:24], "big")
            self.assertEqual((width, height), (size, size), png)

    def test_xscreensaver_lists_the_hack(self):
        config = self.installed("xscreensaver", "config", "moravin.xml")
        import xml.etree.ElementTree as ElementTree
        root = ElementTree.parse(config).getroot()
        self.assertEqual(root.get("name"), "moravin")
        self.assertEqual(root.find("command").get("arg"), "--root")
        # Every option it can pass is one the hack takes.
        args = [e.get("arg") or e.get("arg-set") for e in root.iter() if e.get("arg") or e.get("arg-set")]
        args = [a for a in args if a != "--root"]
        self.assertTrue(args)
        for arg in args:
            words = arg.replace("%", "5").split()
            result = subprocess.run([BINARY, "--window-id", "1", *words], capture_output=True, text=True,
                                    env={k: v for k, v in os.environ.items() if k != "DISPLAY"}, timeout=20)
            self.assertNotIn("unknown option", result.stderr, arg)
            self.assertNotIn("takes", result.stderr, arg)

    def test_screen_saver_daemons_find_the_hack_in_their_hack_folder(self):
        # MATE's daemon runs only programs inside libexec/xscreensaver; xscreensaver looks there too.
        link = os.path.join(self.prefix, "libexec", "xscreensaver", "moravin")
        self.assertEqual(os.readlink(link), "../../bin/moravin")
        self.assertEqual(os.path.realpath(link), os.path.realpath(os.path.join(self.prefix, "bin", "moravin")))
        entry = self.installed("applications", "screensavers", "moravin.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # A theme lists under no menu's main category, as the daemon's own themes do.
        hints = [l for l in result.stdout.splitlines() if "registered main category" not in l]
        self.assertEqual(hints, [])
        with open(entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertIn("Exec=%s/libexec/xscreensaver/moravin --root" % self.prefix, lines)
        self.assertIn("TryExec=%s/libexec/xscreensaver/moravin" % self.prefix, lines)
        self.assertIn("Categories=Screensaver;", lines)

    def test_appstream_description_is_valid(self):
        metainfo = self.installed("metainfo", "org.moravin.Moravin.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("W:", result.stdout)
        self.assertNotIn("E:", result.stdout)

    def test_man_pages_render_without_warnings_and_name_every_mode(self):
        for program in ("moravin", "moravin-make-queue", "moravin-heif-decode"):
            page = self.installed("man", "man1", program + ".1.gz")
            result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                                    capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, "", program)
        text = subprocess.run(["man", "-l", self.installed("man", "man1", "moravin.1.gz")], check=True,
                              capture_output=True, text=True, env=dict(os.environ, MANPAGER="cat",
                                                                        MANWIDTH="80")).stdout
        for word in ("/S", "/P", "/C", "/A", "--help", "--version", "--root", "--window-id",
                     "XSCREENSAVER_WINDOW", "MORAVIN_HIVES", "user.reg",
                     "SCTime", "EnterTimer", "Background", "ChangeEffect", "EffectDelay",
                     "MouseSensitivity", "SetWallpaper", "AllMonitors", "UseGreenTime", "GreenTime",
                     "GammaCorrection", "TruncateFileName", "AutoPreview", "ShowPreview",
                     "SoundPath", "QueueName", "TempDirectory", "SCPropertyPage", "DialogStyle",
                     "SoundFont"):
            self.assertIn(word, text)


class InformationSwitches(unittest.TestCase):
    def run_binary(self, *arguments):
        env = dict(os.environ)
        env.pop("DISPLAY", None)  # they need no display
        return subprocess.run([BINARY] + list(arguments), capture_output=True, text=True,
                              env=env, timeout=20)

    def test_help_and_version_print_and_succeed(self):
        help_text = self.run_binary("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertTrue(help_text.stdout.startswith("Usage: moravin"))
        for switch in ("/S", "/P", "/C", "/A", "--version"):
            self.assertIn(switch, help_text.stdout)
        version = self.run_binary("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^moravin \d+\.\d+")

    def test_other_switches_stay_silent(self):
        for arguments in (["--frobnicate"], ["-h"], ["/x"]):
            result = self.run_binary(*arguments)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""),
                             arguments)


if __name__ == "__main__":
    BUILD_DIR, BINARY = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
