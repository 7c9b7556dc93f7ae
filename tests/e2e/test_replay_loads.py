"""Loads recorded in the real window replay to the recorded save files, both
headless and in the window: a slot loaded from the title after a save and a
return to the title, and a slot loaded from the game menu."""

import time
import unittest

from xreplay import CONTINUE, LOAD_ITEM, OK_BUTTON, TITLE_ITEM, RecordedSessionCase


class ReplayLoadsTest(RecordedSessionCase):
    def slot_comment(self, game, slot):
        data = game.read(f"Save{slot:02d}.dat")
        self.assertEqual(data[0], 1, f"slot {slot} was not saved")
        return data[1350:1376].decode("utf-16-le").rstrip("\0")

    def test_a_slot_saved_then_loaded_from_the_title(self):
        game = self.demo_game()
        journal = self.journal_path()
        proc, window = self.record(game, journal)
        self.new_game(window)
        self.advance(window, 2)
        self.save_to_slot(window, 3, "title load")
        # "タイトルへ戻る" asks first.
        self.menu(window, TITLE_ITEM)
        dialog = self.x.wait_window("確認")
        self.x.click(dialog, *OK_BUTTON)
        self.x.wait_window("確認", gone=True)
        time.sleep(2.5)  # the title fades in
        # "つづきから": only slot 3 is used, the first step down lands on it.
        self.x.click(window, *CONTINUE)
        time.sleep(0.6)
        self.keys("Down", "Return")
        time.sleep(2.5)  # the restore fades in, then the page types
        self.advance(window)
        self.quit(window, proc)
        self.assertEqual(self.slot_comment(game, 3), "title load")

        j = self.check_replays(game, journal)
        picks = [(r.name, r.fields) for r in j.door_calls() if r.name.endswith("Picked")]
        self.assertIn(("SlotPicked", [1, 3]), picks)   # the save list, slot 3
        self.assertIn(("MenuPicked", [12]), picks)     # ReturnToTitle
        self.assertIn(("SlotPicked", [3, 3]), picks)   # the title's load list, slot 3

    def test_a_slot_loaded_from_the_game_menu(self):
        game = self.demo_game()
        journal = self.journal_path()
        proc, window = self.record(game, journal)
        self.new_game(window)
        self.advance(window)
        self.save_to_slot(window, 2, "menu load")
        self.advance(window, 3)
        # "ＬＯＡＤ": only slot 2 is used, the submenu opens on it.
        self.menu(window, LOAD_ITEM, "Right", "Return")
        time.sleep(2.0)
        self.advance(window)
        self.quit(window, proc)
        self.assertEqual(self.slot_comment(game, 2), "menu load")

        j = self.check_replays(game, journal)
        picks = [(r.name, r.fields) for r in j.door_calls() if r.name == "SlotPicked"]
        self.assertEqual(picks, [("SlotPicked", [1, 2]), ("SlotPicked", [2, 2])])


if __name__ == "__main__":
    unittest.main()
