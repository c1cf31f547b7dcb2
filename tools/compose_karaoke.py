#!/usr/bin/env python3
"""Composes the demo karaoke songs: data/songs/*.txt -> data/*.KAR (format-0 MIDI files).

    tools/compose_karaoke.py [--out DIR] [SONG.txt ...]
                                    (default: every song in data/songs, written to data/)

Each syllable of the lyrics becomes a text event (meta type 01h) right before its melody note;
"\\" and "/" at the start of a line are kept as the line markers of karaoke files. The melody
is on MIDI channel 1, the bass on 2, the chords on 3 and the drums on 10. The format of a song
is explained at the top of data/songs/twinkle.txt.
"""
import pathlib
import re
import sys

import smf

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
DIVISION = 96  # ticks per quarter note: halves, thirds and quarters of a beat are whole ticks

# Channels (0-based in the status byte; the screen shows them from 1) and General MIDI programs.
MELODY, BASS, CHORDS, DRUMS = 0, 1, 2, 9
PROGRAMS = {MELODY: 73, BASS: 32, CHORDS: 24}  # flute, acoustic bass, nylon guitar
VELOCITY = {MELODY: 100, BASS: 80, CHORDS: 60}
KICK, HI_HAT = 36, 42

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
# Chord suffix -> intervals above the root that the chord part plays (two notes keep the mix
# light: the melody and the spoken lyrics sit on top).
CHORD_KINDS = {"": (4, 7), "m": (3, 7), "7": (4, 10)}


def ticks(beats):
    t = beats * DIVISION
    if abs(t - round(t)) > 1e-6:
        raise ValueError(f"{beats} beats is not a whole number of ticks")
    return round(t)


def parse_note(token):
    m = re.fullmatch(r"([A-G])([#b]?)(-?\d)(?::([\d.]+))?", token)
    if not m:
        raise ValueError(f"not a note: {token}")
    name, accidental, octave, beats = m.groups()
    pitch = 12 * (int(octave) + 1) + NOTE_NAMES[name] + {"#": 1, "b": -1, "": 0}[accidental]
    return pitch, float(beats or 1)


def parse_chord(token):
    m = re.fullmatch(r"([A-G][#b]?)(m|7|):([\d.]+)", token)
    if not m:
        raise ValueError(f"not a chord: {token}")
    root, kind, beats = m.groups()
    pitch_class = (NOTE_NAMES[root[0]] + {"#": 1, "b": -1}.get(root[1:], 0)) % 12
    return pitch_class, CHORD_KINDS[kind], float(beats)


def syllable_texts(lyrics):
    """The text event of each syllable: a marker or a blank before a word, none inside one."""
    texts = []
    for word in lyrics.split():
        marker = ""
        if word[0] in "\\/":
            marker, word = word[0], word[1:]
        for i, syllable in enumerate(word.split("-")):
            texts.append((marker or " ") + syllable if i == 0 else syllable)
    return texts


def read_song(path):
    song = {"sections": []}
    for line in path.read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        key, value = (part.strip() for part in line.split(":", 1))
        if key == "notes":
            song["sections"].append({"notes": value})
        elif key in ("lyrics", "harmony"):
            song["sections"][-1][key] = value
        else:
            song[key] = value
    return song


def compose(song):
    """The events of the song as (tick, order, bytes); order sorts the events of one tick."""
    events = [(0, 0, smf.meta(0x03, song["title"].encode("ascii"))),
              (0, 0, smf.meta(0x51, round(60_000_000 / float(song["tempo"])).to_bytes(3, "big")))]
    events += [(0, 1, bytes([0xC0 | ch, program])) for ch, program in PROGRAMS.items()]
    melody_tick = harmony_tick = 0
    for n, section in enumerate(song["sections"], 1):
        notes = [parse_note(t) for t in section["notes"].split()]
        texts = syllable_texts(section["lyrics"])
        if len(notes) != len(texts):
            raise ValueError(f"section {n}: {len(notes)} notes for {len(texts)} syllables")
        for (pitch, beats), text in zip(notes, texts):
            length = ticks(beats)
            events.append((melody_tick, 2, smf.meta(0x01, text.encode("ascii"))))
            events += note(melody_tick, round(length * 0.9), MELODY, pitch, VELOCITY[MELODY])
            melody_tick += length
        for chord in section["harmony"].split():
            events += accompany(harmony_tick, *parse_chord(chord), song)
            harmony_tick += ticks(parse_chord(chord)[2])
        if melody_tick != harmony_tick:
            raise ValueError(f"section {n}: the harmony does not last as long as the melody")
    events.append((melody_tick, 9, bytes([0xFF, 0x2F, 0x00])))
    return events


def note(tick, length, channel, pitch, velocity):
    # Note-offs sort before everything else at their tick, so a voice is free for the next note.
    return [(tick, 3, bytes([0x90 | channel, pitch, velocity])),
            (tick + length, 0, bytes([0x80 | channel, pitch, 64]))]


def accompany(start, pitch_class, intervals, beats, song):
    """Bass on the strong pulses, the chord on the others, a drum on every pulse."""
    pulse, bar = ticks(float(song["pulse"])), ticks(float(song["bar"]))
    pulses_per_bar = bar // pulse
    events = []
    for tick in range(start, start + ticks(beats), pulse):
        index = (tick % bar) // pulse
        strong = index == 0 or (pulses_per_bar % 2 == 0 and index % 2 == 0)
        if strong:
            events += note(tick, round(pulse * 0.9), BASS, 36 + pitch_class, VELOCITY[BASS])
            events += note(tick, DIVISION // 8, DRUMS, KICK, 90)
        else:
            for interval in intervals:
                events += note(tick, pulse // 2, CHORDS, 48 + pitch_class + interval,
                               VELOCITY[CHORDS])
            events += note(tick, DIVISION // 8, DRUMS, HI_HAT, 60)
    return events


def midi_file(events):
    track, now = b"", 0
    for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
        track += smf.var_len(tick - now) + data  # every event with its own status byte
        now = tick
    return smf.format0(track, DIVISION)


def main():
    args = sys.argv[1:]
    out_dir = DATA
    if args[:1] == ["--out"]:
        out_dir, args = pathlib.Path(args[1]), args[2:]
    songs = [pathlib.Path(a) for a in args] or sorted((DATA / "songs").glob("*.txt"))
    for path in songs:
        song = read_song(path)
        out = out_dir / song["file"]
        out.write_bytes(midi_file(compose(song)))
        print(f"{path.name} -> {out}")


if __name__ == "__main__":
    main()
