#!/usr/bin/env python3
"""A long run of the real engine under Xvfb, played by random input.

Usage: soak.py ENGINE KIT [--minutes M] [--interval S] [--seed N] [--allowed-growth MB]
               [--game DIR]

Builds a game with torvane-kit whose script loops for ever through pictures,
cuts and fades, pages (some of them voiced) and choices, starts the engine on
it and plays it with random clicks, Return, Space, Up, Down, held Ctrl and
the wheel. Every interval it prints the engine's resident memory (VmRSS) and
its peak (VmHWM). At the end it stops the engine with SIGTERM, prints any
sanitizer report the engine wrote, and says whether memory stayed flat: the
resident memory at the end may exceed the first sample by at most
--allowed-growth MB. Exits 1 when it did not, when the engine ended or showed
an error box, or its screen stopped changing, or when a sanitizer reported
anything.

For sanitizer reports, give it an engine built with -DTORVANE_SANITIZE=ON.
"""

import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xharness import GameDir, XSession  # noqa: E402

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "tools", "kit", "example")
TEXT = ("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ"
        "らりるれろわをん海山町空夕方朝夜道家駅手紙声雨風光音花木森川橋窓扉本机")
PAGES = 40           # pages 1..40 are shown at random
CHOICES = (41, 42)   # two choice lists of four rows
ERROR_MARK = "Torvane: error: "
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: AddressSanitizer", "SUMMARY: ")


def soak_project(rng):
    """The sources of the soak game: torvane-kit project file name -> text."""
    graphics = [
        "10 solid:202040:640x480 jpeg",
        "11 solid:101830:640x120 mask=solid:B0B0B0:640x120",
    ]
    for k, colour in enumerate(("6080B0", "C09060", "304070", "70A050", "503030")):
        graphics.append(f"{100 + k} solid:{colour}:640x480 jpeg")
    graphics.append("200 pictures/girl.png mask=pictures/girl-mask.png")
    graphics.append("201 solid:E0C0A0:160x360 mask=solid:FFFFFF:160x360")

    messages = []
    for n in range(1, PAGES + 1):
        voice = " voice=hello" if n % 5 == 0 else ""
        messages.append(f"@{n}{voice}")
        for _ in range(rng.randint(1, 4)):
            messages.append("".join(rng.choice(TEXT) for _ in range(rng.randint(4, 27))))
    for n in CHOICES:
        messages.append(f"@{n}")
        messages += [f"選択肢{n}の{row}" for row in "一二三四"]

    main = f"""\
; The soak's round: never ends, so the engine never idles.
label TITLE
  fxskip 1
LOOP:
  rnd g2 5
  add g2 100
  bg g2
  rnd g3 4
  jeq g3 0 ALONE
  chara1 200 g3
  rnd g3 2
  jeq g3 0 ALONE
  chara2 201 3
ALONE:
  rnd g4 3
  update g4 1
  rnd g5 {PAGES}
  add g5 1
  msg g5
  msg "（ここまでの話）" "次の場面へ"
  rnd g6 2
  add g6 {CHOICES[0]}
  select g6
  jeq g1 1 CUT
  jeq g1 2 AWAY
  callscript 2 SIDE
  jump LOOP
CUT:
  chara1 0 0
  chara2 0 0
  update 0 0
  rnd g7 8
  jne g7 0 LOOP
  clearlog
  jump LOOP
AWAY:
  bg 0
  update 1 2
  wait 300
  jump LOOP
"""
    side = f"""\
; A called scene of a few pages.
label SIDE
  set g8 3
AGAIN:
  rnd g5 {PAGES}
  add g5 1
  msg g5
  sub g8 1
  jgt g8 0 AGAIN
  return
"""
    with open(os.path.join(EXAMPLE, "pictures", "girl.png"), "rb") as f:
        girl = f.read()
    with open(os.path.join(EXAMPLE, "pictures", "girl-mask.png"), "rb") as f:
        girl_mask = f.read()
    with open(os.path.join(EXAMPLE, "sound", "M00.wav"), "rb") as f:
        silence = f.read()
    return {
        "graphics.txt": "\n".join(graphics) + "\n",
        "messages.txt": "\n".join(messages) + "\n",
        "scripts/0001-round.tvs": main,
        "scripts/0002-side.tvs": side,
        "pictures/girl.png": girl,
        "pictures/girl-mask.png": girl_mask,
        "sound/M00.wav": silence,
        "voice/hello.wav": silence,
    }


def memory_mb(pid):
    """(VmRSS, VmHWM) of a process in MB."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


class Player:
    """Random input into the engine's window through xdotool."""

    KEYS = ("Return", "space", "Up", "Down")

    def __init__(self, x, window, rng):
        self.x, self.window, self.rng = x, window, rng
        self.actions = 0
        self.origin = x.geometry(window)[:2]

    def answers_space(self, screen):
        """Whether Space, held for 50 to 100 ms up to five times, changes the screen."""
        for hold in (0.05, 0.08, 0.1, 0.06, 0.09):
            self.x.run("xdotool", "keydown", "space", check=False)
            time.sleep(hold)
            self.x.run("xdotool", "keyup", "space", check=False)
            time.sleep(0.5)
            if screen_hash(self.x, self.window) != screen:
                return True
        return False

    def act(self):
        r = self.rng.random()
        wx, wy = self.origin
        if r < 0.45:
            # Anywhere on the screen, the choice rows of the message window
            # more often than not.
            if self.rng.random() < 0.6:
                px, py = self.rng.randint(40, 600), self.rng.randint(365, 470)
            else:
                px, py = self.rng.randint(0, 639), self.rng.randint(0, 479)
            self.x.run("xdotool", "mousemove", str(wx + px), str(wy + py), "click", "1",
                       check=False)
        elif r < 0.75:
            # Held as a person holds a key: the engine looks at the keys once
            # a tick, and a tap shorter than a tick may fall between two looks.
            key = self.rng.choice(self.KEYS)
            self.x.run("xdotool", "keydown", key, check=False)
            time.sleep(self.rng.uniform(0.03, 0.12))
            self.x.run("xdotool", "keyup", key, check=False)
        elif r < 0.85:
            self.x.run("xdotool", "click", self.rng.choice(("4", "5")), check=False)
        else:
            # Ctrl held skips pages and fades while it is down.
            self.x.run("xdotool", "keydown", "Control_L", check=False)
            time.sleep(self.rng.uniform(0.3, 2.0))
            self.x.run("xdotool", "keyup", "Control_L", check=False)
        self.actions += 1


def screen_hash(x, window):
    """A digest of what the window shows now."""
    fd, path = tempfile.mkstemp(suffix=".ppm")
    os.close(fd)
    try:
        x.screenshot(window, path)
        with open(path, "rb") as f:
            return hashlib.sha1(f.read()).hexdigest()
    finally:
        os.remove(path)


def keep_stall(x, pid):
    """What a stalled engine shows and where its threads are, kept for a
    look afterwards: the whole screen as PNG and every thread's stack."""
    base = os.path.join(tempfile.gettempdir(), f"torvane-soak-stall-{pid}")
    x.screenshot("root", base + ".png")
    with open(base + ".stacks.txt", "w") as out:
        if shutil.which("gdb"):
            subprocess.run(["gdb", "-batch", "-p", str(pid), "-ex", "thread apply all bt"],
                           stdout=out, stderr=subprocess.STDOUT, check=False)
        else:
            out.write("no stacks: gdb is not installed\n")
    print(f"stall kept: {base}.png, {base}.stacks.txt", flush=True)


def error_lines(path):
    with open(path, errors="replace") as f:
        return [line.rstrip("\n") for line in f if line.startswith(ERROR_MARK)]


def sanitizer_lines(path):
    with open(path, errors="replace") as f:
        return [line.rstrip("\n") for line in f if any(m in line for m in SANITIZER_MARKS)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine")
    parser.add_argument("kit")
    parser.add_argument("--minutes", type=float, default=30.0)
    parser.add_argument("--interval", type=float, default=30.0, help="seconds between reports")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--allowed-growth", type=float, default=8.0,
                        help="MB the resident memory may grow past the first report")
    parser.add_argument("--game", help="play a copy of this game folder (build/game: the "
                        "demo game) in place of the soak's own round; its saves stay behind")
    args = parser.parse_args()
    os.environ["TORVANE_KIT"] = args.kit
    rng = random.Random(args.seed)

    # A sanitized engine: reports go on, leaks are listed at the end, and a
    # small quarantine keeps freed memory from looking like growth.
    env_defaults = {
        "ASAN_OPTIONS": "halt_on_error=0:detect_leaks=1:quarantine_size_mb=16",
        "UBSAN_OPTIONS": "print_stacktrace=1",
        "LSAN_OPTIONS": "suppressions=" + os.path.abspath(
            os.path.join(os.path.dirname(__file__), "..", "tests", "lsan.supp")),
    }
    x = XSession()
    for key, value in env_defaults.items():
        x.env.setdefault(key, value)
    if args.game:
        game = GameDir(args.engine)
        for name in os.listdir(args.game):
            source = os.path.join(args.game, name)
            if name in ("Torvane", "Start") or name.startswith((".", "Save")):
                continue
            if os.path.isdir(source):
                shutil.copytree(source, game.file(name))
            else:
                shutil.copy2(source, game.file(name))
    else:
        game = GameDir(args.engine, soak_project(rng))
    log = tempfile.NamedTemporaryFile(prefix="torvane-soak-", suffix=".log", delete=False)
    failures = []
    samples = []
    screens = []
    try:
        proc = subprocess.Popen([game.file("Torvane")], cwd=game.path, env=x.env,
                                stdout=log, stderr=subprocess.STDOUT)
        window = x.wait_window("Torvane", timeout=30)
        x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        time.sleep(1)
        baseline = len(x.visible_windows("Torvane"))
        player = Player(x, window, rng)
        print(f"soak: {args.minutes:g} min on {game.path}, engine pid {proc.pid}, "
              f"log {log.name}", flush=True)
        start = time.monotonic()
        end = start + args.minutes * 60
        next_report = start + args.interval
        next_look = start + 2
        while time.monotonic() < end:
            if proc.poll() is not None:
                failures.append(f"the engine ended with {proc.returncode}")
                break
            player.act()
            time.sleep(rng.uniform(0.03, 0.2))
            now = time.monotonic()
            if now >= next_look:
                next_look = now + 2
                # A box may be gone again by now, answered by a Return; the
                # engine logs every error it shows.
                errors = error_lines(log.name)
                if errors or len(x.visible_windows("Torvane")) > baseline:
                    failures.append("the engine showed an error box, and the game stopped: " +
                                    " / ".join(errors))
                    break
            if now >= next_report:
                next_report += args.interval
                rss, hwm = memory_mb(proc.pid)
                samples.append(rss)
                screens.append(screen_hash(x, window))
                print(f"{now - start:6.0f} s  VmRSS {rss:7.1f} MB  VmHWM {hwm:7.1f} MB  "
                      f"inputs {player.actions}", flush=True)
                # The round never ends: a screen that stays the same over three
                # reports, and does not answer Space either, means the game
                # stopped. The message window hidden by Space ignores every
                # other input, and the engine sees a key only while it is held
                # at a tick: a machine busy enough misses a short press.
                if len(screens) >= 3 and len(set(screens[-3:])) == 1:
                    if player.answers_space(screens[-1]):
                        print("        the screen stood still and answered Space", flush=True)
                        screens.clear()
                        continue
                    failures.append("the screen has not changed over three reports")
                    keep_stall(x, proc.pid)
                    break
        if proc.poll() is None:
            rss, hwm = memory_mb(proc.pid)
            print(f"{time.monotonic() - start:6.0f} s  VmRSS {rss:7.1f} MB  "
                  f"VmHWM {hwm:7.1f} MB  inputs {player.actions}  (end)", flush=True)
            samples.append(rss)
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(60)
            except subprocess.TimeoutExpired:
                proc.kill()
                failures.append("the engine did not end on SIGTERM")
    finally:
        log.close()
        game.remove()
        x.close()

    reports = sanitizer_lines(log.name)
    for line in reports:
        print("sanitizer:", line)
    if reports:
        failures.append(f"{len(reports)} sanitizer lines (full report in {log.name})")
    if len(samples) >= 2:
        growth = samples[-1] - samples[0]
        print(f"memory: {growth:+.1f} MB from the first report to the end "
              f"(allowed {args.allowed_growth:g} MB)")
        if growth > args.allowed_growth:
            failures.append(f"resident memory grew by {growth:.1f} MB")
    for f in failures:
        print("FAIL:", f)
    print("soak: " + ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
