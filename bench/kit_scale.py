#!/usr/bin/env python3
"""The kit's commands on games of growing size, and how their cost grows.

Usage: kit_scale.py KIT [--before KIT] [--sizes S,M,L] [--runs N] [--work DIR]
                    [--keep] [--skip routes,watch,...]

For each size, make_large_game.py writes and builds a game under DIR (a
temporary folder unless given; L takes ~1 GB of disk there). Then, for each
kit given (--before first, so an older build runs beside the new one in the
same sitting), N runs of:

  check    `check GAME`: wall time and peak resident memory
  routes   `routes GAME`: wall time
  build    `build PROJECT` into a fresh folder: wall time
  watch    `watch PROJECT GAME`: from a script saved to the rebuild's report

Each figure is printed as min / median / max, and at the end the ratio of
the largest size to the smallest for each command, and of each kit to the
one given with --before.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd):
    """Wall seconds and peak resident MB of one command, which must succeed."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({proc.returncode}): {err}")
    return wall, usage.ru_maxrss / 1024


def watch_rebuild(kit, project, game, edits=2):
    """Seconds from a script saved to the watch's report of the rebuild."""
    proc = subprocess.Popen([kit, "watch", project, game], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, bufsize=1)
    times = []
    try:
        def built():
            for line in proc.stdout:
                if "built in" in line or "build failed" in line:
                    return line
            sys.exit("watch ended early")
        built()
        script = os.path.join(project, "scripts", "0001.tvs")
        with open(script, encoding="utf-8") as f:
            text = f.read()
        for k in range(edits):
            start = time.monotonic()
            with open(script + ".new", "w", encoding="utf-8") as f:
                f.write(text + f"; edit {k}\n")
            os.replace(script + ".new", script)
            line = built()
            if "failed" in line:
                sys.exit("the watch's rebuild failed")
            times.append(time.monotonic() - start)
        with open(script + ".new", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(script + ".new", script)
    finally:
        proc.terminate()
        proc.wait()
    return statistics.median(times)


def spread(values, scale=1.0, unit="s", digits=2):
    v = sorted(x * scale for x in values)
    return f"{v[0]:.{digits}f} / {statistics.median(v):.{digits}f} / {v[-1]:.{digits}f} {unit}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kit")
    parser.add_argument("--before", help="an older torvane-kit to time beside KIT")
    parser.add_argument("--sizes", default="S,M")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true", help="keep the games made")
    parser.add_argument("--skip", default="", help="commands not to time, comma separated")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    kits = ([("before", args.before)] if args.before else []) + [("now", args.kit)]
    sizes = args.sizes.split(",")
    work = args.work or tempfile.mkdtemp(prefix="torvane-kit-scale-")
    figures = {}  # (kit, size, command) -> [values]
    try:
        for size in sizes:
            out = os.path.join(work, size)
            if not os.path.exists(os.path.join(out, "game", "GRP.ifx")):
                subprocess.run([sys.executable, os.path.join(HERE, "make_large_game.py"),
                                args.kit, out, "--size", size], check=True)
            project, game = os.path.join(out, "project"), os.path.join(out, "game")
            mb = os.path.getsize(os.path.join(game, "GRP.ifx")) / 1e6
            print(f"\n{size}: GRP.ifx {mb:.0f} MB", flush=True)
            for _ in range(args.runs):
                for name, kit in kits:
                    def put(cmd, value):
                        figures.setdefault((name, size, cmd), []).append(value)
                    if "check" not in skip:
                        wall, peak = run([kit, "check", game])
                        put("check", wall)
                        put("check MB", peak)
                    if "routes" not in skip:
                        put("routes", run([kit, "routes", game])[0])
                    if "build" not in skip:
                        fresh = os.path.join(out, "fresh")
                        shutil.rmtree(fresh, ignore_errors=True)
                        put("build", run([kit, "build", project, "-o", fresh])[0])
                        shutil.rmtree(fresh, ignore_errors=True)
                    if "watch" not in skip:
                        copy = os.path.join(out, "watched")
                        shutil.rmtree(copy, ignore_errors=True)
                        shutil.copytree(game, copy)
                        put("watch", watch_rebuild(kit, project, copy))
                        shutil.rmtree(copy, ignore_errors=True)
            for name, _ in kits:
                for cmd in ("check", "check MB", "routes", "build", "watch"):
                    values = figures.get((name, size, cmd))
                    if not values:
                        continue
                    text = spread(values, unit="MB", digits=0) if cmd == "check MB" else spread(values)
                    print(f"  {name:6} {cmd:9} {text}  (min / median / max of {len(values)})",
                          flush=True)
        print("\nRatios of medians")
        for name, _ in kits:
            for cmd in ("check", "check MB", "routes", "build", "watch"):
                first = figures.get((name, sizes[0], cmd))
                last = figures.get((name, sizes[-1], cmd))
                if first and last and len(sizes) > 1:
                    print(f"  {name:6} {cmd:9} {sizes[-1]}/{sizes[0]} = "
                          f"{statistics.median(last) / statistics.median(first):.1f}x")
        if args.before:
            for size in sizes:
                for cmd in ("check", "check MB", "routes", "build", "watch"):
                    old = figures.get(("before", size, cmd))
                    new = figures.get(("now", size, cmd))
                    if old and new:
                        ratios = sorted(n / o for n, o in zip(new, old))
                        print(f"  now/before {size} {cmd:9} {spread(ratios, unit='x')} "
                              "(run by run)")
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
