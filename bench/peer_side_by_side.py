#!/usr/bin/env python3
"""Torvane side by side with a peer engine, ONScripter, on the same two-page
game under Xvfb: start-up, the cost of a waiting page to the engine and to
the X server, peak memory and the page advance.

Usage: peer_side_by_side.py ENGINE KIT [--before ENGINE] [--runs N] [--idle SECONDS]
                            [--breakdown]

Each engine is started once before the rounds, so that its settings and
save files exist. The game: one background picture, a first page of one line waiting for a
click with its wait marker turning (four frames, 100 ms each), then a second
page. The peer gets the same picture, the same font file, the same text and
an animated cursor of four frames at 100 ms in the same place; the peer is
installed (Debian package `onscripter`) when missing.

Every engine runs once per round, the rounds alternating, so all see the same
load on a shared machine. Figures:
- start to window: process start to the server's MapNotify;
- start to first page text: to the first character of the first page on
  the screen, read from the server's own picture;
- CPU to first page: the engine's CPU time up to that moment, from the
  scheduler (/proc/PID/task/*/schedstat, threads that ended included);
- waiting page, engine and X server: CPU over SECONDS with the window active
  and nothing else talking to the server, % of one core;
- peak memory: VmHWM once the page waits;
- click to next page: from a click sent through XTEST to the first
  character of the second page on the screen.
Each is reported as minimum, median and maximum, with the ratio of the
medians to the peer's, followed by Torvane's start-up trace (TORVANE_TRACE)
of its median start, with the CPU of each step. --breakdown adds where each engine's memory lies
(/proc/PID/smaps by mapping) on the waiting page of the last round.
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xharness import GameDir, XSession  # noqa: E402

PAGE1 = "はじめのページです。クリックを待っています。"
PAGE2 = "つぎのページです。"
# The first character cell of a page in the window, and the wait marker's.
TEXT_CELL = (32, 368, 28, 28)
MARKER = (584, 445)

TORVANE_GAME = {
    "graphics.txt": (
        "10 parts.png\n"
        "11 solid:101830:640x120 mask=solid:B0B0B0:640x120\n"
        "100 bg.jpg jpeg\n"
    ),
    "scripts/0001.tvs": (
        "bg 100\n"
        "update 0 0\n"
        f'msg "{PAGE1}"\n'
        f'msg "{PAGE2}"\n'
        "halt\n"
    ),
}

PEER_SCRIPT = (
    "*define\n"
    'caption "peer"\n'
    "game\n"
    "*start\n"
    # x, y, characters a line, lines, glyph width and height, pitch, ms a
    # character, bold, shadow, window colour and its rectangle.
    "setwindow 32,370,24,4,24,24,0,1,10,0,0,#303050,0,360,639,479\n"
    'abssetcursor 1,":l/4,100,0;cursor0.bmp",584,445\n'
    'bg "bg.jpg",1\n'
    f"{PAGE1}\\\n"
    f"{PAGE2}\\\n"
    "end\n"
)


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def make_pictures(folder):
    """The background, the parts sheet with the four marker frames at (24k, 0)
    and the peer's cursor strip holding the same four frames."""
    convert("-size", "640x480", "gradient:#304868-#6080B0", "-quality", "90",
            os.path.join(folder, "bg.jpg"))
    # Each frame: the transparent colour with a small square going round.
    frames = []
    for k, (x, y) in enumerate(((4, 4), (14, 4), (14, 14), (4, 14))):
        frame = os.path.join(folder, f"frame{k}.png")
        convert("-size", "24x24", "xc:#202040", "-fill", "#F0D060",
                "-draw", f"rectangle {x},{y} {x + 5},{y + 5}", frame)
        frames.append(frame)
    strip = os.path.join(folder, "cursor0.bmp")
    convert(*frames, "+append", "-type", "TrueColor", f"BMP3:{strip}")
    convert("-size", "640x480", "xc:#202040", strip, "-geometry", "+0+0", "-composite",
            os.path.join(folder, "parts.png"))
    for frame in frames:
        os.remove(frame)


def font_file():
    return subprocess.run(["fc-match", "-f", "%{file}", ":lang=ja"], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def peer_binary():
    for path in (shutil.which("onscripter"), "/usr/games/onscripter"):
        if path and os.path.exists(path):
            return path
    print("installing the peer (Debian package onscripter)", file=sys.stderr)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "install", "-y", "onscripter"], check=True,
                   stdout=subprocess.DEVNULL)
    return "/usr/games/onscripter"


class PeerGame:
    def __init__(self, pictures):
        self.path = tempfile.mkdtemp(prefix="torvane-peer-")
        for name in ("bg.jpg", "cursor0.bmp"):
            shutil.copy2(os.path.join(pictures, name), self.path)
        os.symlink(font_file(), os.path.join(self.path, "default.ttf"))
        with open(os.path.join(self.path, "0.txt"), "wb") as f:
            f.write(PEER_SCRIPT.encode("cp932"))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads small pieces of the server's picture and sends clicks, through
    Xlib and XTEST: cheap enough to poll every few milliseconds."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open the display")
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def grab(self, x, y, w, h):
        """The rectangle's pixels as bytes, four a pixel (blue, green, red, pad)."""
        image = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        img = image.contents
        rows = [ctypes.string_at(ctypes.addressof(img.data.contents) + r * img.bytes_per_line,
                                 w * 4) for r in range(h)]
        self.x11.XDestroyImage(image)
        return b"".join(rows)

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.3)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XFlush(self.dpy)


def bright_pixels(pixels):
    return sum(1 for i in range(0, len(pixels), 4)
               if pixels[i] >= 0xD0 and pixels[i + 1] >= 0xD0 and pixels[i + 2] >= 0xD0)


class CpuWatch:
    """The CPU time of a process, its ended threads included: each thread's
    last reading is kept, and while start-up runs a thread of ours reads every
    millisecond, as the engine's threads come and go."""

    def __init__(self, pid):
        self.pid = pid
        self.seen = {}
        self.lock = threading.Lock()
        self.polling = True
        self.poller = threading.Thread(target=self._poll, daemon=True)
        self.poller.start()

    def _poll(self):
        while self.polling:
            self.read()
            time.sleep(0.001)

    def stop_polling(self):
        self.polling = False
        self.poller.join()

    def read(self):
        with self.lock:
            return self._read()

    def _read(self):
        try:
            tasks = os.listdir(f"/proc/{self.pid}/task")
        except FileNotFoundError:
            tasks = []
        for task in tasks:
            try:
                with open(f"/proc/{self.pid}/task/{task}/schedstat") as f:
                    self.seen[task] = int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass
        return sum(self.seen.values()) / 1e9


def schedstat_seconds(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def smaps_breakdown(pid):
    """Resident KiB by mapping: anonymous memory split into the heap and the
    rest, files by name."""
    totals = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and ":" in fields[3]:
                path = fields[5] if len(fields) >= 6 else ""
                if not path:
                    name = "[anonymous]"
                elif path.startswith("["):
                    name = path
                elif path.startswith("/SYSV") or "(deleted)" in line:
                    name = "[shared memory] " + path
                else:
                    name = path
            elif fields[0] == "Rss:":
                totals[name] = totals.get(name, 0) + int(fields[1])
    return totals


def window_of(x, title, timeout=10.0):
    window = x.wait_window(title, timeout)
    geometry = x.geometry(window)
    return window, geometry


def read_trace(path, start):
    """(ms from `start`, CPU ms, step) of each line of a start-up trace; an
    older engine's trace has no CPU column (0 then)."""
    steps = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                ms, rest = line.strip().split(" ", 1)
                cpu, _, name = rest.partition(" ")
                try:
                    steps.append((float(ms) - start, float(cpu), name))
                except ValueError:
                    steps.append((float(ms) - start, 0.0, rest))
        os.remove(path)
    return steps


def run_once(x, screen, command, cwd, env, title, idle_seconds, xvfb_pid, breakdown):
    """One start of one engine; returns its figures (and its memory map)."""
    watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=x.env,
                               stdout=subprocess.PIPE, text=True, bufsize=1)
    time.sleep(0.3)  # let it select the events before the engine starts
    start = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    cpu = CpuWatch(proc.pid)
    result = {}
    try:
        for line in watcher.stdout:
            if line.startswith("MapNotify"):
                result["start to window"] = (time.monotonic() - start) * 1000
                break
        watcher.terminate()
        watcher.wait()
        window, (wx, wy, _, _) = window_of(x, title)
        cx, cy, cw, ch = TEXT_CELL
        deadline = time.monotonic() + 15
        while True:
            used = cpu.read()
            cell = screen.grab(wx + cx, wy + cy, cw, ch)
            if bright_pixels(cell) >= 3:
                result["start to first page text"] = (time.monotonic() - start) * 1000
                result["CPU to first page"] = used * 1000
                cpu.stop_polling()
                break
            if time.monotonic() > deadline:
                raise SystemExit(f"{command[0]}: no first page")
            time.sleep(0.002)

        x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        time.sleep(2)  # the page complete, past the first ticks
        first_cell = screen.grab(wx + cx, wy + cy, cw, ch)
        engine0, server0 = cpu.read(), schedstat_seconds(xvfb_pid)
        t0 = time.perf_counter()
        time.sleep(idle_seconds)
        elapsed = time.perf_counter() - t0
        engine1, server1 = cpu.read(), schedstat_seconds(xvfb_pid)
        result["waiting page, engine"] = 100 * (engine1 - engine0) / elapsed
        result["waiting page, X server"] = 100 * (server1 - server0) / elapsed
        result["peak memory"] = status_kib(proc.pid, "VmHWM") / 1024
        memory = smaps_breakdown(proc.pid) if breakdown else None
        if "TORVANE_TRACE" in env:
            result["trace"] = read_trace(env["TORVANE_TRACE"], start * 1000)

        screen.click(wx + 320, wy + 200)
        clicked = time.monotonic()
        deadline = clicked + 5
        while True:
            cell = screen.grab(wx + cx, wy + cy, cw, ch)
            if bright_pixels(cell) >= 3 and cell != first_cell:
                result["click to next page"] = (time.monotonic() - clicked) * 1000
                break
            if time.monotonic() > deadline:
                raise SystemExit(f"{command[0]}: no second page")
            time.sleep(0.002)
    finally:
        cpu.stop_polling()
        if watcher.poll() is None:
            watcher.terminate()
            watcher.wait()
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return result, memory


FIGURES = [("start to window", "ms"), ("start to first page text", "ms"),
           ("CPU to first page", "ms"), ("waiting page, engine", "%"),
           ("waiting page, X server", "%"), ("peak memory", "MiB"),
           ("click to next page", "ms")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine")
    parser.add_argument("kit")
    parser.add_argument("--before", help="another build of the engine, measured alongside")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--breakdown", action="store_true",
                        help="where each engine's memory lies, by mapping")
    args = parser.parse_args()
    os.environ["TORVANE_KIT"] = os.path.abspath(args.kit)
    peer = peer_binary()

    pictures = tempfile.mkdtemp(prefix="torvane-peer-pictures-")
    make_pictures(pictures)
    project = dict(TORVANE_GAME)
    for name in ("bg.jpg", "parts.png"):
        with open(os.path.join(pictures, name), "rb") as f:
            project[name] = f.read()

    x = XSession()
    screen = Screen(x.display)
    xvfb_pid = x._procs[0].pid
    games = []
    engines = []
    try:
        peer_game = PeerGame(pictures)
        games.append(peer_game)
        engines.append(("peer", [peer, "--root", peer_game.path], peer_game.path, "peer"))
        for label, binary in [("after", args.engine)] + (
                [("before", args.before)] if args.before else []):
            game = GameDir(os.path.abspath(binary), project)
            games.append(game)
            engines.append((label, [game.file("Torvane")], "/", "Torvane"))
        results = {label: {} for label, *_ in engines}
        memory = {}
        trace = os.path.join(pictures, "trace")
        # A first start writes each engine's settings and save files: the
        # figures are those of a player's later starts.
        for label, command, cwd, title in engines:
            proc = subprocess.Popen(command, cwd=cwd, env=x.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            x.wait_window(title)
            time.sleep(1)
            proc.terminate()
            proc.wait(10)
        for round_no in range(args.runs):
            for label, command, cwd, title in engines:
                env = x.env if label == "peer" else dict(x.env, TORVANE_TRACE=trace)
                figures, mem = run_once(x, screen, command, cwd, env, title, args.idle,
                                        xvfb_pid, args.breakdown and round_no == args.runs - 1)
                for key, value in figures.items():
                    results[label].setdefault(key, []).append(value)
                if mem:
                    memory[label] = mem
                time.sleep(0.5)
    finally:
        screen.close()
        for game in games:
            game.remove()
        x.close()
        shutil.rmtree(pictures, ignore_errors=True)

    print(f"{args.runs} runs each; waiting page over {args.idle:.0f} s, % of one core; "
          "ratio: median / the peer's median")
    for key, unit in FIGURES:
        peer_median = statistics.median(results["peer"][key])
        for label, *_ in engines:
            values = results[label][key]
            median = statistics.median(values)
            ratio = f"{median / peer_median:6.2f}x" if peer_median else "      -"
            print(f"{key:26s} {label:6s} min {min(values):8.2f}  median {median:8.2f}  "
                  f"max {max(values):8.2f} {unit:4s} {ratio}")
    for label, *_ in engines[1:]:
        runs = sorted(zip(results[label]["start to first page text"], results[label]["trace"]))
        print(f"\nstart-up trace of the median start ({label}), ms from the process start, "
              "and the CPU spent in each step:")
        previous, previous_cpu = 0.0, 0.0
        for ms, cpu, name in runs[len(runs) // 2][1]:
            print(f"  {ms:8.1f} (+{ms - previous:6.1f})  CPU {cpu:6.1f} (+{cpu - previous_cpu:5.1f})"
                  f"  {name}")
            previous, previous_cpu = ms, cpu
    for label, mem in memory.items():
        print(f"\nresident memory of {label} on the waiting page, KiB by mapping:")
        total = sum(mem.values())
        for name, kib in sorted(mem.items(), key=lambda item: -item[1]):
            if kib >= 256:
                print(f"  {kib:8d}  {name}")
        print(f"  {total:8d}  total")


if __name__ == "__main__":
    main()
