"""The real launcher Start in an X server: the splash, the search for the
game, the single-instance guard, the not-installed dialog, and make install."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from xharness import EngineTestCase, GameDir, IDLE_GAME, wait_exit

START = os.environ.get("TORVANE_START")
# The titles the desktop shows: the splash's caption alone, and nothing for
# the dialog, which has no caption. (The engine's window is captioned
# "Torvane" too, so windows are told apart by their process.)
SPLASH = "Torvane"
DIALOG = ""
# The dialog's OK button, in its client coordinates.
OK_BUTTON = (117, 52)


def write_settings(directory, path):
    """System settings for Start, as the installer writes them."""
    os.makedirs(os.path.join(directory, "QUELLAN"), exist_ok=True)
    escaped = path.replace("\\", "\\\\").replace('"', '\\"')
    with open(os.path.join(directory, "QUELLAN", "Torvane.conf"), "w", encoding="utf-8") as f:
        f.write(f'[General]\nPath="{escaped}"\n')


class LauncherTest(EngineTestCase):
    def temp_dir(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def start_launcher(self, args=(), cwd=None, settings=None, program=START):
        """Starts Start in `cwd` (an empty directory by default), reading its
        system settings from `settings` (none by default)."""
        env = dict(self.x.env, XDG_CONFIG_DIRS=settings or self.temp_dir("torvane-xdg-none-"))
        proc = subprocess.Popen([program, *args], cwd=cwd or self.temp_dir("torvane-cwd-"),
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def windows_of(self, proc, name):
        """The mapped windows of `proc` whose title, as the desktop shows it, is `name`."""
        out = self.x.run("xdotool", "search", "--onlyvisible", "--pid", str(proc.pid),
                         check=False)
        return [int(w) for w in out.split()
                if self.x.run("xdotool", "getwindowname", w, check=False).rstrip("\n") == name]

    def wait_window_of(self, proc, name, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            windows = self.windows_of(proc, name)
            if windows:
                return windows[0]
            time.sleep(0.05)
        raise AssertionError(f"no window {name!r} of process {proc.pid} after {timeout} s")

    def engine_started(self, game):
        """Waits for the engine's window and its system file in `game`, then
        ends the engine."""
        window = self.x.wait_window("Torvane")
        self.assertEqual(self.x.geometry(window)[2:], (640, 480))
        pid = int(self.x.run("xdotool", "getwindowpid", str(window)).strip())
        self.addCleanup(lambda: self.end_process(pid))
        deadline = time.time() + 10
        while not os.path.exists(os.path.join(game, "Save00.dat")) and time.time() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(os.path.join(game, "Save00.dat")),
                        "the engine did not start in the game directory")
        self.end_process(pid)

    @staticmethod
    def end_process(pid):
        """Ends a process that is not our child and waits until it is gone
        (or a zombie): the next engine must find its instance lock free."""
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                with open(f"/proc/{pid}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                        return
            except FileNotFoundError:
                return
            time.sleep(0.05)
        raise AssertionError(f"process {pid} still running after SIGTERM")

    def test_starts_the_installed_engine_even_when_the_current_directory_holds_one(self):
        installed = GameDir(self.engine, IDLE_GAME)
        self.addCleanup(installed.remove)
        here = GameDir(self.engine, IDLE_GAME)
        self.addCleanup(here.remove)
        settings = self.temp_dir("torvane-xdg-")
        write_settings(settings, installed.path)

        start = self.start_launcher(cwd=here.path, settings=settings)
        splash = self.wait_window_of(start, SPLASH)
        self.assertEqual(self.x.geometry(splash)[2:], (361, 73))
        self.assertEqual(wait_exit(start), 0)
        # The engine does not hold the launcher's guard: a guarded launcher
        # runs beside it.
        self.x.wait_window("Torvane")
        self.dismiss(self.start_launcher())
        self.engine_started(installed.path)
        self.assertFalse(os.path.exists(here.file("Save00.dat")))

    def test_a_relative_setting_names_a_directory_under_the_start_directory(self):
        game = GameDir(self.engine, IDLE_GAME)
        self.addCleanup(game.remove)
        parent, name = os.path.split(game.path)
        settings = self.temp_dir("torvane-xdg-")
        write_settings(settings, name)
        start = self.start_launcher(cwd=parent, settings=settings)
        self.assertEqual(wait_exit(start), 0)
        self.engine_started(game.path)

    def test_starts_the_engine_of_the_current_directory_without_a_setting(self):
        here = GameDir(self.engine, IDLE_GAME)
        self.addCleanup(here.remove)
        start = self.start_launcher(cwd=here.path)
        self.assertEqual(wait_exit(start), 0)
        self.engine_started(here.path)

    def dismiss(self, start):
        """Clicks OK on the not-installed dialog of `start`, which then ends."""
        dialog = self.wait_window_of(start, DIALOG)
        self.x.click(dialog, *OK_BUTTON)
        self.assertEqual(wait_exit(start), 0)

    def test_not_installed_dialog_then_ok_ends_the_launcher(self):
        empty_game = self.temp_dir("torvane-game-empty-")
        setting_without_engine = self.temp_dir("torvane-xdg-")
        write_settings(setting_without_engine, empty_game)
        for name, settings in (("no setting", None),
                               ("setting names a directory without the engine",
                                setting_without_engine)):
            with self.subTest(name):
                start = self.start_launcher(settings=settings)
                dialog = self.wait_window_of(start, DIALOG)
                self.assertEqual(self.x.geometry(dialog)[2:], (240, 70))
                # The splash stays while the dialog is up: dark text on the
                # light panel where its label is, once the dialog is moved off it.
                splash = self.wait_window_of(start, SPLASH)
                self.assertEqual(self.x.geometry(splash)[2:], (361, 73))
                self.x.run("xdotool", "windowmove", "--sync", str(dialog), "0", "0")
                dark = light = 0
                deadline = time.time() + 5
                while time.time() < deadline and dark <= 200:
                    shot = self.shot(splash)
                    dark = sum(1 for x in range(56, 298) for y in range(24, 43)
                               if max(shot.pixel(x, y)) < 80)
                    light = sum(1 for x in range(0, 361) for y in range(0, 73)
                                if min(shot.pixel(x, y)) > 150)
                self.assertGreater(dark, 200, "no bold text in the splash's label")
                self.assertGreater(light, 361 * 73 // 2, "the splash's panel is not light")
                # The dialog's label holds dark text too.
                shot = self.shot(dialog)
                dark = sum(1 for x in range(24, 230) for y in range(14, 34)
                           if max(shot.pixel(x, y)) < 100)
                self.assertGreater(dark, 100, "no text in the dialog's label")
                self.x.click(dialog, *OK_BUTTON)
                self.assertEqual(wait_exit(start), 0)
                self.assertEqual(self.windows_of(start, SPLASH), [])
                self.assertEqual(self.x.visible_windows("Torvane"), [])

    def test_mode_letter_decides_the_single_instance_guard(self):
        first = self.start_launcher()
        self.wait_window_of(first, DIALOG)
        # Guarded starts end at once while a guarded launcher runs.
        for args in ((), ("/n",), ("/N",), ("/nx",)):
            with self.subTest(args=args):
                second = self.start_launcher(args)
                self.assertEqual(wait_exit(second, 5), 0)
                self.assertIsNone(first.poll())
        # Any other letter, or none at all, runs beside it.
        for args in (("/x",), ("N",)):
            with self.subTest(args=args):
                other = self.start_launcher(args)
                self.dismiss(other)
        self.dismiss(first)
        # With the guard free again, a guarded start runs.
        self.dismiss(self.start_launcher(("/N",)))

    def test_make_install_puts_a_playable_game_under_the_prefix(self):
        root = self.temp_dir("torvane-install-")
        # Characters that a desktop entry, the shell or the settings file
        # would read otherwise if they were not quoted.
        prefix = os.path.join(root, "pre fix,$ゲーム%")
        settings = os.path.join(root, "xdg")
        build = os.environ["TORVANE_BUILD_DIR"]
        subprocess.run(["cmake", f"-DCMAKE_INSTALL_PREFIX={prefix}",
                        f"-DTORVANE_SETTINGS_DIR={settings}",
                        "-P", os.path.join(build, "cmake_install.cmake")],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        game = os.path.join(prefix, "lib", "torvane")
        for name in ("Torvane", "SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat", "Sound"):
            self.assertTrue(os.path.exists(os.path.join(game, name)), name)
        self.assertTrue(os.access(os.path.join(prefix, "bin", "Start"), os.X_OK))
        self.assertTrue(os.path.isfile(
            os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "torvane.svg")))

        entry = read_desktop_entry(os.path.join(prefix, "share", "applications",
                                                "torvane.desktop"))
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Icon"], "torvane")
        self.assertEqual(entry["Path"], game)
        self.assertEqual(exec_arguments(entry["Exec"]), [os.path.join(prefix, "bin", "Start")])

        # The installed launcher, started elsewhere, finds the game through
        # the settings the install wrote.
        start = self.start_launcher(settings=settings,
                                    program=os.path.join(prefix, "bin", "Start"))
        self.assertEqual(wait_exit(start), 0)
        self.engine_started(game)


def read_desktop_entry(path):
    """The keys of a desktop entry's main group, with their values unescaped."""
    unescape = {"\\": "\\", "n": "\n", "r": "\r", "t": "\t", "s": " "}
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if "=" not in line or line.startswith(("#", "[")):
                continue
            key, raw = line.split("=", 1)
            value, i = "", 0
            while i < len(raw):
                if raw[i] == "\\" and i + 1 < len(raw):
                    value += unescape[raw[i + 1]]
                    i += 2
                else:
                    value += raw[i]
                    i += 1
            values[key] = value
    return values


def exec_arguments(value):
    """The arguments of an Exec value: quoted ones unescaped, %% a percent sign."""
    args, i = [], 0
    while i < len(value):
        if value[i] == " ":
            i += 1
            continue
        arg = ""
        if value[i] == '"':
            i += 1
            while value[i] != '"':
                if value[i] == "\\":
                    i += 1
                arg += value[i]
                i += 1
            i += 1
        else:
            while i < len(value) and value[i] != " ":
                arg += value[i]
                i += 1
        args.append(arg.replace("%%", "%"))
    return args


if __name__ == "__main__":
    unittest.main()
