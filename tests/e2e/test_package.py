"""The Debian package as a maintainer and an administrator meet it: built by scripts/package in a
clean clone of the repository, passed by lintian, installed with apt-get, its programs run by an
ordinary user from /usr, and removed and purged without a trace."""

import glob
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import E2ETest, key, make_pictures, wait_until_drawn, wait_window

COLOURS = {"red": (255, 0, 0), "blue": (0, 0, 255), "black": (0, 0, 0)}
SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PROGRAMS = ("moravin", "moravin-make-queue", "moravin-heif-decode")
CONFIG_TITLE = "Moravin Image Screen Saver"


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


class PackageTest(E2ETest):
    @classmethod
    def setUpClass(cls):
        """One package for every test: scripts/package in a clone of the repository's HEAD."""
        cls.work = tempfile.mkdtemp(prefix="moravin-package-")
        top = run(["git", "-C", SOURCE, "rev-parse", "--show-toplevel"])
        if top.returncode != 0:
            shutil.rmtree(cls.work, True)
            raise unittest.SkipTest("the sources are not a git repository: no clean clone to build")
        if run(["git", "-C", SOURCE, "status", "--porcelain", "--untracked-files=no"]).stdout:
            print("note: the package is built from HEAD; uncommitted changes are not in it")
        clone = os.path.join(cls.work, "clone")
        subprocess.run(["git", "clone", "--quiet", top.stdout.strip(), clone], check=True)
        started = time.monotonic()
        built = run([os.path.join(clone, "scripts", "package")], cwd=clone)
        if built.returncode != 0:
            shutil.rmtree(cls.work, True)
            raise AssertionError("scripts/package failed:\n" + built.stdout[-3000:] + built.stderr[-3000:])
        print("package built in %.0f s" % (time.monotonic() - started))
        debs = glob.glob(os.path.join(clone, "build", "package", "moravin_*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.clone = clone

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], check=True).stdout.strip()

    def contents(self):
        """The package's paths, each as it will be installed ("/usr/bin/moravin")."""
        listing = run(["dpkg-deb", "-c", self.deb], check=True).stdout.splitlines()
        return [line.split(None, 5)[5].split(" -> ")[0].lstrip(".").rstrip("/") or "/" for line in listing]

    def test_lintian_passes_the_package_with_neither_error_nor_warning(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        result = run(["lintian", "--fail-on", "error,warning", self.deb])
        print("lintian:", result.stdout.strip() or "(nothing to say)")
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(tags, [])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_package_declares_its_needs_documents_and_configuration(self):
        depends = self.field("Depends")
        # What the programs load at run time, and shared libraries as dpkg-shlibdeps found them.
        for needed in ("libqt6sql6-sqlite", "qt6-wayland", "timgm6mb-soundfont", "qt6-image-formats-plugins",
                       "libqt6widgets6 (>=", "libqt6help6 (>=", "libfluidsynth3 (>=", "libheif1 (>=",
                       "libimagequant0 (>=", "libc6 (>="):
            self.assertIn(needed, depends)
        self.assertEqual(self.field("Suggests"), "xscreensaver, mate-screensaver")
        self.assertNotRegex(self.field("Maintainer"), r"@localhost|@localdomain")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+\.[a-z]+>$")
        description = self.field("Description").splitlines()
        self.assertTrue(all(len(line) < 80 for line in description), description)
        self.assertNotIn(";", "\n".join(description))  # texts joined as a CMake list
        self.assertEqual(run(["dpkg-deb", "-I", self.deb, "conffiles"], check=True).stdout.split(),
                         ["/etc/moravin/machine.reg"])

        paths = self.contents()
        for program in PROGRAMS:
            self.assertIn("/usr/bin/" + program, paths)
            self.assertIn("/usr/share/man/man1/%s.1.gz" % program, paths)
        for document in ("copyright", "changelog.Debian.gz"):
            self.assertIn("/usr/share/doc/moravin/" + document, paths)
        # Where xscreensaver and MATE's screen saver look for hacks, and MATE's theme naming it.
        self.assertIn("/usr/libexec/xscreensaver/moravin", paths)
        self.assertIn("/usr/share/applications/screensavers/moravin.desktop", paths)

        tree = os.path.join(self.work, "contents")
        if not os.path.isdir(tree):
            subprocess.run(["dpkg-deb", "-x", self.deb, tree], check=True)
        with open(os.path.join(tree, "usr/share/doc/moravin/copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("License: GPL-3.0-or-later\n", copyright_text)
        self.assertIn("libimagequant", copyright_text)
        with open(os.path.join(tree, "usr/share/applications/screensavers/moravin.desktop"), encoding="utf-8") as f:
            self.assertIn("Exec=/usr/libexec/xscreensaver/moravin --root\n", f.read())
        changelog = run(["zcat", os.path.join(tree, "usr/share/doc/moravin/changelog.Debian.gz")],
                        check=True).stdout
        self.assertTrue(changelog.startswith("moravin (%s) " % self.field("Version")), changelog[:80])
        # Every link of the package leads to a file of the package.
        for path in paths:
            local = os.path.join(tree, path.lstrip("/"))
            if os.path.islink(local):
                target = os.path.normpath(os.path.join(os.path.dirname(path), os.readlink(local)))
                self.assertIn(target, paths, path)

    def test_unpacked_tree_runs_the_saver(self):
        """Without installing (any user can do this): the tree unpacked into a folder, its
        installation record pointed at it through a sandbox of hives."""
        tree = os.path.join(self.work, "contents")
        if not os.path.isdir(tree):
            subprocess.run(["dpkg-deb", "-x", self.deb, tree], check=True)
        usr = os.path.join(tree, "usr")
        with open(os.path.join(tree, "etc", "moravin", "machine.reg"), encoding="utf-8") as f:
            self.assertIn('"FilePath"="/usr/share/moravin"', f.read())
        s = self.sandbox()
        s.write("machine.reg", harness.REG_HEADER + "[HKEY_LOCAL_MACHINE\\" + harness.PROGRAM_KEY + "]\n"
                '"FilePath"=' + harness.reg_text(os.path.join(usr, "share", "moravin")) + "\n")
        queue = os.path.join(s.root, "package.qu3")
        subprocess.run([os.path.join(usr, "bin", "moravin-make-queue"), queue]
                       + make_pictures(s.root, ["red"]), check=True, capture_output=True)
        s.set_user_values({"QueueName": queue, "SCTime": "1", "EffectDelay": "0", "Background": "black"})
        saver = subprocess.Popen([os.path.join(usr, "bin", "moravin"), "/s"], env=s.env(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.processes.append(saver)
        wait_until_drawn(COLOURS, "red", timeout=10)
        key("Escape")
        self.assertEqual(saver.wait(timeout=5), 0)

    def test_installed_package_works_for_a_user_and_goes_without_a_trace(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root (CI runs as root)")
        if run(["dpkg-query", "-W", "-f=${Status}", "moravin"]).stdout.startswith("install ok"):
            self.skipTest("a moravin package is installed on this machine already; it is left alone")
        paths = self.contents()
        existed = {p for p in paths if os.path.lexists(p)}
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        self.addCleanup(run, ["apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", "moravin"],
                        env=env)
        apt = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=120"]
        installed = run(apt + ["install", "--no-install-recommends", "./" + os.path.basename(self.deb)],
                        env=env, cwd=os.path.dirname(self.deb))
        self.assertEqual(installed.returncode, 0, installed.stdout[-2000:] + installed.stderr[-2000:])
        with open("/etc/moravin/machine.reg", encoding="utf-8") as f:
            self.assertIn('"FilePath"="/usr/share/moravin"', f.read())
        for program in PROGRAMS:
            self.assertTrue(os.access("/usr/bin/" + program, os.X_OK), program)
            self.assertEqual(run(["man", "-w", program]).stdout.strip(),
                             "/usr/share/man/man1/%s.1.gz" % program)

        installation = sorted(os.listdir("/usr/share/moravin"))
        self.run_as_a_user()
        self.run_as_root()
        self.assertEqual(sorted(os.listdir("/usr/share/moravin")), installation)

        # Removed, the administrator's configuration stays; purged, nothing is left.
        removed = run(apt + ["remove", "moravin"], env=env)
        self.assertEqual(removed.returncode, 0, removed.stdout[-2000:] + removed.stderr[-2000:])
        left = sorted(p for p in paths if os.path.lexists(p) and p not in existed)
        self.assertEqual(left, ["/etc/moravin", "/etc/moravin/machine.reg"])
        purged = run(apt + ["purge", "moravin"], env=env)
        self.assertEqual(purged.returncode, 0, purged.stdout[-2000:] + purged.stderr[-2000:])
        self.assertEqual(sorted(p for p in paths if os.path.lexists(p) and p not in existed), [])
        self.assertFalse(run(["dpkg-query", "-W", "-f=${Status}", "moravin"]).stdout.startswith("install"))

    def run_as_a_user(self):
        """/c with F1's help, then /s over a HEIF picture and a JPEG, run from /usr by an ordinary
        user with a home of their own: nothing the user does writes into the installation."""
        nobody = pwd.getpwnam("nobody")
        s = self.sandbox()
        home = os.path.join(s.root, "home")
        runtime = os.path.join(s.root, "user-run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        for folder in (home, runtime):
            os.chown(folder, nobody.pw_uid, nobody.pw_gid)
        os.chmod(s.root, 0o755)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "MORAVIN_", "QT_", "WAYLAND"))}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, USER="nobody", LOGNAME="nobody")
        as_user = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups"]

        def start(*args):
            p = subprocess.Popen(as_user + list(args), env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
            s.processes.append(p)
            return p

        output = self.open_configuration(start, home, with_help=True)
        # The help's index and search need the SQLite driver the package depends on.
        self.assertNotIn("driver not loaded", output)

        pictures = os.path.join(home, "Pictures")
        os.makedirs(pictures)
        red = make_pictures(pictures, ["red"])[0]
        png = os.path.join(s.root, "blue.png")
        subprocess.run(["/usr/bin/convert", "-size", "640x480", "xc:blue", "PNG24:" + png], check=True)
        heic = os.path.join(pictures, "blue.heic")
        subprocess.run(["heif-enc", "-q", "90", "-o", heic, png], check=True, capture_output=True)
        hive = os.path.join(home, ".config", "moravin", "user.reg")
        os.makedirs(os.path.dirname(hive), exist_ok=True)
        for folder in (os.path.join(home, ".config"), os.path.dirname(hive)):
            os.chown(folder, nobody.pw_uid, nobody.pw_gid)
        with open(hive, "w", encoding="utf-8") as f:
            f.write(harness.REG_HEADER + "[HKEY_CURRENT_USER\\" + harness.PROGRAM_KEY + "]\n"
                    '"SCTime"="1"\n"EffectDelay"="0"\n"Background"="black"\n"ChangeEffect"=""\n')
        for path in (pictures, red, heic, hive):
            os.chown(path, nobody.pw_uid, nobody.pw_gid)
        queue = os.path.join(home, "show.qu3")
        made = start("/usr/bin/moravin-make-queue", "--set-current", queue, heic, red)
        output = made.communicate(timeout=20)[0]
        self.assertEqual(made.returncode, 0, output)
        self.assertEqual(self.user_values(home).get("QueueName"), queue)

        # The HEIF picture first, through the package's decoder, then the JPEG.
        saver = start("/usr/bin/moravin", "/s")
        w, h = harness.screen_size()
        seen = []
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and "red" not in seen:
            name = harness.nearest_name(harness.pixel(w // 2, h // 2), COLOURS)
            if name != "black" and (not seen or seen[-1] != name):
                seen.append(name)
            time.sleep(0.02)
        self.assertEqual(seen, ["blue", "red"])
        wait_until_drawn(COLOURS, "red", timeout=10)
        key("Escape")
        output = saver.communicate(timeout=5)[0]
        self.assertEqual(saver.returncode, 0, output)

    def run_as_root(self):
        """/c started by root, who could write into /usr: the queue made goes to root's home."""
        s = self.sandbox()
        home = os.path.join(s.root, "home")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "MORAVIN_", "QT_", "WAYLAND"))}
        env.update(HOME=home, XDG_RUNTIME_DIR=s.runtime)

        def start(*args):
            p = subprocess.Popen(list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            s.processes.append(p)
            return p

        self.open_configuration(start, home, with_help=False)

    def open_configuration(self, start, home, with_help):
        """The configuration window's first start in a fresh home; returns what it printed."""
        config = start("/usr/bin/moravin", "/c")
        window = wait_window(CONFIG_TITLE, timeout=15, pid=config.pid)
        if with_help:
            key("F1", window)
            wait_window("Help Topics", timeout=10, pid=config.pid)
        config.terminate()
        output = config.communicate(timeout=10)[0]
        self.assertEqual(config.returncode, 0, output)
        # A system-wide installation is no one's to write: a queue made for the user is theirs.
        own = home + "/.local/share/moravin/"
        made = [os.path.join(folder, name) for folder, _, names in os.walk(home)
                for name in names if name.endswith(".qu3")]
        for path in made + [self.user_values(home).get("QueueName", own)]:
            self.assertTrue(path.startswith(own), path)
        return output

    @staticmethod
    def user_values(home):
        path = os.path.join(home, ".config", "moravin", "user.reg")
        if not os.path.exists(path):
            return {}
        with open(path, encoding="utf-8") as f:
            return harness.hive_values(f.read())


if __name__ == "__main__":
    harness.main()
