#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the project's fixtures.
Usage: make_seeds.py CORPUS_DIR BANK_FILE"""
import glob
import os
import struct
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
songs += sorted(p for p in glob.glob(os.path.join(root, "data", "*")) if p.lower().endswith(".kar"))
for i, song in enumerate(songs):
    for mode in range(3):  # the player's first byte picks wave file, MPU-401 or FM
        put("player_fuzz", f"song{i}-mode{mode}", bytes([mode]) + read(song))
for path in sorted(glob.glob(os.path.join(root, "tests", "midi_data", "regressions", "*"))):
    put("player_fuzz", "regression-" + os.path.basename(path), read(path))

put("config_fuzz", "one-per-line", b"4\n1\n100\nspeech\n\0A220 I5 D1 H5 P330 T6\0DEMO.MID 4")
put("config_fuzz", "commas-crlf", b"1,0,110\r\nC:\\SPEECH\r\n\0A240 P300\0demo 4.5")

if os.path.exists(bank):
    put("fm_bank_fuzz", "bank", read(bank))

# Importer seeds: a first byte for the format (0 WAD, 1 GENMIDI, 2 IBK, 3 SBI, 4 WOPL), then
# a small bank of that format; Freedoom's GENMIDI when Debian's freedoom package is there.
def voice(k):
    return bytes((k + i) & 0x7F for i in range(11))


def wad(lumps):
    body, directory = b"", b""
    for name, data in lumps:
        directory += struct.pack("<II8s", 12 + len(body), len(data), name)
        body += data
    return b"PWAD" + struct.pack("<II", len(lumps), 12 + len(body)) + body + directory


def op2(instruments):
    records = bytearray(175 * 36)
    for i, v in instruments.items():
        at = 36 * i
        records[at:at + 4] = b"\x04\x00\x80\x00"
        records[at + 4:at + 17] = bytes([v[0], v[4], v[6], v[8], v[2] & 0xC0, v[2] & 0x3F, v[10],
                                         v[1], v[5], v[7], v[9], v[3] & 0xC0, v[3] & 0x3F])
    names = b"".join(b"Instrument %d".ljust(32, b"\0") % i for i in range(175))
    return b"#OPL_II#" + bytes(records) + names


genmidi = op2({0: voice(1), 5: voice(20), 130: voice(40)})
freedoom = "/usr/share/games/doom/freedoom2.wad"
if os.path.exists(freedoom):
    data = read(freedoom)
    count, offset = struct.unpack("<II", data[4:12])
    for i in range(count):
        pos, size, name = struct.unpack("<II8s", data[offset + 16 * i:offset + 16 * i + 16])
        if name.rstrip(b"\0") == b"GENMIDI":
            genmidi = data[pos:pos + size]
put("bank_import_fuzz", "wad", b"\x00" + wad([(b"PLAYPAL", b"\x01" * 16), (b"GENMIDI", genmidi)]))
put("bank_import_fuzz", "genmidi", b"\x01" + genmidi)
block = voice(7) + bytes([0, 0xF4, 60, 0, 0])
put("bank_import_fuzz", "ibk", b"\x02IBK\x1a" + block * 128 + b"Piano\0\0\0\0" * 128)
put("bank_import_fuzz", "sbi", b"\x03SBI\x1a" + b"Organ".ljust(32, b"\0") + block)
entry = (b"Organ".ljust(32, b"\0") + struct.pack(">hh", -12, 0) + bytes([0, 0, 36, 2, 0x0E, 0x0E])
         + voice(30)[:10] + voice(50)[:10] + struct.pack(">HH", 0, 0))
put("bank_import_fuzz", "wopl3", b"\x04WOPL3-BANK\0" + struct.pack("<H", 3) + struct.pack(">HH", 1, 1)
    + b"\0\0" + b"\0" * 68 + entry * 256)

dictionary = b"HELLO  HH AH0 L OW1\r\nHELP  HH EH1 L P\r\n"
put("speech_fuzz", "hello", b"Hello, World! don't\0" + dictionary)

# The speech tests' dictionary as one file, with words that use each kind of line in it.
tree = os.path.join(root, "tests", "speech_data", "tree", "DICT")
entries = b"".join(read(p) for p in sorted(glob.glob(os.path.join(tree, "**", "*.DAT"), recursive=True)))
put("speech_fuzz", "tree", b"the don't it's zoo 4ever nospace path big two one nil\0" + entries)

# The live raw input: running status, real-time bytes inside messages, a reset, a long SysEx.
put("midi_line_fuzz", "running-status", bytes([0x90, 60, 100, 64, 90, 0xF8, 60, 0, 0xB0, 7, 100, 0xE0, 0, 0x40]))
put("midi_line_fuzz", "resets", bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00,
                                       0x7F, 0x00, 0x41, 0xF7, 0xFF, 0x12]))
put("midi_line_fuzz", "long-sysex", bytes([0xF0]) + bytes([0x55]) * 70000 + bytes([0xF7, 0x91, 1, 2]))
