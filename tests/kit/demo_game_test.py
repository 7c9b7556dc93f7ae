"""The demo game as built: no faults on any path, three endings each reached
by some choices, and every album unlock the story promises set on a path."""

import os
import re
import subprocess
import unittest

KIT = os.environ["TORVANE_KIT"]
GAME = os.environ["TORVANE_GAME_DIR"]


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


if __name__ == "__main__":
    unittest.main()
