"""The main window around the game: it scales when resized, the pointer and
clicks follow the scale, F11 toggles full screen, the size is kept for the
next start, and a mark shows while skip or auto-advance is on."""

import shutil
import struct
import tempfile
import time
import unittest

from xharness import EngineTestCase, XSession, wait_exit

OK_BUTTON = (89, 58)
NEW_GAME = (550, 230)
TITLE = (0x20, 0x30, 0x40)
LIT = (0xE0, 0xE0, 0xE0)
SCENE = (0x60, 0x80, 0xB0)
MARK_POINT = (592, 14)  # inside the mark, beside its text
AUTO_ITEM = 3  # the game menu's auto-advance, as the arrow keys reach it


def silent_wav(frames=4000):
    data = bytes(frames * 2)
    return struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16,
                       1, 1, 11025, 22050, 2, 16, b"data", len(data)) + data


GAME = {
    "graphics.txt": (
        "21 solid:203040:640x480\n"
        "22 solid:E0E0E0:640x480\n"
        "100 solid:6080B0:640x480\n"
    ),
    "sound/M01.wav": silent_wav(),
    "scripts/0001.tvs": (
        "label TITLE\n"
        "  title\n"
        "  bg 100\n"
        "  update 0 0\n"
        + "".join(f'  msg "{n}ページ目です。"\n' for n in range(1, 40))
        + "  halt\n"
    ),
}


class PlayerWindowTest(EngineTestCase):
    @classmethod
    def setUpClass(cls):
        # Room for the picture at twice its size.
        cls.x = XSession(1600, 1200)

    def setUp(self):
        # Each test starts as a first start: settings of its own.
        config = tempfile.mkdtemp(prefix="torvane-config-")
        self.addCleanup(shutil.rmtree, config, True)
        self.env = dict(self.x.env, XDG_CONFIG_HOME=config)

    def quit(self, window, proc, scale=1):
        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        self.x.click(dialog, OK_BUTTON[0] * scale, OK_BUTTON[1] * scale)
        self.assertEqual(wait_exit(proc), 0)

    def wait_pixel(self, window, point, colour, timeout=5.0):
        deadline = time.time() + timeout
        while True:
            seen = self.shot(window).pixel(*point)
            if seen == colour or time.time() > deadline:
                return seen
            time.sleep(0.1)

    def test_resized_window_scales_the_picture_and_the_pointer_and_keeps_its_size(self):
        game, proc = self.launch(GAME, env=self.env)
        window = self.x.wait_window("Torvane")
        self.assertEqual(self.x.geometry(window)[2:], (640, 480))  # the first start
        self.assertEqual(self.wait_pixel(window, (320, 100), TITLE), TITLE)

        self.x.run("xdotool", "windowsize", "--sync", str(window), "1280", "960")
        time.sleep(0.5)
        self.assertEqual(self.x.geometry(window)[2:], (1280, 960))
        # The pointer over the new-game button at twice its place lights it,
        # and at twice the size the edge stays sharp.
        self.x.run("xdotool", "mousemove", "--window", str(window),
                   str(2 * NEW_GAME[0]), str(2 * NEW_GAME[1]))
        lit = self.wait_pixel(window, (2 * NEW_GAME[0], 2 * NEW_GAME[1]), LIT)
        self.assertEqual(lit, LIT)
        shot = self.shot(window)
        self.assertEqual(shot.pixel(2 * 484 - 1, 2 * NEW_GAME[1]), TITLE)
        self.assertEqual(shot.pixel(2 * 484, 2 * NEW_GAME[1]), LIT)
        # A click there starts the game.
        self.x.click(window, 2 * NEW_GAME[0], 2 * NEW_GAME[1])
        self.assertEqual(self.wait_pixel(window, (640, 200), SCENE), SCENE)

        # F11 fills the screen and gives the player's size back.
        self.x.key(window, "F11")
        time.sleep(1.0)
        self.assertEqual(self.x.geometry(window), (0, 0, 1600, 1200))
        self.x.key(window, "F11")
        time.sleep(1.0)
        self.assertEqual(self.x.geometry(window)[2:], (1280, 960))
        self.assertEqual(game.read("Save00.dat")[15574], 0)

        self.quit(window, proc)
        proc = self.start(game, env=self.env)
        window = self.x.wait_window("Torvane")
        time.sleep(1.0)
        self.assertEqual(self.x.geometry(window)[2:], (1280, 960))
        self.quit(window, proc)

    def test_maximised_window_fills_the_work_area_and_is_maximised_at_the_next_start(self):
        game, proc = self.launch(GAME, env=self.env)
        window = self.x.wait_window("Torvane")
        time.sleep(0.5)
        self.x.run("wmctrl", "-i", "-r", hex(window), "-b", "add,maximized_vert,maximized_horz")
        time.sleep(1.0)
        maximised = self.x.geometry(window)
        self.assertGreater(maximised[2], 1280)
        # The picture lies in the middle of the window, scaled to its height.
        shot = self.shot(window)
        self.assertEqual(shot.pixel(maximised[2] // 2, maximised[3] // 2), TITLE)
        self.assertEqual(shot.pixel(2, maximised[3] // 2), (0, 0, 0))
        self.quit(window, proc)
        proc = self.start(game, env=self.env)
        window = self.x.wait_window("Torvane")
        time.sleep(1.5)
        self.assertEqual(self.x.geometry(window)[2:], maximised[2:])
        self.quit(window, proc)

    def test_desktop_scale_of_two_shows_the_picture_crisp_and_maps_clicks(self):
        game, proc = self.launch(GAME, env=dict(self.env, QT_SCALE_FACTOR="2"))
        window = self.x.wait_window("Torvane")
        self.assertEqual(self.x.geometry(window)[2:], (1280, 960))
        self.assertEqual(self.wait_pixel(window, (640, 200), TITLE), TITLE)
        self.x.run("xdotool", "mousemove", "--window", str(window),
                   str(2 * NEW_GAME[0]), str(2 * NEW_GAME[1]))
        self.assertEqual(self.wait_pixel(window, (2 * NEW_GAME[0], 2 * NEW_GAME[1]), LIT), LIT)
        shot = self.shot(window)
        self.assertEqual(shot.pixel(2 * 484 - 1, 2 * NEW_GAME[1]), TITLE)
        self.assertEqual(shot.pixel(2 * 484, 2 * NEW_GAME[1]), LIT)
        self.x.click(window, 2 * NEW_GAME[0], 2 * NEW_GAME[1])
        self.assertEqual(self.wait_pixel(window, (640, 200), SCENE), SCENE)
        self.quit(window, proc, scale=2)

    def test_mark_shows_while_auto_or_skip_is_on_and_goes_after(self):
        game, proc = self.launch(GAME, env=self.env)
        window = self.x.wait_window("Torvane")
        self.assertEqual(self.wait_pixel(window, (320, 100), TITLE), TITLE)
        self.x.click(window, *NEW_GAME)
        self.assertEqual(self.wait_pixel(window, (320, 200), SCENE), SCENE)
        time.sleep(1.0)
        self.assertEqual(self.shot(window).pixel(*MARK_POINT), SCENE)

        # Auto-advance from the game menu: the mark comes; a click ends it.
        self.x.click(window, 320, 200, button=3)
        time.sleep(0.5)
        for key in ["Down"] * AUTO_ITEM + ["Return"]:
            self.x.run("xdotool", "key", key)
            time.sleep(0.1)
        time.sleep(0.5)
        self.assertNotEqual(self.shot(window).pixel(*MARK_POINT), SCENE)
        self.x.click(window, 320, 200)
        self.assertEqual(self.wait_pixel(window, MARK_POINT, SCENE), SCENE)

        # Ctrl held skips: the mark stays while it is held.
        self.x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        self.x.run("xdotool", "keydown", "ctrl")
        try:
            time.sleep(0.5)
            self.assertNotEqual(self.shot(window).pixel(*MARK_POINT), SCENE)
        finally:
            self.x.run("xdotool", "keyup", "ctrl")
        self.assertEqual(self.wait_pixel(window, MARK_POINT, SCENE), SCENE)
        self.quit(window, proc)


if __name__ == "__main__":
    unittest.main()
