#!/usr/bin/env python3
"""Measures how intelligible a speech tree's joined phonemes are.

    tools/check_speech_tree.py TREE [WORD ...]

Each word (by default every lyric word of the demo songs in data/songs) is assembled as the
player assembles it (the dictionary's codes, each recording without its first third, joined)
and recognised by pocketsphinx against a grammar of all the words; espeak-ng's own rendering
of each word is recognised the same way, as the baseline. Prints both scores, the words
missed, the length of the joined words and the length and level of the recordings.
"""
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import wave

MODEL = pathlib.Path("/usr/share/pocketsphinx/model/en-us")
SONGS = pathlib.Path(__file__).resolve().parent.parent / "data" / "songs"
HEADER = 44
VOWEL_CODES = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY",
               "UH", "UW"}


def dictionary_codes(tree, word):
    path = tree / "DICT" / (f"{word[0]}.DAT" if len(word) == 1 else f"{word[0]}/{word[1]}.DAT")
    if path.exists():
        for line in path.read_bytes().decode("ascii").split("\r\n"):
            if line.startswith(word + "  "):
                return line[len(word) + 2:].split()
    return None


def joined(tree, codes):
    """The player's speech for these codes: each recording without its first third."""
    out = bytearray()
    for code in codes:
        samples = (tree / "WAVE" / f"{code}.WAV").read_bytes()[HEADER:]
        out += samples[round(len(samples) / 3):]
    return bytes(out)


def write_16k(path, unsigned8):
    raw = path.with_suffix(".u8.wav")
    with wave.open(str(raw), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(22050)
        w.writeframes(unsigned8)
    subprocess.run(["sox", str(raw), "-r", "16000", "-b", "16", "-e", "signed-integer",
                    str(path)], check=True)


def recognise(scratch, names, words, options=()):
    """What pocketsphinx hears in each file (by name), as one of the words; `options` are
    further options of pocketsphinx_batch."""
    grammar = scratch / "words.gram"
    grammar.write_text("#JSGF V1.0;\ngrammar words;\npublic <word> = ( %s );\n"
                       % " | ".join(w.lower() for w in sorted(set(words))))
    control = scratch / "files.ctl"
    control.write_text("".join(f"{n}\n" for n in names))
    hypotheses = scratch / "hyp.txt"
    subprocess.run(["pocketsphinx_batch", "-hmm", str(MODEL / "en-us"),
                    "-dict", str(MODEL / "cmudict-en-us.dict"), "-jsgf", str(grammar),
                    "-ctl", str(control), "-cepdir", str(scratch), "-cepext", ".wav",
                    "-adcin", "yes", "-adchdr", "44", "-hyp", str(hypotheses),
                    "-logfn", "/dev/null", *options], check=True)
    heard = {}
    for line in hypotheses.read_text().splitlines():
        m = re.match(r"(.*) \((\S+) [-\d]+\)$", line)
        if m:
            heard[m.group(2)] = m.group(1).strip().upper()
    return heard


def song_words():
    words = []
    for song in sorted(SONGS.glob("*.txt")):
        for line in song.read_text().splitlines():
            if line.startswith("lyrics:"):
                words += re.findall(r"[A-Za-z]+", line[len("lyrics:"):].replace("-", ""))
    return words


def recording_figures(tree):
    lengths, levels = {}, {}
    for path in sorted((tree / "WAVE").glob("*.WAV")):
        samples = path.read_bytes()[HEADER:]
        kept = samples[round(len(samples) / 3):]
        lengths[path.stem] = len(kept) / 22.05
        levels[path.stem] = (statistics.fmean((b - 128) ** 2 for b in kept) ** 0.5) if kept else 0
    return lengths, levels


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    tree = pathlib.Path(sys.argv[1])
    words = sorted({w.upper() for w in (sys.argv[2:] or song_words())})
    with tempfile.TemporaryDirectory() as d:
        scratch = pathlib.Path(d)
        known, missing, durations = [], [], []
        for word in words:
            codes = dictionary_codes(tree, word)
            if codes is None:
                missing.append(word)
                continue
            speech = joined(tree, codes)
            durations.append(len(speech) / 22.05)
            write_16k(scratch / f"joined-{word}.wav", speech)
            subprocess.run(["espeak-ng", "-v", "en-us", "-w", str(scratch / f"{word}.22k.wav"),
                            word.lower()], check=True)
            subprocess.run(["sox", str(scratch / f"{word}.22k.wav"), "-r", "16000",
                            str(scratch / f"espeak-{word}.wav")], check=True)
            known.append(word)
        names = [f"{kind}-{w}" for kind in ("joined", "espeak") for w in known]
        heard = recognise(scratch, names, known)
    for kind in ("joined", "espeak"):
        right = [w for w in known if heard.get(f"{kind}-{w}") == w]
        wrong = [f"{w}->{heard.get(f'{kind}-{w}', '?')}" for w in known if w not in right]
        print(f"{kind:7} {len(right)} of {len(known)} words recognised; missed: {' '.join(wrong)}")
    if missing:
        print("not in the dictionary:", " ".join(missing))
    print(f"joined words: {min(durations):.0f}-{max(durations):.0f} ms, "
          f"median {statistics.median(durations):.0f} ms")
    lengths, levels = recording_figures(tree)
    for label, group in (("vowels", [c for c in lengths if c[-2:] in VOWEL_CODES]),
                         ("consonants", [c for c in lengths if c[-2:] not in VOWEL_CODES])):
        print(f"{label:10} played {min(lengths[c] for c in group):.0f}-"
              f"{max(lengths[c] for c in group):.0f} ms, RMS "
              f"{min(levels[c] for c in group):.1f}-{max(levels[c] for c in group):.1f} "
              "(of 127)")


if __name__ == "__main__":
    main()
