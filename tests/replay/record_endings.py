#!/usr/bin/env python3
"""Records the demo game's three endings in the real engine under Xvfb, and
keeps each journal with the digests of its screens.

    tests/replay/record_endings.py build/game/Torvane build/torvane-kit build/game

Run it again after a deliberate change of the demo game: it writes
tests/replay/<ending>.journal and tests/replay/<ending>.screens anew.
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from xharness import GameDir, XSession, read_ppm  # noqa: E402

NEW_GAME = (550, 230)
IDLE_POINT = (320, 382)
MESSAGE_BAND = (370, 470)
OK_BUTTON = (89, 58)

# The rows that lead to each ending, as `torvane-kit routes` lists them.
ENDINGS = {
    "three-friends": [1, 2, 3],
    "himawari": [1, 1, 1],
    "hotaru": [1, 1, 2],
}


def shot(x, window):
    path = os.path.join(x.env["XDG_RUNTIME_DIR"], "shot.ppm")
    x.screenshot(window, path)
    width, _, rgb = read_ppm(path)
    return width, rgb


def choice_on_screen(width, rgb):
    """Choice rows are mid grey, the one under the pointer lime."""
    count = 0
    for y in range(MESSAGE_BAND[0], MESSAGE_BAND[1], 2):
        for x in range(32, 608, 2):
            i = (y * width + x) * 3
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            count += (r == g == b and 120 <= r <= 136) or (g >= 250 and r <= 4 and b <= 4)
    return count > 40


def record(x, engine, made, journal, rows):
    game = GameDir(engine)
    try:
        for name in ("SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat"):
            shutil.copy2(os.path.join(made, name), game.file(name))
        for name in ("Sound", "VOICE"):
            shutil.copytree(os.path.join(made, name), game.file(name))
        env = dict(x.env, TORVANE_RECORD=journal)
        proc = subprocess.Popen([game.file("Torvane")], cwd="/", env=env,
                                stdout=subprocess.DEVNULL)
        window = x.wait_window("Torvane")
        time.sleep(2.5)  # the title fades in
        x.run("xdotool", "mousemove", "--sync", "0", "0")
        x.click(window, *IDLE_POINT)
        time.sleep(0.5)
        _, title = shot(x, window)
        x.click(window, *NEW_GAME)
        time.sleep(2.0)
        # Ctrl held skips every page; a click takes each planned row.
        x.run("xdotool", "keydown", "ctrl")
        left = list(rows)
        deadline = time.time() + 240
        try:
            while True:
                if time.time() > deadline:
                    raise RuntimeError(f"no ending; rows left {left}")
                time.sleep(0.3)
                width, now = shot(x, window)
                if now == title:
                    break
                if choice_on_screen(width, now):
                    if not left:
                        raise RuntimeError("more choices than the route has")
                    row = left.pop(0)
                    x.click(window, 200, 370 + 25 * (row - 1) + 12)
                    time.sleep(0.8)
        finally:
            x.run("xdotool", "keyup", "ctrl")
        if left:
            raise RuntimeError(f"the ending came before rows {left}")
        time.sleep(0.5)
        x.request_close(window)
        dialog = x.wait_window("確認")
        x.click(dialog, *OK_BUTTON)
        if proc.wait(20) != 0:
            raise RuntimeError("the engine did not end cleanly")
        with open(game.file("Save00.dat"), "rb") as f:
            return f.read()
    finally:
        game.remove()


def main():
    engine, kit, made = sys.argv[1:4]
    only = sys.argv[4:] or list(ENDINGS)
    x = XSession()
    try:
        for name in only:
            journal = os.path.join(HERE, name + ".journal")
            record(x, engine, made, journal, ENDINGS[name])
            screens = subprocess.run([kit, "replay", made, journal], check=True,
                                     stdout=subprocess.PIPE, text=True).stdout
            with open(os.path.join(HERE, name + ".screens"), "w") as f:
                f.write(screens)
            print(f"{name}: {os.path.getsize(journal)} bytes, {screens.count(chr(10))} screens")
    finally:
        x.close()


if __name__ == "__main__":
    main()
