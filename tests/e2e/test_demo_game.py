"""The demo game that `make run` plays, in the real engine: a route through
the story from the title to an ending, advanced by auto-advance and the
skip mode, the album unlocks that ending leaves in the system file, and
the CG viewer and a scene's replay reached from the albums."""

import os
import struct
import time
import unittest

from xharness import EngineTestCase, GameDir, wait_exit

OK_BUTTON = (89, 58)
NEW_GAME = (550, 230)
CG_ALBUM = (550, 306)
SCENE_ALBUM = (550, 334)
IDLE_POINT = (320, 382)  # over no title button
MESSAGE_BAND = (370, 470)
WAIT_MARKER_X = 584  # the marker's cell ends the text rows
AUTO_WAIT_SEC = 15576  # offset in Save00.dat
GRAPHIC_SEEN = 1024
# Album entries on page 1 as (left, top) of their 96x72 thumbnails.
CG_WELCOME, CG_PROMISE, CG_SKETCH, CG_FIREWORKS = (344, 28), (344, 116), (344, 292), (488, 116)
SCENE_PROLOGUE, SCENE_NANAMI = (56, 28), (56, 116)
ALBUM_BACK = (60, 448)
NO_ENTRY = (320, 200)  # between the grid and the heading in both albums


def sys_var(data, n):
    return struct.unpack_from("<h", data, (n - 1) * 2)[0]


def graphic_seen(data, n):
    return data[GRAPHIC_SEEN + n - 1]


def tile(shot, left, top, width=96, height=72):
    """The pixels of a rectangle of the window, row after row."""
    return b"".join(shot.rgb[((top + y) * shot.width + left) * 3:((top + y) * shot.width + left + width) * 3]
                    for y in range(height))


def mean_colour(pixels):
    count = len(pixels) // 3
    return tuple(sum(pixels[c::3]) / count for c in range(3))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def changed_box(before, after):
    """(left, top, width, height) around every pixel that differs, or None."""
    rows = [y for y in range(len(before.rgb) // (3 * before.width))
            if tile(before, 0, y, before.width, 1) != tile(after, 0, y, after.width, 1)]
    if not rows:
        return None
    columns = [x for x in range(before.width)
               if any(before.pixel(x, y) != after.pixel(x, y) for y in range(rows[0], rows[-1] + 1))]
    return columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1


class DemoGameTest(EngineTestCase):
    def setUp(self):
        self.game = GameDir(self.engine)
        self.addCleanup(self.game.remove)
        made = os.environ["TORVANE_GAME_DIR"]
        self.game.copy_game(made)

    def close(self, window, proc):
        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        self.x.click(dialog, *OK_BUTTON)
        self.assertEqual(wait_exit(proc), 0)

    def menu(self, downs):
        """Right click on the page and take the menu's item number `downs`."""
        self.x.click(self.window, 320, 200, button=3)
        time.sleep(0.4)
        for key in ["Down"] * downs + ["Return"]:
            self.x.run("xdotool", "key", key)
            time.sleep(0.1)

    def band(self, shot):
        """The text of the message window: its rows without the wait marker's
        cell, whose animation would make a waiting page look like a new one."""
        top, bottom = MESSAGE_BAND
        return b"".join(shot.rgb[(y * shot.width) * 3:(y * shot.width + WAIT_MARKER_X) * 3]
                        for y in range(top, bottom))

    def choice_on_screen(self, shot):
        """Choice rows are drawn mid grey, the one under the cursor lime;
        message text is white, so enough of those colours means a choice."""
        count = 0
        for y in range(MESSAGE_BAND[0], MESSAGE_BAND[1], 2):
            for x in range(32, 608, 2):
                r, g, b = shot.pixel(x, y)
                grey = r == g == b and 120 <= r <= 136
                lime = g >= 250 and r <= 4 and b <= 4
                count += grey or lime
        return count > 40

    def wait_change(self, before, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            time.sleep(0.3)
            if self.band(self.shot(self.window)) != before:
                return True
        return False

    def test_a_route_to_the_three_friends_ending_unlocks_its_scene_and_pictures(self):
        # A first run writes the system file; auto-advance then waits one second a page.
        proc = self.start(self.game)
        window = self.x.wait_window("Torvane")
        time.sleep(1.0)
        self.close(window, proc)
        system = bytearray(self.game.read("Save00.dat"))
        self.assertEqual(sys_var(system, 130), 0)
        struct.pack_into("<h", system, AUTO_WAIT_SEC, 1)
        with open(self.game.file("Save00.dat"), "wb") as f:
            f.write(system)

        proc = self.start(self.game)
        self.window = window = self.x.wait_window("Torvane")
        time.sleep(2.0)  # the title fades in
        self.x.run("xdotool", "mousemove", "--sync", "0", "0")
        self.x.click(window, *IDLE_POINT)
        time.sleep(0.5)
        title = self.shot(window).rgb
        self.x.click(window, *NEW_GAME)
        time.sleep(4.0)  # the prologue fades in and types its first page

        # Auto-advance (the third item) turns pages with no input at all.
        self.menu(3)
        page = self.band(self.shot(window))
        self.assertTrue(self.wait_change(page, 10), "auto-advance did not turn the page")
        page = self.band(self.shot(window))
        self.assertTrue(self.wait_change(page, 10), "auto-advance stopped after one page")

        # Skip every message (the first item); a choice stops it, a click takes
        # the planned row, and skipping starts again on the next page.
        self.menu(1)
        rows = [1, 2, 3]  # the shop, Hotaru hears of the letters, invite both
        last = None
        deadline = time.time() + 240
        while True:
            self.assertLess(time.time(), deadline, f"no ending; rows left {rows}")
            time.sleep(0.5)
            shot = self.shot(window)
            if shot.rgb == title:
                break
            if self.choice_on_screen(shot):
                self.assertTrue(rows, "more choices than the route has")
                row = rows.pop(0)
                self.x.click(window, 200, 370 + 25 * (row - 1) + 12)
                time.sleep(1.0)
                last = None
                continue
            band = self.band(shot)
            if band == last:  # a page waits: skipping was ended by the choice's click
                self.menu(1)
            last = band
        self.assertEqual(rows, [], "the ending came before every choice was made")

        self.check_cg_album()
        self.check_scene_replay()
        self.close(window, proc)

        system = self.game.read("Save00.dat")
        # Scene album: the prologue and this ending, not the other two endings.
        self.assertEqual({n: sys_var(system, n) for n in (101, 104, 105, 130)},
                         {101: 1, 104: 0, 105: 0, 130: 1})
        # CG album: the welcome, the festival, the fireworks and their
        # photograph; not the pictures of the other routes.
        self.assertEqual({n: graphic_seen(system, n) for n in (221, 223, 225, 227, 229, 279, 280)},
                         {221: 1, 223: 1, 225: 0, 227: 0, 229: 0, 279: 1, 280: 1})

    def settled_shot(self, point=NO_ENTRY, wait=1.0):
        """The window once its fade is over, with the pointer at `point`."""
        wx, wy, _, _ = self.x.geometry(self.window)
        self.x.run("xdotool", "mousemove", "--sync", str(wx + point[0]), str(wy + point[1]))
        time.sleep(wait)
        return self.shot(self.window)

    def assert_lit_in_place(self, page, entry):
        """Pointing at an unlocked entry lights exactly its square."""
        lit = self.settled_shot((entry[0] + 48, entry[1] + 36), 0.3)
        self.assertEqual(changed_box(page, lit), (*entry, 96, 72))

    def check_cg_album(self):
        """Seen pictures show their thumbnails, unseen ones the same lock tile;
        the fireworks open full size, then their photograph, then the page."""
        self.x.click(self.window, *CG_ALBUM)
        page = self.settled_shot()
        locked = tile(page, *CG_PROMISE)
        self.assertEqual(tile(page, *CG_SKETCH), locked, "two locked entries look different")
        for entry in (CG_WELCOME, CG_FIREWORKS):
            self.assertNotEqual(tile(page, *entry), locked, f"seen entry at {entry} shows the lock tile")
        thumbnail = mean_colour(tile(page, *CG_FIREWORKS))
        self.assert_lit_in_place(page, CG_FIREWORKS)

        self.x.click(self.window, CG_FIREWORKS[0] + 48, CG_FIREWORKS[1] + 36)
        fireworks = self.settled_shot()
        whole = mean_colour(tile(fireworks, 0, 0, 640, 480))
        self.assertLess(distance(whole, thumbnail), 16, "the viewer does not show the entry's picture")
        self.assertGreater(distance(whole, mean_colour(tile(page, *CG_WELCOME))), 16)
        self.x.click(self.window, *NO_ENTRY)
        photograph = self.settled_shot()
        self.assertNotEqual(photograph.rgb, fireworks.rgb, "a click did not show the variant")
        self.assertNotEqual(photograph.rgb, page.rgb)
        self.x.click(self.window, *NO_ENTRY)
        self.assertEqual(self.settled_shot().rgb, page.rgb, "the viewer did not return to the page")
        self.x.click(self.window, *ALBUM_BACK)
        time.sleep(1.0)

    def check_scene_replay(self):
        """The prologue replays from the scene album and ends back on it."""
        self.x.click(self.window, *SCENE_ALBUM)
        album = self.settled_shot()
        self.assertNotEqual(tile(album, *SCENE_PROLOGUE), tile(album, *SCENE_NANAMI),
                            "the unlocked scene shows the lock tile")
        self.assert_lit_in_place(album, SCENE_PROLOGUE)
        self.x.click(self.window, SCENE_PROLOGUE[0] + 48, SCENE_PROLOGUE[1] + 36)
        time.sleep(2.0)  # the scene fades in and types its first page
        self.assertNotEqual(self.shot(self.window).rgb, album.rgb, "the replay did not start")
        # Skip to the scene's end; a menu opened while the page still types is
        # not there, so skipping is chosen again on a page that waits.
        self.menu(1)
        last = None
        deadline = time.time() + 20
        while True:
            self.assertLess(time.time(), deadline, "the replay did not end on the scene album")
            time.sleep(0.5)
            shot = self.shot(self.window)
            if shot.rgb == album.rgb:
                break
            band = self.band(shot)
            if band == last:
                self.menu(1)
            last = band


if __name__ == "__main__":
    unittest.main()
