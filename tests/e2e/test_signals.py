"""Termination signals at any moment: the engine closes in order and exits 0."""

import os
import signal
import time
import unittest

from xharness import EngineTestCase, signal_twice

SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)

# Every game sets system variable 5 first; only the close writes it to Save00.dat.
FLAG = 77
FLAG_GAME = {"scripts/0001.tvs": f"set s5 {FLAG}\nhalt\n"}
PICTURE = "100 solid:C09060:640x480\n"
FADE_GAME = {
    "scripts/0001.tvs": f"set s5 {FLAG}\nbg 100\nupdate 1 10\nhalt\n",
    "graphics.txt": PICTURE,
}
# Scripts that never yield: picture loads, and a script that reloads itself.
PICTURE_LOOP_GAME = {
    "scripts/0001.tvs": f"set s5 {FLAG}\nL:\nbg 100\njump L\n",
    "graphics.txt": PICTURE,
}
RELOAD_LOOP_GAME = {"scripts/0001.tvs": f"set s5 {FLAG}\nL:\ngoto 1 L\n"}
WAIT_GAME = {"scripts/0001.tvs": f"set s5 {FLAG}\nwait 20000\nhalt\n"}
# A change to a script that is not there: its error box shows inside a tick.
# The number comes from a variable, which the kit cannot check when it builds.
TICK_ERROR_GAME = {"scripts/0001.tvs": f"set s5 {FLAG}\nset g5 5\ngoto g5 L\nL:\nhalt\n"}
# No script 1: "Script Read Error No.1" shows once the system file was read.
NO_FIRST_SCRIPT_GAME = {"scripts/0002.tvs": "halt\n"}


def system_file(flag):
    """A Save00.dat with the default settings and system variable 5 set to `flag`."""
    data = bytearray(15580)
    data[8:10] = flag.to_bytes(2, "little")
    data[15566:15580] = bytes([1, 1, 10, 0, 7, 0, 10, 0, 0, 0, 7, 0, 0, 0])
    return bytes(data)


def seed_system_file(game):
    with open(game.file("Save00.dat"), "wb") as f:
        f.write(system_file(FLAG))


def remove_grp(game):
    seed_system_file(game)
    os.remove(game.file("GRP.ifx"))


class SignalTest(EngineTestCase):
    def run_game(self, project, change=None):
        """Starts the game and gives its script time to set the flag."""
        game, proc = self.launch(project, change)
        window = self.x.wait_window("Torvane")
        time.sleep(0.3)
        return game, proc, window

    def wait_error_box(self):
        """Waits for a box titled like the main window, but not its size."""
        deadline = time.time() + 10
        while time.time() < deadline:
            for window in self.x.visible_windows("Torvane"):
                if self.x.geometry(window)[2:] != (640, 480):
                    return window
            time.sleep(0.05)
        raise AssertionError("no error box shown")

    def assert_closes_in_order(self, game, proc, sig, flag_written=True):
        """Two signals at once: the second lands during the close and must not matter."""
        self.assertEqual(signal_twice(proc, sig), 0)
        if flag_written:
            sysfile = game.read("Save00.dat")
            self.assertEqual(len(sysfile), 15580)
            self.assertEqual(int.from_bytes(sysfile[8:10], "little"), FLAG)
        else:
            self.assertFalse(os.path.exists(game.file("Save00.dat")))
        self.assertEqual(self.x.visible_windows("確認"), [])
        self.assertEqual(self.x.visible_windows("Torvane"), [])

    def test_with_the_close_question_open(self):
        for sig in SIGNALS:
            with self.subTest(signal=sig):
                game, proc, window = self.run_game(FLAG_GAME)
                self.x.request_close(window)
                self.x.wait_window("確認")
                self.assert_closes_in_order(game, proc, sig)

    def test_with_a_startup_error_box_open(self):
        # Before the system file is read the close must not write it; after,
        # it writes what was read.
        cases = [("no first script", NO_FIRST_SCRIPT_GAME, seed_system_file, True, sig)
                 for sig in SIGNALS]
        cases.append(("no GRP.ifx", FLAG_GAME, remove_grp, False, signal.SIGTERM))
        for name, project, change, written, sig in cases:
            with self.subTest(name, signal=sig):
                game, proc = self.launch(project, change)
                self.wait_error_box()
                os.remove(game.file("Save00.dat"))
                self.assert_closes_in_order(game, proc, sig, written)

    def test_while_the_script_runs(self):
        cases = [(name, project, sig) for name, project in (
            ("fade", FADE_GAME), ("never yields", PICTURE_LOOP_GAME)) for sig in SIGNALS]
        cases += [("wait", WAIT_GAME, signal.SIGHUP), ("tick error box", TICK_ERROR_GAME, signal.SIGINT)]
        for name, project, sig in cases:
            with self.subTest(name, signal=sig):
                game, proc, _ = self.run_game(project)
                if project is TICK_ERROR_GAME:
                    self.wait_error_box()
                self.assert_closes_in_order(game, proc, sig)

    def test_close_question_of_a_script_that_never_yields_comes_at_once(self):
        for name, project in (("pictures", PICTURE_LOOP_GAME), ("reload", RELOAD_LOOP_GAME)):
            with self.subTest(name):
                game, proc, window = self.run_game(project)
                self.x.request_close(window)
                self.x.wait_window("確認", timeout=5)
                self.assert_closes_in_order(game, proc, signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
