"""A headless sway of the test's own, with two outputs, its bar and Xwayland, to run the real
binary under as a native Wayland client (or through Xwayland). Sway refuses to run as root, so
when the tests are root it runs as the unprivileged user nobody, in a runtime folder of that
user's; the program itself, grim, wtype and swaymsg reach it through the socket's full path."""

import glob
import json
import os
import shutil
import subprocess
import tempfile
import time

NOBODY = 65534
# The bar is drawn magenta, the desktop green: any of either left showing is seen.
CONFIG = """output * bg #00ff00 solid_color
xwayland force
exec sh -c '{allow}echo "$DISPLAY" > {runtime}/xdisplay.tmp && mv {runtime}/xdisplay.tmp {runtime}/xdisplay'
bar {{
  position top
  status_command while true; do echo moravin; sleep 60; done
  colors {{
    background #ff00ff
    statusline #ffffff
  }}
}}
"""


def missing_tools():
    """The programs a session needs that this machine lacks (empty when it can run one)."""
    tools = ["sway", "grim", "wtype", "swaymsg"]
    if os.geteuid() == 0:
        tools += ["setpriv", "xhost"]
    return [t for t in tools if shutil.which(t) is None]


class Sway:
    def __init__(self, outputs=2):
        self.root = tempfile.mkdtemp(prefix="moravin-sway-")
        os.chmod(self.root, 0o755)
        self.runtime = os.path.join(self.root, "run")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(self.root, "sway.conf")
        with open(config, "w") as f:
            # Xwayland lets in only the user it runs as: the tests, when they are root, too.
            allow = "xhost +si:localuser:root >/dev/null; " if os.geteuid() == 0 else ""
            f.write(CONFIG.format(runtime=self.runtime, allow=allow))
        os.chmod(config, 0o644)
        as_root = os.geteuid() == 0
        if as_root:
            os.chown(self.runtime, NOBODY, NOBODY)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime,
               "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
               "WLR_HEADLESS_OUTPUTS": str(outputs), "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        command = ["sway", "-c", config]
        if as_root:
            command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + command
        self.log = open(os.path.join(self.root, "sway.log"), "w")
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=self.root)
        self.socket = None
        self.ipc = None
        self.x_display = None
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and self.process.poll() is None:
            sockets = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*")) if not p.endswith(".lock")]
            ipcs = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            xdisplay = os.path.join(self.runtime, "xdisplay")
            if sockets and ipcs and os.path.exists(xdisplay):
                self.socket, self.ipc = sockets[0], ipcs[0]
                with open(xdisplay) as f:
                    self.x_display = f.read().strip()
                break
            time.sleep(0.05)
        if self.socket is None:
            self.close()
            raise AssertionError("sway did not start: " + self.log_text())
        self.wait_bar()

    def log_text(self):
        with open(os.path.join(self.root, "sway.log")) as f:
            return f.read()[-3000:]

    def env(self):
        """What a client of this session needs beside its own environment."""
        return {"WAYLAND_DISPLAY": self.socket, "XDG_SESSION_TYPE": "wayland"}

    def tool_env(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.update(self.env())
        env["XDG_RUNTIME_DIR"] = self.root
        return env

    def msg(self, *args):
        out = subprocess.run(["swaymsg", "-s", self.ipc, *args], capture_output=True, text=True, timeout=10)
        return out.stdout

    def outputs(self):
        """(name, x, y, width, height) of each active output, left to right."""
        found = [(o["name"], o["rect"]["x"], o["rect"]["y"], o["rect"]["width"], o["rect"]["height"])
                 for o in json.loads(self.msg("-t", "get_outputs")) if o.get("active")]
        return sorted(found, key=lambda o: o[1])

    def windows(self):
        """Every window of the session: dicts with name, app_id, fullscreen_mode, rect, output."""
        found = []

        def walk(node, output):
            if node.get("type") == "output":
                output = node.get("name")
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(dict(node, output=output))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, output)

        walk(json.loads(self.msg("-t", "get_tree")), None)
        return found

    def screenshot(self, path=None):
        """The whole session as (width, height, rgb bytes); written as PNG to path too."""
        ppm = subprocess.run(["grim", "-t", "ppm", "-"], env=self.tool_env(), capture_output=True,
                             timeout=20, check=True).stdout
        if path:
            subprocess.run(["grim", path], env=self.tool_env(), check=True, timeout=20)
        return parse_ppm(ppm)

    def wait_bar(self):
        """Waits until the bar is drawn, so that a test that looks for it finds it."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            width, _, rgb = self.screenshot()
            if pixel_of(width, rgb, 400, 5) == (255, 0, 255):
                return
            time.sleep(0.1)
        raise AssertionError("the sway bar was not drawn")

    def key(self, name):
        """Presses and releases a key on a virtual keyboard; returns when it has been sent.
        Headless sway has no keyboard of its own: the program learns of wtype's when wtype
        connects, so wtype waits a moment before the key, lest the press reach no keyboard."""
        subprocess.run(["wtype", "-s", "400", "-k", name], env=self.tool_env(), check=True, timeout=10)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)


def parse_ppm(data):
    """(width, height, rgb bytes) of a binary PPM (P6, 8-bit)."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[at + 1:]


def pixel_of(width, rgb, x, y):
    at = (y * width + x) * 3
    return tuple(rgb[at:at + 3])
