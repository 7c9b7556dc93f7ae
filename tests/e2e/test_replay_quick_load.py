"""F9 in a recorded session loads the quick save an earlier session made
with F5; the session replays to the recorded save files, both headless and
in the window."""

import time
import unittest

from xreplay import RecordedSessionCase

QUICK_SAVE = "QuickSave.dat"


class ReplayQuickLoadTest(RecordedSessionCase):
    # The journal's header keeps the slot files only, not QuickSave.dat: the
    # replay starts without the earlier session's quick save, F9 finds
    # nothing to load, and the replay stops with "replay diverged at tick N:
    # the journal holds a clock reading where the engine waits for the
    # window system" (the recorded load's first clock reading). Expected to
    # fail until the header holds the quick save.
    @unittest.expectedFailure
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
