"""The demo game's pictures as SVG text: backgrounds, characters, event
pictures (CGs) and the screens of the title, the albums and the message window.

Every function returns a complete SVG document; build_game.py renders them
with rsvg-convert. Random details (stars, sparkles) come from seeded
generators so that every build draws the same pixels.
"""

import math
import random

W, H = 640, 480
FONT = "IPAGothic"


def svg(body, width=W, height=H, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">'
            f'<defs>{defs}{COMMON_DEFS}</defs>{body}</svg>')


COMMON_DEFS = """
<filter id="blur2" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="2"/></filter>
<filter id="blur6" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="6"/></filter>
<filter id="blur14" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="14"/></filter>
<filter id="shadow" x="-10%" y="-10%" width="130%" height="130%">
  <feGaussianBlur in="SourceAlpha" stdDeviation="2"/><feOffset dx="2" dy="2"/>
  <feComponentTransfer><feFuncA type="linear" slope="0.6"/></feComponentTransfer>
  <feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>
"""


def lin(id_, stops, x2=0, y2=1):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' if len(t) == 2 else
                f'<stop offset="{o}" stop-color="{c}" stop-opacity="{t[2]}"/>'
                for t in stops for o, c in [t[:2]])
    return f'<linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rad(id_, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join(f'<stop offset="{t[0]}" stop-color="{t[1]}"' +
                (f' stop-opacity="{t[2]}"' if len(t) > 2 else "") + "/>" for t in stops)
    f = f' fx="{fx}" fy="{fy}"' if fx is not None else ""
    return f'<radialGradient id="{id_}" cx="{cx}" cy="{cy}" r="{r}"{f}>{s}</radialGradient>'


def clouds(rng, count, y0, y1, colour="#ffffff", opacity=0.85):
    out = []
    for _ in range(count):
        x, y = rng.uniform(-40, W), rng.uniform(y0, y1)
        w = rng.uniform(60, 160)
        puffs = "".join(
            f'<ellipse cx="{x + dx:.0f}" cy="{y + dy:.0f}" rx="{w * s:.0f}" ry="{w * s * 0.45:.0f}"/>'
            for dx, dy, s in [(0, 0, 0.5), (w * 0.35, -8, 0.35), (-w * 0.3, 4, 0.3), (w * 0.1, -16, 0.3)])
        out.append(f'<g fill="{colour}" opacity="{opacity}" filter="url(#blur6)">{puffs}</g>')
    return "".join(out)


# ---------------------------------------------------------------- backgrounds

def bg_busstop(evening=False):
    """The old bus stop on the sea road, by day or at dusk."""
    rng = random.Random(11)
    if evening:
        sky = lin("sky", [(0, "#3b3f78"), (0.45, "#c8678a"), (0.8, "#f7b27a"), (1, "#ffe3a8")])
        sea = lin("sea", [(0, "#8a6f9e"), (1, "#2f3b6e")])
        wall, road, shade = "#9a8a96", "#5b5466", "#3a3444"
    else:
        sky = lin("sky", [(0, "#2f7fd8"), (0.6, "#8cc8f2"), (1, "#e8f6ff")])
        sea = lin("sea", [(0, "#5cb6d8"), (1, "#1d6f9e")])
        wall, road, shade = "#d9d4c8", "#8b8b8f", "#5e5c63"
    defs = sky + sea + lin("roof", [(0, "#b34a32"), (1, "#6e2a1e")]) + \
        lin("wood", [(0, "#a8774e"), (1, "#6b4628")], x2=1, y2=0) + \
        rad("sun", [(0, "#fff6d0", 1), (0.3, "#ffd38a", 0.7), (1, "#ffb070", 0)])
    body = [f'<rect width="{W}" height="230" fill="url(#sky)"/>']
    if evening:
        body.append('<circle cx="470" cy="205" r="120" fill="url(#sun)"/>')
    body.append(clouds(rng, 7, 20, 150, "#ffe0d0" if evening else "#ffffff", 0.7))
    body.append(f'<rect y="200" width="{W}" height="90" fill="url(#sea)"/>')
    for _ in range(60):  # light on the water
        x, y = rng.uniform(0, W), rng.uniform(205, 285)
        body.append(f'<rect x="{x:.0f}" y="{y:.0f}" width="{rng.uniform(6, 22):.0f}" height="1.5" '
                    f'fill="#ffffff" opacity="{rng.uniform(0.3, 0.8):.2f}"/>')
    body.append('<path d="M0 200 Q80 178 160 196 L200 200 Z" fill="#4f7a6a" opacity="0.8"/>')
    # sea wall and road
    body.append(f'<path d="M0 285 L640 272 L640 300 L0 318 Z" fill="{wall}"/>')
    body.append(f'<path d="M0 318 L640 300 L640 480 L0 480 Z" fill="{road}"/>')
    body.append('<path d="M0 420 L640 390" stroke="#f2f2e8" stroke-width="5" stroke-dasharray="40 30" opacity="0.8"/>')
    # shelter
    body.append(f'<g filter="url(#shadow)">'
                f'<rect x="60" y="200" width="12" height="170" fill="url(#wood)"/>'
                f'<rect x="250" y="195" width="12" height="170" fill="url(#wood)"/>'
                f'<rect x="70" y="235" width="185" height="110" fill="#7a5634" opacity="0.85"/>'
                f'<rect x="80" y="320" width="165" height="14" fill="#b98b5c"/>'
                f'<path d="M30 210 L160 160 L295 205 L285 215 L160 172 L40 220 Z" fill="url(#roof)"/>'
                f'</g>')
    for i in range(8):
        body.append(f'<rect x="{74 + i * 23}" y="240" width="2" height="78" fill="{shade}" opacity="0.5"/>')
    # bus stop sign
    body.append('<g filter="url(#shadow)"><rect x="382" y="180" width="8" height="200" fill="#c9c9c9"/>'
                '<circle cx="386" cy="170" r="30" fill="#f4f4f4" stroke="#c0392b" stroke-width="6"/>'
                f'<text x="386" y="168" font-family="{FONT}" font-size="13" text-anchor="middle" fill="#333">汐見</text>'
                f'<text x="386" y="184" font-family="{FONT}" font-size="10" text-anchor="middle" fill="#333">海岸通</text>'
                '<rect x="374" y="260" width="24" height="50" fill="#ffffff" stroke="#888"/></g>')
    # utility pole and wires
    body.append('<rect x="560" y="40" width="14" height="360" fill="#6d655e"/>'
                '<rect x="540" y="70" width="54" height="6" fill="#5a534c"/>'
                '<path d="M0 60 Q280 110 567 72 M0 80 Q280 130 567 90" stroke="#333" stroke-width="1.2" fill="none"/>')
    if evening:
        body.append(f'<rect width="{W}" height="{H}" fill="#402060" opacity="0.18"/>')
    return svg("".join(body), defs=defs)


def bg_beach():
    """The beach at sunset."""
    rng = random.Random(12)
    defs = lin("sky", [(0, "#23265a"), (0.35, "#7a3f7e"), (0.7, "#f0806a"), (1, "#ffd08a")]) + \
        lin("sea", [(0, "#f2a36e"), (0.2, "#9a5b7c"), (1, "#2a2d5c")]) + \
        lin("sand", [(0, "#d9a77a"), (1, "#8a5e48")]) + \
        rad("sun", [(0, "#fffbe0", 1), (0.18, "#ffe39a", 1), (0.4, "#ffb070", 0.5), (1, "#ff8060", 0)])
    body = [f'<rect width="{W}" height="260" fill="url(#sky)"/>',
            '<circle cx="320" cy="240" r="150" fill="url(#sun)"/>',
            clouds(rng, 6, 40, 170, "#ffb9a0", 0.55),
            f'<rect y="240" width="{W}" height="120" fill="url(#sea)"/>',
            '<path d="M430 240 Q500 205 560 222 Q610 212 640 226 L640 242 L430 242 Z" fill="#2d2547"/>']
    for i in range(40):  # the sun's path on the water
        y = 245 + i * 2.8
        half = 8 + i * 2.2 * rng.uniform(0.6, 1.2)
        body.append(f'<rect x="{320 - half:.0f}" y="{y:.0f}" width="{2 * half:.0f}" height="1.6" '
                    f'fill="#ffe2a0" opacity="{0.85 - i * 0.018:.2f}"/>')
    body.append('<path d="M0 350 Q160 330 320 345 T640 338 L640 480 L0 480 Z" fill="url(#sand)"/>')
    body.append('<path d="M0 352 Q160 332 320 347 T640 340" stroke="#fff3e0" stroke-width="3" fill="none" opacity="0.7"/>')
    for _ in range(30):
        x, y = rng.uniform(0, W), rng.uniform(370, 470)
        body.append(f'<ellipse cx="{x:.0f}" cy="{y:.0f}" rx="3" ry="1.4" fill="#5e3e34" opacity="0.5"/>')
    return svg("".join(body), defs=defs)


def bg_street():
    """The shopping street with Nanami's family's sweet shop."""
    defs = lin("sky", [(0, "#4b9be0"), (1, "#d6efff")]) + \
        lin("wallA", [(0, "#e8dcc6"), (1, "#b9a98e")]) + lin("wallB", [(0, "#c9d6d0"), (1, "#8fa39b")]) + \
        lin("road", [(0, "#9a948c"), (1, "#5b5650")]) + \
        lin("glass", [(0, "#b8e0f0"), (1, "#4a6f88")])
    body = [f'<rect width="{W}" height="{H}" fill="url(#sky)"/>', clouds(random.Random(13), 5, 10, 80)]
    # row of houses, far to near
    for x, w, h, fill in [(-10, 150, 230, "url(#wallB)"), (130, 120, 260, "url(#wallA)"),
                          (440, 110, 250, "url(#wallB)"), (540, 120, 220, "url(#wallA)")]:
        top = 330 - h
        body.append(f'<rect x="{x}" y="{top}" width="{w}" height="{h}" fill="{fill}" filter="url(#shadow)"/>')
        body.append(f'<path d="M{x - 8} {top} L{x + w / 2} {top - 30} L{x + w + 8} {top} Z" fill="#5a4a4a"/>')
        for wy in range(top + 25, 300, 55):
            for wx in range(x + 15, x + w - 30, 45):
                body.append(f'<rect x="{wx}" y="{wy}" width="26" height="30" fill="url(#glass)" stroke="#fff" stroke-width="2"/>')
    # the sweet shop in the middle
    body.append('<rect x="250" y="110" width="190" height="220" fill="#a7754c" filter="url(#shadow)"/>'
                '<path d="M238 110 L345 62 L452 110 Z" fill="#3e4a5c"/>'
                '<rect x="262" y="130" width="166" height="34" fill="#f6efe0" stroke="#5b3a22" stroke-width="3"/>'
                f'<text x="345" y="156" font-family="{FONT}" font-size="22" text-anchor="middle" fill="#8a2a1e">駄菓子 みなせ</text>')
    for i in range(8):  # striped awning
        colour = "#d6453a" if i % 2 == 0 else "#fff4ea"
        body.append(f'<path d="M{250 + i * 23.75:.1f} 175 L{250 + (i + 1) * 23.75:.1f} 175 '
                    f'L{246 + (i + 1) * 24.5:.1f} 205 L{246 + i * 24.5:.1f} 205 Z" fill="{colour}"/>')
    body.append('<rect x="268" y="215" width="154" height="110" fill="url(#glass)" opacity="0.9"/>'
                '<rect x="268" y="215" width="154" height="110" fill="none" stroke="#5b3a22" stroke-width="4"/>'
                '<line x1="345" y1="215" x2="345" y2="325" stroke="#5b3a22" stroke-width="3"/>')
    for i, c in enumerate(["#f7c948", "#e85d75", "#5dc1e8", "#8ed16f", "#f08a4b"]):
        body.append(f'<circle cx="{285 + i * 30}" cy="300" r="9" fill="{c}"/>')
    body.append('<path d="M0 330 L640 330 L640 480 L0 480 Z" fill="url(#road)"/>'
                '<path d="M320 330 L220 480 M320 330 L420 480" stroke="#d8d2c4" stroke-width="3" opacity="0.5"/>')
    return svg("".join(body), defs=defs)


def bg_shrine():
    """The shrine steps on the festival night, lanterns lit."""
    rng = random.Random(14)
    defs = lin("sky", [(0, "#0b1030"), (0.7, "#2a2458"), (1, "#5a3a6a")]) + \
        lin("stone", [(0, "#6a6470"), (1, "#2e2a36")]) + \
        rad("glow", [(0, "#fff0b0", 1), (0.25, "#ffb050", 0.8), (1, "#ff7030", 0)])
    body = [f'<rect width="{W}" height="{H}" fill="url(#sky)"/>']
    for _ in range(80):
        body.append(f'<circle cx="{rng.uniform(0, W):.0f}" cy="{rng.uniform(0, 200):.0f}" '
                    f'r="{rng.uniform(0.5, 1.4):.1f}" fill="#ffffff" opacity="{rng.uniform(0.3, 0.9):.2f}"/>')
    body.append('<path d="M0 220 Q120 150 220 200 L220 480 L0 480 Z" fill="#10182a"/>'
                '<path d="M640 210 Q520 140 420 200 L420 480 L640 480 Z" fill="#10182a"/>')
    for i in range(12):  # steps in perspective
        y = 470 - i * 22
        half = 180 - i * 11
        body.append(f'<rect x="{320 - half}" y="{y - 22}" width="{2 * half}" height="22" fill="url(#stone)"/>'
                    f'<rect x="{320 - half}" y="{y - 22}" width="{2 * half}" height="3" fill="#9a94a0" opacity="0.6"/>')
    # torii
    body.append('<g fill="#c8322a" filter="url(#shadow)"><rect x="238" y="120" width="14" height="120"/>'
                '<rect x="388" y="120" width="14" height="120"/><rect x="225" y="138" width="190" height="9"/>'
                '<path d="M205 108 Q320 122 435 108 L432 122 Q320 134 208 122 Z"/></g>')
    for side in (-1, 1):  # lanterns up both sides
        for i in range(6):
            x = 320 + side * (200 - i * 24)
            y = 380 - i * 45
            s = 1 - i * 0.11
            body.append(f'<circle cx="{x}" cy="{y}" r="{40 * s:.0f}" fill="url(#glow)"/>'
                        f'<ellipse cx="{x}" cy="{y}" rx="{10 * s:.1f}" ry="{14 * s:.1f}" fill="#ffdc8a"/>'
                        f'<rect x="{x - 1}" y="{y + 14 * s:.0f}" width="2" height="{80 * s:.0f}" fill="#201820"/>')
    return svg("".join(body), defs=defs)


def bg_lighthouse(fireworks=False):
    """The lighthouse on the cape under the stars."""
    rng = random.Random(15)
    defs = lin("sky", [(0, "#050818"), (0.6, "#13204a"), (1, "#2b3e70")]) + \
        lin("sea", [(0, "#1a2a50"), (1, "#060a18")]) + \
        lin("tower", [(0, "#cfd6e0"), (0.5, "#ffffff"), (1, "#8a94a8")], x2=1, y2=0) + \
        lin("beam", [(0, "#fff8d0", 0.75), (1, "#fff8d0", 0)], x2=1, y2=0) + \
        rad("lamp", [(0, "#ffffff", 1), (0.3, "#fff2b0", 0.9), (1, "#ffd070", 0)])
    body = [f'<rect width="{W}" height="{H}" fill="url(#sky)"/>']
    for _ in range(160):
        body.append(f'<circle cx="{rng.uniform(0, W):.0f}" cy="{rng.uniform(0, 300):.0f}" '
                    f'r="{rng.uniform(0.4, 1.5):.1f}" fill="#ffffff" opacity="{rng.uniform(0.3, 1):.2f}"/>')
    body.append('<path d="M0 120 Q320 60 640 150" stroke="#c8d0ff" stroke-width="60" fill="none" opacity="0.06" filter="url(#blur14)"/>')
    if fireworks:
        for cx, cy, r, c in [(150, 110, 80, "#ff7a9a"), (330, 70, 60, "#9ad0ff"), (520, 130, 90, "#ffd870")]:
            body.append(f'<circle cx="{cx}" cy="{cy}" r="{r * 1.3}" fill="{c}" opacity="0.12" filter="url(#blur14)"/>')
            for k in range(36):
                a = k * math.pi * 2 / 36
                x2, y2 = cx + r * math.cos(a), cy + r * math.sin(a)
                body.append(f'<line x1="{cx + r * 0.2 * math.cos(a):.1f}" y1="{cy + r * 0.2 * math.sin(a):.1f}" '
                            f'x2="{x2:.1f}" y2="{y2:.1f}" stroke="{c}" stroke-width="2" stroke-linecap="round" opacity="0.9"/>'
                            f'<circle cx="{x2:.1f}" cy="{y2:.1f}" r="2.5" fill="#ffffff"/>')
    body.append(f'<rect y="300" width="{W}" height="180" fill="url(#sea)"/>')
    for _ in range(50):
        x, y = rng.uniform(0, W), rng.uniform(305, 470)
        body.append(f'<rect x="{x:.0f}" y="{y:.0f}" width="{rng.uniform(8, 30):.0f}" height="1.2" fill="#8fa8e0" opacity="{rng.uniform(0.2, 0.6):.2f}"/>')
    body.append('<path d="M360 480 L380 330 Q450 290 640 300 L640 480 Z" fill="#0c1220"/>')
    body.append('<path d="M490 110 L-40 40 L-40 170 Z" fill="url(#beam)" transform="scale(1,1)" opacity="0.6"/>')
    body.append('<g filter="url(#shadow)"><path d="M470 300 L480 130 L520 130 L530 300 Z" fill="url(#tower)"/>'
                '<path d="M474 240 L526 240 L528 262 L472 262 Z M478 170 L522 170 L523 190 L477 190 Z" fill="#c0392b"/>'
                '<rect x="476" y="96" width="48" height="34" fill="#223"/>'
                '<path d="M470 96 L500 70 L530 96 Z" fill="#b03028"/></g>'
                '<circle cx="500" cy="112" r="40" fill="url(#lamp)"/>')
    return svg("".join(body), defs=defs)


def bg_room():
    """Grandmother's house: a tatami room in the late afternoon, the letters on the low table."""
    defs = lin("wall", [(0, "#e8d8b8"), (1, "#b89c74")]) + \
        lin("tatami", [(0, "#c8c080"), (1, "#8a8048")]) + \
        lin("window", [(0, "#ffd9a0"), (1, "#f4a070")]) + \
        lin("table", [(0, "#7a4a2a"), (1, "#4a2a16")]) + \
        lin("sunbeam", [(0, "#fff0c0", 0.45), (1, "#fff0c0", 0)])
    body = ['<rect width="640" height="300" fill="url(#wall)"/>',
            '<rect x="0" y="0" width="640" height="26" fill="#5a3a22"/>',
            '<rect x="360" y="40" width="220" height="200" fill="url(#window)"/>']
    for i in range(1, 4):  # shoji lattice
        body.append(f'<rect x="{360 + i * 55 - 2}" y="40" width="4" height="200" fill="#6a4a2a"/>')
    for i in range(1, 4):
        body.append(f'<rect x="360" y="{40 + i * 50 - 2}" width="220" height="4" fill="#6a4a2a"/>')
    body.append('<rect x="354" y="34" width="232" height="212" fill="none" stroke="#5a3a22" stroke-width="10"/>')
    body.append('<rect x="80" y="0" width="14" height="300" fill="#6a4428"/>'
                '<rect x="300" y="0" width="14" height="300" fill="#6a4428"/>')
    # scroll in the alcove
    body.append('<rect x="130" y="50" width="120" height="230" fill="#d8c8a0" opacity="0.6"/>'
                '<rect x="172" y="66" width="36" height="150" fill="#f8f2e0" filter="url(#shadow)"/>'
                f'<text x="190" y="100" font-family="{FONT}" font-size="20" fill="#333" writing-mode="tb">一期一会</text>')
    body.append('<path d="M0 300 L640 300 L640 480 L0 480 Z" fill="url(#tatami)"/>')
    for x in range(-200, 900, 160):
        body.append(f'<path d="M320 300 L{x} 480" stroke="#5a5230" stroke-width="2" opacity="0.5"/>')
    body.append('<path d="M0 380 L640 380" stroke="#5a5230" stroke-width="2" opacity="0.5"/>')
    body.append('<path d="M360 240 L580 240 L460 480 L120 480 Z" fill="url(#sunbeam)"/>')
    body.append('<g filter="url(#shadow)"><path d="M150 360 L470 360 L500 410 L120 410 Z" fill="url(#table)"/>'
                '<rect x="130" y="410" width="14" height="50" fill="#3a2010"/><rect x="476" y="410" width="14" height="50" fill="#3a2010"/></g>')
    for i in range(6):  # the bundle of letters
        body.append(f'<rect x="{260 + i * 3}" y="{372 - i * 4}" width="90" height="26" fill="#f8f4ea" '
                    f'stroke="#b8a888" transform="rotate({i * 2 - 5} 300 380)"/>')
    body.append('<rect x="296" y="356" width="4" height="36" fill="#c0392b" transform="rotate(-3 300 380)"/>')
    return svg("".join(body), defs=defs)


# ---------------------------------------------------------------- characters

CHARACTERS = {
    # hair, hair shade, eye colour, top colour, top shade, accent
    "nanami": dict(hair="#b8703a", shade="#6e3a1c", eye="#7a4a20", top="#fdfdfd", topshade="#c9d4e4",
                   accent="#e8503a", long=False),
    "hotaru": dict(hair="#2a2838", shade="#0e0c18", eye="#4a5aa0", top="#e9eef8", topshade="#a8b4d0",
                   accent="#6f86c8", long=True),
}


def character_group(name, expression, cx=320, scale=1.0, y=0, yukata=False):
    """A girl from the waist up, as an SVG group; `cx` is the centre of her face.
    `yukata` dresses her for the festival."""
    c = CHARACTERS[name]
    p = name[0]  # keeps gradient ids apart when two girls share a picture
    defs = lin(f"{p}hair", [(0, c["hair"]), (1, c["shade"])]) + \
        rad(f"{p}skin", [(0, "#fff1e6"), (0.7, "#fddcc6"), (1, "#f0bfa4")], cy=0.4) + \
        lin(f"{p}top", [(0, c["top"]), (1, c["topshade"])]) + \
        lin(f"{p}iris", [(0, "#1a1020"), (0.55, c["eye"]), (1, "#f0e0c0")]) + \
        rad(f"{p}blush", [(0, "#ff8a8a", 0.55), (1, "#ff8a8a", 0)]) + \
        lin(f"{p}shine", [(0, "#ffffff", 0), (0.5, "#ffffff", 0.45), (1, "#ffffff", 0)], x2=1, y2=0)
    g = []
    # hair behind the head
    if c["long"]:
        g.append(f'<path d="M-78 -40 Q-100 120 -90 330 L90 330 Q100 120 78 -40 Z" fill="url(#{p}hair)"/>')
    else:
        g.append('<path d="M-70 -30 Q-84 60 -64 96 L64 96 Q84 60 70 -30 Z" fill="url(#%shair)"/>' % p)
        g.append(f'<path d="M62 -10 Q120 10 108 90 Q100 60 70 40 Z" fill="url(#{p}hair)"/>')  # side tail
        g.append(f'<circle cx="70" cy="-8" r="8" fill="{c["accent"]}"/>')
    # body and neck
    g.append('<path d="M-18 60 L-18 100 L18 100 L18 60 Z" fill="#f2c8ae"/>'
             '<path d="M-18 82 Q0 96 18 82 L18 100 L-18 100 Z" fill="#d9a58c"/>')
    if yukata:
        cloth = "#2a3f7a" if name == "nanami" else "#f4eef8"
        flower = "#f0a0c0" if name == "nanami" else "#7a6ac8"
        obi = "#f0c040" if name == "nanami" else "#c83a5a"
        g.append(f'<path d="M-120 330 Q-118 130 -30 102 L0 118 L30 102 Q118 130 120 330 Z" fill="{cloth}"/>')
        for fx, fy in [(-80, 170), (60, 150), (-40, 240), (85, 250), (10, 300), (-95, 300)]:
            g.append(blossom(fx, fy, flower))
            g.append(f'<circle cx="{fx}" cy="{fy}" r="3.5" fill="#fff4c0"/>')
        g.append('<path d="M-30 102 L22 200 M30 102 L-6 160" stroke="#ffffff" stroke-width="9" fill="none"/>')
        g.append(f'<path d="M-112 262 L112 262 L114 318 L-114 318 Z" fill="{obi}"/>'
                 '<path d="M-112 272 L112 272" stroke="#ffffff" stroke-opacity="0.4" stroke-width="3"/>')
        g.append('<path d="M-120 330 Q-110 200 -80 140" stroke="#000" stroke-opacity="0.15" stroke-width="16" fill="none"/>')
    else:
        g.append(f'<path d="M-120 330 Q-118 130 -30 102 L0 118 L30 102 Q118 130 120 330 Z" fill="url(#{p}top)"/>')
        if name == "nanami":  # sailor collar and scarf
            g.append('<path d="M-30 102 L-78 126 L-40 170 L0 122 L40 170 L78 126 L30 102 L0 118 Z" fill="#2f4f86"/>'
                     '<path d="M-70 130 L-42 162 M70 130 L42 162" stroke="#ffffff" stroke-width="3"/>'
                     f'<path d="M-12 126 L12 126 L20 170 L0 158 L-20 170 Z" fill="{c["accent"]}"/>')
        else:  # sundress straps and a ribbon
            g.append('<path d="M-60 118 L-48 200 M60 118 L48 200" stroke="#b8c4e0" stroke-width="6"/>'
                     f'<path d="M-30 140 Q0 150 30 140 Q0 175 -30 140 Z" fill="{c["accent"]}" opacity="0.8"/>'
                     '<path d="M-110 320 Q-100 220 -70 170" stroke="#ffffff" stroke-width="8" fill="none" opacity="0.35"/>')
    # arms at her sides: a shaded seam and a lit edge on each sleeve
    g.append('<path d="M-86 140 Q-100 230 -92 330" stroke="#000000" stroke-opacity="0.16" stroke-width="5" fill="none"/>'
             '<path d="M86 140 Q100 230 92 330" stroke="#000000" stroke-opacity="0.16" stroke-width="5" fill="none"/>'
             '<path d="M-82 146 Q-94 230 -86 330" stroke="#ffffff" stroke-opacity="0.18" stroke-width="3" fill="none"/>'
             '<path d="M82 146 Q94 230 86 330" stroke="#ffffff" stroke-opacity="0.18" stroke-width="3" fill="none"/>')
    if c["long"]:  # locks over the shoulders
        g.append(f'<path d="M-92 20 Q-104 180 -70 300 L-56 300 Q-80 160 -70 30 Z" fill="url(#{p}hair)"/>'
                 f'<path d="M92 20 Q104 180 70 300 L56 300 Q80 160 70 30 Z" fill="url(#{p}hair)"/>')
    # face
    g.append(f'<path d="M-62 -40 Q-66 40 -30 76 Q0 96 30 76 Q66 40 62 -40 Z" fill="url(#{p}skin)"/>')
    g.append(f'<ellipse cx="-38" cy="34" rx="16" ry="8" fill="url(#{p}blush)"/>'
             f'<ellipse cx="38" cy="34" rx="16" ry="8" fill="url(#{p}blush)"/>')
    g.append(eyes(p, expression))
    g.append(mouth(expression))
    # fringe
    g.append(f'<path d="M-74 -20 Q-80 -100 0 -104 Q80 -100 74 -20 Q62 -50 40 -54 Q44 -20 30 -8 '
             f'Q22 -44 4 -52 Q0 -20 -14 -6 Q-12 -44 -32 -52 Q-44 -24 -58 -12 Q-62 -30 -74 -20 Z" '
             f'fill="url(#{p}hair)"/>')
    g.append(f'<path d="M-56 -70 Q0 -92 56 -70" stroke="url(#{p}shine)" stroke-width="7" fill="none"/>')
    if name == "hotaru":  # a firefly hair clip
        g.append('<circle cx="-52" cy="-46" r="6" fill="#d8f080"/><circle cx="-52" cy="-46" r="12" fill="#e8ff90" opacity="0.35"/>')
    transform = f"translate({cx},{y + 150 * scale}) scale({scale})"
    return defs, f'<g transform="{transform}">{"".join(g)}</g>'


def blossom(x, y, colour):
    """A five-petal morning glory of the yukata's print."""
    petals = []
    for k in range(5):
        a = k * 2 * math.pi / 5
        px, py = x + 9 * math.cos(a), y + 9 * math.sin(a)
        petals.append(f'<ellipse cx="{px:.1f}" cy="{py:.1f}" rx="7" ry="5" fill="{colour}" '
                      f'transform="rotate({k * 72} {px:.1f} {py:.1f})"/>')
    return "".join(petals)


def eyes(p, expression):
    out = []
    for side in (-1, 1):
        x = 26 * side
        if expression in ("smile", "tearful"):  # closed, happy arcs
            out.append(f'<path d="M{x - 13} 6 Q{x} -8 {x + 13} 6" stroke="#3a2418" stroke-width="4" '
                       f'fill="none" stroke-linecap="round"/>')
            if expression == "tearful":  # laughing and crying at once
                out.append(f'<path d="M{x + 6 * side} 10 Q{x + 10 * side} 24 {x + 7 * side} 34 '
                           f'Q{x + 2 * side} 26 {x + 6 * side} 10 Z" fill="#c8ecff" opacity="0.9"/>'
                           f'<circle cx="{x + 7 * side}" cy="30" r="1.4" fill="#ffffff"/>')
            brow_y, tilt = -24, 0
        else:
            lid = 0 if expression == "normal" else 5
            out.append(f'<ellipse cx="{x}" cy="4" rx="13" ry="16" fill="#ffffff"/>')
            out.append(f'<ellipse cx="{x}" cy="6" rx="10" ry="14" fill="url(#{p}iris)"/>')
            out.append(f'<ellipse cx="{x}" cy="7" rx="4.5" ry="6" fill="#140c14"/>')
            out.append(f'<circle cx="{x - 4}" cy="-1" r="3.6" fill="#ffffff"/>'
                       f'<circle cx="{x + 4}" cy="12" r="1.6" fill="#ffffff" opacity="0.8"/>')
            out.append(f'<path d="M{x - 15} {-8 + lid} Q{x} {-16 + lid} {x + 15} {-8 + lid} '
                       f'L{x + 15} {-14 + lid} Q{x} {-20} {x - 15} {-14 + lid} Z" fill="#2a1a1a"/>')
            if lid:
                out.append(f'<path d="M{x - 14} {-9 + lid} Q{x} {-14 + lid} {x + 14} {-9 + lid} L{x + 14} -12 L{x - 14} -12 Z" '
                           f'fill="#f6d0b8"/>')
            brow_y, tilt = -26, (6 if expression == "sad" else 0)
        # eyebrows: the inner end rises when she is sad
        inner = x - 8 * side
        out.append(f'<path d="M{x + 12 * side} {brow_y + 2} Q{x} {brow_y - 3} {inner} {brow_y - tilt}" '
                   f'stroke="#5a3424" stroke-width="2.5" fill="none" stroke-linecap="round"/>')
    return "".join(out)


def mouth(expression):
    if expression in ("smile", "tearful"):
        return ('<path d="M-11 44 Q0 58 11 44 Q0 50 -11 44 Z" fill="#b84a4a"/>'
                '<path d="M-6 50 Q0 55 6 50" stroke="#ff9a9a" stroke-width="2" fill="none"/>')
    if expression == "sad":
        return '<path d="M-8 52 Q0 46 8 52" stroke="#8a4040" stroke-width="2.4" fill="none" stroke-linecap="round"/>'
    return '<path d="M-8 48 Q0 53 8 48" stroke="#8a4040" stroke-width="2.4" fill="none" stroke-linecap="round"/>'


def character(name, expression, cx=320, yukata=False):
    """A character picture on a transparent ground; the alpha becomes its mask."""
    defs, group = character_group(name, expression, cx=cx, yukata=yukata)
    return svg(group, defs=defs)


# ---------------------------------------------------------------- event pictures

def strip_svg(doc):
    """The defs and the body of an SVG document, to put it inside another."""
    defs = doc[doc.index("<defs>") + 6:doc.index("</defs>")].replace(COMMON_DEFS, "")
    body = doc[doc.index("</defs>") + 7:doc.rindex("</svg>")]
    return defs, body


def cg(background, people, extra="", tint=None):
    """A background with girls drawn larger in front of it."""
    defs, body = strip_svg(background)
    parts = [body]
    for name, expression, cx, scale, *dress in people:
        d, g = character_group(name, expression, cx=cx, scale=scale, y=40, yukata=dress == ["yukata"])
        defs += d
        parts.append(g)
    parts.append(extra)
    if tint:
        parts.append(f'<rect width="{W}" height="{H}" fill="{tint}" opacity="0.15"/>')
    return svg("".join(parts), defs=defs)


def waving_arm(cx, scale, y=40):
    """Nanami's right arm raised in a wave, in the place character_group puts her."""
    return (f'<g transform="translate({cx},{y + 150 * scale}) scale({scale})">'
            '<path d="M88 150 Q120 120 138 70" stroke="#c9d4e4" stroke-width="34" fill="none" stroke-linecap="round"/>'
            '<path d="M84 146 Q114 118 132 72" stroke="#fdfdfd" stroke-width="24" fill="none" stroke-linecap="round"/>'
            '<path d="M138 66 Q142 30 132 0" stroke="#f8d4bc" stroke-width="17" fill="none" stroke-linecap="round"/>'
            '<ellipse cx="131" cy="-10" rx="15" ry="18" fill="#fbdcc6"/>'
            + "".join(f'<rect x="{118 + 7 * k}" y="{-36 + abs(k - 1.5) * 4:.0f}" width="6" height="22" rx="3" '
                      f'fill="#fbdcc6" transform="rotate({(k - 1.5) * 8:.0f} 131 -10)"/>' for k in range(4))
            + '<path d="M146 -14 Q154 -4 146 6" stroke="#f0bfa4" stroke-width="6" fill="none" stroke-linecap="round"/>'
            '<path d="M160 -40 Q170 -30 166 -18 M168 -52 Q184 -36 178 -14" stroke="#ffffff" stroke-width="3" '
            'fill="none" opacity="0.8"/></g>')


def fireflies(seed, count=40):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        x, y = rng.uniform(0, W), rng.uniform(120, 460)
        out.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="9" fill="#e8ff80" opacity="0.25" filter="url(#blur6)"/>'
                   f'<circle cx="{x:.0f}" cy="{y:.0f}" r="2.2" fill="#f8ffd0"/>')
    return "".join(out)


def photo(inner_png_uri):
    """The fireworks night again, as the photograph on Minato's desk."""
    defs = lin("desk", [(0, "#7a5232"), (1, "#3e2818")]) + rad("lamp", [(0, "#fff0c0", 0.5), (1, "#fff0c0", 0)])
    return svg('<rect width="640" height="480" fill="url(#desk)"/>'
               '<g transform="rotate(-4 320 240)" filter="url(#shadow)">'
               '<rect x="110" y="70" width="420" height="340" fill="#fbf8f0"/>'
               f'<image x="124" y="84" width="392" height="294" xlink:href="{inner_png_uri}"/>'
               f'<text x="320" y="400" font-family="{FONT}" font-size="16" text-anchor="middle" fill="#555">汐見岬にて　三人で</text>'
               '</g><circle cx="560" cy="60" r="260" fill="url(#lamp)"/>', defs=defs)


# ---------------------------------------------------------------- engine screens

def panel_defs():
    return lin("btn", [(0, "#fdfbf6", 0.92), (1, "#d8e4f0", 0.92)]) + \
        lin("btnhi", [(0, "#fff4c8"), (1, "#ffc870")]) + \
        lin("title", [(0, "#ffffff"), (1, "#cfe8ff")])


def button(x, y, w, h, label, lit, size=16):
    fill = "url(#btnhi)" if lit else "url(#btn)"
    stroke = "#e07020" if lit else "#6a88a8"
    colour = "#7a2e00" if lit else "#27405c"
    return (f'<rect x="{x + 1}" y="{y + 1}" width="{w - 2}" height="{h - 2}" rx="{h / 2 - 1}" fill="{fill}" '
            f'stroke="{stroke}" stroke-width="2"/>'
            f'<text x="{x + w / 2}" y="{y + h / 2 + size * 0.36:.1f}" font-family="{FONT}" font-size="{size}" '
            f'text-anchor="middle" fill="{colour}">{label}</text>')


TITLE_BUTTONS = [(216, "はじめから"), (244, "つづきから"), (292, "ＣＧ鑑賞"),
                 (320, "回想"), (348, "音楽鑑賞"), (396, "おわる")]


def title_screen(lit, background_png_uri):
    """The title: the dusk bus stop with Hotaru, the name, six buttons at x 484..623."""
    body = [f'<image width="640" height="480" xlink:href="{background_png_uri}"/>',
            '<rect x="470" y="200" width="168" height="236" rx="12" fill="#1a2040" opacity="0.35"/>',
            f'<text x="40" y="84" font-family="{FONT}" font-size="50" fill="url(#title)" '
            'stroke="#3a2a5a" stroke-width="1.5" filter="url(#shadow)">潮騒のバス停</text>',
            f'<text x="44" y="116" font-family="{FONT}" font-size="16" fill="#fff4e0" '
            'letter-spacing="4">SHIOSAI NO BASUTEI</text>']
    for y, label in TITLE_BUTTONS:
        body.append(button(484, y, 140, 28, label, lit))
    return svg("".join(body), defs=panel_defs())


# The album pages: a plain panel under the whole entry grid, in exactly the
# colour of the lock tile. The engine covers every locked entry with that
# tile, so an entry this game does not have disappears into the panel,
# while an entry it has is framed and shows its thumbnail once
# unlocked. Pages without entries say so beside the grid.
ALBUM_PANEL = "#1c2440"


def thumbs(rects, uris):
    """The thumbnails, exactly on their entries' squares: the lock tile and the
    highlight cover the same 96x72 and nothing around it."""
    return "".join(f'<image x="{x}" y="{y}" width="96" height="72" preserveAspectRatio="none" xlink:href="{u}"/>'
                   for (x, y), u in zip(rects, uris) if u)


def album_grid(left_x, right_x):
    return [(left_x if e < 5 else right_x, 28 + 88 * (e % 5)) for e in range(10)]


def entry_frames(rects, uris):
    """A frame around each entry the game has (the lock tile covers only
    the 96x72 inside it)."""
    return "".join(f'<rect x="{x - 3}" y="{y - 3}" width="102" height="78" rx="3" fill="none" '
                   f'stroke="#c8b48a" stroke-width="2"/>' for (x, y), u in zip(rects, uris) if u)


def album_page(kind, page, uris, background_png_uri):
    """Background of CG album page (kind "cg") or scene album page ("scene").
    `uris` holds the thumbnail of each entry the game has, None elsewhere."""
    if kind == "cg":
        rects, buttons_x, heading_x, caption, panel_x = album_grid(344, 488), 16, 40, "ＣＧ鑑賞", 326
        what = "絵"
    else:
        rects, buttons_x, heading_x, caption, panel_x = album_grid(56, 200), 336, 360, "回想", 38
        what = "回想シーン"
    body = [f'<image width="640" height="480" xlink:href="{background_png_uri}"/>',
            '<rect width="640" height="480" fill="#101830" opacity="0.55"/>',
            f'<rect x="{panel_x}" y="12" width="276" height="458" rx="10" fill="{ALBUM_PANEL}" '
            'stroke="#5a6a98" stroke-width="2"/>',
            f'<text x="{heading_x}" y="120" font-family="{FONT}" font-size="34" fill="#ffffff" filter="url(#shadow)">{caption}</text>',
            f'<text x="{heading_x + 4}" y="156" font-family="{FONT}" font-size="18" fill="#d8e4ff">{page} / 7</text>',
            entry_frames(rects, uris), thumbs(rects, uris)]
    if not any(uris):
        lines = ["このページは空です。", f"この物語の{what}は、", "すべて１ページにあります。"]
        for i, line in enumerate(lines):
            size, colour = (20, "#ffffff") if i == 0 else (16, "#d8e4ff")
            body.append(f'<text x="{heading_x + 4}" y="{216 + 34 * i + (8 if i else 0)}" font-family="{FONT}" '
                        f'font-size="{size}" fill="{colour}" filter="url(#shadow)">{line}</text>')
    for i, label in enumerate(["タイトル", "前へ", "次へ"]):
        body.append(button(buttons_x + 96 * i, 432, 96, 32, label, False, 15))
    return svg("".join(body), defs=panel_defs())


def album_parts(uris):
    """Parts sheet of an album page: button highlights at (0|96|192, 8), the
    lock tile at (0, 40) in the panel's colour, and each CG entry's
    highlighted thumbnail at its CG-grid rectangle (the scene album borrows
    the same squares)."""
    body = ['<rect width="640" height="480" fill="#202020"/>']
    for i, label in enumerate(["タイトル", "前へ", "次へ"]):
        body.append(button(96 * i, 8, 96, 32, label, True, 15))
    body.append(f'<rect x="0" y="40" width="96" height="72" fill="{ALBUM_PANEL}"/>')
    for (x, y), u in zip(album_grid(344, 488), uris):
        if u:
            body.append(f'<image x="{x}" y="{y}" width="96" height="72" preserveAspectRatio="none" xlink:href="{u}"/>'
                        f'<rect x="{x}" y="{y}" width="96" height="72" fill="#fff4c0" opacity="0.25"/>'
                        f'<rect x="{x + 1.5}" y="{y + 1.5}" width="93" height="69" fill="none" stroke="#ffb030" stroke-width="3"/>')
    return svg("".join(body), defs=panel_defs())


TRACKS = ["潮騒のバス停", "汐見町の朝", "海沿いの道", "蛍の歌", "七海のひまわり",
          "夕凪", "夏祭り", "灯台の夜", "手紙", "花火のあとで"]


def music_room(lit, background_png_uri):
    """Music album (lit=False, graphic 23) and its highlight sheet (lit=True, 24)."""
    body = [f'<image width="640" height="480" xlink:href="{background_png_uri}"/>',
            '<rect width="640" height="480" fill="#0a1028" opacity="0.55"/>',
            f'<text x="60" y="100" font-family="{FONT}" font-size="32" fill="#ffffff" filter="url(#shadow)">音楽鑑賞</text>',
            f'<text x="62" y="136" font-family="{FONT}" font-size="14" fill="#d0dcff">曲名を選ぶと流れます</text>']
    for k, name in enumerate(TRACKS):
        y = 82 + 33 * k
        fill = "url(#btnhi)" if lit else "url(#btn)"
        colour = "#7a2e00" if lit else "#27405c"
        body.append(f'<rect x="281" y="{y + 2}" width="212" height="29" rx="6" fill="{fill}" '
                    f'stroke="{"#e07020" if lit else "#6a88a8"}" stroke-width="1.5"/>'
                    f'<text x="296" y="{y + 22}" font-family="{FONT}" font-size="15" fill="{colour}">'
                    f'{k + 1:02d}　{name}</text>')
    body.append(button(80, 218, 88, 24, "タイトル", lit, 14))
    return svg("".join(body), defs=panel_defs())


# The glass of the message window behind the text. The engine draws choice
# rows in mid grey (808080) and message text in white; over this navy, fully
# covered by the mask, the grey rows keep a contrast above 4.5:1 whatever
# picture lies under the window.
GLASS_TOP, GLASS_BOTTOM = "#0b1228", "#070b1a"


def message_frame(mask):
    """The message window, 640x120: a rounded navy panel with a gold rim.
    Outside the panel the picture is pure magenta (the colour at (0, 0) is
    cut out of the floating window); the mask covers nothing there and the
    panel fully, so no bright scene can show through behind the text."""
    if mask:
        return svg('<rect width="640" height="120" fill="#000000"/>'
                   '<rect x="6" y="4" width="628" height="112" rx="16" fill="#ffffff" shape-rendering="crispEdges"/>',
                   width=640, height=120)
    defs = lin("glass", [(0, GLASS_TOP), (1, GLASS_BOTTOM)]) + \
        lin("rim", [(0, "#f4e6c0"), (0.5, "#c8a46a"), (1, "#8a6a3a")])
    return svg('<rect width="640" height="120" fill="#ff00ff"/>'
               # crisp outer edge: no pixel half magenta survives the cut-out
               '<rect x="6" y="4" width="628" height="112" rx="16" fill="url(#rim)" shape-rendering="crispEdges"/>'
               '<rect x="10" y="8" width="620" height="104" rx="12" fill="#3a2a14"/>'
               '<rect x="12" y="10" width="616" height="100" rx="11" fill="url(#glass)"/>'
               '<circle cx="22" cy="60" r="3" fill="#f4e6c0"/><circle cx="618" cy="60" r="3" fill="#f4e6c0"/>',
               width=640, height=120, defs=defs)


def parts_sheet():
    """In-game parts sheet: the wait marker's four frames at (24k, 0), each on
    a black ground that its bottom-left pixel makes transparent."""
    body = ['<rect width="640" height="480" fill="#000000"/>']
    for k in range(4):
        x = 24 * k + 12
        lift = [0, -2, -3, -2][k]
        glow = [0.35, 0.6, 0.9, 0.6][k]
        body.append(f'<circle cx="{x}" cy="{12 + lift}" r="9" fill="#ffe890" opacity="{glow}"/>'
                    f'<path d="M{x - 6} {7 + lift} L{x + 6} {7 + lift} L{x} {16 + lift} Z" fill="#fffbe8" '
                    f'stroke="#c89030" stroke-width="1"/>')
    return svg("".join(body))
