#!/usr/bin/env python3
"""Voices the FM bank through the real program and chip: every General MIDI program at three
pitches and every drum note, rendered to one WAV file (KELVORAN_AUDIO_FILE) and measured, with
the register capture (KELVORAN_OPL_VGM) telling which bank record each note was loaded from.

Per record and pitch it prints, in dB (levels relative to full scale, the rest relative to
the note's top while the key is down) and milliseconds:
  peak, rms    the largest sample and the RMS level while the key is down;
  attack       the time to 90 % of the top;
  0.5s, end    the level left after half a second (drums: at their key-off) and just before
               the key-off; +0.3s the level 0.3 s after it (the release);
  fall         the time from the top to 20 dB below it (how percussive the sound is);
  bright       melodic notes: zero crossings per period of the fundamental (1 for a pure
               tone, higher for brighter sounds); drums: zero crossings a second over the
               first 100 ms (high for noise);
and flags records that are silent, very quiet or clip. Whether each record suits its role
(drums percussive, basses low, pads held) is then read off the table.

Usage: bench/fm_bank_voicing.py [BUILD-DIR]   (default: build)"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import smf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
RATE = 44100
TICK = 0.01  # seconds: division 100 at one beat a second
PITCHES = (36, 60, 84)  # C2, C4, C6
HOLD, GAP = 80, 70  # ticks a melodic note is held, and left to ring after
DRUM_HOLD, DRUM_GAP = 20, 100
DRUM_NOTES = [30] + list(range(35, 82))  # 30 plays the fallback record


def song():
    """The MIDI file and its notes: (start tick, hold ticks, program or None, note)."""
    events, notes, tick = [(0, bytes([0xFF, 0x51, 3]) + (1000000).to_bytes(3, "big"))], [], 0
    for program in range(128):
        events.append((0, bytes([0xC2, program])))  # channel 3 sounds on both sides
        for note in PITCHES:
            notes.append((tick, HOLD, program, note))
            events += [(0, bytes([0x92, note, 100])), (HOLD, bytes([0x82, note, 0]))]
            events.append((GAP, None))
            tick += HOLD + GAP
    for note in DRUM_NOTES:
        notes.append((tick, DRUM_HOLD, None, note))
        events += [(0, bytes([0x99, note, 100])), (DRUM_HOLD, bytes([0x89, note, 0]))]
        events.append((DRUM_GAP, None))
        tick += DRUM_HOLD + DRUM_GAP
    events.append((0, bytes([0xFF, 0x2F, 0])))
    track, pending = b"", 0
    for delta, data in events:
        pending += delta
        if data is None:
            continue
        track += smf.var_len(pending) + data
        pending = 0
    return smf.format0(track, 100), notes


def bank_records(path):
    with open(path, "rb") as f:
        data = f.read()
    n = data[36] + 1
    names = [data[37 + 8 * i:45 + 8 * i].decode("latin-1") for i in range(n)]
    regs = [data[37 + 8 * n + 11 * i:48 + 8 * n + 11 * i] for i in range(n)]
    return {i + 1: (names[i], regs[i]) for i in range(n)}


def loaded_sets(vgm):
    """The register set of every voice-0 programming in the capture, in order, as the tuple
    (b1, b2, b3, b5, b6, b7, b8, b9, b10, b11 & CFh) the bank's bytes can be matched with."""
    pos = 0x34 + struct.unpack_from("<I", vgm, 0x34)[0]
    regs, sets, playing = {}, [], False
    while pos < len(vgm):
        cmd = vgm[pos]
        if cmd in (0x5E, 0x5F):
            reg, val = vgm[pos + 1], vgm[pos + 2]
            pos += 3
            if cmd == 0x5E:
                regs[reg] = val
                playing = playing or (reg, val) == (0x01, 0x20)  # the chip set-up is over
                if playing and reg == 0xE3:  # the last of the eleven programming writes
                    sets.append((regs[0x20], regs[0x23], regs[0x40], regs[0x60], regs[0x63],
                                 regs[0x80], regs[0x83], regs[0xE0], val, regs[0xC0] & 0xCF))
        elif cmd == 0x61:
            pos += 3
        elif cmd == 0x66:
            break
        else:
            pos += 1
    return sets


def key_of(registers):
    b = registers
    return (b[0], b[1], b[2], b[4], b[5], b[6], b[7], b[8], b[9], b[10] & 0xCF)


def read_segment(w, start, count):
    """Frames [start, start + count) of the open WAV file: the mono mix, and the largest
    magnitude on either side."""
    w.setpos(min(start, w.getnframes()))
    frames = w.readframes(count)
    n = len(frames) // 4
    values = struct.unpack(f"<{2 * n}h", frames[:4 * n])
    return [(values[2 * i] + values[2 * i + 1]) / 2 for i in range(n)], \
        max((abs(v) for v in values), default=0)


def db(x):
    return 20 * math.log10(x) if x > 0 else -999.0


def measure(w, start, hold, note):
    """Figures of one note: the samples from its start to the start of the next one."""
    # Two periods of the note (10 ms for drums), so the envelope does not follow the wave.
    period = 1 / (440 * 2 ** ((note - 69) / 12)) if note is not None else 0.005
    window = max(int(0.005 * RATE), int(2 * period * RATE))
    ring = GAP if note is not None else DRUM_GAP
    seg, side_peak = read_segment(w, start, int((hold + ring) * TICK * RATE))
    env = [math.sqrt(sum(v * v for v in seg[i:i + window]) / window)
           for i in range(0, len(seg) - window, window)]
    held = hold * TICK
    # The envelope's top while the key is down: the key-off clears the frequency number too,
    # which freezes the wave and leaves a decaying offset that is no part of the note.
    peak_env = max(env[:int(held * RATE / window)], default=0)
    peak = side_peak
    if peak_env <= 0:
        return None
    attack = next(i for i, e in enumerate(env) if e >= 0.9 * peak_env) * window / RATE
    at = lambda seconds: env[min(int(seconds * RATE / window), len(env) - 1)]
    # The noisiness of a drum: zero crossings a second over its first 100 ms.
    head = seg[:RATE // 10]
    crossings = sum(1 for i in range(1, len(head)) if head[i - 1] < 0 <= head[i])
    seconds = len(head) / RATE
    # How fast a sound falls away: the time from its top to 20 dB below it.
    top = env.index(peak_env)
    fall = next((i - top for i in range(top, len(env)) if env[i] < 0.1 * peak_env), None)
    # Over the held part only, compared with the note's fundamental.
    held_seg = seg[:int(held * RATE)]
    held_crossings = sum(1 for i in range(1, len(held_seg)) if held_seg[i - 1] < 0 <= held_seg[i])
    bright = None
    if note is not None:
        bright = held_crossings / held / (440 * 2 ** ((note - 69) / 12))
    return {
        "peak": db(peak / 32768), "rms": db(math.sqrt(sum(v * v for v in held_seg) / max(len(held_seg), 1)) / 32768),
        "attack": attack * 1000, "half": db(at(min(0.5, held - 0.02)) / peak_env),
        "end": db(at(held - 0.02) / peak_env), "after": db(at(held + 0.3) / peak_env),
        "bright": bright, "zcr": crossings / seconds,
        "fall": fall * window / RATE * 1000 if fall is not None else None,
    }


def main():
    program = os.path.join(BUILD, "kelvoran")
    bank = os.path.join(BUILD, "INSTDATA.FMI")
    if not os.path.exists(bank):
        sys.exit(f"no bank at {bank}: build first")
    records = bank_records(bank)
    by_key = {}
    for number, (name, regs) in records.items():
        by_key.setdefault(key_of(regs), []).append(number)
    data, notes = song()
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(bank, work)
        with open(os.path.join(work, "KELVORAN.CFG"), "w") as f:
            f.write("1,0,100\nspeech\n")
        with open(os.path.join(work, "VOICING.MID"), "wb") as f:
            f.write(data)
        env = dict(os.environ, KELVORAN_AUDIO_FILE="voicing.wav", KELVORAN_OPL_VGM="voicing.vgm")
        subprocess.run([program, "VOICING.MID"], cwd=work, env=env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "voicing.vgm"), "rb") as f:
            sets = loaded_sets(f.read())
        if len(sets) != len(notes):
            sys.exit(f"{len(sets)} voice loads captured for {len(notes)} notes")
        rows, peak = {}, -999.0
        with wave.open(os.path.join(work, "voicing.wav")) as w:
            for (tick, hold, prog, note), loaded in zip(notes, sets):
                number = by_key.get(loaded, ["?"])[0]
                figures = measure(w, int(round(tick * TICK * RATE)), hold,
                                  note if prog is not None else None)
                if figures:
                    peak = max(peak, figures["peak"])
                rows.setdefault(number, []).append((prog, note, figures))

    print(f"whole rendering: peak {peak:.1f} dBFS")
    print("record name      used by               note  peak   rms  attack  0.5s   end  +0.3s  fall bright  flags")
    for number in sorted(rows, key=lambda n: (isinstance(n, str), n)):
        name = records.get(number, ("????????", b""))[0] if number != "?" else "unknown "
        users = sorted({p for p, _, _ in rows[number] if p is not None})
        drums = sorted({n for p, n, _ in rows[number] if p is None})
        used = (("P" + ",".join(map(str, users))) if users else "") + \
               ((" D" + ",".join(map(str, drums))) if drums else "")
        shown = set()
        for prog, note, f in rows[number]:
            label = note if prog is not None else f"d{note}"
            if (prog is not None and note in shown) or (prog is None and "drum" in shown):
                continue
            shown.add(note if prog is not None else "drum")
            if f is None:
                print(f"{number!s:>6} {name} {used[:20]:20} {label!s:>5}  SILENT")
                continue
            flags = []
            if f["peak"] < -40:
                flags.append("quiet")
            if f["peak"] > -0.1:
                flags.append("CLIPS")
            bright = f"{f['bright']:6.1f}" if f["bright"] is not None else f"{f['zcr']:6.0f}"
            fall = f"{f['fall']:5.0f}" if f["fall"] is not None else "    -"
            print(f"{number!s:>6} {name} {used[:20]:20} {label!s:>5} {f['peak']:5.1f} {f['rms']:5.1f} "
                  f"{f['attack']:6.0f} {f['half']:5.1f} {f['end']:5.1f} {f['after']:6.1f} {fall} {bright}  "
                  + " ".join(flags))
            used = ""


if __name__ == "__main__":
    main()
