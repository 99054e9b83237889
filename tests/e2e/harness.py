"""Drives the real moravin binary under the X server named by DISPLAY, with hives and
folders of its own, and looks at the X windows it makes with xdotool and xprop."""

import ctypes
import ctypes.util
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = os.environ.get("MORAVIN_BINARY", "")
MAKE_QUEUE = os.environ.get("MORAVIN_MAKE_QUEUE", "")
REG_HEADER = "Windows Registry Editor Version 5.00\n\n"
PROGRAM_KEY = "Software\\VB and VBA Program Settings\\Tavrin\\Moravin"


def reg_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Sandbox:
    """A private home for one test: the two hives, an installation folder, a runtime folder."""

    def __init__(self, file_path=True, first_start=False):
        self.root = tempfile.mkdtemp(prefix="moravin-e2e-")
        self.install = os.path.join(self.root, "share")
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.install)
        if not first_start:
            # A machine the program has started on before: the installation's default queue
            # exists (empty), so no start takes the first start's pictures folder instead.
            open(os.path.join(self.install, "untitled.qu3"), "wb").close()
        os.makedirs(self.runtime, mode=0o700)
        machine = REG_HEADER + "[HKEY_LOCAL_MACHINE\\" + PROGRAM_KEY + "]\n"
        if file_path:
            machine += '"FilePath"=' + reg_text(self.install) + "\n"
        self.write("machine.reg", machine)
        self.processes = []

    def make_queue(self, name, pictures, random=False, folder=None):
        """A queue file made with the project's own queue maker; returns its path."""
        path = os.path.join(self.root, name)
        cmd = [MAKE_QUEUE]
        if random:
            cmd.append("--random")
        if folder:
            cmd += ["--folder", folder]
        subprocess.run(cmd + [path] + list(pictures), check=True, capture_output=True)
        return path

    def write(self, name, text):
        path = os.path.join(self.root, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def set_user_values(self, values):
        lines = [REG_HEADER, "[HKEY_CURRENT_USER\\" + PROGRAM_KEY + "]\n"]
        lines += ['"%s"=%s\n' % (k, reg_text(v)) for k, v in values.items()]
        self.write("user.reg", "".join(lines))

    def user_hive(self):
        path = os.path.join(self.root, "user.reg")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()

    def env(self):
        env = dict(os.environ)
        env["MORAVIN_HIVES"] = self.root
        env["XDG_RUNTIME_DIR"] = self.runtime
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def start(self, *args):
        p = subprocess.Popen([BINARY, *args], env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.processes.append(p)
        return p

    def run(self, *args, timeout=5):
        """Runs to its end; returns (exit code, seconds taken)."""
        started = time.monotonic()
        p = self.start(*args)
        try:
            p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise AssertionError("moravin %s did not end within %s s" % (" ".join(args), timeout))
        return p.returncode, time.monotonic() - started

    def close(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def windows_named(title, pid=None):
    """Ids of mapped windows whose title is exactly title."""
    cmd = ["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"]
    if pid is not None:
        cmd = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^" + title + "$"]
    out = subprocess.run(cmd, capture_output=True, text=True).stdout
    return [int(w) for w in out.split()]


def wait_window(title, timeout=5.0, pid=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = windows_named(title, pid)
        if found:
            return found[0]
        time.sleep(0.05)
    raise AssertionError("no window titled %r within %s s" % (title, timeout))


def saver_windows(pid=None):
    """Ids of mapped windows that the running-instance check takes for a showing saver: titled
    "Moravin" for users, they carry the design's title "LumoSaverForm" in a property of ours."""
    return [w for w in windows_named("Moravin", pid)
            if window_property(w, "_MORAVIN_WINDOW_TITLE") == '"LumoSaverForm"']


def wait_saver(pid=None, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = saver_windows(pid)
        if found:
            return found[0]
        time.sleep(0.05)
    raise AssertionError("no saver window within %s s" % timeout)


def window_property(window, name):
    """The value text xprop prints for a property of window, or None when it is not set."""
    out = subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True).stdout
    if "=" not in out:
        return None
    return out.split("=", 1)[1].strip()


def window_class(window):
    """The class name our windows carry for the running-instance checks, or None."""
    value = window_property(window, "_MORAVIN_WINDOW_CLASS")
    return None if value is None else value.strip('"')


def key(keysym, window=None):
    """A real key press through the XTEST extension, into window when given (focused first)."""
    if window is not None:
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True)
    subprocess.run(["xdotool", "key", keysym], check=True)


def screen_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True).stdout
    w, h = out.split()
    return int(w), int(h)


class _RootPixels:
    """Reads single pixels of the root window through one Xlib connection: a millisecond a
    pixel, where a screenshot program takes tens of milliseconds and far more on a loaded
    machine, long enough to miss a picture shown for a second."""

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                    ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]

    def __init__(self):
        self.display_name = None
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XGetImage.restype = ctypes.POINTER(self.XImage)
        self.lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.lib.XFree.argtypes = [ctypes.c_void_p]
        self.display = None

    def get(self, x, y):
        name = os.environ.get("DISPLAY", "")
        if self.display is None or name != self.display_name:
            self.display = self.lib.XOpenDisplay(name.encode())
            self.display_name = name
            if not self.display:
                raise AssertionError("cannot open display %r" % name)
        root = self.lib.XDefaultRootWindow(self.display)
        image = self.lib.XGetImage(self.display, root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise AssertionError("cannot read the pixel at %d,%d" % (x, y))
        img = image.contents
        size = img.bits_per_pixel // 8
        raw = bytes(img.data[:size])
        value = int.from_bytes(raw, "little" if img.byte_order == 0 else "big")
        masks = (img.red_mask, img.green_mask, img.blue_mask)
        self.lib.XFree(ctypes.cast(img.data, ctypes.c_void_p))
        self.lib.XFree(ctypes.cast(image, ctypes.c_void_p))

        def channel(mask):
            shift = (mask & -mask).bit_length() - 1
            top = mask >> shift
            return round(((value & mask) >> shift) * 255 / top)

        return tuple(channel(m) for m in masks)


_root_pixels = None


def pixel(x, y, window="root"):
    """The colour at (x, y) of the screen (or of a window), as 8-bit (r, g, b)."""
    global _root_pixels
    if window == "root":
        if _root_pixels is None:
            _root_pixels = _RootPixels()
        return _root_pixels.get(x, y)
    out = subprocess.run(["/usr/bin/import", "-window", str(window), "-crop", "1x1+%d+%d" % (x, y), "txt:-"],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    depth = int(out[0].split(",")[2])
    values = out[1].split("(", 1)[1].split(")", 1)[0].split(",")
    return tuple(round(float(v) * 255 / depth) for v in values[:3])


def nearest_name(rgb, names):
    """The name in names (name -> (r, g, b)) whose colour is nearest to rgb."""
    return min(names, key=lambda n: sum((a - b) ** 2 for a, b in zip(rgb, names[n])))


def watch_colours(names, seconds, x=None, y=None, until=None):
    """Samples the screen centre for seconds and returns the sequence of colour names seen,
    each run of the same name once. Stops early once the sequence has `until` names."""
    if x is None:
        w, h = screen_size()
        x, y = w // 2, h // 2
    seen = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        name = nearest_name(pixel(x, y), names)
        if not seen or seen[-1] != name:
            seen.append(name)
            if until and len(seen) >= until:
                break
        time.sleep(0.05)
    return seen


def wait_until_drawn(names, colour, timeout=5.0, spread=(150, 100)):
    """Waits until the centre and four points around it all show colour, so that a picture's
    transition has finished drawing; the counters the saver resets when a picture change ends
    are then settled a moment later."""
    w, h = screen_size()
    cx, cy = w // 2, h // 2
    dx, dy = spread
    points = [(cx, cy), (cx - dx, cy - dy), (cx + dx, cy - dy), (cx - dx, cy + dy), (cx + dx, cy + dy)]
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if all(nearest_name(pixel(x, y), names) == colour for x, y in points):
            time.sleep(0.5)
            return
        time.sleep(0.05)
    raise AssertionError("the screen did not show %s within %s s" % (colour, timeout))


def make_pictures(folder, colours, size="640x480", ext="jpg"):
    """Solid-colour pictures, one per colour name; returns their paths."""
    paths = []
    for c in colours:
        path = os.path.join(folder, "%s.%s" % (c, ext))
        subprocess.run(["/usr/bin/convert", "-size", size, "xc:" + c, path], check=True)
        paths.append(path)
    return paths


class E2ETest(unittest.TestCase):
    def setUp(self):
        if not BINARY or not os.environ.get("DISPLAY"):
            self.fail("MORAVIN_BINARY and DISPLAY must be set (scripts/test sets both)")
        self.sandboxes = []
        # Each test starts on a black screen: what an earlier test left on the root window
        # (a hack draws on it, a wallpaper is set on it) must not pass for a picture shown now.
        subprocess.run(["xsetroot", "-solid", "black"], check=True)

    def tearDown(self):
        for s in self.sandboxes:
            s.close()

    def sandbox(self, **kw):
        s = Sandbox(**kw)
        self.sandboxes.append(s)
        return s


# --- what the tests of the configuration window and its dialogs share ---

def queue_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def i16(b, at):
    """The little-endian signed 16-bit number at a byte offset."""
    return struct.unpack_from("<h", b, at)[0]


def text(b, at):
    """The bytes of a length-prefixed text field."""
    return b[at + 1:at + 1 + b[at]]


def wait_for(test, timeout=5.0):
    """Whether test() came true within timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if test():
            return True
        time.sleep(0.05)
    return test()


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def geometry(window):
    """(x, y, width, height) of a window on the screen."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True,
                         text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def keys(window, *keysyms, pause=0.1):
    """Keys pressed one after another in window, with a pause after each."""
    xdotool("windowfocus", "--sync", window)
    for k in keysyms:
        xdotool("key", "--delay", "50", k)
        time.sleep(pause)


def typed(window, text):
    xdotool("windowfocus", "--sync", window)
    xdotool("type", "--delay", "50", text)


def hive_values(text):
    """The values of a settings hive's text, by name."""
    return dict(re.findall(r'^"([^"]+)"="([^"]*)"$', text, re.M))


def main():
    """Arguments: the moravin binary, then the queue maker (both optional when the
    environment names them)."""
    global BINARY, MAKE_QUEUE
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        BINARY = sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        MAKE_QUEUE = sys.argv.pop(1)
    unittest.main(verbosity=2)
