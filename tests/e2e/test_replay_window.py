"""A journal played back in the real window: the recorded session runs to
its end from the recorded save files, leaves the same Save00.dat as the
recording did, and writes nothing into the game directory."""

import os
import unittest

from xharness import EngineTestCase, GameDir, wait_exit

JOURNALS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "replay")


class ReplayWindowTest(EngineTestCase):
    def setUp(self):
        self.game = GameDir(self.engine)
        self.addCleanup(self.game.remove)
        made = os.environ["TORVANE_GAME_DIR"]
        self.game.copy_game(made)

    def replay(self, journal):
        before = sorted(os.listdir(self.game.path))
        proc = self.start(self.game, env=dict(self.x.env, TORVANE_REPLAY=journal))
        self.x.wait_window("Torvane")
        code = wait_exit(proc, 120)
        self.assertEqual(sorted(os.listdir(self.game.path)), before,
                         "the replay wrote into the game directory")
        return code, self.engine_log(proc)

    def test_each_ending_replays_in_the_window_to_the_recorded_save_files(self):
        for ending in ("three-friends", "himawari", "hotaru"):
            with self.subTest(ending=ending):
                code, log = self.replay(os.path.join(JOURNALS, ending + ".journal"))
                self.assertIn("the save files are as recorded", log)
                self.assertEqual(code, 0, log)

    def test_a_journal_cut_short_stops_with_where(self):
        with open(os.path.join(JOURNALS, "three-friends.journal"), "rb") as f:
            data = f.read()
        cut = self.game.file("cut.journal")
        with open(cut, "wb") as f:
            f.write(data[:len(data) // 2])
        code, log = self.replay(cut)
        self.assertRegex(log, r"cut short.*at byte \d+")
        self.assertEqual(code, 1, log)


if __name__ == "__main__":
    unittest.main()
