"""The demo game's three endings, recorded in the real engine, replayed
headless: every screen must match its kept digest. A change that alters a
screen fails with that screen named and its pictures before and after.
Bad journals end with a message that says what is wrong and where, and a
replay writes nothing into the game directory."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
KIT = os.environ.get("TORVANE_KIT")
GAME = os.path.abspath(os.environ.get("TORVANE_GAME_DIR", "."))
# The pictures of the last replay that matched, kept in the build directory:
# the "before" of a later failure.
SCREENS = os.environ.get("TORVANE_REPLAY_SCREENS", os.path.join(tempfile.gettempdir(), "torvane-replay-screens"))
ENDINGS = ("three-friends", "himawari", "hotaru")
MISMATCH = re.compile(r"screen (\d+) \((\w+), message (\d+), tick (\d+)\) differs")


def replay(game, journal, *args):
    proc = subprocess.run([KIT, "replay", game, journal, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    return proc.returncode, proc.stdout, proc.stderr


def inflates(data):
    try:
        return len(zlib.decompressobj().decompress(data)) > 100
    except zlib.error:
        return False


def journal_path(name):
    return os.path.join(HERE, name + ".journal")


def tree(path):
    """Every file below `path` with its size and time of change."""
    out = {}
    for root, _, names in os.walk(path):
        for n in names:
            st = os.lstat(os.path.join(root, n))
            out[os.path.relpath(os.path.join(root, n), path)] = (st.st_size, st.st_mtime_ns, st.st_mode)
    return out


def picture_of(directory, number):
    if not os.path.isdir(directory):
        return None
    for name in sorted(os.listdir(directory)):
        if name.startswith(f"{number:04d}-"):
            return os.path.join(directory, name)
    return None


def check_ending(game, name, now_dir):
    """Replays one ending against its kept screens; returns a failure text
    naming the screen and both pictures, or None."""
    kept = os.path.join(HERE, name + ".screens")
    shutil.rmtree(now_dir, ignore_errors=True)
    code, _, err = replay(game, journal_path(name), "--hashes", kept, "--shots", now_dir)
    if code == 0:
        return None
    text = f"{name}: {err.strip()}"
    found = MISMATCH.search(err)
    if found:
        number = int(found.group(1))
        before = picture_of(os.path.join(SCREENS, name), number)
        text += f"\n  after:  {picture_of(now_dir, number)}"
        text += (f"\n  before: {before}" if before else
                 "\n  before: no picture in this build; replay the journal on the game that "
                 "matched with --shots DIR")
    return text


class ReplayTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="torvane-replay-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_the_three_endings_replay_to_their_kept_screens(self):
        before = tree(GAME)
        for name in ENDINGS:
            with self.subTest(ending=name):
                now_dir = os.path.join(self.tmp, name)
                failure = check_ending(GAME, name, now_dir)
                self.assertIsNone(failure, failure)
                # The pictures of a replay that matched are the next failure's "before".
                shutil.rmtree(os.path.join(SCREENS, name), ignore_errors=True)
                shutil.copytree(now_dir, os.path.join(SCREENS, name))
        self.assertEqual(tree(GAME), before, "the replay wrote into the game directory")

    def changed_game(self):
        """The demo with one word of the prologue's first page changed."""
        game = os.path.join(self.tmp, "game")
        os.mkdir(game)
        for name in os.listdir(GAME):
            source = os.path.join(GAME, name)
            if name == "MSG.dat":
                shutil.copy2(source, os.path.join(game, name))
            elif os.path.isdir(source) or name.endswith(".ifx") or name == "VFN.dat":
                os.symlink(source, os.path.join(game, name))
        with open(os.path.join(game, "MSG.dat"), "r+b") as f:
            data = f.read()
            old = "五年ぶりに".encode("utf-16-le")
            self.assertTrue(old in data, "the prologue's first page is not in MSG.dat")
            f.seek(data.index(old))
            f.write("六年ぶりに".encode("utf-16-le"))
        return game

    def test_a_changed_message_fails_naming_its_page_with_both_pictures(self):
        name = "three-friends"
        # The matching run leaves the pictures that the failure calls "before".
        self.assertIsNone(check_ending(GAME, name, os.path.join(SCREENS, name)))
        failure = check_ending(self.changed_game(), name, os.path.join(self.tmp, "now"))
        self.assertIsNotNone(failure)
        self.assertIn("MSG.dat: digest", failure)
        # The prologue's first page is the second screen, after the title.
        found = MISMATCH.search(failure)
        self.assertIsNotNone(found, failure)
        self.assertEqual((found.group(1), found.group(2), found.group(3)), ("2", "page", "65"))
        after = re.search(r"after:  (\S+)", failure).group(1)
        before = re.search(r"before: (\S+)", failure).group(1)
        self.assertTrue(os.path.isfile(after) and os.path.isfile(before), failure)
        with open(after, "rb") as a, open(before, "rb") as b:
            self.assertNotEqual(a.read(), b.read())

    def test_a_replay_without_kept_screens_refuses_other_data_files(self):
        code, _, err = replay(self.changed_game(), journal_path("three-friends"))
        self.assertEqual(code, 1)
        self.assertIn("recorded on other data files", err)
        self.assertIn("MSG.dat", err)

    def bad_journal(self, data):
        path = os.path.join(self.tmp, "bad.journal")
        with open(path, "wb") as f:
            f.write(data)
        return replay(GAME, path)

    def test_bad_journals_say_what_is_wrong_and_where(self):
        with open(journal_path("three-friends"), "rb") as f:
            good = f.read()
        cases = {
            "cut short": (good[:len(good) // 2], 2, r"cut short.*at byte \d+"),
            "not a journal": (b"P6\n640 480\n255\n" + good[16:], 2, r"not a Torvane journal"),
            "another format": (good[:8] + b"\x09" + good[9:], 2, r"journal format 9, this engine reads formats 1 to 2"),
            "a stray byte": (good[:len(good) * 3 // 5] + b"\x55" + good[len(good) * 3 // 5:], None,
                             r"(tick|byte) \d+"),
        }
        for what, (data, want, pattern) in cases.items():
            with self.subTest(what):
                code, _, err = self.bad_journal(data)
                self.assertNotEqual(code, 0, err)
                if want is not None:
                    self.assertEqual(code, want, err)
                self.assertRegex(err, pattern)

    def test_a_journal_that_is_no_file_is_refused_at_once_naming_it(self):
        folder = os.path.join(self.tmp, "folder.journal")
        os.mkdir(folder)
        pipe = os.path.join(self.tmp, "pipe.journal")
        os.mkfifo(pipe)
        for path, why in ((folder, "a folder"), (pipe, "a named pipe")):
            with self.subTest(why):
                # A pipe nobody writes is not waited on.
                proc = subprocess.run([KIT, "replay", GAME, path], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, timeout=60)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertIn(f"torvane-kit: error: cannot replay ({path}: ", proc.stderr)
                self.assertIn(why + ", not a regular file", proc.stderr)

    def test_records_that_inflate_beyond_any_session_are_refused_with_where(self):
        with open(journal_path("hotaru"), "rb") as f:
            good = f.read()
        # The records are the deflated stream after the header: in their place,
        # 64 MiB of one record the replay takes and goes on from (the held
        # keys, none), packed a thousand to one.
        start = next(i for i in range(8, len(good))
                     if good[i:i + 2] == b"\x78\x9c" and inflates(good[i:]))
        bomb = zlib.compressobj()
        packed = bomb.compress(b"\x41\x00" * (32 << 20)) + bomb.flush()
        code, _, err = self.bad_journal(good[:start] + packed)
        self.assertEqual(code, 2, err)
        self.assertRegex(err, r"the records inflate to more than \d+ bytes.*at byte \d+")

    def test_a_journal_of_another_build_replays_with_a_warning(self):
        with open(journal_path("hotaru"), "rb") as f:
            data = bytearray(f.read())
        # The build's name follows the format number as a length and its letters.
        length = data[9]
        data[10:10 + length] = b"x" * length
        code, _, err = self.bad_journal(bytes(data))
        self.assertEqual(code, 0, err)
        self.assertIn("recorded by build " + "x" * length, err)

    def test_until_stops_at_the_tick(self):
        code, out, err = replay(GAME, journal_path("hotaru"), "--until", "500")
        self.assertEqual(code, 0, err)
        self.assertIn("stopped at tick 500", err)
        ticks = [int(line.split()[0]) for line in out.splitlines()]
        self.assertTrue(ticks and max(ticks) <= 500)


if __name__ == "__main__":
    unittest.main()
