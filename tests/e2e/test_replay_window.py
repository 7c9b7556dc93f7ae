"""A journal played back in the real window: the recorded session runs to
its end from the recorded save files, leaves the same Save00.dat as the
recording did, and writes nothing into the game directory."""

import os
import unittest
import zlib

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
                journal = os.path.join(JOURNALS, ending + ".journal")
                code, log = self.replay(journal)
                # Every word of a replay names its journal.
                self.assertIn(f"Torvane: replay: {journal}: ended at tick ", log)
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

    def test_a_journal_or_target_that_is_no_file_ends_the_start_naming_it(self):
        folder = self.game.file("folder.journal")
        os.mkdir(folder)
        pipe = self.game.file("pipe.journal")
        os.mkfifo(pipe)
        cases = [
            ("TORVANE_REPLAY", folder, "cannot replay", "a folder, not a regular file"),
            ("TORVANE_REPLAY", pipe, "cannot replay", "a named pipe, not a regular file"),
            ("TORVANE_RECORD", folder, "cannot record", "a folder, not a regular file"),
            ("TORVANE_RECORD", pipe, "cannot record", "a named pipe, not a regular file"),
        ]
        for variable, path, what, why in cases:
            with self.subTest(variable=variable, path=os.path.basename(path)):
                proc = self.start(self.game, env=dict(self.x.env, **{variable: path}))
                # A pipe is not waited on: the start ends at once.
                code = wait_exit(proc, 30)
                log = self.engine_log(proc)
                self.assertIn(f"Torvane: error: {what} ({path}: ", log)
                self.assertIn(why, log)
                self.assertEqual(code, 2, log)

    def test_a_journal_ending_before_the_window_ends_with_its_status(self):
        with open(os.path.join(JOURNALS, "three-friends.journal"), "rb") as f:
            data = f.read()
        # The header alone: the records are the deflated stream after it.
        start = next(i for i in range(8, len(data))
                     if data[i:i + 2] == b"\x78\x9c" and self.inflates(data[i:]))
        header = self.game.file("header.journal")
        with open(header, "wb") as f:
            f.write(data[:start])
        proc = self.start(self.game, env=dict(self.x.env, TORVANE_REPLAY=header))
        code = wait_exit(proc, 30)
        log = self.engine_log(proc)
        self.assertIn(header + ": the journal ends before the window was made", log)
        self.assertEqual(code, 1, log)

    @staticmethod
    def inflates(data):
        try:
            return len(zlib.decompressobj().decompress(data)) > 100
        except zlib.error:
            return False


if __name__ == "__main__":
    unittest.main()
