#!/usr/bin/env python3
"""Builds a complete speech data tree for spoken lyrics from Debian packages.

    tools/build_speech_tree.py OUTDIR [--dictionary FILE] [--jobs N]

OUTDIR/DICT  the pronouncing dictionary of pocketsphinx-en-us, split by the first two letters of
             each word (DICT/T/H.DAT; one-letter words in DICT/A.DAT), each file sorted, lines
             "WORD  PH1 PH2 ..." ending in CR LF.
OUTDIR/WAVE  one recording per phoneme code and stress prefix (AH.WAV, 1AH.WAV, 2AH.WAV),
             synthesised with espeak-ng and converted with sox to 22050 Hz, 8-bit unsigned, mono,
             44-byte-header wave files.

The player skips the first third of every recording and joins the rest, so each recording is
the phoneme preceded by silence half as long as the phoneme: what is skipped is that silence.

espeak-ng is driven through its library (libespeak-ng1, part of the espeak-ng package) rather
than its command line, because only the library reports where each phoneme starts in the
synthesised audio; each phoneme is cut out of a short carrier utterance at those positions.
"""
import argparse
import array
import ctypes
import multiprocessing
import os
import pathlib
import subprocess
import sys
import tempfile
import wave

DICTIONARY = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"
RATE = 22050

# ARPAbet vowel -> espeak-ng phoneme mnemonic (en-us). Vowels are cut from "h'Vh@" (primary
# stress: the plain and the "1" file) and "h,Vh@" (secondary stress: the "2" file); the h on
# both sides bends no formant, and a vowel next to a schwa would merge with it ("aU@"). The
# plain file is stressed too: the shipped dictionary marks no stress, so it serves every vowel.
VOWELS = {
    "AA": "A:",  # father
    "AE": "a",   # trap
    "AH": "V",   # strut (also the schwa of an unstressed syllable)
    "AO": "O:",  # thought
    "AW": "aU",  # mouth
    "AY": "aI",  # price
    "EH": "E",   # dress
    "ER": "3:",  # nurse
    "EY": "eI",  # face
    "IH": "I",   # kit
    "IY": "i:",  # fleece
    "OW": "oU",  # goat
    "OY": "OI",  # choice
    "UH": "U",   # foot
    "UW": "u:",  # goose
}

# ARPAbet consonant -> espeak-ng mnemonic, cut from "@C@" (between two schwas, so that voiced
# sounds are voiced throughout and stops have their burst).
CONSONANTS = {
    "B": "b", "CH": "tS", "D": "d", "DH": "D", "F": "f", "G": "g", "HH": "h", "JH": "dZ",
    "K": "k", "L": "l", "M": "m", "N": "n", "NG": "N", "P": "p", "R": "r", "S": "s",
    "SH": "S", "T": "t", "TH": "T", "V": "v", "W": "w", "Y": "j", "Z": "z", "ZH": "Z",
}

# Samples whose magnitude stays below this (of 32767) at the edges of a cut are trimmed.
EDGE_SILENCE = 300
# espeak-ng's speaking rate in words per minute (its default is 175). Joined phonemes at this
# rate were recognised best by pocketsphinx (tools/check_speech_tree.py) and keep a word short
# enough for a sung syllable.
SPEAK_RATE = 220
# A few milliseconds of fade at both ends of a phoneme keep the joins from clicking.
FADE_S = 0.003
# The loudest phoneme peaks here (of 1.0): speech is added to the music at full scale, so the
# recordings leave the music room.
PEAK = 0.6


# --- the dictionary --------------------------------------------------------------------------

def dictionary_entries(path):
    """(WORD, codes) for each word of letters only, first pronunciation only."""
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) < 2:
                continue
            word = fields[0]
            if not (word.isascii() and word.isalpha()):
                continue  # alternates "word(2)", abbreviations, apostrophes, digits
            entries.setdefault(word.upper(), fields[1:])
    return entries


def dictionary_file(word):
    return f"{word[0]}.DAT" if len(word) == 1 else f"{word[0]}/{word[1]}.DAT"


def write_dictionary(entries, root):
    files = {}
    for word, codes in entries.items():
        files.setdefault(dictionary_file(word), []).append(f"{word}  {' '.join(codes)}\r\n")
    for name, lines in files.items():
        path = root / "DICT" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes("".join(sorted(lines)).encode("ascii"))
    return len(files)


# --- espeak-ng through its library -------------------------------------------------------------

class _EventId(ctypes.Union):
    _fields_ = [("number", ctypes.c_int), ("name", ctypes.c_char_p), ("string", ctypes.c_char * 8)]


class _Event(ctypes.Structure):  # espeak_EVENT of speak_lib.h
    _fields_ = [("type", ctypes.c_int), ("unique_identifier", ctypes.c_uint),
                ("text_position", ctypes.c_int), ("length", ctypes.c_int),
                ("audio_position", ctypes.c_int), ("sample", ctypes.c_int),
                ("user_data", ctypes.c_void_p), ("id", _EventId)]


_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_short), ctypes.c_int,
                             ctypes.POINTER(_Event))
_OUTPUT_SYNCHRONOUS = 2
_INITIALIZE_PHONEME_EVENTS, _INITIALIZE_DONT_EXIT = 0x0001, 0x8000
_POS_CHARACTER = 1
_PHONEMES, _ENDPAUSE = 0x100, 0x1000  # "[[...]]" is phoneme input
_EVENT_END_OF_LIST, _EVENT_PHONEME = 0, 7
_PARAMETER_RATE = 1

_espeak = None
_audio = array.array("h")
_phonemes = []  # (mnemonic, first sample)


@_CALLBACK
def _collect(wav, count, events):
    if wav and count > 0:
        _audio.extend(wav[:count])
    i = 0
    while events[i].type != _EVENT_END_OF_LIST:
        if events[i].type == _EVENT_PHONEME:
            _phonemes.append((events[i].id.string.decode("ascii", "replace"), events[i].sample))
        i += 1
    return 0


def _start_espeak():
    global _espeak
    _espeak = ctypes.CDLL("libespeak-ng.so.1")
    rate = _espeak.espeak_Initialize(_OUTPUT_SYNCHRONOUS, 0, None,
                                     _INITIALIZE_PHONEME_EVENTS | _INITIALIZE_DONT_EXIT)
    if rate != RATE:
        raise SystemExit(f"espeak-ng synthesises at {rate} Hz, expected {RATE}")
    _espeak.espeak_SetSynthCallback(_collect)
    _espeak.espeak_SetParameter(_PARAMETER_RATE, SPEAK_RATE, 0)
    if _espeak.espeak_SetVoiceByName(b"en-us") != 0:
        raise SystemExit("espeak-ng has no en-us voice")


def synthesise(phonemes):
    """The samples of a phoneme string and the start sample of each phoneme in it."""
    if _espeak is None:
        _start_espeak()
    del _audio[:]
    del _phonemes[:]
    text = f"[[{phonemes}]]".encode("ascii")
    _espeak.espeak_Synth(text, len(text) + 1, 0, _POS_CHARACTER, 0, _PHONEMES | _ENDPAUSE,
                         None, None)
    _espeak.espeak_Synchronize()
    return array.array("h", _audio), list(_phonemes)


def cut_phoneme(carrier, mnemonic):
    """The samples of the phoneme `mnemonic` in the carrier, edges trimmed."""
    audio, marks = synthesise(carrier)
    # espeak-ng may pick a variant of a phoneme ("t#"); the carrier's first sound is never the
    # target.
    for i, (name, start) in enumerate(marks[1:], 1):
        if name == mnemonic or name.rstrip("#;") == mnemonic:
            end = marks[i + 1][1] if i + 1 < len(marks) else len(audio)
            break
    else:
        raise RuntimeError(f"espeak-ng did not say {mnemonic} in {carrier}: {marks}")
    samples = audio[start:end]
    first = next((j for j, x in enumerate(samples) if abs(x) >= EDGE_SILENCE), len(samples))
    last = next((j for j in range(len(samples) - 1, -1, -1) if abs(samples[j]) >= EDGE_SILENCE), -1)
    return samples[first:last + 1]


def recordings():
    """(file name without ".WAV", code, carrier, mnemonic) for every recording to make."""
    for code, m in VOWELS.items():
        yield code, code, f"h'{m}h@", m
        yield "1" + code, code, f"h'{m}h@", m
        yield "2" + code, code, f"h,{m}h@", m
    for code, m in CONSONANTS.items():
        # Consonants carry no stress; the prefixed names let a contraction keep a stress
        # prefix (IT'S speaks S with the prefix of the first code of S's entry).
        for prefix in ("", "1", "2"):
            yield prefix + code, code, f"@{m}@", m


def make_raw(job):
    name, _, carrier, mnemonic, scratch = job
    samples = cut_phoneme(carrier, mnemonic)
    path = pathlib.Path(scratch) / f"{name}.raw.wav"
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())
    return name, len(samples), max((abs(x) for x in samples), default=0)


def convert(job):
    """16-bit phoneme -> 8-bit unsigned wave, level set, edges faded, silence in front."""
    name, length, gain, scratch, out = job
    lead = (length + 1) // 2  # the first third of the file: skipped by the player
    # An odd number of samples would get a pad byte after the data chunk, which the player
    # reads as one more sample (a full-scale click it then holds): keep the count even.
    tail = (length + lead) % 2
    path = pathlib.Path(out) / f"{name}.WAV"
    subprocess.run(["sox", "-D", str(pathlib.Path(scratch) / f"{name}.raw.wav"),
                    "-b", "8", "-e", "unsigned-integer", "-c", "1", "-r", str(RATE), str(path),
                    "vol", f"{gain:.6f}", "fade", "h", str(FADE_S), "-0", str(FADE_S),
                    "pad", f"{lead}s", f"{tail}s"], check=True)
    if path.stat().st_size != 44 + length + lead + tail:
        raise RuntimeError(f"{path} is not a 44-byte header and its {length + lead + tail} samples")


def write_waves(root, jobs):
    out = root / "WAVE"
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        # One process per recording: espeak-ng carries state from one utterance to the next,
        # so only a fresh start makes every build of the tree the same.
        with multiprocessing.Pool(jobs, maxtasksperchild=1) as pool:
            made = pool.map(make_raw, [(*r, scratch) for r in recordings()], chunksize=1)
        gain = PEAK * 32767 / max(peak for _, _, peak in made)
        with multiprocessing.Pool(jobs) as pool:
            pool.map(convert, [(name, length, gain, scratch, str(out)) for name, length, _ in made])
    return len(made)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir", type=pathlib.Path)
    parser.add_argument("--dictionary", default=DICTIONARY)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    entries = dictionary_entries(args.dictionary)
    unknown = {c for codes in entries.values() for c in codes} - VOWELS.keys() - CONSONANTS.keys()
    if unknown:
        raise SystemExit(f"the dictionary uses codes without a recording: {sorted(unknown)}")
    files = write_dictionary(entries, args.outdir)
    waves = write_waves(args.outdir, args.jobs)
    print(f"{args.outdir}: {len(entries)} words in {files} dictionary files, {waves} recordings")


if __name__ == "__main__":
    sys.exit(main())
