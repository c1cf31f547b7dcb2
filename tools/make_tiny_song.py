#!/usr/bin/env python3
"""Writes data/tiny.mid: a short format-0 song (a C major scale with a lyric per note) used as
the smallest real input the program can be run on."""
import sys

import smf


def song():
    division = 96
    events = [(0, smf.meta(0x51, (500000).to_bytes(3, "big"))),
              (0, bytes([0xC0, 0]))]
    words = ["\\Do", " re", " mi", " fa", "/So", " la", " ti", " do"]
    for i, note in enumerate([60, 62, 64, 65, 67, 69, 71, 72]):
        events.append((0, smf.meta(0x01, words[i].encode("ascii"))))
        events.append((0, bytes([0x90, note, 100])))
        events.append((division // 2, bytes([0x80, note, 64])))
    events.append((0, bytes([0xFF, 0x2F, 0x00])))
    track = b"".join(smf.var_len(delta) + data for delta, data in events)
    return smf.format0(track, division)


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "data/tiny.mid"
    with open(path, "wb") as f:
        f.write(song())
