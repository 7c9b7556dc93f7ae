"""The settings dialog and the debug window in a recorded session replay to
the recorded save files, both headless and in the window: their controls
reach the engine only as events, so a replay that lost one would leave
another system file (or slot) than the session did."""

import struct
import time
import unittest

from xreplay import OPTIONS_ITEM, RecordedSessionCase

# The settings dialog's controls, in its client area.
EFFECTS_ON, EFFECTS_OFF = (24, 32), (112, 32)
SPEED_NORMAL, SPEED_FAST = (184, 32), (272, 32)
SLIDERS = {"MsgTime": (188, 84), "BgmVol": (188, 156), "VoiceVol": (188, 188),
           "SeVol": (188, 220)}
BACK = (277, 276)
# The debug window's controls, in its client area.
DUMP, MARK_ODD, MARK_EVEN, CLEAR_SEEN = (36, 180), (228, 20), (292, 20), (356, 20)
GAME_VARS, SYS_VARS = (80, 176), (80, 192)
NUMBER_FIELD, VALUE_FIELD, SET_VARIABLE = (200, 178), (292, 178), (356, 180)

# Each slider's position after Home and this many steps right: none is
# where a new system file has it (wait 7, BGM 7, voice 10, effects 10).
STEPS = {"MsgTime": 1, "BgmVol": 3, "VoiceVol": 4, "SeVol": 1}
# The system file: the message speed, effects, then the volumes and the wait.
SPEED_AT, EFFECTS_AT, VOICE_AT, BGM_AT, SE_AT, WAIT_AT = 15566, 15567, 15568, 15570, 15572, 15576
SEEN_AT, SEEN_COUNT = 1024, 2000
SYS_VAR, SYS_VALUE = 12, 345
GAME_VAR, GAME_VALUE = 7, -21
BGM_VOLUME = 5  # the BGM slider as a SettingChanged event names it


class ReplaySettingsTest(RecordedSessionCase):
    def settings(self, window):
        """Every control of "環境設定": each radio pair both ways and back,
        each slider to a place of its own, then "戻る"."""
        self.menu(window, OPTIONS_ITEM)
        dialog = self.x.wait_window("環境設定")
        time.sleep(0.3)
        for point in (EFFECTS_OFF, EFFECTS_ON, EFFECTS_OFF, SPEED_FAST, SPEED_NORMAL, SPEED_FAST):
            self.x.click(dialog, *point)
            time.sleep(0.2)
        for name, point in SLIDERS.items():
            self.x.click(dialog, *point)
            time.sleep(0.2)
            self.x.key(dialog, "Home", *["Right"] * STEPS[name])
            time.sleep(0.3)
        self.x.click(dialog, *BACK)
        self.x.wait_window("環境設定", gone=True)

    def type_into(self, debug, field, text):
        self.x.click(debug, *field)
        time.sleep(0.2)
        self.x.run("xdotool", "key", "ctrl+a")
        self.x.run("xdotool", "type", "--delay", "50", "--", text)
        time.sleep(0.2)

    def debug_buttons(self):
        """Every button of the debug window; "入力" once for a system and once
        for a game variable."""
        debug = self.x.wait_window("DebugWindow")
        for point in (MARK_EVEN, CLEAR_SEEN, MARK_ODD, DUMP):
            self.x.click(debug, *point)
            time.sleep(0.3)
        for radio, number, value in ((SYS_VARS, SYS_VAR, SYS_VALUE),
                                     (GAME_VARS, GAME_VAR, GAME_VALUE)):
            self.x.click(debug, *radio)
            time.sleep(0.2)
            self.type_into(debug, NUMBER_FIELD, str(number))
            self.type_into(debug, VALUE_FIELD, str(value))
            self.x.click(debug, *SET_VARIABLE)
            time.sleep(0.3)

    def test_every_setting_and_debug_button_replays_to_the_recorded_save_files(self):
        game = self.demo_game(author=True)
        journal = self.journal_path()
        proc, window = self.record(game, journal)
        self.new_game(window)
        self.settings(window)
        self.advance(window)
        self.debug_buttons()
        # The game variable set reaches a slot only through a save.
        self.save_to_slot(window, 1, "debug")
        self.advance(window)
        self.quit(window, proc)

        # The session left settings a new system file does not have, so a
        # replay that lost them would leave another Save00.dat.
        system = game.read("Save00.dat")
        self.assertEqual((system[SPEED_AT], system[EFFECTS_AT]), (0, 0))
        volumes = [struct.unpack_from("<h", system, at)[0]
                   for at in (WAIT_AT, BGM_AT, VOICE_AT, SE_AT)]
        self.assertEqual(volumes, [1 + STEPS["MsgTime"], STEPS["BgmVol"], STEPS["VoiceVol"],
                                   STEPS["SeVol"]])
        self.assertEqual(struct.unpack_from("<h", system, 2 * (SYS_VAR - 1))[0], SYS_VALUE)
        seen = system[SEEN_AT:SEEN_AT + SEEN_COUNT]
        self.assertTrue(all(seen[0::2]), "not every odd graphic is marked seen")

        j = self.check_replays(game, journal)
        # Every control arrived as an event the journal holds.
        settings = {r.fields[0] for r in j.door_calls("SettingChanged")}
        self.assertEqual(settings, set(range(9)))
        actions = [r.fields for r in j.door_calls("DebugAction")]
        self.assertEqual({a[0] for a in actions}, set(range(7)))
        self.assertIn([4, str(SYS_VAR), str(SYS_VALUE)], actions)
        self.assertIn([4, str(GAME_VAR), str(GAME_VALUE)], actions)

        # The comparison bites: the same session with the BGM slider's last
        # move landing elsewhere ends with another system file.
        bgm = [r for r in j.door_calls("SettingChanged") if r.fields[0] == BGM_VOLUME][-1]
        self.assertEqual(bgm.fields[1], STEPS["BgmVol"])
        changed = self.journal_path()
        j.write_changed(changed, bgm, 9)
        proc = self.kit_replay(game, changed)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertRegex(proc.stderr.strip().splitlines()[-1],
                         r"^at the end \(tick \d+\), save file Save00\.dat: digest ")


if __name__ == "__main__":
    unittest.main()
