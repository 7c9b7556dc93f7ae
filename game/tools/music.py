"""The ten music tracks: each is a short loop written here as MIDI (a chord
progression, an accompaniment figure and a melody drawn from a seeded
generator over the progression), rendered by fluidsynth with the GM sound
font TimGM6mb.

A track loops cleanly because the MIDI file plays the loop three times and
only the second pass is kept: its start already holds the reverb and the
release of the first pass, just as it will when it follows itself.
"""

import array
import math
import os
import random
import struct
import subprocess
import sys
import wave
from concurrent.futures import ThreadPoolExecutor

SOUND_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
# Every track is levelled to the same loudness, its peak kept below a
# ceiling; the music slider's default position takes it 7.5 dB lower
# again, under the voice and the effects (mix_check.py measures it).
MUSIC_RMS_DB = -26.0
MUSIC_PEAK_DB = -8.5
RATE = 22050
PPQ = 480

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]


def chord(key, scale, degree):
    """Triad on a scale degree (1-based), as MIDI notes around middle C."""
    notes = []
    for step in (0, 2, 4):
        i = degree - 1 + step
        notes.append(key + scale[i % 7] + 12 * (i // 7))
    return notes


# name, tempo, beats per bar, key (MIDI), scale, progression (degrees, one a bar),
# programs (melody, accompaniment, bass), accompaniment figure, seed, drums
TRACKS = [
    ("title", 76, 4, 62, MAJOR, [1, 5, 6, 3, 4, 1, 4, 5], (0, 48, 32), "arpeggio", 1, False),
    ("morning", 104, 4, 67, MAJOR, [1, 4, 1, 5, 6, 4, 2, 5], (12, 24, 33), "strum", 2, False),
    ("seaside", 88, 4, 65, MAJOR, [1, 3, 4, 1, 6, 2, 4, 5], (73, 48, 32), "arpeggio", 3, False),
    ("hotaru", 72, 3, 64, MINOR, [1, 6, 3, 7, 1, 4, 5, 5], (10, 46, 32), "waltz", 4, False),
    ("nanami", 120, 4, 69, MAJOR, [1, 5, 6, 4, 1, 5, 4, 5], (72, 25, 33), "strum", 5, False),
    ("dusk", 66, 4, 60, MAJOR, [6, 4, 1, 5, 6, 4, 2, 5], (0, 89, 32), "arpeggio", 6, False),
    ("festival", 112, 4, 62, MAJOR, [1, 1, 6, 5, 1, 4, 5, 1], (77, 107, 33), "strum", 7, True),
    ("lighthouse", 70, 4, 57, MINOR, [1, 6, 7, 3, 1, 6, 4, 5], (11, 89, 32), "pad", 8, False),
    ("letter", 80, 4, 65, MAJOR, [4, 5, 3, 6, 2, 5, 1, 1], (40, 48, 32), "arpeggio", 9, False),
    ("afterglow", 84, 4, 64, MAJOR, [1, 5, 6, 3, 4, 1, 2, 5], (0, 49, 32), "arpeggio", 10, False),
]

# Melodies written out for the two themes heard most (the title, the
# letters); the other tracks draw theirs from the progression.
WRITTEN = {
    "title": "F#4:1 A4:1 D5:2 | C#5:1 B4:1 A4:1.5 E4:0.5 | D5:1 C#5:1 B4:2 | A4:3 F#4:1 | "
             "G4:1 B4:1 D5:1.5 G5:0.5 | F#5:1 E5:1 D5:1 A4:1 | B4:1 D5:1 E5:1.5 D5:0.5 | C#5:2 E5:2",
    "letter": "D5:1 C5:1 Bb4:1 F4:1 | E5:1.5 D5:0.5 C5:2 | C5:1 A4:1 E4:1 A4:1 | D5:3 A4:1 | "
              "Bb4:1 D5:1 G5:1 F5:1 | E5:1 G4:1 C5:1 E5:1 | F5:2 C5:1 A4:1 | F4:4",
}
NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note_number(name):
    """MIDI number of a name such as C#5 or Bb4 (C4 is 60)."""
    pitch = NOTE_NAMES[name[0]]
    rest = name[1:]
    while rest[0] in "#b":
        pitch += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + pitch


def written_melody(text):
    """(start beat, length, note) of a written melody; bars are split by |."""
    notes, t = [], 0.0
    for token in text.replace("|", " ").split():
        name, length = token.split(":")
        notes.append((t, float(length), note_number(name)))
        t += float(length)
    return notes


RHYTHMS4 = [[1, 1, 1, 1], [2, 1, 1], [1.5, 0.5, 2], [1, 0.5, 0.5, 2], [3, 1], [0.5, 0.5, 1, 2], [4]]
RHYTHMS3 = [[1, 1, 1], [2, 1], [1.5, 0.5, 1], [3]]


def compose(track):
    """The loop's notes: (start beat, length in beats, channel, note, velocity)."""
    name, tempo, beats, key, scale, progression, programs, figure, seed, drums = track
    rng = random.Random(seed)
    notes = []
    rhythms = RHYTHMS4 if beats == 4 else RHYTHMS3
    melody_scale = [key + 12 + s for s in scale] + [key + 24 + s for s in scale]
    phrases = {}
    last_pitch = key + 12 + scale[2]
    for bar, degree in enumerate(progression):
        start = bar * beats
        triad = chord(key - 12, scale, degree)
        # bass
        notes.append((start, beats, 2, triad[0] - 12, 80))
        if beats == 4 and figure != "pad":
            notes.append((start + 2, 2, 2, triad[0] - 12 + 7, 64))
        # accompaniment
        if figure == "arpeggio":
            pattern = [triad[0], triad[1], triad[2], triad[1], triad[0] + 12, triad[2], triad[1], triad[2]]
            for i in range(beats * 2):
                notes.append((start + i * 0.5, 0.9, 1, pattern[i % len(pattern)], 58))
        elif figure == "strum":
            for b in range(beats):
                for k, n in enumerate(triad):
                    notes.append((start + b + k * 0.02, 0.45, 1, n + 12, 52 if b % 2 else 62))
        elif figure == "waltz":
            for b in (1, 2):
                for n in triad[1:]:
                    notes.append((start + b, 0.8, 1, n + 12, 48))
        else:  # pad
            for n in triad:
                notes.append((start, beats, 1, n + 12, 50))
        if name in WRITTEN:
            continue
        # melody: phrases of two bars, the first pair coming back as bars 5-6
        phrase_key = bar % 4 if bar in (4, 5) else bar
        if phrase_key in phrases and bar in (4, 5):
            for (t, d, n, v) in phrases[phrase_key]:
                notes.append((start + t, d, 0, n, v))
            continue
        chord_tones = {(n - key) % 12 for n in triad}
        rhythm = rng.choice(rhythms)
        if bar == len(progression) - 1:
            rhythm = [beats]
        t = 0.0
        bar_notes = []
        pitch = last_pitch
        for d in rhythm:
            strong = t == 0 or (beats == 4 and t == 2)
            candidates = [n for n in melody_scale if abs(n - pitch) <= (4 if not strong else 7)]
            if strong:
                tones = [n for n in candidates if (n - key) % 12 in chord_tones]
                candidates = tones or candidates
            pitch = rng.choice(candidates)
            bar_notes.append((t, d * 0.95, pitch, 84 if strong else 72))
            t += d
        last_pitch = pitch
        phrases[bar] = bar_notes
        for (t, d, n, v) in bar_notes:
            notes.append((start + t, d, 0, n, v))
    if name in WRITTEN:
        for t, length, note in written_melody(WRITTEN[name]):
            notes.append((t, length * 0.95, 0, note, 84 if t % 2 == 0 else 72))
    if drums:
        for bar in range(len(progression)):
            s = bar * beats
            for b, n, v in [(0, 41, 110), (1.5, 45, 80), (2, 41, 100), (3, 45, 90), (3.5, 45, 70)]:
                notes.append((s + b, 0.4, 9, n, v))
            for b in range(beats * 2):
                notes.append((s + b * 0.5, 0.2, 9, 42, 40))
    return notes


def write_midi(path, track, passes=3):
    name, tempo, beats, key, scale, progression, programs, *_ = track
    loop_beats = beats * len(progression)
    events = []  # (tick, order, bytes)
    for ch, program in enumerate(programs):
        events.append((0, 0, bytes([0xC0 | ch, program])))
        events.append((0, 0, bytes([0xB0 | ch, 91, 50])))  # reverb send
    for p in range(passes):
        for (start, length, ch, note, vel) in compose(track):
            on = int((start + p * loop_beats) * PPQ)
            off = on + max(1, int(length * PPQ))
            events.append((on, 2, bytes([0x90 | ch, note, vel])))
            events.append((off, 1, bytes([0x80 | ch, note, 0])))
    end = passes * loop_beats * PPQ + 4 * PPQ  # a bar of silence for the last release
    events.sort(key=lambda e: (e[0], e[1]))
    data = bytearray()
    micro = 60_000_000 // tempo
    data += b"\x00\xFF\x51\x03" + micro.to_bytes(3, "big")
    now = 0
    for tick, _, msg in events:
        data += varlen(tick - now) + msg
        now = tick
    data += varlen(end - now) + b"\xFF\x2F\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ))
        f.write(b"MTrk" + struct.pack(">I", len(data)) + data)
    return loop_beats * 60.0 / tempo


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def render_all(sound_dir, midi_dir):
    os.makedirs(sound_dir, exist_ok=True)
    os.makedirs(midi_dir, exist_ok=True)
    # fluidsynth spends most of a render waiting on its own timer, so the
    # tracks render side by side.
    with ThreadPoolExecutor(max_workers=5) as pool:
        list(pool.map(lambda item: render(item[0], item[1], sound_dir, midi_dir),
                      enumerate(TRACKS, start=1)))


def render(i, track, sound_dir, midi_dir):
    mid = os.path.join(midi_dir, f"{track[0]}.mid")
    raw = os.path.join(midi_dir, f"{track[0]}.wav")
    seconds = write_midi(mid, track)
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.7", "-r", str(RATE), "-F", raw, SOUND_FONT, mid],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frames = round(seconds * RATE)
    # Down to mono before levelling, so that the peak is the file's own and
    # not halved by a later mix-down. No dither: the same MIDI gives the same
    # bytes in every build.
    subprocess.run(["sox", "-D", raw, os.path.join(sound_dir, f"M{i:02d}.wav"),
                    "trim", f"{frames}s", f"{frames}s", "channels", "1", "gain", "-n", str(MUSIC_PEAK_DB)],
                   check=True)
    os.remove(raw)
    level_loudness(os.path.join(sound_dir, f"M{i:02d}.wav"))


def level_loudness(path):
    """Turns a track that is louder than MUSIC_RMS_DB down to it."""
    with wave.open(path, "rb") as w:
        params = w.getparams()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    rms = math.sqrt(sum(s * s for s in samples) / max(1, len(samples))) / 32768
    if rms <= 10 ** (MUSIC_RMS_DB / 20):
        return
    k = 10 ** (MUSIC_RMS_DB / 20) / rms
    out = array.array("h", (round(s * k) for s in samples))
    if sys.byteorder == "big":
        out.byteswap()
    with wave.open(path, "wb") as w:
        w.setparams(params)
        w.writeframes(out.tobytes())
