#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the project's fixtures.
Usage: make_seeds.py CORPUS_DIR BANK_FILE"""
import glob
import os
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
corpus, bank = sys.argv[1], sys.argv[2]


def put(target, name, data):
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


songs = [os.path.join(root, "data", "tiny.mid")]
songs += sorted(glob.glob(os.path.join(root, "data", "*.kar")))
for i, song in enumerate(songs):
    for mode in range(3):  # the player's first byte picks wave file, MPU-401 or FM
        put("player_fuzz", f"song{i}-mode{mode}", bytes([mode]) + read(song))
for path in sorted(glob.glob(os.path.join(root, "tests", "midi_data", "regressions", "*"))):
    put("player_fuzz", "regression-" + os.path.basename(path), read(path))

put("config_fuzz", "one-per-line", b"4\n1\n100\nspeech\n\0A220 I5 D1 H5 P330 T6\0DEMO.MID 4")
put("config_fuzz", "commas-crlf", b"1,0,110\r\nC:\\SPEECH\r\n\0A240 P300\0demo 4.5")

if os.path.exists(bank):
    put("fm_bank_fuzz", "bank", read(bank))

dictionary = b"HELLO  HH AH0 L OW1\r\nHELP  HH EH1 L P\r\n"
put("speech_fuzz", "hello", b"Hello, World! don't\0" + dictionary)
