#!/usr/bin/env python3
"""Writes the demo's sounds (a short chord loop and a click) as mono 16-bit WAV files into a folder."""
import math, struct, sys, wave

def write(path, seconds, voice, rate=44100):
    frames = bytearray()
    for i in range(int(seconds * rate)):
        frames += struct.pack('<h', int(max(-1.0, min(1.0, voice(i / rate))) * 32767))
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))

folder = sys.argv[1]
chord = (220.0, 277.18, 329.63)
write(folder + '/music.wav', 2.0, lambda t: 0.2 * sum(math.sin(2 * math.pi * f * t) for f in chord))
write(folder + '/click.wav', 0.05, lambda t: 0.6 * math.sin(2 * math.pi * 1000 * t) * math.exp(-t * 80))
