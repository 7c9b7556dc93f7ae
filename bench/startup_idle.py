#!/usr/bin/env python3
"""Start-up time, idle CPU and peak memory of the real engine under Xvfb.

Usage: startup_idle.py ENGINE KIT [--runs N] [--idle SECONDS]
Builds a game whose first script halts, starts the engine N times and
reports the median time from process start to the window being mapped, then
lets one instance idle (window shown and active) and reports the CPU it used
and its peak resident memory.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xharness import IDLE_GAME, GameDir, XSession  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def time_to_map(x, engine):
    """Milliseconds from starting the engine to the first window mapped on the
    screen, seen through the server's own events so nothing polls meanwhile."""
    watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=x.env,
                               stdout=subprocess.PIPE, text=True, bufsize=1)
    time.sleep(0.3)  # let it select the events before the engine starts
    start = time.perf_counter()
    proc = subprocess.Popen([engine], env=x.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for line in watcher.stdout:
        if line.startswith("MapNotify"):
            elapsed = (time.perf_counter() - start) * 1000
            break
    else:
        raise SystemExit("the window did not appear")
    watcher.terminate()
    watcher.wait()
    x.wait_window("Torvane")
    return proc, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("kit")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=20.0)
    args = parser.parse_args()
    os.environ["TORVANE_KIT"] = args.kit

    x = XSession()
    game = GameDir(args.engine, IDLE_GAME)
    try:
        times = []
        for _ in range(args.runs):
            proc, elapsed = time_to_map(x, game.file("Torvane"))
            times.append(elapsed)
            proc.terminate()
            proc.wait(10)

        proc = subprocess.Popen([game.file("Torvane")], env=x.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = x.wait_window("Torvane")
        x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        time.sleep(2)  # past start-up and the first ticks
        before = cpu_seconds(proc.pid)
        t0 = time.perf_counter()
        time.sleep(args.idle)
        used = cpu_seconds(proc.pid) - before
        elapsed = time.perf_counter() - t0
        peak = peak_rss_mb(proc.pid)
        proc.terminate()
        proc.wait(10)
    finally:
        game.remove()
        x.close()

    print(f"window shown after: median {statistics.median(times):.0f} ms "
          f"(runs: {', '.join(f'{t:.0f}' for t in times)})")
    print(f"idle CPU over {elapsed:.0f} s: {100 * used / elapsed:.2f} % of one core")
    print(f"peak memory (VmHWM): {peak:.1f} MB")


if __name__ == "__main__":
    main()
