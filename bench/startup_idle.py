#!/usr/bin/env python3
"""Start-up time and idle CPU of the real engine under Xvfb, optionally side
by side with another build of it.

Usage: startup_idle.py ENGINE KIT [--before ENGINE] [--runs N] [--idle SECONDS]

For each engine, alternating run by run so that both see the same load:
- start to window: from starting the process to the server mapping its
  window (the server's own MapNotify);
- start to first page text: to the first character of the first page drawn
  (the engine's start-up trace, TORVANE_TRACE);
- CPU of a page waiting for a click, of the title screen and of the halted
  engine, each over SECONDS with the window active.
Each figure is reported as minimum, median and maximum over the runs; the
trace of the median start of the first engine follows, step by step.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xharness import GameDir, XSession  # noqa: E402

PAGE_GAME = {
    "scripts/0001.tvs": 'msg "はじめのページです。クリックを待っています。"\nhalt\n',
}
TITLE_GAME = {"scripts/0001.tvs": "label TITLE\n  title\n  end\n"}
HALT_GAME = {"scripts/0001.tvs": "halt\n"}


def cpu_seconds(pid):
    """CPU time of the process's live threads, from the scheduler's own
    count. utime and stime in /proc/PID/stat are sampled at the clock tick,
    and a process that wakes on the same clock every 10 ms is caught running
    by that sample far more often than it runs: they read two to three times
    too high for an idle engine."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])  # nanoseconds on the CPU
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return total / 1e9


def read_trace(path):
    """(ms, CPU ms, step) of each line: the clock, the engine's CPU so far."""
    steps = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                ms, cpu, name = line.strip().split(" ", 2)
                steps.append((float(ms), float(cpu), name))
    return steps


def start_page(x, engine):
    """Starts the engine on the page game; returns the process, ms to window,
    ms to first page text and the trace (ms from start, step)."""
    fd, trace = tempfile.mkstemp(prefix="torvane-trace-")
    os.close(fd)
    env = dict(x.env, TORVANE_TRACE=trace)
    watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=x.env,
                               stdout=subprocess.PIPE, text=True, bufsize=1)
    time.sleep(0.3)  # let it select the events before the engine starts
    start = time.monotonic() * 1000
    proc = subprocess.Popen([engine], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window_ms = None
    for line in watcher.stdout:
        if line.startswith("MapNotify"):
            window_ms = time.monotonic() * 1000 - start
            break
    watcher.terminate()
    watcher.wait()
    deadline = time.monotonic() + 10
    steps = []
    while time.monotonic() < deadline:
        steps = read_trace(trace)
        if any(name == "first page text drawn" for _, _, name in steps):
            break
        time.sleep(0.05)
    os.remove(trace)
    text = [ms for ms, _, name in steps if name == "first page text drawn"]
    if window_ms is None or not text:
        raise SystemExit("the engine did not show its first page")
    return proc, window_ms, text[0] - start, [(ms - start, cpu, name) for ms, cpu, name in steps]


def idle_cpu(x, proc, seconds):
    window = x.wait_window("Torvane")
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    time.sleep(2)  # past start-up and the first ticks
    before = cpu_seconds(proc.pid)
    t0 = time.perf_counter()
    time.sleep(seconds)
    used = cpu_seconds(proc.pid) - before
    return 100 * used / (time.perf_counter() - t0)


def stop(proc):
    proc.terminate()
    proc.wait(10)


def spread(values, unit):
    return (f"min {min(values):7.2f}  median {statistics.median(values):7.2f}  "
            f"max {max(values):7.2f} {unit}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("kit")
    parser.add_argument("--before", help="another build of the engine, measured alongside")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    args = parser.parse_args()
    os.environ["TORVANE_KIT"] = args.kit

    engines = [("after", args.engine)] + ([("before", args.before)] if args.before else [])
    x = XSession()
    games = {}
    results = {label: {} for label, _ in engines}
    traces = {label: [] for label, _ in engines}
    try:
        for label, engine in engines:
            games[label] = {name: GameDir(engine, project) for name, project in
                            (("page", PAGE_GAME), ("title", TITLE_GAME), ("halt", HALT_GAME))}
        for _ in range(args.runs):
            for label, _ in engines:
                r = results[label]
                proc, window_ms, text_ms, trace = start_page(x, games[label]["page"].file("Torvane"))
                r.setdefault("start to window", []).append(window_ms)
                r.setdefault("start to first page text", []).append(text_ms)
                traces[label].append((text_ms, trace))
                r.setdefault("waiting page CPU", []).append(idle_cpu(x, proc, args.idle))
                stop(proc)
                for name in ("title", "halt"):
                    proc = subprocess.Popen([games[label][name].file("Torvane")], env=x.env,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    key = "title screen CPU" if name == "title" else "halted CPU"
                    r.setdefault(key, []).append(idle_cpu(x, proc, args.idle))
                    stop(proc)
    finally:
        for per_engine in games.values():
            for game in per_engine.values():
                game.remove()
        x.close()

    print(f"{args.runs} runs, idle figures over {args.idle:.0f} s each, % of one core")
    for key in ("start to window", "start to first page text", "waiting page CPU",
                "title screen CPU", "halted CPU"):
        unit = "ms" if key.startswith("start") else "%"
        for label, _ in engines:
            print(f"{key:26s} {label:6s} {spread(results[label][key], unit)}")

    label = engines[0][0]
    runs = sorted(traces[label])
    _, trace = runs[len(runs) // 2]
    print(f"\nstart-up trace of the median run ({label}), ms from the process start, "
          "and the CPU the engine spent in each step:")
    previous, previous_cpu = 0.0, 0.0
    for ms, cpu, name in trace:
        print(f"  {ms:8.1f}  (+{ms - previous:6.1f})  CPU {cpu:7.1f} (+{cpu - previous_cpu:6.1f})  {name}")
        previous, previous_cpu = ms, cpu


if __name__ == "__main__":
    main()
