"""Sessions of the demo game recorded in the real window, then replayed both
headless (torvane-kit replay) and in the window (TORVANE_REPLAY). Each replay
must end with exit status 0 on its line saying the save files are as
recorded, and the save files the recording left must be the very bytes the
journal's end describes: together these compare the replay's save files
with the recorded ones byte for byte (through a 64-bit digest)."""

import os
import re
import subprocess
import tempfile
import time

from xharness import EngineTestCase, GameDir, wait_exit
from xjournal import Journal, digest

MARKER = "開発用窓表示許可札.txt"
NEW_GAME = (550, 230)
CONTINUE = (550, 258)  # "つづきから": the title's load menu
OK_BUTTON = (89, 58)  # the close question's "OK"
SAVE_BUTTON = (181, 52)  # "セーブ" in the save comment dialog
# Game-menu items as the arrow keys reach them (separators are passed over).
SAVE_ITEM, LOAD_ITEM, OPTIONS_ITEM, TITLE_ITEM = 6, 7, 9, 10

HEADLESS_END = re.compile(r"^replayed (\d+) ticks and \d+ screens in \S+ s; "
                          r"the save files are as recorded$")
WINDOW_END = re.compile(r"^Torvane: replay: (?:.+: )?ended at tick (\d+); the save files are as recorded$")
DIVERGED = re.compile(r"tick (\d+): ")


def save_names(path):
    # The system file, the slots, the quick slot and the pictures beside them.
    return sorted(n for n in os.listdir(path)
                  if re.fullmatch(r"(Save\d\d|QuickSave)\.dat|(Save\d\d|QuickSave)\.bmp", n))


class RecordedSessionCase(EngineTestCase):
    """A test records one session of the demo game, then checks both replays."""

    def demo_game(self, author=False):
        """The built demo game in a directory of its own; with `author` the
        debug window's marker file lies beside it."""
        game = GameDir(self.engine)
        self.addCleanup(game.remove)
        game.copy_game(os.environ["TORVANE_GAME_DIR"])
        if author:
            open(game.file(MARKER), "w").close()
        return game

    def journal_path(self):
        fd, path = tempfile.mkstemp(prefix="torvane-e2e-", suffix=".journal")
        os.close(fd)
        self.addCleanup(os.remove, path)
        return path

    def record(self, game, journal):
        """Starts the engine recording into `journal`; the main window once shown."""
        proc = self.start(game, env=dict(self.x.env, TORVANE_RECORD=journal))
        window = self.x.wait_window("Torvane")
        time.sleep(2.5)  # the title fades in
        return proc, window

    # ---- the player's hands

    def keys(self, *keys, pause=0.15):
        """Keys to whatever holds the keyboard now (an open menu)."""
        for key in keys:
            self.x.run("xdotool", "key", key)
            time.sleep(pause)

    def menu(self, window, item, *then):
        """Right click on the game, the `item`-th entry of the game menu, and
        `then` in its submenu (Return on the entry itself without)."""
        self.x.click(window, 320, 200, button=3)
        time.sleep(0.6)
        self.keys(*["Down"] * item, *(then or ("Return",)))
        time.sleep(0.5)

    def save_to_slot(self, window, slot, comment):
        self.menu(window, SAVE_ITEM, "Right", *["Down"] * (slot - 1), "Return")
        dialog = self.x.wait_window("セーブコメント")
        self.x.run("xdotool", "type", "--delay", "50", comment)
        time.sleep(0.3)
        self.x.click(dialog, *SAVE_BUTTON)
        self.x.wait_window("セーブコメント", gone=True)

    def new_game(self, window):
        self.x.click(window, *NEW_GAME)
        time.sleep(2.5)  # the prologue fades in and its first page types

    def advance(self, window, pages=1):
        for _ in range(pages):
            self.x.click(window, 320, 300)
            time.sleep(0.8)

    def quit(self, window, proc):
        """The close box, "OK", and the engine exits cleanly."""
        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        time.sleep(0.3)
        self.x.click(dialog, *OK_BUTTON)
        self.assertEqual(wait_exit(proc, 20), 0, self.engine_log(proc))

    # ---- the checks

    def recorded(self, game, journal):
        """The journal of a finished session, after checking that its end
        describes exactly the save files the session left."""
        j = Journal(journal)
        self.assertIsNotNone(j.end, "the journal has no end record")
        names = save_names(game.path)
        self.assertEqual(sorted(j.end), names, "the journal's end names other save files")
        for name in names:
            data = game.read(name)
            self.assertEqual(j.end[name], (len(data), digest(data)),
                             f"the journal's end does not describe {name} as the session left it")
        return j

    def explain(self, j, message):
        """The divergence message with the journal's records around its tick."""
        found = DIVERGED.search(message)
        if not found:
            return message
        return f"{message}\nrecords around tick {found.group(1)}:\n{j.around(int(found.group(1)))}"

    @staticmethod
    def kit_replay(game, journal):
        return subprocess.run([os.environ["TORVANE_KIT"], "replay", game.path, journal],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def replay_headless(self, game, journal, j):
        """torvane-kit replay: exit 0, and the last line says the save files
        are as recorded after the journal's every tick. The ticks replayed."""
        proc = self.kit_replay(game, journal)
        lines = proc.stderr.strip().splitlines()
        last = lines[-1] if lines else ""
        self.assertEqual(proc.returncode, 0, self.explain(j, proc.stderr))
        found = HEADLESS_END.match(last)
        self.assertIsNotNone(found, proc.stderr)
        return int(found.group(1))

    def replay_in_window(self, game, journal, j):
        """The journal played in the real window from the game directory:
        exit 0, the last line says the save files are as recorded, and the
        game directory is left as it was. The ticks replayed."""
        before = {n: game.read(n) for n in save_names(game.path)}
        listing = sorted(os.listdir(game.path))
        proc = self.start(game, env=dict(self.x.env, TORVANE_REPLAY=journal))
        self.x.wait_window("Torvane")
        code = wait_exit(proc, 150)
        log = self.engine_log(proc)
        lines = log.strip().splitlines()
        last = lines[-1] if lines else ""
        self.assertEqual(code, 0, self.explain(j, log))
        found = WINDOW_END.match(last)
        self.assertIsNotNone(found, log)
        self.assertEqual(sorted(os.listdir(game.path)), listing,
                         "the replay wrote into the game directory")
        self.assertEqual({n: game.read(n) for n in before}, before,
                         "the replay changed the game's save files")
        return int(found.group(1))

    def check_replays(self, game, journal):
        """Both replays of a recorded session end with its save files."""
        j = self.recorded(game, journal)
        ticks = j.records[-1].tick
        self.assertEqual(self.replay_headless(game, journal, j), ticks)
        self.assertEqual(self.replay_in_window(game, journal, j), ticks)
        return j
