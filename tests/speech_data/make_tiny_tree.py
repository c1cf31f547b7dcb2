#!/usr/bin/env python3
"""Writes the tiny speech tree the speech tests read (tests/speech_data/tree).

Every recording is a real 22050 Hz 8-bit mono wave file whose samples are readable: the first
third is filler ("."), the rest is a tag naming the file ("<1EH>"), so a test can read which
recordings were joined, in which order, straight from the speech file.
"""
import pathlib
import shutil
import wave

ROOT = pathlib.Path(__file__).resolve().parent / "tree"

# Dictionary files and their lines (written with CR LF).
DICTIONARY = {
    "H/E": ["HELLO  HH AH0 L OW1", "HELP  HH EH1 L P"],
    "W/O": ["WORLD  W ER1 L D"],
    "Z/O": ["ZONE  Z OW1 N", "ZOO  Z UW1"],  # ZOO is the last line
    "E/V": ["EVER  EH1 V ER0"],
    "A": ["A  AH0"],
    "T/H": ["THEATER  TH IY1 AH0 T ER0", "THEN  DH EH1 N"],  # no line of THE itself
    "D/O": ["DON  D AA1 N"],
    "T": ["T  T IY1"],
    "I/T": ["IT  IH1 T"],
    "S": ["S  EH1 S"],
    "N/O": ["NOSPACE"],  # a line without codes
    "P/A": ["PATH  ../HH hh HH"],  # codes that are not plain letters
    "B/I": ["BIG  BIG"],
    "T/W": ["TWO  TWO"],
    "O/N": ["ONE  ONE"],
    "N/I": ["NIL  NIL"],
}

# Tagged recordings, by file name without ".WAV".
TAGGED = ["HH", "AH", "L", "1OW", "W", "1ER", "D", "Z", "1UW", "1EH", "V", "ER", "TH", "1IY",
          "1AA", "N", "T", "1IH", "1S", "DH", "1OW", "P"]

# Recordings whose sizes matter, by their sample bytes.
SIZED = {
    "BIG": b"." * 100 + b"B" * 200,  # 300 samples: 100 skipped
    "TWO": b".2",                    # 2 samples: 2 / 3 rounds to 1 skipped
    "ONE": b"1",                     # 1 sample: 1 / 3 rounds to 0 skipped
    "NIL": b"",                      # the header only
}


def tagged_samples(name):
    tag = f"<{name}>".encode()
    total = next(n for n in range(len(tag), 3 * len(tag)) if n - round(n / 3) == len(tag))
    return b"." * (total - len(tag)) + tag


def write_wave(path, samples):
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(22050)
        w.writeframes(samples)


def main():
    shutil.rmtree(ROOT, ignore_errors=True)
    for name, lines in DICTIONARY.items():
        path = ROOT / "DICT" / f"{name}.DAT"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes("".join(line + "\r\n" for line in lines).encode())
    for name in TAGGED:
        write_wave(ROOT / "WAVE" / f"{name}.WAV", tagged_samples(name))
    for name, samples in SIZED.items():
        write_wave(ROOT / "WAVE" / f"{name}.WAV", samples)
    # A decoy outside WAVE: reached only if a code could climb out of the tree.
    write_wave(ROOT / "HH.WAV", tagged_samples("escaped"))


if __name__ == "__main__":
    main()
