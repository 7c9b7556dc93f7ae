"""Saves in the real engine: each slot keeps a picture of the screen that the
load list shows beside its caption, and F5 and F9 save and load the quick
slot at once."""

import struct
import time
import unittest

from xharness import EngineTestCase, wait_exit

OK_BUTTON = (89, 58)
SAVE_BUTTON = (181, 52)  # "セーブ" in the comment dialog's client area
NEW_GAME = (550, 230)
LOAD = (550, 258)
SCENE = (0x60, 0x80, 0xB0)  # the saved page's background; the title has none of it

GAME = {
    "graphics.txt": (
        "10 solid:202040:640x480\n"
        "11 solid:101830:640x120 mask=solid:B0B0B0:640x120\n"
        "21 solid:304070:640x480\n"
        "22 solid:A0A0F0:640x480\n"
        "100 solid:6080B0:640x480\n"
        "101 solid:C09060:640x480\n"
    ),
    "scripts/0001.tvs": (
        "label TITLE\n"
        "title\n"
        "bg 100\n"
        "update 0 0\n"
        'msg "絵を残すページです。"\n'
        "bg 101\n"
        "update 0 0\n"
        'msg "次のページ。"\n'
        "halt\n"
    ),
}


def scene_pixels(shot):
    """How many pixels are close to the saved page's background."""
    count = 0
    rgb = shot.rgb
    for i in range(0, len(rgb) - 2, 3):
        if all(abs(rgb[i + k] - SCENE[k]) <= 8 for k in range(3)):
            count += 1
    return count


class SavePicturesTest(EngineTestCase):
    def keys(self, *keys):
        """Keys to whatever holds the keyboard now (an open menu)."""
        for key in keys:
            self.x.run("xdotool", "key", key)
            time.sleep(0.1)

    def band(self, window, top=370, bottom=395):
        shot = self.shot(window)
        return shot.rgb[top * shot.width * 3:bottom * shot.width * 3]

    def test_the_load_list_shows_the_picture_of_a_save_and_f5_f9_use_the_quick_slot(self):
        game, proc = self.launch(GAME)
        window = self.x.wait_window("Torvane")
        time.sleep(1.5)  # the title fades in
        # No save yet: the title's load list shows no picture. The whole
        # screen is looked at, since a list may reach beyond the window; the
        # window's frame may have a few pixels of the colour.
        self.x.click(window, *LOAD)
        time.sleep(0.5)
        before = scene_pixels(self.shot("root"))
        self.keys("Escape")
        time.sleep(0.3)

        self.x.click(window, *NEW_GAME)
        time.sleep(1.5)
        page = self.band(window)
        # Right click, "ＳＡＶＥ" (the sixth item), slot 3.
        self.x.click(window, 320, 200, button=3)
        time.sleep(0.5)
        self.keys(*["Down"] * 6, "Right", "Down", "Down", "Return")
        dialog = self.x.wait_window("セーブコメント")
        self.x.run("xdotool", "type", "--delay", "50", "picture")
        time.sleep(0.3)
        self.x.click(dialog, *SAVE_BUTTON)
        self.x.wait_window("セーブコメント", gone=True)
        picture = game.wait_read("Save03.bmp", lambda data: len(data) >= 26)
        self.assertEqual(picture[:2], b"BM")
        self.assertEqual(struct.unpack_from("<ii", picture, 18), (160, 120))

        # F5: the quick slot and its picture, with no dialog.
        self.x.key(window, "F5")
        quick = game.wait_read("QuickSave.dat", lambda data: data[:1] == b"\x01")
        self.assertEqual(len(quick), 1376)
        self.assertEqual(game.wait_read("QuickSave.bmp", lambda data: len(data) >= 2)[:2], b"BM")
        self.assertEqual(self.x.visible_windows("セーブコメント"), [])

        # On to the next page; F9 brings the saved one back.
        self.x.click(window, 320, 200)
        time.sleep(1.0)
        self.assertNotEqual(self.band(window), page)
        self.x.key(window, "F9")
        time.sleep(2.5)  # the restore fades in over 1000 ms, then the page types
        self.assertEqual(self.band(window), page, "the quick slot's page is not shown again")

        # Back at the title, its load list shows the save's picture.
        self.x.click(window, 320, 200, button=3)
        time.sleep(0.5)
        self.keys(*["Down"] * 10, "Return")
        dialog = self.x.wait_window("確認")
        self.x.click(dialog, *OK_BUTTON)
        self.x.wait_window("確認", gone=True)
        time.sleep(1.5)
        self.x.click(window, *LOAD)
        time.sleep(0.5)
        # On this small screen the picture is as small as an icon.
        self.assertGreater(scene_pixels(self.shot("root")), before + 60)
        self.keys("Escape")
        time.sleep(0.3)

        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        self.x.click(dialog, *OK_BUTTON)
        self.assertEqual(wait_exit(proc), 0)


if __name__ == "__main__":
    unittest.main()
