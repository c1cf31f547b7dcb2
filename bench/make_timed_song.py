#!/usr/bin/env python3
"""Writes a format-0 MIDI file of a known length for the timing benchmark: eighth notes on
three channels with a tempo change every bar, so the length depends on every wait.
Usage: make_timed_song.py OUT.mid SECONDS"""
import struct
import sys


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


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
    track = b"".join(var_len(d) + e for d, e in events)
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, division) + b"MTrk" +
            struct.pack(">I", len(track)) + track), elapsed


if __name__ == "__main__":
    data, length = song(float(sys.argv[2]))
    with open(sys.argv[1], "wb") as f:
        f.write(data)
    print(f"{length:.6f}")
