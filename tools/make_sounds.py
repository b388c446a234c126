#!/usr/bin/env python3
"""Writes the station's two sounds as small WAV files (16-bit mono PCM, 22050 Hz) into FOLDER:

  ok.wav    a weighing was recorded: two short rising tones (880 Hz, then 1320 Hz), 0.25 s
  erro.wav  a step failed: three low, harsh pulses (220 Hz with its odd harmonics), 0.6 s

The files are computed, not recorded: the same script always writes the same bytes, so the
build makes them and nothing binary is kept in the repository.

Usage: tools/make_sounds.py FOLDER
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
VOLUME = 0.6


def tone(freq, seconds, harmonics=(1,)):
    """A tone with short fades at both ends (no clicks); harmonics are odd multiples mixed in."""
    n = int(RATE * seconds)
    fade = int(RATE * 0.008)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(math.sin(2 * math.pi * freq * h * t) / h for h in harmonics)
        v /= sum(1 / h for h in harmonics)
        edge = min(1.0, i / fade, (n - 1 - i) / fade) if fade else 1.0
        out.append(v * edge * VOLUME)
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(sys.argv) == 2 else 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "ok.wav"), tone(880, 0.11) + silence(0.03) + tone(1320, 0.11))
    harsh = (1, 3, 5, 7)
    write(os.path.join(folder, "erro.wav"),
          tone(220, 0.16, harsh) + silence(0.06) + tone(220, 0.16, harsh) + silence(0.06) + tone(220, 0.16, harsh))
    return 0


if __name__ == "__main__":
    sys.exit(main())
