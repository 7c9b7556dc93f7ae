#!/usr/bin/env python3
"""A made-up game of a chosen size, written as a kit project and built.

Usage: make_large_game.py KIT OUT_DIR [--size S|M|L] [--pictures N]
                          [--messages N] [--scripts N] [--seed N]

Writes OUT_DIR/project (sources) and builds OUT_DIR/game with
`torvane-kit build`. The three sizes:

  S:    10 pictures,    100 messages,   2 scripts  (an archive of ~14 MB)
  M:   300 pictures,  5,000 messages,  30 scripts  (~140 MB)
  L: 2,000 pictures, 50,000 messages, 300 scripts  (~870 MB)

Script 1 holds the title and calls every other script in turn. Each story
script shows its share of the pages, changes the background every ten
pages, brings a character on and off, and ends on a two-row choice whose
rows meet again, so the route explorer meets as many choices as there are
scripts. Every tenth script counts its first row in a game variable, which
the next script sets back after its own choice, so states split as well as
merge.

The pictures come from a few noisy source files, each used by many numbers:
a quarter are characters (a BMP with its BMP mask), the rest backgrounds,
most stored as JPEG and one in eight as BMP. S uses larger BMP backgrounds,
as a few big pictures make its archive.
"""

import argparse
import os
import random
import struct
import subprocess
import sys

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
EXAMPLE = os.path.join(TOP, "tools", "kit", "example")

SIZES = {
    "S": dict(pictures=10, messages=100, scripts=2),
    "M": dict(pictures=300, messages=5000, scripts=30),
    "L": dict(pictures=2000, messages=50000, scripts=300),
}

# The graphics the engine loads itself; the story's pictures take the
# other numbers from 1 up.
ENGINE_GRAPHICS = {10, 11, 21, 22, 23, 24} | {g + p for g in (30, 40, 50) for p in range(1, 8)}
ARCHIVE_ENTRIES = 2048


def bmp24(width, height, rows):
    """A bottom-up 24-bit BMP; `rows` gives each row's BGR bytes, top first."""
    stride = (width * 3 + 3) & ~3
    pad = b"\0" * (stride - width * 3)
    body = b"".join(row + pad for row in reversed(rows))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + body


def noisy_rows(rng, width, height, block):
    """Blocks of random colour with a little grain: JPEG keeps them at a
    size near a photograph's."""
    rows = []
    for y in range(height):
        if y % block == 0:
            colours = [bytes(rng.randrange(256) for _ in range(3)) for _ in range(width // block + 1)]
            base = b"".join(colours[x // block] for x in range(width))
        grain = rng.randbytes(width * 3)
        rows.append(bytes((b & 0xF0) | (g & 0x0F) for b, g in zip(base, grain)))
    return rows


def write_pictures(project, rng, count, big):
    pics = os.path.join(project, "pictures")
    os.makedirs(pics, exist_ok=True)
    sources = []
    bg_size = (800, 600) if big else (640, 480)
    for k in range(4):
        name = f"pictures/bg{k}.bmp"
        with open(os.path.join(project, name), "wb") as f:
            f.write(bmp24(*bg_size, noisy_rows(rng, *bg_size, 4 + 4 * k)))
        sources.append(name)
    for k in range(2):
        with open(os.path.join(project, f"pictures/chara{k}.bmp"), "wb") as f:
            f.write(bmp24(320, 480, noisy_rows(rng, 320, 480, 8)))
        row = b"".join(b"\xff\xff\xff" if 80 <= x < 240 else b"\0\0\0" for x in range(320))
        with open(os.path.join(project, f"pictures/chara{k}-mask.bmp"), "wb") as f:
            f.write(bmp24(320, 480, [row] * 480))
    free = [n for n in range(1, ARCHIVE_ENTRIES) if n not in ENGINE_GRAPHICS]
    if count > len(free):
        sys.exit(f"at most {len(free)} pictures fit beside the engine's own")
    backgrounds, characters, lines = [], [], []
    for i, n in enumerate(free[:count]):
        if i % 4 == 3:
            k = i % 2
            lines.append(f"{n} pictures/chara{k}.bmp bmp mask=pictures/chara{k}-mask.bmp")
            characters.append(n)
        else:
            store = "bmp" if big or i % 8 == 2 else "jpeg"
            lines.append(f"{n} {sources[i % len(sources)]} {store}")
            backgrounds.append(n)
    return lines, backgrounds or [0], characters or [0]


def write_project(project, size, seed):
    rng = random.Random(seed)
    os.makedirs(os.path.join(project, "scripts"), exist_ok=True)
    for folder in ("sound", "voice"):
        src = os.path.join(EXAMPLE, folder)
        os.makedirs(os.path.join(project, folder), exist_ok=True)
        for name in os.listdir(src):
            with open(os.path.join(src, name), "rb") as f, \
                    open(os.path.join(project, folder, name), "wb") as g:
                g.write(f.read())
    with open(os.path.join(EXAMPLE, "graphics.txt"), encoding="utf-8") as f:
        engine_lines = [ln for ln in f.read().splitlines()
                        if ln.split() and ln.split()[0].isdigit() and int(ln.split()[0]) in ENGINE_GRAPHICS]
    lines, backgrounds, characters = write_pictures(project, rng, size["pictures"],
                                                    big=size["pictures"] <= 10)
    with open(os.path.join(project, "graphics.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(engine_lines + lines) + "\n")

    stories = max(size["scripts"] - 1, 1)
    # One choice list a story script; the rest of the messages are pages.
    pages = max(size["messages"] - stories, stories)
    messages, next_msg = [], 1
    title = ["label TITLE", "  title"]
    for s in range(stories):
        number = s + 2
        label = f"S{number}"
        title.append(f"  callscript {number} {label}")
        body = [f"label {label}"]
        share = pages // stories + (1 if s < pages % stories else 0)
        for p in range(share):
            if p % 10 == 0:
                body += [f"  bg {backgrounds[(s * 7 + p // 10) % len(backgrounds)]}", "  update 1 1"]
            if p % 25 == 5:
                body += [f"  chara1 {characters[(s + p) % len(characters)]} 2", "  update 1 1"]
            if p % 25 == 15:
                body += ["  chara1 0 0", "  update 1 1"]
            messages.append(f"@{next_msg}\n第{s + 1}話の{p + 1}頁。\n二行目の文章がここに続く。\n")
            body.append(f"  msg {next_msg}")
            next_msg += 1
        choice = next_msg
        next_msg += 1
        messages.append(f"@{choice}\n右へ行く\n左へ行く\n")
        # The state a tenth script's first row leaves splits from the other
        # row's, through the next script's choice, until that script sets
        # the variable back after it.
        body += [f"  select {choice}", f"  jeq g1 1 L{number}", f"  jump J{number}", f"L{number}:"]
        if s % 10 == 9:
            body.append("  add g20 1")
        body.append(f"J{number}:")
        if s % 10 == 0:
            body.append("  set g20 0")
        body.append("  return")
        with open(os.path.join(project, "scripts", f"{number:04d}.tvs"), "w", encoding="utf-8") as f:
            f.write("\n".join(body) + "\n")
    title += ['  msg "おわり"', "  title"]
    with open(os.path.join(project, "scripts", "0001.tvs"), "w", encoding="utf-8") as f:
        f.write("\n".join(title) + "\n")
    with open(os.path.join(project, "messages.txt"), "w", encoding="utf-8") as f:
        f.write("".join(messages))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kit")
    parser.add_argument("out")
    parser.add_argument("--size", choices=sorted(SIZES), default="S")
    parser.add_argument("--pictures", type=int)
    parser.add_argument("--messages", type=int)
    parser.add_argument("--scripts", type=int)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    size = dict(SIZES[args.size])
    for key in size:
        if getattr(args, key) is not None:
            size[key] = getattr(args, key)
    project = os.path.join(args.out, "project")
    game = os.path.join(args.out, "game")
    write_project(project, size, args.seed)
    subprocess.run([args.kit, "build", project, "-o", game], check=True)
    grp = os.path.join(game, "GRP.ifx")
    print(f"{args.size}: {size['pictures']} pictures, {size['messages']} messages, "
          f"{size['scripts']} scripts; GRP.ifx {os.path.getsize(grp) / 1e6:.0f} MB in {game}")


if __name__ == "__main__":
    main()
