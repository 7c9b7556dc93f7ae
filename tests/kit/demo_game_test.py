"""The demo game as built: no faults on any path, three endings each reached
by some choices, every album unlock the story promises set on a path; a mix
with headroom, choice rows that read clearly, album pages that show only
what the story has, and long dashes drawn as one line."""

import array
import io
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
import wave

KIT = os.environ["TORVANE_KIT"]
GAME = os.environ["TORVANE_GAME_DIR"]
PROJECT = os.environ["TORVANE_GAME_PROJECT"]
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game")
SCRIPTS = os.path.join(SOURCE, "scripts")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import mix_check  # noqa: E402


def section(listing, title):
    """The indented lines under a heading of the routes listing."""
    lines = listing.split("\n")
    start = lines.index(title) + 1
    out = []
    for line in lines[start:]:
        if not line.startswith(" "):
            break
        out.append(line)
    return out


class DemoGameRoutes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.listing = subprocess.run([KIT, "routes", GAME], check=True, capture_output=True,
                                     text=True).stdout

    def test_check_with_routes_finds_no_fault_and_no_page_left_unshown(self):
        result = subprocess.run([KIT, "check", GAME, "--routes"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_three_endings_each_with_its_own_last_page(self):
        endings = [line for line in section(self.listing, "Endings")
                   if line.startswith("  title return")]
        last_pages = sorted(re.search(r"──(.+)　おわり──", line).group(1) for line in endings)
        self.assertEqual(last_pages, ["ひまわりの約束", "三人の花火", "蛍の手紙"])

    def test_scene_and_cg_album_unlocks_are_reached(self):
        cells = {line.split()[0] for line in section(self.listing, "SysVar cells set")}
        self.assertEqual(cells, {"s101", "s104", "s105", "s130"})
        shown = "\n".join(section(self.listing, "Graphics shown"))
        for entry in ("221: CG album page 1 entry 1", "227: CG album page 1 entry 2",
                      "229: CG album page 1 entry 3", "225: CG album page 1 entry 4",
                      "223: CG album page 1 entry 5",
                      "279: CG album page 1 entry 7", "280: CG album page 1 entry 7 variant 2"):
            self.assertIn(entry, shown)
        self.assertEqual(section(self.listing, "Warnings"), ["  (none)"])

    def test_listing_and_graph_are_the_same_with_every_page_and_picture_drawn(self):
        with tempfile.TemporaryDirectory() as tmp:
            outputs = []
            for extra in ([], ["--draw"]):
                dot = os.path.join(tmp, f"routes{len(extra)}.dot")
                out = subprocess.run([KIT, "routes", GAME, "--dot", dot] + extra, check=True,
                                     capture_output=True, text=True).stdout
                with open(dot, encoding="utf-8") as f:
                    graph = f.read()
                # The closing note tells the time taken, the one line that may differ.
                outputs.append((re.sub(r"Explored in \d+ ms", "", out), graph))
        self.assertIn("digraph routes", outputs[0][1])
        self.assertEqual(outputs[0], outputs[1])


def pixels(path):
    """The RGB bytes of a picture, row after row, and its width."""
    width = int(subprocess.run(["identify", "-format", "%w", path], check=True, capture_output=True,
                               text=True).stdout)
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return rgb, width


def rect(picture, left, top, width, height):
    rgb, stride = picture
    return b"".join(rgb[((top + y) * stride + left) * 3:((top + y) * stride + left + width) * 3]
                    for y in range(height))


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


class DemoGamePictures(unittest.TestCase):
    def picture(self, name):
        return pixels(os.path.join(PROJECT, "pictures", name + ".png"))

    def test_choice_rows_read_clearly_on_the_message_glass_over_any_scene(self):
        frame, mask = self.picture("frame"), self.picture("frame-mask")
        worst_grey, worst_lime = 99.0, 99.0
        for y in range(10, 110):  # the four choice rows
            row = rect(frame, 32, y, 577, 1)
            self.assertEqual(set(rect(mask, 32, y, 577, 1)), {255}, f"the scene shows through row {y}")
            for colour in {row[i:i + 3] for i in range(0, len(row), 3)}:
                worst_grey = min(worst_grey, contrast(colour, (0x80, 0x80, 0x80)))
                worst_lime = min(worst_lime, contrast(colour, (0, 0xFF, 0)))
        self.assertGreaterEqual(worst_grey, 4.5)
        self.assertGreaterEqual(worst_lime, 7.0)

    def test_album_squares_without_an_entry_show_nothing_and_entries_show_their_frames(self):
        # Entries of page 1 that the story unlocks; every other square, on
        # every page, holds no picture, so the lock tile must vanish into it.
        entries = {"cg": {1, 2, 3, 4, 5, 7}, "scene": {1, 2, 3, 7}}
        columns = {"cg": (344, 488), "scene": (56, 200)}
        for page in range(1, 8):
            parts = self.picture(f"album-parts-{page}")
            lock = rect(parts, 0, 40, 96, 72)
            for kind in ("cg", "scene"):
                background = self.picture(f"album-{kind}-{page}")
                for e in range(10):
                    x, y = columns[kind][e // 5], 28 + 88 * (e % 5)
                    with self.subTest(page=page, album=kind, entry=e + 1):
                        square = rect(background, x, y, 96, 72)
                        ring = rect(background, x - 3, y - 3, 102, 1)
                        if page == 1 and e + 1 in entries[kind]:
                            self.assertTrue(square != lock, "an entry of the story shows no picture")
                            self.assertTrue(ring != rect(background, x - 3, y - 5, 102, 1),
                                            "an entry of the story has no frame")
                        else:
                            self.assertTrue(square == lock, "a square without an entry shows through its lock")

    def test_long_dashes_are_written_with_the_bar_the_font_draws_edge_to_edge(self):
        with open(os.path.join(GAME, "MSG.dat"), "rb") as f:
            text = f.read()[800000:].decode("utf-16-le", errors="replace")
        self.assertIn("──", text)
        for dash in ("―", "—"):
            self.assertNotIn(dash, text)


class DemoGameMix(unittest.TestCase):
    def test_every_ending_stays_below_one_db_under_full_scale_with_the_voice_over_the_music(self):
        out = io.StringIO()
        failures = mix_check.report(SCRIPTS, os.path.join(GAME, "Sound"), os.path.join(GAME, "VOICE"), out)
        self.assertEqual(failures, [], out.getvalue())
        endings = {line.split()[0] for line in out.getvalue().splitlines()[1:]}
        self.assertEqual(endings, {"NANAMI", "HOTARU", "THREE"})


def write_wave(path, peak, seconds=0.5, rate=22050):
    """A sine at 440 Hz whose peak is `peak` of full scale."""
    frames = array.array("h", (round(peak * 32767 * math.sin(2 * math.pi * 440 * i / rate))
                               for i in range(int(seconds * rate))))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames.tobytes())


class MixCheck(unittest.TestCase):
    """The measurement on small games: what may sound together is added at
    the default volume positions (music 7.5 dB down, effects and voice full)."""

    MUSIC = 10 ** (-750 / 2000)

    def measure(self, route, levels):
        with tempfile.TemporaryDirectory() as d:
            for sub in ("scripts", "sound", "voice"):
                os.mkdir(os.path.join(d, sub))
            with open(os.path.join(d, "scripts", "0001.tvs"), "w") as f:
                f.write("label TITLE\n  title\nSTART:\n  callscript 101 ROUTE\n  title\n")
            with open(os.path.join(d, "scripts", "0101.tvs"), "w") as f:
                f.write("label ROUTE\n" + route + "\n  return\n")
            for name, peak in levels.items():
                write_wave(os.path.join(d, "voice" if name.startswith("v") else "sound", name + ".wav"), peak)
            out = io.StringIO()
            failures = mix_check.report(*(os.path.join(d, s) for s in ("scripts", "sound", "voice")), out)
        loudest = float(out.getvalue().splitlines()[1].split()[2])
        return loudest, failures

    def test_sounds_that_can_overlap_are_added(self):
        levels = {"M01": 0.5, "S01": 0.2, "S02": 0.2, "v1": 0.3}
        cases = [
            # a one-shot effect still rings when a reader clicks on to a voiced page
            ("  bgm 1 1 1\n  se1 1 1\n  se2 2 0\n  msg \"a\"\n  msg \"b\" voice=v1", 0.5 * self.MUSIC + 0.7),
            # an effect stopped before the voice is not counted
            ("  bgm 1 1 1\n  se1 1 1\n  se2 2 0\n  se2 0 0\n  msg \"b\" voice=v1", 0.5 * self.MUSIC + 0.5),
            # the voice goes on under music started after its page
            ("  msg \"b\" voice=v1\n  bgm 1 1 1", 0.5 * self.MUSIC + 0.3),
            # only the loudest branch of a choice counts
            ("  bgm 1 1 1\n  select \"x\" \"y\"\n  jeq g1 2 LOUD\n  msg \"a\"\n  return\nLOUD:\n"
             "  se1 1 1\n  msg \"b\" voice=v1", 0.5 * self.MUSIC + 0.5),
        ]
        for route, expected in cases:
            with self.subTest(route=route):
                loudest, _ = self.measure(route, levels)
                self.assertAlmostEqual(loudest, 20 * math.log10(expected), delta=0.05)

    def test_a_mix_that_reaches_the_ceiling_or_buries_the_voice_fails(self):
        route = "  bgm 1 1 1\n  se1 1 1\n  msg \"a\" voice=v1"
        _, failures = self.measure(route, {"M01": 0.3, "S01": 0.3, "v1": 0.7})
        self.assertTrue(any("reaches" in f for f in failures), failures)
        _, failures = self.measure(route, {"M01": 0.9, "S01": 0.05, "v1": 0.3})
        self.assertTrue(any("above the music" in f for f in failures), failures)
        _, failures = self.measure(route, {"M01": 0.3, "S01": 0.05, "v1": 0.4})
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
