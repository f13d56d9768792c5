#!/usr/bin/env python3
"""Writes the demo clip: a few bars of a plucked-string arpeggio over a soft
pad, synthesised here (Karplus-Strong plucks), so the clip is our own and can
be regenerated. Writes a 16-bit stereo WAV; scripts/generate-demo.sh turns it
into the FLAC that is kept in the repo.
"""
import math
import random
import struct
import sys
import wave

SAMPLE_RATE = 44100
SECONDS = 6.0
TEMPO = 100.0  # beats per minute, eighth-note arpeggio


def note_frequency(midi_note):
    return 440.0 * 2.0 ** ((midi_note - 69) / 12.0)


def pluck(frequency, length, rng, brightness=0.5, decay=0.996):
    period = max(2, int(round(SAMPLE_RATE / frequency)))
    line = [rng.uniform(-1.0, 1.0) for _ in range(period)]
    # Soften the excitation for a rounder attack.
    for i in range(1, period):
        line[i] = brightness * line[i] + (1.0 - brightness) * line[i - 1]
    out = []
    index = 0
    for _ in range(length):
        current = line[index]
        following = line[(index + 1) % period]
        line[index] = decay * 0.5 * (current + following)
        out.append(current)
        index = (index + 1) % period
    return out


def main(path):
    rng = random.Random(20261212)
    total = int(SAMPLE_RATE * SECONDS)
    left = [0.0] * total
    right = [0.0] * total

    chords = [[52, 59, 64, 67, 71, 67, 64, 59],   # E minor
              [48, 55, 60, 64, 67, 64, 60, 55],   # C major
              [55, 62, 67, 71, 74, 71, 67, 62],   # G major
              [50, 57, 62, 66, 69, 66, 62, 57]]   # D major
    step = int(SAMPLE_RATE * 60.0 / TEMPO / 2.0)
    position = 0
    for chord in chords:
        for note in chord:
            if position >= total:
                break
            length = min(total - position, SAMPLE_RATE * 2)
            tone = pluck(note_frequency(note), length, rng)
            pan = 0.5 + 0.15 * math.sin(note)
            for i, value in enumerate(tone):
                envelope = 0.35
                left[position + i] += envelope * value * (1.0 - pan) * 2.0
                right[position + i] += envelope * value * pan * 2.0
            position += step

    # A quiet sustained pad an octave below, fading in and out.
    for i in range(total):
        t = i / SAMPLE_RATE
        fade = min(1.0, t / 1.5, (SECONDS - t) / 1.5)
        pad = 0.05 * fade * (math.sin(2 * math.pi * note_frequency(40) * t)
                             + 0.5 * math.sin(2 * math.pi * note_frequency(47) * t))
        left[i] += pad
        right[i] += pad

    peak = max(max(abs(v) for v in left), max(abs(v) for v in right))
    scale = 0.7 / peak
    frames = bytearray()
    for l, r in zip(left, right):
        frames += struct.pack("<hh", int(round(l * scale * 32767)), int(round(r * scale * 32767)))

    with wave.open(path, "wb") as output:
        output.setnchannels(2)
        output.setsampwidth(2)
        output.setframerate(SAMPLE_RATE)
        output.writeframes(bytes(frames))


if __name__ == "__main__":
    main(sys.argv[1])
