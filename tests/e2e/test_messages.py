"""Messages and a choice in the real engine: text in the window, clicks that
advance, and the second choice taking the script down its branch."""

import struct
import time
import unittest

from xharness import EngineTestCase, wait_exit
OK_BUTTON = (89, 58)

GAME = {
    "graphics.txt": (
        "10 solid:202040:640x480\n"
        "11 solid:101830:640x120 mask=solid:B0B0B0:640x120\n"
        "100 solid:6080B0:640x480 jpeg\n"
    ),
    "scripts/0001.tvs": (
        "bg 100\n"
        "update 0 0\n"
        'msg "一ページ目の文章です。"\n'
        'msg "二ページ目の文章です。" "二行目もあります。"\n'
        'select "海へ行く" "山へ行く"\n'
        "jeq g1 2 SECOND\n"
        "set s10 1\n"
        "jump DONE\n"
        "SECOND:\n"
        "set s10 2\n"
        "DONE:\n"
        'msg "おしまい。"\n'
        "halt\n"
    ),
}


class MessagesTest(EngineTestCase):
    @staticmethod
    def bright(shot, top, bottom, left=32, right=608):
        """Near-white pixels in the band: drawn text."""
        w, rgb = shot.width, shot.rgb
        count = 0
        for y in range(top, bottom):
            for x in range(left, right):
                i = (y * w + x) * 3
                if rgb[i] > 200 and rgb[i + 1] > 200 and rgb[i + 2] > 200:
                    count += 1
        return count

    def band(self, shot, top, bottom):
        return shot.rgb[top * shot.width * 3:bottom * shot.width * 3]

    def test_pages_advance_and_the_second_choice_takes_its_branch(self):
        game, proc = self.launch(GAME)
        window = self.x.wait_window("Torvane")
        time.sleep(1.5)

        first = self.shot(window)
        self.assertGreater(self.bright(first, 370, 395), 200, "page 1 has no text")
        self.assertEqual(self.bright(first, 395, 470), 0, "page 1 has one line")
        self.assertEqual(self.bright(first, 0, 360, 0, 640), 0, "text outside the window")

        self.x.click(window, 320, 200)
        time.sleep(1.0)
        second = self.shot(window)
        self.assertGreater(self.bright(second, 395, 420), 200, "page 2 line 2 missing")
        self.assertNotEqual(self.band(first, 370, 395), self.band(second, 370, 395))

        self.x.click(window, 320, 200)
        time.sleep(1.0)
        # The choices are gray until the mouse is over one: no white text.
        self.x.click(window, 100, 407)  # row 2
        time.sleep(1.0)
        last = self.shot(window)
        self.assertGreater(self.bright(last, 370, 395), 100, "the closing page is missing")
        self.assertEqual(self.bright(last, 395, 470), 0)

        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        self.x.click(dialog, *OK_BUTTON)
        self.assertEqual(wait_exit(proc), 0)
        sysvars = struct.unpack_from("<512h", game.read("Save00.dat"), 0)
        self.assertEqual(sysvars[9], 2)  # SysVar[10]: the second branch ran


if __name__ == "__main__":
    unittest.main()
