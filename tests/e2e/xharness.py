"""Runs the real engine in a private X server and drives it like a player."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest


class XSession:
    """Xvfb with a small window manager, on a display of its own."""

    def __init__(self, width=1024, height=768):
        # The server picks a free display itself and tells us which: sessions
        # started at the same moment (tests run in parallel) never share one.
        read_end, write_end = os.pipe()
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number.isdigit():
            proc.kill()
            raise RuntimeError("no X server could be started")
        self.display = f":{number}"
        self._procs = [proc]
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="torvane-xdg-")
        os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)
        # The player's own settings (the window's size) start empty in every
        # session and never reach the real user's.
        self.env["XDG_CONFIG_HOME"] = tempfile.mkdtemp(prefix="torvane-config-")
        wm = subprocess.Popen(["openbox"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._procs.append(wm)
        time.sleep(0.5)

    def close(self):
        for proc in reversed(self._procs):
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(self.env["XDG_RUNTIME_DIR"], ignore_errors=True)
        shutil.rmtree(self.env["XDG_CONFIG_HOME"], ignore_errors=True)

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, check=check,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout

    def visible_windows(self, name):
        """Ids of the mapped windows whose title is exactly `name`."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, name, timeout=10.0, gone=False):
        deadline = time.time() + timeout
        while time.time() < deadline:
            windows = self.visible_windows(name)
            if gone and not windows:
                return None
            if not gone and windows:
                return windows[0]
            time.sleep(0.05)
        raise AssertionError(f"window {name!r} {'still there' if gone else 'not shown'} "
                             f"after {timeout} s")

    def geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        out = self.run("xwininfo", "-id", str(window))
        values = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                values["Width"], values["Height"])

    def click(self, window, x, y, button=1):
        """Clicks at client coordinates of the window."""
        wx, wy, _, _ = self.geometry(window)
        self.run("xdotool", "mousemove", "--sync", str(wx + x), str(wy + y))
        time.sleep(0.05)
        self.run("xdotool", "click", str(button))

    def key(self, window, *keys):
        """Types keys into the window, which becomes the active one first."""
        self.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        self.run("xdotool", "key", *keys)

    def request_close(self, window):
        """What the close box does: ask the window to close through the window manager."""
        self.run("wmctrl", "-i", "-c", hex(window))

    def screenshot(self, window, path):
        self.run("import", "-display", self.display, "-window", str(window), path)


class GameDir:
    """A temporary game directory with the engine copied beside its data.

    `project` maps source file names of a torvane-kit project to their text;
    the kit builds it into the directory. `files` are written over the result.
    """

    def __init__(self, engine, project=None, files=None):
        self.path = tempfile.mkdtemp(prefix="torvane-game-")
        if project is not None:
            source = tempfile.mkdtemp(prefix="torvane-project-")
            try:
                for name, text in project.items():
                    path = os.path.join(source, name)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    mode = "wb" if isinstance(text, bytes) else "w"
                    with open(path, mode) as f:
                        f.write(text)
                subprocess.run([os.environ["TORVANE_KIT"], "build", source, "-o", self.path],
                               check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            finally:
                shutil.rmtree(source, ignore_errors=True)
        shutil.copy2(engine, os.path.join(self.path, "Torvane"))
        for name, data in (files or {}).items():
            with open(os.path.join(self.path, name), "wb") as f:
                f.write(data)

    def file(self, name):
        return os.path.join(self.path, name)

    def copy_game(self, made):
        """Copies the data files and sound folders of the built game `made`."""
        for name in ("SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat"):
            shutil.copy2(os.path.join(made, name), self.file(name))
        for name in ("Sound", "VOICE"):
            shutil.copytree(os.path.join(made, name), self.file(name))

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def wait_read(self, name, ready, timeout=5.0):
        """The bytes of `name` once `ready(bytes)` holds. A dialog leaves the
        screen before the engine has written what it answered, so a file an
        action writes is waited for rather than read at once."""
        deadline = time.time() + timeout
        data = None
        while True:
            try:
                data = self.read(name)
            except FileNotFoundError:
                data = None
            if data is not None and ready(data):
                return data
            if time.time() >= deadline:
                state = "missing" if data is None else f"{len(data)} bytes, not as awaited"
                raise AssertionError(f"{name} {state} after {timeout} s")
            time.sleep(0.05)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# A game whose first script halts at once: the engine starts and idles.
IDLE_GAME = {"scripts/0001.tvs": "halt\n"}


def wait_exit(proc, timeout=10.0):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"process {proc.pid} still running after {timeout} s")


def signal_twice(proc, sig, timeout=5.0):
    """Sends `sig` twice at once, so that the second lands during the close,
    and returns the exit code. A process left running is killed, since it
    would hold the instance lock for the next case."""
    proc.send_signal(sig)
    proc.send_signal(sig)
    try:
        return wait_exit(proc, timeout)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def read_ppm(path):
    """Width, height and 8-bit RGB bytes of a binary PPM."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6", fields
    rgb = data[pos + 1:]
    if int(fields[3]) > 255:  # two bytes a sample, most significant first
        rgb = rgb[0::2]
    return int(fields[1]), int(fields[2]), rgb


class Shot:
    """A window's picture: `width` and the RGB bytes, row after row."""

    def __init__(self, width, rgb):
        self.width = width
        self.rgb = rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


class EngineTestCase(unittest.TestCase):
    """One X session for the class; each test builds games and starts engines in it."""

    engine = os.environ.get("TORVANE_ENGINE")

    @classmethod
    def setUpClass(cls):
        cls.x = XSession()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def launch(self, project=IDLE_GAME, change=None, args=(), env=None):
        """Builds the game, lets `change` alter its directory, starts the engine
        with `args` in the session's environment or `env`."""
        game = GameDir(self.engine, project)
        self.addCleanup(game.remove)
        if change:
            change(game)
        return game, self.start(game, args, env)

    def start(self, game, args=(), env=None):
        """Starts the engine of a game directory; it is killed after the test.
        What it writes to stderr is kept for `engine_log`."""
        log = tempfile.NamedTemporaryFile(prefix="torvane-e2e-", suffix=".log", delete=False)
        self.addCleanup(os.remove, log.name)
        with log:
            proc = subprocess.Popen([game.file("Torvane"), *args], cwd="/",
                                    env=env or self.x.env, stdout=subprocess.DEVNULL, stderr=log)
        proc.log_path = log.name
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    @staticmethod
    def engine_log(proc):
        """What the engine has written to stderr so far."""
        with open(proc.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def shot(self, window):
        fd, path = tempfile.mkstemp(suffix=".ppm")
        os.close(fd)
        try:
            self.x.screenshot(window, path)
            width, _, rgb = read_ppm(path)
        finally:
            os.remove(path)
        return Shot(width, rgb)
