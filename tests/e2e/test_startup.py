"""The real engine in an X server: start-up, single instance, closing."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from xharness import EngineTestCase, wait_exit

# The dialog's buttons, in its client coordinates.
OK_BUTTON = (89, 58)
CANCEL_BUTTON = (183, 58)


class EngineTest(EngineTestCase):
    def close_with(self, window, button):
        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        _, _, w, h = self.x.geometry(dialog)
        self.assertEqual((w, h), (273, 82))
        self.x.click(dialog, *button)
        self.x.wait_window("確認", gone=True)


class StartupTest(EngineTest):
    def test_window_files_single_instance_and_confirmed_close(self):
        game, proc = self.launch()
        window = self.x.wait_window("Torvane")
        self.assertEqual(self.x.geometry(window)[2:], (640, 480))

        self.assertEqual(len(game.read("Save00.dat")), 15580)
        for slot in range(1, 31):
            self.assertEqual(len(game.read(f"Save{slot:02d}.dat")), 1376, slot)

        # A second start ends at once and leaves the first alone.
        second = subprocess.Popen([game.file("Torvane")], env=self.x.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(wait_exit(second, 5), 0)
        self.assertEqual(len(self.x.visible_windows("Torvane")), 1)
        self.assertIsNone(proc.poll())

        # The system file is written from memory at close: take it away first.
        os.remove(game.file("Save00.dat"))

        self.close_with(window, CANCEL_BUTTON)
        time.sleep(0.3)
        self.assertIsNone(proc.poll(), "キャンセル must keep the game running")
        self.assertFalse(os.path.exists(game.file("Save00.dat")))

        self.close_with(window, OK_BUTTON)
        self.assertEqual(wait_exit(proc), 0)
        sysfile = game.read("Save00.dat")
        self.assertEqual(len(sysfile), 15580)
        self.assertEqual(sysfile[15566:15580],
                         bytes([1, 1, 10, 0, 7, 0, 10, 0, 0, 0, 7, 0, 0, 0]))

    def test_close_question_shows_its_text(self):
        _, proc = self.launch()
        window = self.x.wait_window("Torvane")
        self.x.request_close(window)
        dialog = self.x.wait_window("確認")
        # The label's row holds dark text on the light dialog face.
        shot = self.shot(dialog)
        dark = sum(1 for x in range(12, 261) for y in range(14, 34) if max(shot.pixel(x, y)) < 100)
        self.assertGreater(dark, 100, "no text in the question's label")
        self.x.key(dialog, "Escape")
        self.x.wait_window("確認", gone=True)
        self.assertIsNone(proc.poll())
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(proc), 0)

    def test_termination_signal_closes_in_order_without_asking(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig):
                game, proc = self.launch()
                self.x.wait_window("Torvane")
                os.remove(game.file("Save00.dat"))
                proc.send_signal(sig)
                self.assertEqual(wait_exit(proc), 0)
                self.assertEqual(len(game.read("Save00.dat")), 15580)
                self.assertEqual(self.x.visible_windows("確認"), [])


class EnvironmentTest(EngineTest):
    def test_qt_options_on_the_command_line_change_nothing(self):
        for args in (["-qwindowtitle", "Other"], ["-platform", "offscreen"]):
            with self.subTest(args=args):
                _, proc = self.launch(args=args)
                window = self.x.wait_window("Torvane")
                self.assertEqual(self.x.geometry(window)[2:], (640, 480))
                proc.send_signal(signal.SIGTERM)
                self.assertEqual(wait_exit(proc), 0)
                self.x.wait_window("Torvane", gone=True)

    def test_a_missing_runtime_directory_still_allows_one_instance_only(self):
        parent = tempfile.mkdtemp(prefix="torvane-runtime-")
        self.addCleanup(shutil.rmtree, parent, True)
        env = dict(self.x.env, XDG_RUNTIME_DIR=os.path.join(parent, "missing"))
        game, first = self.launch(env=env)
        self.x.wait_window("Torvane")
        # By now the window system has made the directory the first one missed.
        second = self.start(game, env=env)
        self.assertEqual(wait_exit(second, 5), 0)
        self.assertEqual(len(self.x.visible_windows("Torvane")), 1)
        self.assertIsNone(first.poll())
        first.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(first), 0)


class MissingDataTest(EngineTest):
    def test_missing_archive_or_short_message_file_shows_the_error_and_stays_inert(self):
        def remove_grp(game):
            os.remove(game.file("GRP.ifx"))

        def cut_msg(game):
            os.truncate(game.file("MSG.dat"), 1000)

        for name, change, text, file in (
                ("missing GRP.ifx", remove_grp, "ファイルが見つかりません", "GRP.ifx"),
                ("short MSG.dat", cut_msg, "ファイルの末尾以降を読み込みました", "MSG.dat")):
            with self.subTest(name):
                game, proc = self.launch(change=change)
                # The error box comes first, before the main window.
                box = self.x.wait_window("Torvane")
                _, _, w, h = self.x.geometry(box)
                self.assertNotEqual((w, h), (640, 480))
                # Its text is in the log too, where it stays after the box,
                # with the file it concerns.
                path = os.path.join(os.path.realpath(game.path), file)
                self.assertIn(f"Torvane: error: {text} ({path}: ", self.engine_log(proc))
                self.x.key(box, "Return")
                window = self.x.wait_window("Torvane")
                self.assertEqual(self.x.geometry(window)[2:], (640, 480))
                time.sleep(0.3)
                self.assertIsNone(proc.poll())
                # Start-up stopped before the system file: none is made at close either.
                self.close_with(window, OK_BUTTON)
                self.assertEqual(wait_exit(proc), 0)
                self.assertFalse(os.path.exists(game.file("Save00.dat")))


if __name__ == "__main__":
    unittest.main()
