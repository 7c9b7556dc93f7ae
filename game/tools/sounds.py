"""Sound effects synthesised from seeded noise and sine partials, the silent
files the engine opens at start-up, and Nanami's voice spoken by espeak-ng."""

import math
import os
import random
import struct
import subprocess
import wave

RATE = 22050


def write(path, samples, peak=None):
    """A mono 16-bit wave file; `peak` scales the loudest sample to that
    fraction of full scale."""
    if peak is not None:
        top = max(abs(s) for s in samples)
        samples = [s * peak / top for s in samples]
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def lowpass(samples, a):
    out, y = [], 0.0
    for s in samples:
        y += a * (s - y)
        out.append(y)
    return out


def waves(seconds=8.0):
    """Surf on the shore; three swells that fit the loop exactly."""
    rng = random.Random(1)
    n = int(seconds * RATE)
    noise = lowpass([rng.uniform(-1, 1) for _ in range(n)], 0.08)
    out = []
    for i, s in enumerate(noise):
        phase = 3 * i / n  # whole swells per loop keep the seam silent-free and smooth
        swell = 0.35 + 0.65 * (0.5 - 0.5 * math.cos(2 * math.pi * phase)) ** 2
        out.append(s * swell * 2.2)
    # fade the noise's own seam across a few milliseconds
    k = 400
    for i in range(k):
        t = i / k
        out[i] = out[i] * t + out[n - k + i] * (1 - t)
    return out[:n - k]


def chime():
    """A glass wind chime: a few inharmonic partials that ring out."""
    out = []
    for i in range(int(2.2 * RATE)):
        t = i / RATE
        s = 0.0
        for j, (f, a, d) in enumerate([(1760, 0.5, 1.6), (2637, 0.3, 1.1), (3951, 0.2, 0.7), (5274, 0.1, 0.4)]):
            s += a * math.exp(-t / d * 2) * math.sin(2 * math.pi * f * t + j)
        s += 0.4 * math.exp(-t * 3) * math.sin(2 * math.pi * 2093 * (t - 0.18)) * (t > 0.18)
        out.append(s * 0.5)
    return out


def brakes():
    """The bus pulling in: a rumble, a hiss of air brakes."""
    rng = random.Random(3)
    out = []
    y = 0.0
    for i in range(int(2.0 * RATE)):
        t = i / RATE
        y += 0.02 * (rng.uniform(-1, 1) - y)
        rumble = y * 6 * min(1, t * 3) * max(0, 1 - t / 1.4)
        hiss = rng.uniform(-1, 1) * 0.3 * (t > 1.2) * math.exp(-(t - 1.2) * 3)
        out.append(rumble + hiss)
    return out


def firework():
    """A shell bursting far off, then crackling."""
    rng = random.Random(4)
    out = []
    y = 0.0
    for i in range(int(2.5 * RATE)):
        t = i / RATE
        y += 0.05 * (rng.uniform(-1, 1) - y)
        boom = y * 9 * math.exp(-t * 4)
        crackle = (rng.random() < 0.004 * math.exp(-t)) * rng.uniform(-0.6, 0.6) if t > 0.5 else 0
        out.append(boom + crackle)
    return lowpass(out, 0.5)


def shop_bell():
    """The bell over the sweet shop's door: two bright tones."""
    out = []
    for i in range(int(1.2 * RATE)):
        t = i / RATE
        s = math.exp(-t * 4) * (math.sin(2 * math.pi * 1318 * t) + 0.5 * math.sin(2 * math.pi * 3960 * t))
        t2 = t - 0.12
        if t2 > 0:
            s += math.exp(-t2 * 4) * math.sin(2 * math.pi * 1568 * t2)
        out.append(s * 0.35)
    return out


def cicadas(seconds=6.0):
    """A summer afternoon's cicadas, looped under a scene."""
    rng = random.Random(6)
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        pulse = 0.6 + 0.4 * math.sin(2 * math.pi * 5 * t)  # 30 pulses per loop: seamless
        buzz = math.sin(2 * math.pi * 4200 * t + 2 * math.sin(2 * math.pi * 60 * t))
        out.append((buzz * 0.6 + rng.uniform(-0.3, 0.3)) * pulse * 0.25)
    return out


# Each effect with the peak it is levelled to. Loops lie under whole scenes
# and stay low; the one-shots stand out from the music without crowding a
# voice that may start while they ring (mix_check.py adds them all up).
EFFECTS = {"S01": (waves, 0.10), "S02": (chime, 0.15), "S03": (brakes, 0.16), "S04": (firework, 0.22),
           "S05": (shop_bell, 0.15), "S06": (cicadas, 0.08)}

# Nanami's voice: a gentle compressor evens out espeak-ng's loud syllables,
# then every line is levelled to the same peak, well above the music.
VOICE_PEAK_DB = -8


def make_effects(sound_dir):
    os.makedirs(sound_dir, exist_ok=True)
    for name, (make, peak) in EFFECTS.items():
        write(os.path.join(sound_dir, name + ".wav"), make(), peak)
    # Silent files: M00 stops the music, B01..B04 are the channels' first files.
    for name in ("M00", "B01", "B02", "B03", "B04"):
        write(os.path.join(sound_dir, name + ".wav"), [0.0] * (RATE // 10))


def make_voices(readings_path, voice_dir):
    """voice-readings.txt: `NAME reading in kana` for each of Nanami's lines."""
    os.makedirs(voice_dir, exist_ok=True)
    with open(readings_path, encoding="utf-8") as f:
        for line in f:
            line = line.split(";", 1)[0].strip()
            if not line:
                continue
            name, text = line.split(None, 1)
            spoken = os.path.join(voice_dir, name + "-spoken.wav")
            subprocess.run(["espeak-ng", "-v", "ja+f3", "-p", "68", "-s", "150", "-w", spoken, text], check=True)
            # No dither: the same reading gives the same bytes in every build.
            subprocess.run(["sox", "-D", spoken, os.path.join(voice_dir, name + ".wav"),
                            "compand", "0.0005,0.08", "3:-60,-60,-40,-28,-20,-18,-10,-14,0,-12", "-2",
                            "gain", "-n", str(VOICE_PEAK_DB)], check=True)
            os.remove(spoken)
