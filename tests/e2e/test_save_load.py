"""The game menu and the title in the real engine: the slot file a save
writes, the same page shown again after a restart and a load from the title,
and the way back to the title."""

import struct
import time
import unittest

from xharness import EngineTestCase, wait_exit

OK_BUTTON = (89, 58)
SAVE_BUTTON = (181, 52)  # "セーブ" in the comment dialog's client area
NEW_GAME = (550, 230)
LOAD = (550, 258)
TITLE_COLOUR = (0x30, 0x40, 0x70)

GAME = {
    "graphics.txt": (
        "10 solid:202040:640x480\n"
        "11 solid:101830:640x120 mask=solid:B0B0B0:640x120\n"
        "21 solid:304070:640x480\n"
        "22 solid:A0A0F0:640x480\n"
        "100 solid:6080B0:640x480 jpeg\n"
        "101 solid:C09060:640x480 jpeg\n"
    ),
    "scripts/0001.tvs": (
        "label TITLE\n"
        "title\n"
        "bg 100\n"
        "update 0 0\n"
        'msg "セーブする前のページです。"\n'
        "bg 101\n"
        "update 0 0\n"
        'msg "次のページ。"\n'
        "halt\n"
    ),
}


class SaveLoadTest(EngineTestCase):
    def band(self, window, top=370, bottom=395):
        shot = self.shot(window)
        return shot.rgb[top * shot.width * 3:bottom * shot.width * 3]

    def keys(self, *keys):
        """Keys to whatever holds the keyboard now (an open menu)."""
        for key in keys:
            self.x.run("xdotool", "key", key)
            time.sleep(0.1)

    def close(self, window, proc):
        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        self.x.click(dialog, *OK_BUTTON)
        self.assertEqual(wait_exit(proc), 0)

    def test_save_from_the_game_menu_and_load_it_from_the_title_after_a_restart(self):
        game, proc = self.launch(GAME)
        window = self.x.wait_window("Torvane")
        time.sleep(1.5)  # the title fades in
        self.x.click(window, *NEW_GAME)
        time.sleep(1.5)
        page = self.band(window)

        # Right click, "ＳＡＶＥ" (the sixth item), slot 3.
        self.x.click(window, 320, 200, button=3)
        time.sleep(0.5)
        self.keys(*["Down"] * 6, "Right", "Down", "Down", "Return")
        dialog = self.x.wait_window("セーブコメント")
        # Its frame's top-left corner lies on the main window's client point
        # (166, 204): the client area starts just inside the frame.
        mx, my, _, _ = self.x.geometry(window)
        dx, dy, dw, dh = self.x.geometry(dialog)
        self.assertEqual((dw, dh), (308, 72))
        self.assertTrue(166 <= dx - mx <= 176 and 204 <= dy - my <= 244, (dx - mx, dy - my))
        self.x.run("xdotool", "type", "--delay", "50", "e2e save")
        time.sleep(0.3)
        self.x.click(dialog, *SAVE_BUTTON)
        self.x.wait_window("セーブコメント", gone=True)

        slot = game.wait_read("Save03.dat", lambda data: data[:1] == b"\x01")
        self.assertEqual(len(slot), 1376)
        comment = slot[1350:1376].decode("utf-16-le").rstrip("\0")
        self.assertEqual(comment, "e2e save")
        for other in (1, 2, 4):
            self.assertEqual(game.read(f"Save{other:02d}.dat")[0], 0, other)
        # The game goes on after the save.
        self.x.click(window, 320, 200)
        time.sleep(1.0)
        self.assertNotEqual(self.band(window), page)
        self.close(window, proc)

        proc = self.start(game)
        window = self.x.wait_window("Torvane")
        time.sleep(1.5)
        self.x.click(window, *LOAD)
        time.sleep(0.5)
        # The load menu covers the title from client (320, 120) on.
        shot = self.shot(window)
        self.assertEqual(shot.pixel(316, 116), TITLE_COLOUR)
        self.assertNotEqual(shot.pixel(324, 124), TITLE_COLOUR)
        self.assertEqual(shot.pixel(316, 124), TITLE_COLOUR)
        # Only the used slot can be chosen: the first step down lands on it.
        self.keys("Down", "Return")
        time.sleep(2.0)  # the restore fades in over 1000 ms, then the page types
        self.assertEqual(self.band(window), page, "the saved page is not shown again")
        self.close(window, proc)

    def test_return_to_title_asks_on_the_main_window(self):
        game, proc = self.launch(GAME)
        window = self.x.wait_window("Torvane")
        time.sleep(1.5)
        self.x.click(window, *NEW_GAME)
        time.sleep(1.5)
        self.assertNotEqual(self.shot(window).pixel(100, 100), TITLE_COLOUR)

        # Right click, "タイトルへ戻る": the tenth item that can be chosen.
        self.x.click(window, 320, 200, button=3)
        time.sleep(0.5)
        self.keys(*["Down"] * 10, "Return")
        dialog = self.x.wait_window("確認")
        mx, my, mw, mh = self.x.geometry(window)
        dx, dy, dw, dh = self.x.geometry(dialog)
        # Centred on the main window, give or take the frames.
        self.assertLessEqual(abs((dx + dw // 2) - (mx + mw // 2)), 12)
        self.assertLessEqual(abs((dy + dh // 2) - (my + mh // 2)), 30)
        self.x.click(dialog, *OK_BUTTON)
        self.x.wait_window("確認", gone=True)
        time.sleep(1.5)
        self.assertEqual(self.shot(window).pixel(100, 100), TITLE_COLOUR)
        self.close(window, proc)


if __name__ == "__main__":
    unittest.main()
