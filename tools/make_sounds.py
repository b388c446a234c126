#!/usr/bin/env python3
"""Writes the station's two sounds as WAV files (16-bit mono PCM, 22050 Hz) into FOLDER, loud
and long enough to be heard on a slaughter floor (about 90 dB) and never mistaken for each other:

  ok.wav    a weighing was recorded: three rising bright tones (1047, 1319, 1568 Hz with their
            harmonics), the last one held, 1.2 s
  erro.wav  a step failed or was refused: five harsh low pulses (440 Hz and 294 Hz in turn, a
            buzz of odd harmonics), 1.5 s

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
VOLUME = 0.97


def tone(freq, seconds, harmonics=(1,)):
    """A tone with short fades at both ends (no clicks); harmonics are multiples mixed in at 1/h."""
    n = int(RATE * seconds)
    fade = int(RATE * 0.008)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(math.sin(2 * math.pi * freq * h * t) / h for h in harmonics)
        v /= sum(1 / h for h in harmonics)
        edge = min(1.0, i / fade, (n - 1 - i) / fade) if fade else 1.0
        out.append(v * edge)
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(path, samples):
    """Writes samples scaled so that the loudest one is at VOLUME of full scale."""
    peak = max(abs(v) for v in samples) or 1.0
    samples = [v * VOLUME / peak for v in samples]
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
    bright = (1, 2, 3)
    write(os.path.join(folder, "ok.wav"),
          tone(1047, 0.22, bright) + silence(0.05) + tone(1319, 0.22, bright) + silence(0.05)
          + tone(1568, 0.66, bright))
    harsh = (1, 3, 5, 7, 9)
    pulses = []
    for i in range(5):
        pulses += tone(440 if i % 2 == 0 else 294, 0.22, harsh) + silence(0.08)
    write(os.path.join(folder, "erro.wav"), pulses)
    return 0


if __name__ == "__main__":
    sys.exit(main())
