"""The floating message window, full screen and the settings dialog in the
real engine, under a window manager."""

import signal
import struct
import time
import unittest

from xharness import EngineTestCase, signal_twice, wait_exit

OK_BUTTON = (89, 58)
SAVE_BUTTON = (181, 52)
SCENE = (0x60, 0x80, 0xB0)
FRAME = (0x10, 0x18, 0x30)
CUT = (0xFF, 0x00, 0xFF)  # the frame's transparent colour
# The settings dialog: the groove of BgmVol and MsgTime, "戻る".
BGM_SLIDER = (72 + 116, 144 + 12)
WAIT_SLIDER = (72 + 116, 72 + 12)
RETURN_BUTTON = (240 + 37, 264 + 12)

# Game-menu items as the arrow keys reach them (separators are passed over).
FLOAT_ITEM, SAVE_ITEM, LOAD_ITEM, FULL_ITEM, OPTIONS_ITEM = 5, 6, 7, 8, 9


def bmp(width, height, colour):
    """A 24-bit BMP whose pixel (x, y) has the RGB colour colour(x, y)."""
    pad = -width * 3 % 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + bytes(pad))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def frame_bmp():
    """The message-window frame: a 640x120 box whose four 12x12 corners are
    cut out (the colour of pixel (0, 0))."""
    def colour(x, y):
        corner = (x < 12 or x >= 628) and (y < 12 or y >= 108)
        return CUT if corner else FRAME
    return bmp(640, 120, colour)


# The wait marker's four frames: a square of its own colour in each cell of
# the parts sheet, on the cell's transparent colour.
MARKER_COLOURS = [(0xFF, 0, 0), (0, 0xFF, 0), (0, 0, 0xFF), (0xFF, 0xFF, 0xFF)]


def parts_bmp():
    def colour(x, y):
        inner = 4 <= x % 24 < 20 and 4 <= y < 20
        return MARKER_COLOURS[x // 24] if inner else (0, 0, 0)
    return bmp(96, 24, colour)


GAME = {
    "graphics.txt": (
        "10 parts.bmp\n"
        "11 frame.bmp mask=solid:B0B0B0:640x120\n"
        "100 solid:6080B0:640x480\n"
    ),
    "frame.bmp": frame_bmp(),
    "parts.bmp": parts_bmp(),
    "scripts/0001.tvs": (
        "bg 100\n"
        "update 0 0\n"
        'msg "一ページ目です。"\n'
        'msg "二ページ目です。"\n'
        'msg "三ページ目です。"\n'
        "halt\n"
    ),
}


class WindowsTest(EngineTestCase):
    def menu(self, window, item, *then):
        """Right click on the game and choose the `item`-th entry, or open it
        and press `then` in its submenu."""
        self.x.click(window, 320, 200, button=3)
        time.sleep(0.5)
        for key in ["Down"] * item + (list(then) if then else ["Return"]):
            self.x.run("xdotool", "key", key)
            time.sleep(0.1)
        time.sleep(0.5)

    def float_window(self, proc):
        """The engine's visible 640x120 window."""
        out = self.x.run("xdotool", "search", "--onlyvisible", "--pid", str(proc.pid), check=False)
        for w in (int(w) for w in out.split()):
            if self.x.geometry(w)[2:] == (640, 120):
                return w
        return None

    def screen_pixel(self, x, y):
        shot = self.shot("root")
        return shot.pixel(x, y)

    def quit(self, window, proc):
        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        self.x.click(dialog, *OK_BUTTON)
        self.assertEqual(wait_exit(proc), 0)

    def start_page(self, game_project=GAME, change=None):
        game, proc = self.launch(game_project, change)
        window = self.x.wait_window("Torvane")
        time.sleep(1.5)  # the first page is typed
        return game, proc, window

    def test_floating_window_is_shaped_clicks_drags_and_comes_back_on_load(self):
        game, proc, window = self.start_page()
        self.assertIsNone(self.float_window(proc))
        self.menu(window, FLOAT_ITEM)
        floating = self.float_window(proc)
        self.assertIsNotNone(floating, "no floating window")
        mx, my, _, _ = self.x.geometry(window)
        fx, fy, _, _ = self.x.geometry(floating)
        self.assertEqual((fx, fy), (mx, my + 360))
        # Through a cut corner the main window's bare scene shows; the frame
        # and the main window's message place show the scene too.
        self.assertEqual(self.screen_pixel(fx + 2, fy + 2), SCENE)
        self.assertEqual(self.screen_pixel(fx + 2, fy + 60), FRAME)
        self.assertEqual(self.screen_pixel(fx + 320, fy + 118), FRAME)
        self.assertEqual(self.shot(window).pixel(2, 362), SCENE)

        # A click in the middle advances the page.
        first = self.shot(floating).rgb
        self.x.click(floating, 320, 60)
        time.sleep(1.0)
        self.assertNotEqual(self.shot(floating).rgb, first)

        # Dragging by the left margin moves it.
        self.x.run("xdotool", "mousemove", "--sync", str(fx + 10), str(fy + 60))
        self.x.run("xdotool", "mousedown", "1")
        time.sleep(0.3)  # the window manager takes the pointer over
        for step in range(1, 11):
            self.x.run("xdotool", "mousemove", "--sync", str(fx + 10 + 10 * step),
                       str(fy + 60 - 15 * step))
            time.sleep(0.03)
        time.sleep(0.3)  # the last move reaches the window manager first
        self.x.run("xdotool", "mouseup", "1")
        time.sleep(0.5)
        moved = self.x.geometry(floating)[:2]
        self.assertEqual(moved, (fx + 100, fy - 150))

        # Save in slot 1 and load it: the window is back at its place.
        self.menu(window, SAVE_ITEM, "Right", "Return")
        dialog = self.x.wait_window("セーブコメント")
        self.x.click(dialog, *SAVE_BUTTON)
        self.x.wait_window("セーブコメント", gone=True)
        self.menu(window, LOAD_ITEM, "Right", "Return")
        time.sleep(1.5)
        self.assertEqual(self.x.geometry(floating)[:2], (fx, fy))
        self.quit(window, proc)
        self.assertEqual(game.read("Save00.dat")[15578], 1)

    def test_full_screen_fills_the_screen_and_returns_to_the_framed_window(self):
        game, proc, window = self.start_page()
        before = self.x.geometry(window)
        message = self.shot(window).pixel(500, 375)
        self.menu(window, FULL_ITEM)
        time.sleep(0.5)
        self.assertEqual(self.x.geometry(window), (0, 0, 1024, 768))
        # 1024x768 is the picture at 1.6 times: the scene fills the screen and
        # the message window lies in its bottom quarter.
        self.assertEqual(self.screen_pixel(512, 200), SCENE)
        self.assertEqual(self.screen_pixel(1, 1), SCENE)
        self.assertEqual(self.screen_pixel(800, 600), message)
        self.menu(window, FULL_ITEM)
        time.sleep(0.5)
        self.assertEqual(self.x.geometry(window), before)
        self.assertEqual(self.screen_pixel(before[0] + 320, before[1] + 200), SCENE)

        # Quitting in full screen keeps the mode for the next start. The
        # question comes up above the full-screen window and takes the keys.
        self.menu(window, FULL_ITEM)
        self.x.request_close(window)
        self.x.wait_window("確認")
        time.sleep(0.5)
        self.x.run("xdotool", "key", "Return")
        self.assertEqual(wait_exit(proc), 0)
        self.assertEqual(game.read("Save00.dat")[15574], 1)
        proc = self.start(game)
        window = self.x.wait_window("Torvane")
        time.sleep(1.0)
        self.assertEqual(self.x.geometry(window), (0, 0, 1024, 768))
        self.quit(window, proc)

    def test_settings_dialog_opens_over_the_game_and_its_values_are_kept(self):
        game, proc, window = self.start_page()
        self.menu(window, OPTIONS_ITEM)
        dialog = self.x.wait_window("環境設定")
        mx, my, _, _ = self.x.geometry(window)
        dx, dy, dw, dh = self.x.geometry(dialog)
        self.assertEqual((dw, dh), (328, 294))
        # The frame's top-left corner on the main window's client (156, 93).
        self.assertTrue(156 <= dx - mx <= 166 and 93 <= dy - my <= 133, (dx - mx, dy - my))
        # The game goes on behind it: the wait marker keeps turning.
        seen = set()
        for _ in range(12):
            seen.add(self.shot(window).pixel(584 + 12, 360 + 85 + 12))
            time.sleep(0.15)
        self.assertGreater(len(seen & set(MARKER_COLOURS)), 1, seen)
        self.x.click(dialog, *BGM_SLIDER)
        self.x.key(dialog, "Home")
        self.x.click(dialog, *WAIT_SLIDER)
        self.x.key(dialog, "End")
        time.sleep(0.3)
        self.x.click(dialog, *RETURN_BUTTON)
        self.x.wait_window("環境設定", gone=True)
        self.quit(window, proc)
        data = game.read("Save00.dat")
        self.assertEqual(struct.unpack_from("<h", data, 15570)[0], 0)   # BgmVolume
        self.assertEqual(struct.unpack_from("<h", data, 15576)[0], 10)  # AutoWaitSec

    def test_a_signal_with_a_dialog_open_in_full_screen_closes_in_order(self):
        # The settings dialog and the save comment, each over the full-screen
        # game: the signal ends the dialog, the close leaves full screen and
        # writes the system file, which keeps the mode.
        for title, item, then in (("環境設定", OPTIONS_ITEM, ()),
                                  ("セーブコメント", SAVE_ITEM, ("Right", "Return"))):
            with self.subTest(title):
                game, proc, window = self.start_page()
                slot = game.read("Save01.dat")
                self.menu(window, FULL_ITEM)
                self.assertEqual(self.x.geometry(window), (0, 0, 1024, 768))
                self.menu(window, item, *then)
                self.x.wait_window(title)
                self.assertEqual(signal_twice(proc, signal.SIGTERM), 0)
                self.assertEqual(self.x.visible_windows(title), [])
                self.assertEqual(self.x.visible_windows("Torvane"), [])
                data = game.read("Save00.dat")
                self.assertEqual(len(data), 15580)
                self.assertEqual(data[15574], 1)  # FullScreen
                self.assertEqual(game.read("Save01.dat"), slot)  # nothing saved


if __name__ == "__main__":
    unittest.main()
