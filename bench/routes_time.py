#!/usr/bin/env python3
"""Time of torvane-kit routes: the whole exploration of a game.

Usage: routes_time.py KIT [GAME_DIR ...] [--runs N] [--chapters C]
Times the example project (built fresh), a made-up branching story of C
chapters (ten pages and one two-row choice each; the rows meet again, and
every tenth chapter one row counts, so that states split as well as merge)
and any game directories given. Reports, for each, the median of N runs:
the program's wall time and the exploration's own time from its closing
note.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
EXAMPLE = os.path.join(TOP, "tools", "kit", "example")


def write_story(project, chapters):
    shutil.copytree(EXAMPLE, project)
    lines = ["label TITLE", "  title"]
    messages = []
    for c in range(chapters):
        for p in range(10):
            lines.append(f'  msg "第{c + 1}章の{p + 1}頁。" "二行目。"')
        lines += [f"  select {1000 + c}", f"  jeq g1 1 L{c}", f'  msg "右 {c}"',
                  f"  jump J{c}", f"L{c}:", f'  msg "左 {c}"']
        if c % 10 == 9:
            lines.append(f"  add g{20 + c // 10} 1")
        lines.append(f"J{c}:")
        messages.append(f"@{1000 + c}\n左へ\n右へ\n")
    lines += ['  msg "おわり"', "  title"]
    for name in os.listdir(os.path.join(project, "scripts")):
        os.remove(os.path.join(project, "scripts", name))
    with open(os.path.join(project, "scripts", "0001.tvs"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(project, "messages.txt"), "w", encoding="utf-8") as f:
        f.write("".join(messages))


def time_routes(kit, game, runs):
    walls, explored, summary = [], [], ""
    for _ in range(runs):
        start = time.monotonic()
        out = subprocess.run([kit, "routes", game], check=True, capture_output=True,
                             text=True).stdout
        walls.append((time.monotonic() - start) * 1000)
        explored.append(int(re.search(r"Explored in (\d+) ms", out).group(1)))
        summary = out.splitlines()[0]
    return statistics.median(walls), statistics.median(explored), summary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kit")
    parser.add_argument("games", nargs="*")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--chapters", type=int, default=30)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([args.kit, "build", EXAMPLE, "-o", os.path.join(tmp, "example")],
                       check=True)
        write_story(os.path.join(tmp, "story"), args.chapters)
        subprocess.run([args.kit, "build", os.path.join(tmp, "story"), "-o",
                        os.path.join(tmp, "story-game")], check=True)
        games = [("example", os.path.join(tmp, "example")),
                 (f"story of {args.chapters} chapters", os.path.join(tmp, "story-game"))]
        games += [(g, g) for g in args.games]
        for name, game in games:
            wall, explored, summary = time_routes(args.kit, game, args.runs)
            print(f"{name}: {wall:.0f} ms in all, {explored:.0f} ms exploring "
                  f"(median of {args.runs})\n  {summary}")


if __name__ == "__main__":
    main()
