#!/usr/bin/env python3
"""Inputs that another user plants in the folder root plays in: a KELVORAN.CFG or an
INSTDATA.FMI of nobody's is skipped with a line saying so and the lookup goes on (the same
file of root's is used); a speech folder of nobody's is not read, and a link inside root's own
speech folder is not followed.

usage: planted_inputs.py KELVORAN INSTDATA.FMI
"""
import os
import shutil
import struct
import sys
import tempfile

import machine

SECRET_LINE = b"root-only line"


def wave_channels(path):
    with open(path, "rb") as f:
        header = f.read(44)
    return struct.unpack_from("<H", header, 22)[0]


def speech_tree(folder, recording):
    """A tree that speaks the word AH with the recording WAVE/AH.WAV (`recording`: bytes, or
    a path the recording is a link to)."""
    os.makedirs(os.path.join(folder, "DICT", "A"))
    os.makedirs(os.path.join(folder, "WAVE"))
    machine.write(os.path.join(folder, "DICT", "A", "H.DAT"), b"AH  AH0\r\n")
    wave = os.path.join(folder, "WAVE", "AH.WAV")
    if isinstance(recording, bytes):
        machine.write(wave, recording)
    else:
        os.symlink(recording, wave)


def chown_tree(folder, uid, gid):
    for root, dirs, files in os.walk(folder):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.lchown(name, uid, gid)


def main():
    if os.geteuid() != 0:
        print("skipped: the planted inputs are tried as root, with nobody as the planter")
        return machine.SKIP
    kelvoran, bank = sys.argv[1:3]
    uid, gid = machine.nobody()
    problems = []
    top = tempfile.mkdtemp(prefix="planted-")
    try:
        shared = os.path.join(top, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        secret = os.path.join(top, "secret")
        machine.write(secret, b"".join(SECRET_LINE + b" %d\n" % i for i in range(300)), 0o600)
        machine.write(os.path.join(shared, "song.mid"), machine.song(3))
        own_config = os.path.join(shared, ".config", "kelvoran")
        os.makedirs(own_config)
        machine.write(os.path.join(own_config, "KELVORAN.CFG"), "4,0,100\nspeech\n")  # root's: wave
        planted = os.path.join(shared, "KELVORAN.CFG")
        machine.write(planted, "1,0,100\nspeech\n")  # FM: its render has two channels
        os.chown(planted, uid, gid)
        shutil.copy(bank, os.path.join(own_config, "INSTDATA.FMI"))
        out = os.path.join(top, "out.wav")

        # Planted: skipped with one line, and the user's own configuration is used.
        status, _, err = machine.run([kelvoran, "-o", out, "song.mid"], shared)
        if status != 0 or wave_channels(out) != 1 or b"KELVORAN.CFG belongs to nobody" not in err:
            problems.append(f"nobody's KELVORAN.CFG: status {status}, {err[-300:]!r}")
        # The same file of root's is used.
        os.chown(planted, 0, 0)
        status, _, err = machine.run([kelvoran, "-o", out, "song.mid"], shared)
        if status != 0 or wave_channels(out) != 2 or b"belongs to" in err:
            problems.append(f"root's KELVORAN.CFG: status {status}, {err[-300:]!r}")
        os.remove(planted)

        # A bank of nobody's: skipped, and the one in the configuration folder is used.
        planted_bank = os.path.join(shared, "INSTDATA.FMI")
        machine.write(planted_bank, b"not a bank")
        os.chown(planted_bank, uid, gid)
        status, _, err = machine.run([kelvoran, "-o", out, "song.mid"], shared)
        if status != 0 or b"INSTDATA.FMI belongs to nobody" not in err:
            problems.append(f"nobody's INSTDATA.FMI: status {status}, {err[-300:]!r}")
        os.remove(planted_bank)

        # Speech folders: nobody's, root's with a link to the secret, root's with a recording.
        lyric_song = machine.song(3, lyric="ah")
        sample = bytes(44) + bytes(range(60, 200)) * 30
        for name, owner, recording, spoken in (("nobody's folder", uid, secret, False),
                                               ("a link in root's folder", 0, secret, False),
                                               ("root's folder", 0, sample, True)):
            work = tempfile.mkdtemp(dir=top)
            speech = os.path.join(shared, "speech-" + os.path.basename(work))
            speech_tree(speech, recording)
            chown_tree(speech, owner, gid if owner else 0)
            machine.write(os.path.join(work, "KELVORAN.CFG"), f"4,1,100\n{speech}\n")
            shutil.copy(bank, os.path.join(work, "INSTDATA.FMI"))
            machine.write(os.path.join(work, "song.kar"), lyric_song)
            status, _, err = machine.run([kelvoran, "song.kar", "1"], work)
            tts = os.path.join(work, "tts.wav")
            said = open(tts, "rb").read() if os.path.exists(tts) else b""
            if SECRET_LINE in said or status != 0:
                problems.append(f"{name}: status {status}, the secret in tts.wav: {SECRET_LINE in said}")
            if spoken != (sample[44 + 140 * 10:44 + 140 * 11] in said):
                problems.append(f"{name}: spoken {not spoken}, expected {spoken}; {err[-300:]!r}")
            if owner and b"belongs to nobody" not in err:
                problems.append(f"{name}: nothing said about it: {err[-300:]!r}")
            for scratch in ("TEMP.WAV", "Text.TMP", "tts.wav"):
                path = os.path.join(work, scratch)
                if os.path.exists(path) and os.stat(path).st_mode & 0o077:
                    problems.append(f"{name}: {scratch} is readable by others")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return machine.report(problems)


if __name__ == "__main__":
    sys.exit(main())
