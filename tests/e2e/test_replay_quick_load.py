"""F9 in a recorded session loads the quick save an earlier session made
with F5; the session replays to the recorded save files, both headless and
in the window."""

import time
import unittest

from xreplay import RecordedSessionCase

QUICK_SAVE = "QuickSave.dat"


class ReplayQuickLoadTest(RecordedSessionCase):
    # The journal's header holds the quick save an earlier session left, so
    # F9 loads the same game in the replay.
    def test_a_quick_load_of_an_earlier_sessions_quick_save(self):
        game = self.demo_game()
        # The earlier session, not recorded: F5 a few pages in.
        proc = self.start(game)
        window = self.x.wait_window("Torvane")
        time.sleep(2.5)
        self.new_game(window)
        self.advance(window, 3)
        self.x.key(window, "F5")
        quick = game.wait_read(QUICK_SAVE, lambda data: data[:1] == b"\x01")
        self.quit(window, proc)

        journal = self.journal_path()
        proc, window = self.record(game, journal)
        self.new_game(window)
        self.x.key(window, "F9")
        time.sleep(2.5)  # the restore fades in
        self.advance(window)
        self.quit(window, proc)
        self.assertEqual(game.read(QUICK_SAVE), quick)
        j = self.check_replays(game, journal)
        # The main window's F9.
        self.assertIn(("KeyPressed", [0, 3]), [(r.name, r.fields) for r in j.door_calls()])


if __name__ == "__main__":
    unittest.main()
