"""The Debian package as an administrator meets it: built by CPack, its dependencies declared,
unpacked into a clean folder tree, and the saver run from there shows a queue's picture."""

import glob
import os
import shutil
import subprocess
import tempfile

import harness
from harness import E2ETest, key, make_pictures, wait_until_drawn, wait_window

COLOURS = {"red": (255, 0, 0), "black": (0, 0, 0)}


class PackageTest(E2ETest):
    def setUp(self):
        super().setUp()
        self.build = os.environ.get("MORAVIN_BUILD_DIR", "")
        self.assertTrue(os.path.isfile(os.path.join(self.build, "CPackConfig.cmake")), self.build)
        self.work = tempfile.mkdtemp(prefix="moravin-package-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def make_package(self):
        subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(self.build, "CPackConfig.cmake"),
                        "-B", self.work], check=True, capture_output=True, cwd=self.build)
        debs = glob.glob(os.path.join(self.work, "*.deb"))
        self.assertEqual(len(debs), 1, debs)
        return debs[0]

    def test_package_declares_its_needs_and_runs_the_saver_from_a_clean_tree(self):
        deb = self.make_package()
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Depends"], check=True,
                                capture_output=True, text=True).stdout
        self.assertIn("Package: moravin", fields)
        for needed in ("libqt6widgets6", "libqt6multimedia6", "libfluidsynth3", "libturbojpeg0",
                       "timgm6mb-soundfont", "qt6-image-formats-plugins"):
            self.assertIn(needed, fields)

        tree = os.path.join(self.work, "tree")
        subprocess.run(["dpkg", "-x", deb, tree], check=True)
        usr = os.path.join(tree, "usr")
        for part in ("bin/moravin", "bin/moravin-make-queue", "bin/moravin-heif-decode", "share/man/man1/moravin.1",
                     "share/applications/org.moravin.Moravin.desktop", "share/moravin",
                     "share/xscreensaver/config/moravin.xml"):
            self.assertTrue(os.path.exists(os.path.join(usr, part)), part)
        # The installation record where a system-wide installation keeps it, naming /usr's folder.
        with open(os.path.join(tree, "etc", "moravin", "machine.reg"), encoding="utf-8") as f:
            self.assertIn('"FilePath"="/usr/share/moravin"', f.read())

        # The unpacked tree is not at /usr: its installation record is pointed at it through a
        # sandbox of hives, as an administrator testing a package would.
        s = self.sandbox()
        s.write("machine.reg", harness.REG_HEADER + "[HKEY_LOCAL_MACHINE\\" + harness.PROGRAM_KEY + "]\n"
                '"FilePath"=' + harness.reg_text(os.path.join(usr, "share", "moravin")) + "\n")
        queue = os.path.join(s.root, "package.qu3")
        subprocess.run([os.path.join(usr, "bin", "moravin-make-queue"), queue]
                       + make_pictures(s.root, ["red"]), check=True, capture_output=True)
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"})
        saver = subprocess.Popen([os.path.join(usr, "bin", "moravin"), "/s"], env=s.env(),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        s.processes.append(saver)
        harness.wait_saver(saver.pid)
        wait_until_drawn(COLOURS, "red", timeout=10)
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)


if __name__ == "__main__":
    harness.main()
