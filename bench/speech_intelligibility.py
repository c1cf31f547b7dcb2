#!/usr/bin/env python3
"""How well the spoken lyrics can be understood, measured with a speech recogniser.

    bench/speech_intelligibility.py [TREE]   (default: build/speech, which ./setup.sh makes)
    KELVORAN=PATH   the kelvoran binary to measure (default build/kelvoran)

The lines of bench/karaoke_lines.txt become one karaoke song (tools/compose_karaoke.py), one
text event and one melody note per word, on channel 1 with bass, chords and drums. Each word
slot, from the word's text event to the next one, is cut from the render and recognised by
pocketsphinx (Debian's en-us model, at 16 kHz) against a grammar of one word among all the
words of the set; a slot counts when the recogniser hears its own word. The conditions:

  direct          espeak-ng speaking each word by itself: the ceiling
  alone           Kelvoran's speech with the music silent (only the melody, at a loudness
                  base that gives its voice no strength: it still sets the speech pitch)
  alone, clear    the same with --clear-speech
  mixed           the song as Kelvoran renders it
  mixed, clear    the same with --clear-speech
  espeak mixed    espeak-ng's own word (as in direct) mixed into the same music (the song
                  rendered without speech) from the word's text event on, as the player mixes
                  its speech: at the level of the player's own speech of that word (its
                  recordings joined, the same RMS over the sounding part), times 2, added to
                  the music and clamped

Prints the words recognised in each condition and their share of the ceiling's, and the
clipped samples and lengths of the renders.
"""
import os
import pathlib
import math
import subprocess
import sys
import tempfile
import wave

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "tools"))
import compose_karaoke  # noqa: E402
import smf  # noqa: E402
from check_speech_tree import dictionary_codes, joined, recognise, write_16k  # noqa: E402

LINES = HERE / "karaoke_lines.txt"
# Each slot is recognised on its own: the cepstral mean of the slot itself, none carried over
# from the slots before (which would make a slot's result depend on the order).
RECOGNISER_OPTIONS = ("-cmn", "batch")
RATE = 22050
HEADER = 44
# The melody's voice has strength level / 8 - 1 = 0 at level 8: the loudness base that gives
# the melody's velocity exactly that level.
SILENT_BASE = 8 - compose_karaoke.VELOCITY[compose_karaoke.MELODY] // 5


def song_events():
    return sorted(compose_karaoke.compose(compose_karaoke.read_song(LINES)),
                  key=lambda e: (e[0], e[1]))


def melody_only(events):
    """The song without its accompaniment: only meta events and the melody channel's notes."""
    def kept(data):
        return data[0] == 0xFF or (data[0] & 0x0F) == compose_karaoke.MELODY
    return [e for e in events if kept(e[2])]


def word_slots(events):
    """(word, first sample, end sample) of each text event, as the renderer times it: each
    delta time rounded to whole samples on its own, from the first event (a note-on) on."""
    tempo = 500000
    sample, tick, texts = 0, 0, []
    for t, _, data in events:
        if t > tick:
            seconds = (t - tick) / compose_karaoke.DIVISION * tempo / 1e6
            sample += round(seconds * RATE)
            tick = t
        if data[:2] == b"\xff\x51":
            tempo = int.from_bytes(data[3:6], "big")
        elif data[:2] == b"\xff\x01":
            texts.append((data[3:].decode("ascii").strip(" \\/").upper(), sample))
    return [(w, start, texts[i + 1][1] if i + 1 < len(texts) else sample)
            for i, (w, start) in enumerate(texts)]


def render(program, work, song, name, options, base, speech=1):
    (work / "KELVORAN.CFG").write_text(f"4,{speech},{base}\n{TREE}\n")
    (work / "SONG.KAR").write_bytes(song)
    out = work / f"{name}.wav"
    subprocess.run([program, *options, "-o", str(out), "SONG.KAR", "1"], cwd=work, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out.read_bytes()[HEADER:]


def espeak_word(scratch, name, word):
    """Writes espeak-ng's word at 16 kHz for the recogniser; returns it as spoken, at 22050 Hz
    in 8-bit units around 0 (of 128)."""
    raw = scratch / f"{name}.22k.wav"
    subprocess.run(["espeak-ng", "-v", "en-us", "-w", str(raw), word.lower()], check=True)
    subprocess.run(["sox", "-R", str(raw), "-r", "16000", str(scratch / f"{name}.wav")], check=True)
    with wave.open(str(raw)) as w:
        if (w.getframerate(), w.getsampwidth(), w.getnchannels()) != (RATE, 2, 1):
            raise SystemExit(f"espeak-ng wrote {raw} in an unexpected format")
        frames = w.readframes(w.getnframes())
    return [int.from_bytes(frames[i:i + 2], "little", signed=True) / 256
            for i in range(0, len(frames), 2)]


def sounding_level(samples):
    """RMS over the 10 ms frames within 40 dB of the loudest: the level of a word, whatever
    silence it has around it."""
    frame = RATE // 100
    powers = [sum(x * x for x in samples[i:i + frame]) / frame
              for i in range(0, len(samples) - frame + 1, frame)]
    loudest = max(powers, default=0)
    kept = [p for p in powers if p > 0 and p >= loudest * 1e-4]
    return math.sqrt(sum(kept) / len(kept)) if kept else 0


def espeak_mixed(music, slots, spoken):
    """espeak-ng's words, each at the level of the player's own speech of the word, mixed into
    the music from the word's start to the next word's, as the player mixes its speech."""
    out = bytearray(music)
    for (word, start, end), voice in zip(slots, spoken):
        codes = dictionary_codes(TREE, word) or []
        own = [b - 128 for b in joined(TREE, codes)]
        gain = sounding_level(own) / max(sounding_level(voice), 1e-9)
        for i, x in enumerate(voice[:end - start]):
            value = music[start + i] + 2 * round(x * gain)
            out[start + i] = min(255, max(0, value))
    return bytes(out)


def main():
    global TREE
    TREE = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "speech").resolve()
    program = pathlib.Path(os.environ.get("KELVORAN", ROOT / "build" / "kelvoran")).resolve()
    if not (TREE / "DICT").is_dir():
        raise SystemExit(f"no speech tree at {TREE} (./setup.sh makes build/speech)")
    events = song_events()
    slots = word_slots(events)
    words = [w for w, _, _ in slots]
    whole = compose_karaoke.midi_file(events)
    sung = compose_karaoke.midi_file(melody_only(events))
    with tempfile.TemporaryDirectory() as d:
        work = pathlib.Path(d)
        (work / "INSTDATA.FMI").write_bytes((program.parent / "INSTDATA.FMI").read_bytes())
        renders = {
            "alone": render(program, work, sung, "alone", [], SILENT_BASE),
            "alone, clear": render(program, work, sung, "alone-clear", ["--clear-speech"], SILENT_BASE),
            "mixed": render(program, work, whole, "mixed", [], 100),
            "mixed, clear": render(program, work, whole, "mixed-clear", ["--clear-speech"], 100),
        }
        scratch = work / "slots"
        scratch.mkdir()
        names = {}
        spoken = []
        for i, word in enumerate(words):
            names[("direct", i)] = f"direct-{i}"
            spoken.append(espeak_word(scratch, f"direct-{i}", word))
        music = render(program, work, whole, "music", [], 100, speech=0)
        renders["espeak mixed"] = espeak_mixed(music, slots, spoken)
        for condition, samples in renders.items():
            tag = condition.replace(", ", "-").replace(" ", "-")
            for i, (word, start, end) in enumerate(slots):
                names[(condition, i)] = f"{tag}-{i}"
                write_16k(scratch / f"{tag}-{i}.wav", samples[start:end])
        heard = recognise(scratch, list(names.values()), words, RECOGNISER_OPTIONS)
    conditions = ["direct", *renders]
    right = {c: sum(heard.get(names[(c, i)]) == w for i, w in enumerate(words)) for c in conditions}
    print(f"{len(LINES.read_text().split('notes:')) - 1} lines, {len(words)} words, "
          f"{len(set(words))} different")
    print(f"{'condition':14} {'recognised':>10} {'of direct':>9}")
    for c in conditions:
        print(f"{c:14} {right[c]:>6} / {len(words):<3} {right[c] / max(1, right['direct']):8.0%}")
    for c, samples in renders.items():
        clipped = samples.count(0) + samples.count(255)
        print(f"{c:14} {len(samples)} samples, {clipped} at 0 or 255")


if __name__ == "__main__":
    main()
