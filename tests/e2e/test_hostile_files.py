"""The real engine with a game folder that holds what no data file should be:
a named pipe, a character device, a folder or a link loop in place of a data
file, a slot file or a sound file, and the largest picture the engine takes.
Nothing of it may freeze the engine: each shows its error box or is skipped
with a line on the terminal, and the close question and the termination
signal are answered at once."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

from xharness import EngineTestCase, wait_exit

from test_sound import SILENCE, MUSIC

# What each special file is made of: the engine refuses them all.
SPECIAL = {
    "named pipe": os.mkfifo,
    "character device": lambda path: os.symlink("/dev/zero", path),
    "folder": os.mkdir,
    "link loop": lambda path: os.symlink(os.path.basename(path), path),
}

# The error box of each, and the words the terminal line gives as the cause.
BOX_TEXT = {
    "named pipe": ("I/O エラー (22)", "a named pipe, not a regular file"),
    "character device": ("I/O エラー (22)", "a character device, not a regular file"),
    "folder": ("I/O エラー (21)", "a folder, not a regular file"),
    "link loop": ("I/O エラー (40)", "Too many levels of symbolic links"),
}

# Files whose failure stops the start-up with a box. A slot file is read only
# when a slot list opens; at start-up only one that is no file is made anew,
# which a folder or a link loop refuses.
START_FILES = ("SCR.ifx", "GRP.ifx", "MSG.dat", "Save00.dat")
SLOT_KINDS = ("folder", "link loop")

# Music, an effect and a voiced page, all asked for at once.
SOUND_GAME = {
    "scripts/0001.tvs": "bgm 3 1 0\nse1 5 0\nmsg 1\nhalt\n",
    "messages.txt": "@1 voice=hello\n声のある頁\n",
    "sound/M00.wav": SILENCE,
    "sound/M03.wav": MUSIC,
    "sound/S05.wav": SILENCE,
    "sound/B02.wav": SILENCE,
    "voice/hello.wav": SILENCE,
}
SOUND_FILES = ("Sound/M03.wav", "Sound/S05.wav", "Sound/B02.wav", "VOICE/hello.wav")

# The close question, the signal: each answered within this many seconds.
ANSWER_S = 1.0
# While the largest picture decodes over and over.
PICTURE_ANSWER_S = 0.5


def replace_with(game, name, kind):
    path = game.file(name)
    if os.path.lexists(path):
        os.remove(path)
    SPECIAL[kind](path)


class AnswerTestCase(EngineTestCase):
    def asks_at_once(self, proc, window, limit):
        """The close question comes within `limit` s and keeps the game when
        cancelled."""
        start = time.monotonic()
        self.x.request_close(window)
        dialog = self.x.wait_window("確認", timeout=10)
        self.assertLess(time.monotonic() - start, limit, "the close question came late")
        self.x.key(dialog, "Escape")
        self.x.wait_window("確認", gone=True)
        self.assertIsNone(proc.poll())

    def answers_at_once(self, proc, window, limit):
        """asks_at_once; SIGTERM then ends the engine within `limit` s."""
        self.asks_at_once(proc, window, limit)
        start = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(proc, 10), 0)
        self.assertLess(time.monotonic() - start, limit, "SIGTERM took too long")


class HostileFilesTest(AnswerTestCase):
    def box_then_answers(self, name, kind):
        game, proc = self.launch(change=lambda g: replace_with(g, name, kind))
        text, cause = BOX_TEXT[kind]
        box = self.x.wait_window("Torvane")
        self.assertNotEqual(self.x.geometry(box)[2:], (640, 480), "no error box")
        # The box keeps its text; the terminal line names the file and why.
        path = os.path.join(os.path.realpath(game.path), name)
        self.assertIn(f"Torvane: error: {text} ({path}: ", self.engine_log(proc))
        self.assertIn(cause, self.engine_log(proc))
        self.x.key(box, "Return")
        window = self.x.wait_window("Torvane")
        self.assertEqual(self.x.geometry(window)[2:], (640, 480))
        self.answers_at_once(proc, window, ANSWER_S)

    def test_a_data_or_save_file_that_is_no_file_shows_its_box(self):
        for kind in SPECIAL:
            for name in START_FILES + (("Save01.dat",) if kind in SLOT_KINDS else ()):
                with self.subTest(kind=kind, file=name):
                    self.box_then_answers(name, kind)

    def test_sound_files_that_are_no_files_are_skipped_and_named(self):
        for kind in SPECIAL:
            with self.subTest(kind=kind):
                def change(game):
                    for name in SOUND_FILES:
                        replace_with(game, name, kind)
                game, proc = self.launch(SOUND_GAME, change=change)
                window = self.x.wait_window("Torvane")
                self.assertEqual(self.x.geometry(window)[2:], (640, 480))
                # The page is on the screen: its voice was asked for.
                deadline = time.monotonic() + 10
                names = [os.path.join(os.path.realpath(game.path), n) for n in SOUND_FILES]
                while time.monotonic() < deadline:
                    log = self.engine_log(proc)
                    if all(f"Torvane: sound file skipped: {n}: " in log for n in names):
                        break
                    time.sleep(0.1)
                for n in names:
                    lines = [l for l in log.splitlines() if n in l]
                    self.assertEqual(len(lines), 1, log)
                    self.assertIn(BOX_TEXT[kind][1], lines[0])
                self.assertNotIn("Torvane: error:", log)
                self.answers_at_once(proc, window, ANSWER_S)

    def test_a_voice_table_that_is_no_file_means_no_voice(self):
        for kind in SPECIAL:
            with self.subTest(kind=kind):
                _, proc = self.launch(SOUND_GAME,
                                      change=lambda g: replace_with(g, "VFN.dat", kind))
                window = self.x.wait_window("Torvane")
                self.assertEqual(self.x.geometry(window)[2:], (640, 480))
                time.sleep(1)
                self.assertNotIn("Torvane: error:", self.engine_log(proc))
                self.answers_at_once(proc, window, ANSWER_S)


class LargestPictureTest(AnswerTestCase):
    """A progressive JPEG of 4096 x 4096 pixels, the most the engine takes,
    takes seconds to decode; the engine answers meanwhile."""

    COLOUR = (200, 100, 50)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="torvane-big-")
        cls.picture = os.path.join(cls.folder, "big.jpg")
        # Noise costs the decoder the most; the corner the screen shows is plain.
        subprocess.run(["convert", "-size", "4096x4096", "xc:white", "-type", "TrueColor",
                        "+noise", "Random",
                        "-fill", "#%02X%02X%02X" % cls.COLOUR,
                        "-draw", "rectangle 0,0 639,479", "-interlace", "Plane",
                        "-quality", "90", "-type", "TrueColor", cls.picture], check=True)

    @classmethod
    def tearDownClass(cls):
        os.remove(cls.picture)
        os.rmdir(cls.folder)
        super().tearDownClass()

    def test_close_question_and_signal_are_answered_while_it_decodes(self):
        with open(self.picture, "rb") as f:
            big = f.read()
        game = {
            "graphics.txt": "100 pictures/big.jpg jpeg\n",
            "pictures/big.jpg": big,
            "scripts/0001.tvs": "LOOP:\n  bg 100\n  update 0 0\n  jump LOOP\n",
        }
        _, proc = self.launch(game)
        window = self.x.wait_window("Torvane")
        # The picture shows: the round goes on, it is not refused.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            pixel = self.shot(window).pixel(320, 240)
            if all(abs(a - b) <= 4 for a, b in zip(pixel, self.COLOUR)):
                break
            time.sleep(0.2)
        self.assertTrue(all(abs(a - b) <= 4 for a, b in zip(pixel, self.COLOUR)), pixel)
        # Asked at different moments of the decodes that follow, and ended
        # in the middle of one.
        for pause in (0.0, 0.3, 0.6):
            time.sleep(pause)
            self.asks_at_once(proc, window, PICTURE_ANSWER_S)
        time.sleep(0.4)
        self.assertNotIn("Torvane: error:", self.engine_log(proc))
        self.answers_at_once(proc, window, PICTURE_ANSWER_S)


class SaveFolderLockTest(EngineTestCase):
    def test_a_second_engine_on_the_same_saves_ends_whatever_its_environment(self):
        parent = tempfile.mkdtemp(prefix="torvane-runtime-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", parent]))
        without = {k: v for k, v in self.x.env.items() if k != "XDG_RUNTIME_DIR"}
        missing = dict(self.x.env, XDG_RUNTIME_DIR=os.path.join(parent, "missing"))
        game, first = self.launch(env=without)
        self.x.wait_window("Torvane")
        for env in (missing, self.x.env):
            second = self.start(game, env=env)
            self.assertEqual(wait_exit(second, 5), 0)
        self.assertEqual(len(self.x.visible_windows("Torvane")), 1)
        self.assertIsNone(first.poll())
        first.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(first), 0)


if __name__ == "__main__":
    unittest.main()
