#!/usr/bin/env python3
"""Writes the format-0 test songs of the render benchmark into a directory and prints one line
per song: its file name and its length in seconds from the first note-on to the end.

  song.mid    30 s: melody, bass, chords and drums, about eight voices
  long.mid   150 s: the same band with more parts, about twelve voices
  longer.mid 300 s: as long.mid, twice as long
  dense.mid   60 s: 32 voices sounding all the time (28 melodic on eight channels, four drums)

Usage: make_render_songs.py DIRECTORY"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import smf  # noqa: E402

DIVISION = 96
TEMPO = 500000  # 120 quarter notes a minute: one beat is half a second


def track_bytes(timed):
    """timed: (tick, order, bytes) triples; written in time order as delta times."""
    out = bytearray()
    now = 0
    for tick, _, data in sorted(timed, key=lambda e: (e[0], e[1])):
        out += smf.var_len(tick - now) + data
        now = tick
    return bytes(out), now


def write_song(path, timed, end_tick):
    timed = list(timed) + [(end_tick, 9, bytes([0xFF, 0x2F, 0x00]))]
    head = [(0, 0, bytes([0xFF, 0x51, 0x03]) + TEMPO.to_bytes(3, "big"))]
    track, _ = track_bytes(head + timed)
    with open(path, "wb") as f:
        f.write(smf.format0(track, DIVISION))


def note(timed, start, length, channel, pitch, velocity):
    # note-offs sort before note-ons at the same tick, so a repeated note is released first
    timed.append((start, 2, bytes([0x90 | channel, pitch, velocity])))
    timed.append((start + length, 1, bytes([0x80 | channel, pitch, 64])))


def program(timed, tick, channel, number):
    timed.append((tick, 0, bytes([0xC0 | channel, number])))


CHORDS = [(0, 4, 7), (9, 12, 16), (5, 9, 12), (7, 11, 14)]  # I vi IV V, from C


def band(seconds, parts):
    """A four-bar loop: melody in eighths, a bass, held chords in `parts` extra voices, drums."""
    beats = int(seconds * 2)
    timed = []
    for channel, number in [(0, 0), (1, 33), (2, 48), (3, 16), (4, 24), (5, 80)]:
        program(timed, 0, channel, number)
    for beat in range(beats):
        tick = beat * DIVISION
        root = 48 + CHORDS[(beat // 4) % 4][0]
        chord = CHORDS[(beat // 4) % 4]
        if beat % 4 == 0:
            note(timed, tick, 4 * DIVISION - 4, 1, root - 12, 100)
            for i in range(parts):
                octave = 12 * (i // 3)
                note(timed, tick, 4 * DIVISION - 4, 2 + i % 2, 60 + chord[i % 3] + octave, 70)
        for half in range(2):
            step = beat * 2 + half
            pitch = 72 + chord[step % 3] + (step % 5 == 4) * 2
            note(timed, tick + half * DIVISION // 2, DIVISION // 2 - 6, 0, pitch, 90)
        note(timed, tick, DIVISION // 2, 9, 36 if beat % 2 == 0 else 38, 110)
        note(timed, tick + DIVISION // 2, DIVISION // 4, 9, 42, 70)
        if beat % 8 == 7:
            note(timed, tick, DIVISION, 5, 84 + chord[1], 80)
    return timed, beats * DIVISION


def dense(seconds):
    """32 voices at every moment: chords of four on channels 0-8 but 9, renewed every beat."""
    beats = int(seconds * 2)
    timed = []
    channels = [0, 1, 2, 3, 4, 5, 6]
    for channel, number in zip(channels, [0, 24, 48, 3, 88, 80, 6]):
        program(timed, 0, channel, number)
    for beat in range(beats):
        tick = beat * DIVISION
        chord = CHORDS[(beat // 4) % 4]
        for c, channel in enumerate(channels):
            for i in range(4):
                pitch = 36 + 7 * c + chord[i % 3] + 12 * (i // 3)
                note(timed, tick, DIVISION, channel, pitch, 60 + 8 * i)
        for drum in (36, 38, 42, 49):
            note(timed, tick, DIVISION, 9, drum, 90)
    return timed, beats * DIVISION


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    songs = {
        "song.mid": (band(30, 4), 30),
        "long.mid": (band(150, 8), 150),
        "longer.mid": (band(300, 8), 300),
        "dense.mid": (dense(60), 60),
    }
    for name, ((timed, end), seconds) in songs.items():
        write_song(os.path.join(directory, name), timed, end)
        print(name, seconds)


if __name__ == "__main__":
    main()
