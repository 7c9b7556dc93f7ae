"""An author's loop on the demo game: with the debug window's marker file in
the game folder, `torvane-kit watch` rebuilds an edited page and the running
engine shows it in place, on the same page and picture; a broken build leaves
the game playing. Without the marker file the engine watches nothing."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from xharness import EngineTestCase, GameDir

MARKER = "開発用窓表示許可札.txt"
NEW_GAME = (550, 230)
IDLE_POINT = (320, 382)
MESSAGE_BAND = (370, 470)
PROLOGUE = os.path.join("scripts", "0101-prologue.tvs")
PAGE3_LINE = "僕、湊がこの町に戻ってきたのは、去年の"
PAGE3_EDIT = "僕、湊がこの町へ帰ってきたのは、昨年の"


def inotify_fds(pid):
    """How many inotify instances the process holds."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            count += os.readlink(f"/proc/{pid}/fd/{fd}") == "anon_inode:inotify"
        except OSError:
            pass
    return count


def save_by_rename(path, text):
    """As an editor saves: a new file renamed over the old one."""
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.rename(path + ".new", path)


class LiveReloadTest(EngineTestCase):
    def band(self, window):
        """The text of the message window (left of the wait marker, which
        moves on its own), and the picture above the window."""
        top, bottom = MESSAGE_BAND
        shot = self.shot(window)
        text = b"".join(shot.rgb[(y * shot.width) * 3:(y * shot.width + 560) * 3] for y in range(top, bottom))
        return text, shot.rgb[:360 * shot.width * 3]

    def wait_band(self, window, differs_from, timeout):
        """The message band once it differs from `differs_from` and stays the
        same for two looks (a page typed out), or None."""
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            band, _ = self.band(window)
            if band != differs_from and band == last:
                return band
            last = band
            time.sleep(0.25)
        return None

    def wait_output(self, path, text, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            with open(path, encoding="utf-8", errors="replace") as f:
                if text in f.read():
                    return
            time.sleep(0.05)
        with open(path, encoding="utf-8", errors="replace") as f:
            self.fail(f"no '{text}' in {path}: {f.read()}")

    def test_an_edited_page_is_shown_in_place_and_a_broken_build_changes_nothing(self):
        made = os.environ["TORVANE_GAME_DIR"]
        project = tempfile.mkdtemp(prefix="torvane-project-")
        self.addCleanup(shutil.rmtree, project, True)
        shutil.copytree(os.path.join(os.environ["TORVANE_BUILD_DIR"], "demo", "project"), project,
                        dirs_exist_ok=True)
        game = GameDir(self.engine)
        self.addCleanup(game.remove)
        game.copy_game(made)
        open(game.file(MARKER), "w").close()

        logs = tempfile.mkdtemp(prefix="torvane-watch-")
        self.addCleanup(shutil.rmtree, logs, True)
        out, err = os.path.join(logs, "watch.out"), os.path.join(logs, "watch.err")
        with open(out, "w") as o, open(err, "w") as e:
            watch = subprocess.Popen([os.environ["TORVANE_KIT"], "watch", project, game.path],
                                     stdout=o, stderr=e)
        self.addCleanup(lambda: watch.poll() is None and watch.kill())
        self.wait_output(out, "watching")

        proc = self.start(game)
        window = self.x.wait_window("Torvane")
        self.assertTrue(self.x.wait_window("DebugWindow"))
        self.assertGreater(inotify_fds(proc.pid), 0, "author mode watches the game folder")
        time.sleep(2.0)  # the title fades in
        self.x.click(window, *IDLE_POINT)
        self.x.click(window, *NEW_GAME)
        page = None
        for n in range(3):
            if n:
                self.x.click(window, *IDLE_POINT)
            page = self.wait_band(window, page, 15)
            self.assertIsNotNone(page, f"page {n + 1} did not settle")
        _, picture = self.band(window)

        source = os.path.join(project, PROLOGUE)
        with open(source, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(PAGE3_LINE, text)
        save_by_rename(source, text.replace(PAGE3_LINE, PAGE3_EDIT))
        self.wait_output(out, "MSG.dat")
        edited = self.wait_band(window, page, 10)
        self.assertIsNotNone(edited, "the edited page was not shown")
        band, now = self.band(window)
        self.assertEqual(now, picture, "the picture above the message window changed")

        # A source with an error: the kit says where, the game plays on as it was.
        save_by_rename(source, text.replace(PAGE3_LINE, PAGE3_EDIT) + "  fly 3\n")
        self.wait_output(err, "0101-prologue.tvs:")
        self.wait_output(err, "unknown mnemonic 'fly'")
        time.sleep(0.5)
        band, now = self.band(window)
        self.assertEqual(band, edited)
        self.assertIsNone(proc.poll())

        # A data file written over by hand and cut short: refused once, on stderr.
        with open(game.file("MSG.dat"), "r+b") as f:
            f.truncate(805000)  # the index whole, the last pages cut off
        deadline = time.time() + 10
        while "Torvane: reload: MSG.dat" not in self.engine_log(proc) and time.time() < deadline:
            time.sleep(0.1)
        self.assertIn("the old data stays in use", self.engine_log(proc))
        self.assertEqual(self.band(window)[0], edited)
        # The next good build is taken.
        save_by_rename(source, text)
        self.wait_output(out, "MSG.dat", timeout=15)
        self.assertIsNotNone(self.wait_band(window, edited, 10), "the good build was not shown")
        self.assertEqual(self.band(window)[0], page)
        self.assertNotIn("Torvane: error:", self.engine_log(proc))

        watch.send_signal(signal.SIGINT)
        self.assertEqual(watch.wait(10), 0)

    def test_a_players_game_watches_nothing(self):
        game, proc = self.launch()
        self.x.wait_window("Torvane")
        time.sleep(1.0)
        self.assertEqual(inotify_fds(proc.pid), 0)


if __name__ == "__main__":
    unittest.main()
