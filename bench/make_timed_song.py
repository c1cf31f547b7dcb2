#!/usr/bin/env python3
"""Writes a format-0 MIDI file of a known length for the timing benchmark: eighth notes on
three channels with a tempo change every bar, so the length depends on every wait.
Usage: make_timed_song.py OUT.mid SECONDS"""
import sys
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import smf  # noqa: E402


def song(seconds):
    division = 480
    events = []
    elapsed = 0.0
    tempos = [500000, 400000, 600000, 428571]
    bar = 0
    while elapsed < seconds:
        us = tempos[bar % len(tempos)]
        events.append((0, bytes([0xFF, 0x51, 3]) + us.to_bytes(3, "big")))
        for step in range(8):  # eighth notes, four quarter notes a bar
            if elapsed >= seconds:
                break
            note = 60 + (step * 5 + bar) % 12
            drum = 36 + step % 3
            events += [(0, bytes([0x90, note, 90])), (0, bytes([0x91, note - 12, 70])),
                       (0, bytes([0x99, drum, 100]))]
            events += [(division // 2, bytes([0x80, note, 0])), (0, bytes([0x81, note - 12, 0])),
                       (0, bytes([0x89, drum, 0]))]
            elapsed += us / 1e6 / 2
        bar += 1
    events.append((0, bytes([0xFF, 0x2F, 0x00])))
    track = b"".join(smf.var_len(d) + e for d, e in events)
    return smf.format0(track, division), elapsed


if __name__ == "__main__":
    data, length = song(float(sys.argv[2]))
    with open(sys.argv[1], "wb") as f:
        f.write(data)
    print(f"{length:.6f}")
