#!/usr/bin/env python3
"""From saving a source to the page shown again, on the demo game under Xvfb.

Usage: live_reload.py ENGINE KIT GAME_DIR PROJECT_DIR [--edits N]

GAME_DIR is the built demo game (build/game), PROJECT_DIR its kit project
(build/demo/project). Both are copied; the copy of the game gets the debug
window's marker file, so the engine runs as its author's. `torvane-kit watch`
watches the copied project while the engine shows the prologue's third page;
each edit changes a line of that page, saved as editors save (a new file
renamed over the old), alternating between two texts.

For each edit: the time from the rename to the watch's build done (its own
report) and to the new text on screen (the window read with xwd every few
ms, so the figure is late by at most one read). Side by side in the same
run: a full `torvane-kit build` of the same project, which makes every
picture again, against the watch's rebuild, which does not.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xharness import GameDir, XSession  # noqa: E402

MARKER = "開発用窓表示許可札.txt"
NEW_GAME = (550, 230)
IDLE_POINT = (320, 382)
PROLOGUE = os.path.join("scripts", "0101-prologue.tvs")
TEXTS = ("僕、湊がこの町に戻ってきたのは、去年の", "僕、湊がこの町へ帰ってきたのは、昨年の")


def band(x, window):
    """The message window's text, left of the wait marker: rows 370..469,
    columns 0..559 of the window, as xwd dumps them."""
    dump = subprocess.run(["xwd", "-silent", "-id", str(window)], env=x.env, check=True,
                          stdout=subprocess.PIPE).stdout
    header_size, = struct.unpack_from(">I", dump, 0)
    bits_per_pixel, bytes_per_line = struct.unpack_from(">II", dump, 44)
    ncolors, = struct.unpack_from(">I", dump, 76)
    start = header_size + ncolors * 12
    step = bits_per_pixel // 8
    return b"".join(dump[start + y * bytes_per_line:start + y * bytes_per_line + 560 * step]
                    for y in range(370, 470))


def settle(x, window, timeout=15):
    last, deadline = None, time.time() + timeout
    while time.time() < deadline:
        now = band(x, window)
        if now == last:
            return now
        last = now
        time.sleep(0.3)
    raise SystemExit("the page did not settle")


def lines_of(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("kit")
    ap.add_argument("game")
    ap.add_argument("project")
    ap.add_argument("--edits", type=int, default=6)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="torvane-live-")
    x = XSession()
    procs = []
    try:
        project = os.path.join(work, "project")
        shutil.copytree(args.project, project)
        game = GameDir(args.engine)
        for name in ("SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat"):
            shutil.copy2(os.path.join(args.game, name), game.file(name))
        for name in ("Sound", "VOICE"):
            shutil.copytree(os.path.join(args.game, name), game.file(name))
        open(game.file(MARKER), "w").close()

        # A full build of the same project, for the side-by-side figure.
        full = []
        for _ in range(3):
            start = time.perf_counter()
            subprocess.run([args.kit, "build", project, "-o", os.path.join(work, "full")],
                           check=True, stdout=subprocess.DEVNULL)
            full.append((time.perf_counter() - start) * 1000)
            shutil.rmtree(os.path.join(work, "full"))

        out = os.path.join(work, "watch.out")
        with open(out, "w") as o:
            watch = subprocess.Popen([args.kit, "watch", project, game.path], stdout=o,
                                     stderr=subprocess.DEVNULL)
        procs.append(watch)
        while not any("watching" in line for line in lines_of(out)):
            time.sleep(0.05)

        engine = subprocess.Popen([game.file("Torvane")], cwd="/", env=x.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(engine)
        window = x.wait_window("Torvane")
        time.sleep(2.0)
        x.click(window, *IDLE_POINT)
        x.click(window, *NEW_GAME)
        time.sleep(4.0)
        for _ in range(2):
            x.click(window, *IDLE_POINT)
            time.sleep(2.5)
        shown = settle(x, window)

        source = os.path.join(project, PROLOGUE)
        with open(source, encoding="utf-8") as f:
            text = f.read()
        builds, screens = [], []
        for edit in range(args.edits):
            new = text.replace(TEXTS[0], TEXTS[(edit + 1) % 2])
            with open(source + ".new", "w", encoding="utf-8") as f:
                f.write(new)
            time.sleep(0.5)  # the machine idle again before the clock starts
            reports = len(lines_of(out))
            start = time.perf_counter()
            os.rename(source + ".new", source)
            built = None
            while time.perf_counter() - start < 10:
                if built is None and len(lines_of(out)) > reports:
                    built = (time.perf_counter() - start) * 1000
                now = band(x, window)
                if now != shown:
                    screens.append((time.perf_counter() - start) * 1000)
                    shown = now
                    break
            else:
                raise SystemExit(f"edit {edit + 1}: the page did not change")
            while len(lines_of(out)) <= reports:
                time.sleep(0.01)
            builds.append(built if built is not None else screens[-1])
            time.sleep(0.5)
            shown = settle(x, window)
        rebuilds = [int(line.split("built in ")[1].split(" ms")[0])
                    for line in lines_of(out)[2:] if "built in " in line and "MSG.dat" in line]

        def row(name, values):
            print(f"{name:<36} min {min(values):7.0f}  median {statistics.median(values):7.0f}"
                  f"  max {max(values):7.0f} ms")

        print(f"{args.edits} edits of the third page of the demo game's prologue")
        row("save to page shown", screens)
        row("save to the watch's build done", builds)
        row("watch rebuild (its own report)", rebuilds)
        row("full torvane-kit build", full)
        print(f"full build / watch rebuild: {statistics.median(full) / statistics.median(rebuilds):.1f}x")
    finally:
        for p in procs:
            p.kill()
        x.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
