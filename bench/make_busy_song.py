#!/usr/bin/env python3
"""Writes a busy format-0 MIDI file for the FM benchmark: eight melodic channels and drums at
140 beats a minute, chords, runs of sixteenth notes and long pads, with more notes sounding at
once than the chip has voices, so allocation, stealing and key-offs all run.
Usage: make_busy_song.py OUT.mid SECONDS   (prints the song's length in seconds)"""
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import smf  # noqa: E402

DIVISION = 480
TEMPO_US = 428571  # 140 beats a minute
SIXTEENTH = DIVISION // 4


def notes_of_step(step):
    """(channel, note, velocity, length in sixteenths) starting at one sixteenth step."""
    bar, pos = divmod(step, 16)
    root = [48, 53, 55, 50][bar % 4]
    out = []
    if pos == 0:
        out += [(0, root + 12 + i, 80, 16) for i in (0, 4, 7, 12)]   # piano chord
        out += [(4, root + i, 60, 16) for i in (0, 7, 12, 16)]       # string pad
    if pos % 2 == 0:
        out.append((1, root - 12 + (7 if pos % 8 == 4 else 0), 100, 2))  # bass eighths
    out.append((2, root + 24 + [0, 2, 4, 7, 9, 7, 4, 2][pos % 8], 90, 1))  # lead runs
    out.append((3, root + 12 + [0, 4, 7, 12][pos % 4], 70, 1))        # arpeggio
    if pos % 4 == 2:
        out.append((5, root + 19, 75, 3))                             # brass stabs
    if pos in (0, 8):
        out += [(6, root + 24 + i, 65, 8) for i in (0, 3)]            # organ
    if pos % 8 == 0:
        out.append((7, root + 36, 85, 4))                             # bells
    out.append((9, 42, 70, 1))                                        # closed hi-hat
    if pos in (0, 6, 8):
        out.append((9, 36, 110, 1))                                   # kick
    if pos in (4, 12):
        out.append((9, 38, 105, 1))                                   # snare
    if pos == 0 and bar % 2 == 0:
        out.append((9, 49, 100, 4))                                   # crash
    return out


def song(seconds):
    step_seconds = TEMPO_US / 1e6 / 4
    steps = max(1, int(seconds / step_seconds))
    timed = []  # (tick, order, bytes): note-offs before note-ons at the same tick
    for step in range(steps):
        for channel, note, velocity, length in notes_of_step(step):
            start = step * SIXTEENTH
            timed.append((start, 1, bytes([0x90 | channel, note, velocity])))
            timed.append((start + length * SIXTEENTH - 1, 0, bytes([0x80 | channel, note, 0])))
    timed.sort(key=lambda e: (e[0], e[1]))
    programs = [0, 33, 80, 4, 48, 61, 16, 14]
    events = [(0, bytes([0xFF, 0x51, 3]) + TEMPO_US.to_bytes(3, "big"))]
    events += [(0, bytes([0xC0 | c, p])) for c, p in enumerate(programs)]
    tick = 0
    for at, _, data in timed:
        events.append((at - tick, data))
        tick = at
    events.append((0, bytes([0xFF, 0x2F, 0x00])))
    track = b"".join(smf.var_len(d) + e for d, e in events)
    return smf.format0(track, DIVISION), tick * TEMPO_US / 1e6 / DIVISION


if __name__ == "__main__":
    data, length = song(float(sys.argv[2]))
    with open(sys.argv[1], "wb") as f:
        f.write(data)
    print(f"{length:.6f}")
