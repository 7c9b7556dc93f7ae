"""Sound from the real engine: a script's music reaches the sound device,
here SDL's disk writer, at the volume of the default setting."""

import math
import os
import signal
import struct
import tempfile
import time
import unittest

from xharness import EngineTestCase, wait_exit

RATE = 44100


def wave(frames):
    """16-bit stereo PCM at 44100 Hz: the left side a tone, the right side
    its negative, never zero, so that the music's first frame shows."""
    samples = []
    for i in range(frames):
        left = int(9000 * math.sin(2 * math.pi * 440 * i / RATE)) + 12000
        samples += [left, -left]
    data = struct.pack(f"<{len(samples)}h", *samples)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16,
                         1, 2, RATE, RATE * 4, 4, 16, b"data", len(data))
    return header + data, samples


def read_samples(path):
    if not os.path.exists(path):
        return ()
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2])


MUSIC, MUSIC_SAMPLES = wave(RATE)  # one second, looped by the script
SILENCE, _ = wave(0)

GAME = {
    "scripts/0001.tvs": "bgm 3 1 0\nhalt\n",
    "sound/M00.wav": SILENCE,
    "sound/M03.wav": MUSIC,
}


class SoundTest(EngineTestCase):
    def test_a_script_starts_its_music_on_the_device(self):
        out = tempfile.mktemp(prefix="torvane-audio-", suffix=".raw")
        self.addCleanup(lambda: os.path.exists(out) and os.remove(out))
        env = dict(self.x.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=out)
        _, proc = self.launch(GAME, env=env)
        self.x.wait_window("Torvane")
        # The device plays silence from the start; wait for 1.5 s of music.
        wanted = RATE * 3 // 2
        got, first = (), None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            got = read_samples(out)
            first = next((i for i, s in enumerate(got) if s != 0), None)
            if first is not None and (len(got) - first) // 2 > wanted:
                break
            time.sleep(0.2)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(proc), 0)

        self.assertIsNotNone(first, "the device played nothing but silence")
        self.assertEqual(first % 2, 0, "the music starts on a left sample")
        # Slider position 7: -7.5 dB. A second and a half: the loop shows too.
        gain = 10 ** (-750 / 2000)
        self.assertGreater((len(got) - first) // 2, wanted)
        for i in range(wanted * 2):
            expected = MUSIC_SAMPLES[i % len(MUSIC_SAMPLES)] * gain
            self.assertLessEqual(abs(got[first + i] - expected), 1, f"sample {i}")


if __name__ == "__main__":
    unittest.main()
