"""The debug window: shown beside the game window only when the marker file
lies in the game directory, and its first label follows the pointer."""

import signal
import time
import unittest

from xharness import EngineTestCase, wait_exit

MARKER = "開発用窓表示許可札.txt"
# Label1 in the debug window's client area: the pointer over both windows.
LABEL1 = (8, 8, 188, 14)


class DebugWindowTest(EngineTestCase):
    def label1(self, window):
        shot = self.shot(window)
        x0, y0, w, h = LABEL1
        return tuple(shot.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w))

    def pointer_to(self, window, x, y):
        """Moves the pointer to a client point of `window` and lets a few ticks run."""
        wx, wy, _, _ = self.x.geometry(window)
        # Without --sync: that waits for the pointer to move, forever when it
        # is there already.
        self.x.run("xdotool", "mousemove", str(wx + x), str(wy + y))
        time.sleep(0.3)

    def wait_label(self, window, differs_from=None, equals=None, timeout=5.0):
        deadline = time.time() + timeout
        while True:
            shown = self.label1(window)
            if (differs_from is None or shown != differs_from) and \
                    (equals is None or shown == equals):
                return shown
            if time.time() > deadline:
                self.fail("Label1 did not follow the pointer")
            time.sleep(0.1)

    def test_marker_file_shows_the_window_with_the_pointer_position(self):
        _, proc = self.launch(change=lambda game: open(game.file(MARKER), "w").close())
        main = self.x.wait_window("Torvane")
        debug = self.x.wait_window("DebugWindow")
        dx, dy, dw, dh = self.x.geometry(debug)
        mx, my, mw, mh = self.x.geometry(main)
        self.assertEqual((dw, dh), (395, 203))
        self.assertEqual((mw, mh), (640, 480))
        # At the screen's top-left corner (inside the window manager's frame),
        # the game window in the middle of the screen where it always is.
        self.assertLess(dx, 16)
        self.assertLess(dy, 40)
        self.assertGreater(mx, 0)
        self.assertGreater(my + mh, dy + dh)

        # Label1 shows text, changes as the pointer moves over the game
        # window, and shows the same again when the pointer comes back.
        self.pointer_to(main, 100, 300)
        first = self.wait_label(debug)
        dark = sum(1 for rgb in first if max(rgb) < 100)
        self.assertGreater(dark, 20, "no text in Label1")
        self.pointer_to(main, 420, 410)
        self.wait_label(debug, differs_from=first)
        self.pointer_to(main, 100, 300)
        self.wait_label(debug, equals=first)

        self.assertIsNone(proc.poll())
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(proc), 0)

    def test_without_the_marker_file_the_window_never_appears(self):
        _, proc = self.launch()
        main = self.x.wait_window("Torvane")
        for step in range(8):
            self.pointer_to(main, 50 + 10 * step, 50)
            self.assertEqual(self.x.visible_windows("DebugWindow"), [])
        self.assertIsNone(proc.poll())
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(proc), 0)


if __name__ == "__main__":
    unittest.main()
