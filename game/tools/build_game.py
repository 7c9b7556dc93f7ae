#!/usr/bin/env python3
"""Turns the demo game's sources in game/ into a torvane-kit project:
pictures rendered from SVG, music from MIDI through fluidsynth, effects
synthesised here, voices spoken by espeak-ng. Run by the build:

    build_game.py GAME_SOURCE_DIR PROJECT_OUT_DIR

The output is a plain kit project (scripts/, graphics.txt, pictures/,
sound/, voice/); `torvane-kit build` makes the game from it.
"""

import base64
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import art
import mix_check
import music
import sounds


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


class Renderer:
    def __init__(self, out):
        self.out = out
        self.svg_dir = os.path.join(out, "svg")
        self.pic_dir = os.path.join(out, "pictures")
        os.makedirs(self.svg_dir, exist_ok=True)
        os.makedirs(self.pic_dir, exist_ok=True)

    def png(self, name, doc):
        """Renders an SVG document to pictures/NAME.png and returns the path."""
        svg_path = os.path.join(self.svg_dir, name + ".svg")
        with open(svg_path, "w", encoding="utf-8") as f:
            f.write(doc)
        png_path = os.path.join(self.pic_dir, name + ".png")
        run("rsvg-convert", "-o", png_path, svg_path)
        return png_path

    def split_alpha(self, png_path):
        """A picture with transparency becomes its colours and a grey mask."""
        base = png_path[:-4]
        run("convert", png_path, "-alpha", "off", "-define", "png:color-type=2", base + "-rgb.png")
        run("convert", png_path, "-alpha", "extract", base + "-mask.png")
        return base + "-rgb.png", base + "-mask.png"


def uri(path):
    with open(path, "rb") as f:
        return "data:image/png;base64," + base64.b64encode(f.read()).decode("ascii")


# Album pages are stored whole, not as JPEG: the lock tile is laid on them
# pixel for pixel and must match the panel under it exactly.
ALBUM_STORE = "bmp"


def make_pictures(r, pool):
    """Renders every picture; returns the lines of graphics.txt."""
    rel = lambda p: os.path.relpath(p, r.out)
    lines = []

    backgrounds = {
        100: ("bg-busstop-day", art.bg_busstop(False), "jpeg"),
        101: ("bg-busstop-dusk", art.bg_busstop(True), "bmp"),
        102: ("bg-beach", art.bg_beach(), "jpeg"),
        103: ("bg-street", art.bg_street(), "bmp"),
        104: ("bg-shrine", art.bg_shrine(), "jpeg"),
        105: ("bg-lighthouse", art.bg_lighthouse(), "bmp"),
        107: ("bg-room", art.bg_room(), "bmp"),
    }
    bg_png = dict(zip(backgrounds, pool.map(lambda v: r.png(v[0], v[1]), backgrounds.values())))
    for n, (_, _, store) in backgrounds.items():
        lines.append(f"{n} {rel(bg_png[n])} {store}")
    lines.append("106 solid:000000:640x480 jpeg  ; black, between scenes")

    # Characters: Nanami 200..202, Hotaru 210..212 in the middle; 203/213 at the sides.
    people = {}
    for base, name in ((200, "nanami"), (210, "hotaru")):
        for i, expression in enumerate(("normal", "smile", "sad")):
            people[base + i] = (f"{name}-{expression}", art.character(name, expression))
    # The festival night: both in yukata, side by side.
    people[203] = ("nanami-left", art.character("nanami", "smile", cx=200, yukata=True))
    people[213] = ("hotaru-right", art.character("hotaru", "normal", cx=440, yukata=True))
    people[204] = ("nanami-yukata", art.character("nanami", "smile", yukata=True))
    people[205] = ("nanami-yukata-normal", art.character("nanami", "normal", yukata=True))
    people[214] = ("hotaru-yukata", art.character("hotaru", "normal", yukata=True))
    people[215] = ("hotaru-yukata-sad", art.character("hotaru", "sad", yukata=True))

    def character(item):
        n, (name, doc) = item
        return n, r.split_alpha(r.png(name, doc))

    for n, (rgb, mask) in sorted(pool.map(character, people.items())):
        lines.append(f"{n} {rel(rgb)} bmp mask={rel(mask)}")

    # Event pictures at the CG album's numbers.
    # The festival night: the two girls in the yukata of their sprites (203, 213).
    fireworks = art.cg(art.bg_lighthouse(True), [("nanami", "smile", 200, 1.15, "yukata"),
                                                 ("hotaru", "smile", 440, 1.15, "yukata")])
    cgs = {
        221: ("cg-welcome", art.cg(art.bg_busstop(False), [("nanami", "smile", 300, 1.35)],
                                   extra=art.waving_arm(300, 1.35))),
        223: ("cg-festival", art.cg(art.bg_shrine(), [("nanami", "smile", 190, 1.2, "yukata"),
                                                      ("hotaru", "normal", 450, 1.2, "yukata")])),
        225: ("cg-sketch", art.cg(art.bg_beach(), [("hotaru", "normal", 400, 1.3)])),
        227: ("cg-promise", art.cg(art.bg_beach(), [("nanami", "tearful", 320, 1.45)], tint="#ff9060")),
        229: ("cg-fireflies", art.cg(art.bg_busstop(True), [("hotaru", "smile", 320, 1.4)],
                                     extra=art.fireflies(29), tint="#203060")),
        279: ("cg-fireworks", fireworks),
    }
    cg_png = dict(zip(cgs, pool.map(lambda v: r.png(v[0], v[1]), cgs.values())))
    cg_png[280] = r.png("cg-photo", art.photo(uri(cg_png[279])))
    for n in sorted(cg_png):
        lines.append(f"{n} {rel(cg_png[n])} jpeg")

    # Title, its highlight sheet, the message frame, the in-game parts sheet.
    title_bg = uri(r.png("title-ground", art.cg(art.bg_busstop(True), [("hotaru", "normal", 230, 1.0)],
                                                extra=art.fireflies(21, 18))))
    screens = {
        21: ("title", art.title_screen(False, title_bg), "jpeg"),
        22: ("title-lit", art.title_screen(True, title_bg), "bmp"),
        10: ("parts", art.parts_sheet(), "bmp"),
    }
    # Album pages: the entries the story fills are all on page 1. A scene
    # entry shows the event picture of the CG entry at the same place.
    cg_entries = {1: 221, 2: 227, 3: 229, 4: 225, 5: 223, 7: 279}
    scene_entries = {1: 101, 2: 104, 3: 105, 7: 130}
    cg_thumbs = [uri(cg_png[cg_entries[e]]) if e in cg_entries else None for e in range(1, 11)]
    scene_thumbs = [cg_thumbs[e - 1] if e in scene_entries else None for e in range(1, 11)]
    lighthouse, shrine, beach = uri(bg_png[105]), uri(bg_png[104]), uri(bg_png[102])
    for p in range(1, 8):
        cgs_here, scenes_here = (cg_thumbs, scene_thumbs) if p == 1 else ([None] * 10, [None] * 10)
        screens[30 + p] = (f"album-parts-{p}", art.album_parts(cgs_here), "bmp")
        screens[40 + p] = (f"album-cg-{p}", art.album_page("cg", p, cgs_here, lighthouse), ALBUM_STORE)
        screens[50 + p] = (f"album-scene-{p}", art.album_page("scene", p, scenes_here, shrine), ALBUM_STORE)
    screens[23] = ("music-room", art.music_room(False, beach), "jpeg")
    screens[24] = ("music-room-lit", art.music_room(True, beach), "bmp")
    done = dict(zip(screens, pool.map(lambda v: r.png(v[0], v[1]), screens.values())))
    for n in sorted(done):
        lines.append(f"{n} {rel(done[n])} {screens[n][2]}")

    frame = r.png("frame", art.message_frame(False))
    frame_mask = r.png("frame-mask", art.message_frame(True))
    lines.append(f"11 {rel(frame)} bmp mask={rel(frame_mask)}")
    return lines


TOOLS = ["rsvg-convert", "convert", "fluidsynth", "sox", "espeak-ng"]


def main():
    source, out = sys.argv[1], sys.argv[2]
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing or not os.path.exists(music.SOUND_FONT):
        missing += [] if os.path.exists(music.SOUND_FONT) else [music.SOUND_FONT]
        sys.exit("build_game.py: missing " + ", ".join(missing) + "; scripts/deps.sh installs them")
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    shutil.copytree(os.path.join(source, "scripts"), os.path.join(out, "scripts"))
    if os.path.isdir(os.path.join(source, "lang")):
        shutil.copytree(os.path.join(source, "lang"), os.path.join(out, "lang"))
    r = Renderer(out)
    with ThreadPoolExecutor(max_workers=2) as pool:
        sound_jobs = [pool.submit(music.render_all, os.path.join(out, "sound"), os.path.join(out, "midi")),
                      pool.submit(sounds.make_effects, os.path.join(out, "sound")),
                      pool.submit(sounds.make_voices, os.path.join(source, "voice-readings.txt"),
                                  os.path.join(out, "voice"))]
        lines = make_pictures(r, pool)
        for job in sound_jobs:
            job.result()
    # The levels are part of the game: a mix that can clip stops the build.
    failures = mix_check.report(os.path.join(out, "scripts"), os.path.join(out, "sound"), os.path.join(out, "voice"))
    if failures:
        sys.exit("build_game.py: " + "; ".join(failures))
    with open(os.path.join(out, "graphics.txt"), "w", encoding="utf-8") as f:
        f.write("; Made by game/tools/build_game.py.\n" + "\n".join(lines) + "\n")
    shutil.rmtree(r.svg_dir)


if __name__ == "__main__":
    main()
