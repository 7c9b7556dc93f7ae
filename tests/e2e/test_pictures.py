"""The real engine shows a background and a masked character with a cut, then
cross-fades to another background; the window shows the blended bytes exactly."""

import time
import unittest

from xharness import EngineTestCase, wait_exit

BG1 = (200, 100, 50)    # red, green, blue
CHARA = (100, 150, 200)
COVER = 128             # every byte of the character's mask
BG2 = (30, 60, 90)

PROJECT = {
    "graphics.txt": (
        "100 solid:C86432:640x480\n"
        "101 solid:1E3C5A:640x480\n"
        "200 solid:6496C8:320x480 mask=solid:808080:320x480\n"),
    "scripts/0001.tvs": (
        "  bg 100\n"
        "  chara1 200 0\n"
        "  update 0 0        ; cut\n"
        "  wait 3000\n"
        "  bg 101\n"
        "  chara1 0 0\n"
        "  update 1 1        ; cross-fade, one second\n"
        "  halt\n"),
}


def blend(d, s, m):
    """One byte of the compositor: each quotient truncated on its own."""
    return d if m == 0 else (255 - m) * d // 255 + m * s // 255


class PicturesTest(EngineTestCase):
    def wait_for(self, window, x, y, colour, timeout=15.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            shot = self.shot(window)
            if shot.pixel(x, y) == colour:
                return shot.pixel
            time.sleep(0.05)
        self.fail(f"({x}, {y}) never showed {colour}; last {shot.pixel(x, y)}")

    def test_cut_shows_the_blend_then_the_fade_ends_on_the_new_scene(self):
        _, proc = self.launch(PROJECT)
        window = self.x.wait_window("Torvane")

        mixed = tuple(blend(d, s, COVER) for d, s in zip(BG1, CHARA))
        self.assertEqual(mixed, (149, 124, 124))
        pixel = self.wait_for(window, 320, 240, mixed)
        # The 320-pixel character is centred: columns 160..479 on every row.
        for x, y, expected in ((0, 0, BG1), (159, 100, BG1), (160, 100, mixed),
                               (479, 479, mixed), (480, 479, BG1), (639, 479, BG1)):
            self.assertEqual(pixel(x, y), expected, (x, y))

        pixel = self.wait_for(window, 320, 240, BG2)
        self.assertTrue(all(pixel(x, y) == BG2 for x in range(0, 640, 7)
                            for y in range(0, 480, 7)), "the fade ended off the new scene")

        proc.terminate()
        self.assertEqual(wait_exit(proc), 0)


if __name__ == "__main__":
    unittest.main()
