#!/usr/bin/env python3
"""What recording costs and what replaying gives, side by side in one run.

    bench/record_replay.py build/game/Torvane build/torvane-kit build/game [--seconds 10]

Under Xvfb, the demo game is played twice in each round, once plainly and
once with TORVANE_RECORD, the same way: a page left waiting, then pages
skipped with Ctrl held (a click on the first row at every choice). The
engine's CPU (from the scheduler's own count) is compared for both parts,
and the journal's size given per minute of play. Then the kept journals of
the three endings are replayed headless with torvane-kit: screens per
second and the time for all three.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from xharness import GameDir, XSession  # noqa: E402
from startup_idle import cpu_seconds  # noqa: E402

NEW_GAME = (550, 230)
FIRST_ROW = (200, 382)
JOURNALS = os.path.join(HERE, "..", "tests", "replay")


def play(x, engine, made, seconds, journal=None):
    """(waiting % of a core, skipping % of a core, seconds played)."""
    game = GameDir(engine)
    try:
        for name in ("SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat"):
            shutil.copy2(os.path.join(made, name), game.file(name))
        for name in ("Sound", "VOICE"):
            shutil.copytree(os.path.join(made, name), game.file(name))
        env = dict(x.env)
        if journal:
            env["TORVANE_RECORD"] = journal
        started = time.time()
        proc = subprocess.Popen([game.file("Torvane")], cwd="/", env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = x.wait_window("Torvane")
        time.sleep(2.5)
        x.click(window, *NEW_GAME)
        time.sleep(4.0)  # the first page is typed and waits
        before = cpu_seconds(proc.pid)
        time.sleep(seconds)
        waiting = (cpu_seconds(proc.pid) - before) / seconds * 100
        x.run("xdotool", "keydown", "ctrl")
        before = cpu_seconds(proc.pid)
        end = time.time() + seconds
        while time.time() < end:
            time.sleep(1.0)
            x.click(window, *FIRST_ROW)
        skipping = (cpu_seconds(proc.pid) - before) / seconds * 100
        x.run("xdotool", "keyup", "ctrl")
        proc.terminate()
        proc.wait(20)
        return waiting, skipping, time.time() - started
    finally:
        game.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("kit")
    parser.add_argument("game")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()

    x = XSession()
    tmp = tempfile.mkdtemp(prefix="torvane-bench-")
    results = {"plain": [], "record": []}
    sizes = []
    try:
        for _ in range(args.rounds):
            for mode in ("plain", "record"):
                journal = os.path.join(tmp, "session.journal") if mode == "record" else None
                waiting, skipping, played = play(x, args.engine, args.game, args.seconds, journal)
                results[mode].append((waiting, skipping))
                if journal:
                    sizes.append(os.path.getsize(journal) / (played / 60))
    finally:
        x.close()
        shutil.rmtree(tmp, ignore_errors=True)

    def median(mode, i):
        return statistics.median(r[i] for r in results[mode])

    print(f"engine CPU, % of one core (median of {args.rounds} rounds)")
    for i, part in enumerate(("a page waiting", "skipping")):
        plain, rec = median("plain", i), median("record", i)
        print(f"  {part:15s} plain {plain:6.2f}  recording {rec:6.2f}  overhead {rec - plain:+6.2f}")
    print(f"journal: {statistics.median(sizes) / 1024:.1f} KiB per minute of play "
          f"(a waiting page and skipping, half each)")

    screens = 0
    started = time.time()
    for name in ("three-friends", "himawari", "hotaru"):
        out = subprocess.run([args.kit, "replay", args.game, os.path.join(JOURNALS, name + ".journal")],
                             check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True).stdout
        screens += len(out.splitlines())
    took = time.time() - started
    print(f"headless replay: the three endings, {screens} screens in {took:.2f} s "
          f"({screens / took:.0f} screens a second)")


if __name__ == "__main__":
    main()
