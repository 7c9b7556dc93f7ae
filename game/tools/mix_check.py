#!/usr/bin/env python3
"""The demo's mix, measured: walks every path through the story's scripts,
notes which music, effects and voice can sound together at each page, and
adds their peaks at the default volume positions the way the engine's mixer
adds them (a plain sum, cut at full scale). A one-shot effect counts as
sounding until its channel is given another one, and a voice until the
next page: a reader who clicks on quickly hears them overlap, so the sum of
peaks is the loudest moment any reader can meet.

    mix_check.py SCRIPTS_DIR SOUND_DIR VOICE_DIR

Prints the loudest moment of each ending's routes and how far the voices
stand above the music, and exits 1 when a moment reaches HEADROOM_DB or a
voice stands less than VOICE_OVER_MUSIC_DB above the music under it.
"""

import array
import math
import os
import re
import shlex
import sys
import wave

# Default slider positions (music 7, effects 10, voice 10) and the
# attenuation each gives, in hundredths of a decibel.
BGM_GAIN = 10 ** (-750 / 2000)
SE_GAIN = 1.0
VOICE_GAIN = 1.0

HEADROOM_DB = -1.0
VOICE_OVER_MUSIC_DB = 6.0


def db(x):
    return 20 * math.log10(x) if x > 0 else -math.inf


class Levels:
    """Peak and loudness of the wave files, read once each."""

    def __init__(self, sound_dir, voice_dir):
        self.sound_dir, self.voice_dir = sound_dir, voice_dir
        self.cache = {}

    def _file(self, directory, stem):
        for name in os.listdir(directory):
            if name.lower() == stem.lower() + ".wav":
                return os.path.join(directory, name)
        return None

    def of(self, kind, name):
        """(peak, rms of the sounding parts) as fractions of full scale; a
        file that does not exist plays nothing."""
        key = (kind, name)
        if key not in self.cache:
            path = self._file(self.voice_dir if kind == "voice" else self.sound_dir, name)
            self.cache[key] = measure(path) if path else (0.0, 0.0)
        return self.cache[key]


def measure(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit(f"{path}: only 16-bit wave files are measured")
        samples = array.array("h", w.readframes(w.getnframes()))
        if sys.byteorder == "big":
            samples.byteswap()
        window = max(1, w.getframerate() // 20) * w.getnchannels()
    if not samples:
        return 0.0, 0.0
    peak = max(max(samples), -min(samples)) / 32768
    # Loudness of the 50 ms windows that hold sound: a voice's pauses
    # between phrases do not make it quieter than it is heard.
    powers = []
    for i in range(0, len(samples) - window + 1, window):
        chunk = samples[i:i + window]
        powers.append(sum(s * s for s in chunk) / len(chunk) / 32768 ** 2)
    if not powers:
        powers = [sum(s * s for s in samples) / len(samples) / 32768 ** 2]
    loudest = max(powers)
    sounding = [p for p in powers if p >= loudest / 1000]  # within 30 dB of the loudest
    return peak, math.sqrt(sum(sounding) / len(sounding))


# ---------------------------------------------------------------- scripts

def strip_comment(line):
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == ";" and not quoted:
            return line[:i]
    return line


def load_scripts(scripts_dir):
    """{script number: (instructions, {label: index})}."""
    scripts = {}
    for name in sorted(os.listdir(scripts_dir)):
        m = re.match(r"(\d+)", name)
        if not m or not name.endswith(".tvs"):
            continue
        code, labels = [], {}
        with open(os.path.join(scripts_dir, name), encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                line = strip_comment(raw).strip()
                if not line:
                    continue
                if line.endswith(":") and " " not in line:
                    labels[line[:-1]] = len(code)
                    continue
                words = shlex.split(line)
                if words[0] == "label":
                    labels[words[1]] = len(code)
                    continue
                code.append((words, f"{name}:{number}"))
        scripts[int(m.group(1))] = (code, labels)
    return scripts


JUMPS = {"jeq": lambda a, b: a == b, "jne": lambda a, b: a != b, "jlt": lambda a, b: a < b,
         "jle": lambda a, b: a <= b, "jgt": lambda a, b: a > b, "jge": lambda a, b: a >= b}
SILENT = {"bg", "chara1", "chara2", "update", "clearlog", "fxskip", "wait", "switch1"}


def walk(scripts, start_script=1, start_label="START", max_steps=100000):
    """Every path from the new game to the title: yields (ending, moments),
    where ending names the last scene script entered and each moment is
    (where, bgm, se1, se2, voice) for something that can sound at once."""
    code, labels = scripts[start_script]
    first = dict(script=start_script, pc=labels[start_label], vars={}, stack=[],
                 bgm=None, se={1: None, 2: None}, voice=None, moments=[], ending=None, steps=0)
    pending = [first]
    while pending:
        st = pending.pop()
        while True:
            st["steps"] += 1
            if st["steps"] > max_steps:
                raise SystemExit("mix_check.py: a path does not reach the title")
            code, labels = scripts[st["script"]]
            if st["pc"] >= len(code):
                raise SystemExit(f"mix_check.py: script {st['script']} runs off its end")
            words, where = code[st["pc"]]
            op, args = words[0], words[1:]
            st["pc"] += 1

            def value(token):
                if re.fullmatch(r"g\d+", token):
                    return st["vars"].get(token, 0)
                return int(token, 0)

            def note():
                st["moments"].append((where, st["bgm"], st["se"][1], st["se"][2], st["voice"]))

            if op in SILENT:
                continue
            if op == "bgm":
                n = value(args[0])
                st["bgm"] = f"M{n:02d}" if n else None
                note()
            elif op in ("se1", "se2"):
                n = value(args[0])
                st["se"][int(op[2])] = f"S{n:02d}" if n else None
                note()
            elif op == "msg":
                voice = [a[6:] for a in args if a.startswith("voice=")]
                st["voice"] = voice[0] if voice else None
                note()
            elif op == "select":
                rows = len([a for a in args if not a.startswith("voice=")])
                for row in range(rows, 0, -1):
                    branch = clone(st)
                    branch["vars"]["g1"] = row
                    if row > 1:
                        pending.append(branch)
                    else:
                        st = branch
            elif op in ("set", "add", "sub"):
                old = st["vars"].get(args[0], 0)
                v = value(args[1])
                st["vars"][args[0]] = {"set": v, "add": old + v, "sub": old - v}[op]
            elif op in JUMPS:
                if JUMPS[op](value(args[0]), value(args[1])):
                    st["pc"] = labels[args[2]]
            elif op == "jump":
                st["pc"] = labels[args[0]]
            elif op == "call":
                st["stack"].append((st["script"], st["pc"]))
                st["pc"] = labels[args[0]]
            elif op == "callscript":
                st["stack"].append((st["script"], st["pc"]))
                st["script"] = int(args[0])
                st["pc"] = scripts[st["script"]][1][args[1]]
                if st["script"] >= 100:
                    st["ending"] = args[1]
            elif op == "return":
                st["script"], st["pc"] = st["stack"].pop()
            elif op == "title":
                yield st["ending"], st["moments"]
                break
            else:
                raise SystemExit(f"mix_check.py: {where}: no rule for '{op}'")


def clone(st):
    return dict(st, vars=dict(st["vars"]), stack=list(st["stack"]), se=dict(st["se"]),
                moments=list(st["moments"]))


# ---------------------------------------------------------------- the check

def loudest(levels, moment):
    where, bgm, se1, se2, voice = moment
    peak = 0.0
    for kind, name, gain in (("sound", bgm, BGM_GAIN), ("sound", se1, SE_GAIN),
                             ("sound", se2, SE_GAIN), ("voice", voice, VOICE_GAIN)):
        if name:
            peak += gain * levels.of(kind, name)[0]
    return peak


def report(scripts_dir, sound_dir, voice_dir, out=sys.stdout):
    """Prints the table; returns the list of failures."""
    levels = Levels(sound_dir, voice_dir)
    routes = {}
    for ending, moments in walk(load_scripts(scripts_dir)):
        route = routes.setdefault(ending, {"worst": (0.0, None), "margin": (math.inf, None), "paths": 0})
        route["paths"] += 1
        for m in moments:
            p = loudest(levels, m)
            if p > route["worst"][0]:
                route["worst"] = (p, m)
            where, bgm, _, _, voice = m
            if voice and bgm:
                music = BGM_GAIN * levels.of("sound", bgm)[1]
                speech = VOICE_GAIN * levels.of("voice", voice)[1]
                if music > 0 and speech > 0:
                    margin = db(speech) - db(music)
                    if margin < route["margin"][0]:
                        route["margin"] = (margin, m)
    failures = []
    print(f"{'ending':8} {'paths':>5} {'loudest':>9}  {'at':28} {'voice over music':>16}", file=out)
    for ending in sorted(routes, key=str):
        r = routes[ending]
        peak, m = r["worst"]
        margin, mm = r["margin"]
        sounds = "+".join(n for n in (m[1], m[2], m[3], m[4]) if n) if m else "-"
        at = f"{m[0]} {sounds}" if m else "-"
        print(f"{str(ending):8} {r['paths']:5} {db(peak):7.2f} dB  {at:28} {margin:13.1f} dB", file=out)
        if db(peak) >= HEADROOM_DB:
            failures.append(f"{ending}: {db(peak):.2f} dBFS at {at} reaches {HEADROOM_DB} dBFS")
        if margin < VOICE_OVER_MUSIC_DB:
            failures.append(f"{ending}: the voice at {mm[0]} stands only {margin:.1f} dB above the music")
    return failures


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    failures = report(*sys.argv[1:])
    for f in failures:
        print("mix_check.py: " + f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
