#!/usr/bin/env python3
"""Runs two builds of one Google Benchmark program in turn and prints, for
each benchmark, the CPU time of both and their ratio.

    bench/side_by_side.py OLD/interpreter_bench build/bench/interpreter_bench

The runs alternate, so both see the same load on a shared machine; the
minimum of each side is the figure least disturbed by it.
"""

import argparse
import csv
import io
import statistics
import subprocess
from collections import defaultdict


def run(binary, min_time, bench_filter):
    args = [binary, "--benchmark_format=csv", f"--benchmark_min_time={min_time}"]
    if bench_filter:
        args.append(f"--benchmark_filter={bench_filter}")
    out = subprocess.run(args, check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    header = out.index("name,")
    return {row["name"]: float(row["cpu_time"]) for row in csv.DictReader(io.StringIO(out[header:]))}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--min-time", default="0.2")
    parser.add_argument("--filter", default="")
    opts = parser.parse_args()

    times = defaultdict(lambda: ([], []))
    for _ in range(opts.rounds):
        for side, binary in enumerate((opts.before, opts.after)):
            for name, cpu in run(binary, opts.min_time, opts.filter).items():
                times[name][side].append(cpu)
    for name, (before, after) in times.items():
        if not before or not after:
            continue
        print(f"{name}: before min {min(before):.1f} median {statistics.median(before):.1f}, "
              f"after min {min(after):.1f} median {statistics.median(after):.1f}, "
              f"after/before {min(after) / min(before):.3f} (min) "
              f"{statistics.median(after) / statistics.median(before):.3f} (median)")


if __name__ == "__main__":
    main()
