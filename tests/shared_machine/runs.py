#!/usr/bin/env python3
"""Runs that share a machine: two wave renders in one folder, a list rendered with more
workers than memory allows, and renders to standard output.

usage: runs.py KELVORAN INSTDATA.FMI
"""
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

import machine

problems = []


def check(condition, what):
    if not condition:
        problems.append(what)
    return condition


def content(path):
    return open(path, "rb").read() if os.path.exists(path) else b""


def folder(top, name, bank, config="4,0,100\nspeech\n"):
    path = os.path.join(top, name)
    os.mkdir(path)
    machine.write(os.path.join(path, "KELVORAN.CFG"), config)
    shutil.copy(bank, os.path.join(path, "INSTDATA.FMI"))
    return path


def environment(cwd):
    env = dict(os.environ, HOME=cwd, XDG_CONFIG_HOME=os.path.join(cwd, ".config"), TERM="dumb")
    env.pop("KELVORAN_AUDIO_FILE", None)
    return env


def start(kelvoran, arguments, cwd):
    return subprocess.Popen([kelvoran] + arguments, cwd=cwd, env=environment(cwd),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(process, seconds=120):
    try:
        out, err = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return "hung", out, err
    return process.returncode, out, err


def two_renders_in_one_folder(kelvoran, bank, top, song):
    alone = folder(top, "alone", bank)
    machine.write(os.path.join(alone, "song.mid"), song)
    status, _, err = finish(start(kelvoran, ["song.mid"], alone))
    check(status == 0, f"a lone render: {status} {err[-200:]!r}")
    expected = content(os.path.join(alone, "OUT.WAV"))
    for attempt in range(5):
        shared = folder(top, f"together{attempt}", bank)
        machine.write(os.path.join(shared, "song.mid"), song)
        runs = [start(kelvoran, ["song.mid"], shared) for _ in range(2)]
        ends = [finish(run) for run in runs]
        statuses = sorted(end[0] for end in ends if end[0] != "hung")
        what = f"two renders at once ({attempt}): " + repr([(s, e[-160:]) for s, _, e in ends])
        if not check(statuses == [0, 1], what):
            continue
        refused = next(end for end in ends if end[0] == 1)
        check(b"another kelvoran (pid " in refused[2] and b"is rendering in this folder" in refused[2], what)
        check(b"Done!" not in refused[1], "the refused render says Done!")
        check(content(os.path.join(shared, "OUT.WAV")) == expected, "OUT.WAV of two at once differs")
        check(sorted(os.listdir(shared)) == ["INSTDATA.FMI", "KELVORAN.CFG", "OUT.WAV", "song.mid"],
              f"left in the folder: {sorted(os.listdir(shared))}")
    # With --wait the second one renders after the first.
    shared = folder(top, "waiting", bank)
    machine.write(os.path.join(shared, "song.mid"), song)
    runs = [start(kelvoran, ["--wait", "song.mid"], shared) for _ in range(2)]
    ends = [finish(run) for run in runs]
    check([end[0] for end in ends] == [0, 0], "--wait: " + repr([(s, e[-160:]) for s, _, e in ends]))
    check(content(os.path.join(shared, "OUT.WAV")) == expected, "OUT.WAV after --wait differs")


def many_workers_in_little_memory(kelvoran, bank, top):
    work = folder(top, "many", bank, "1,0,100\nspeech\n")
    songs = os.path.join(work, "songs")
    os.mkdir(songs)
    for i in range(64):
        machine.write(os.path.join(songs, f"s{i:02}.mid"), machine.song(0.5 + i % 3))
    os.mkdir(os.path.join(work, "out"))
    # The address sanitizer reserves terabytes of shadow memory at start, which no address-space
    # limit allows: there the 64 workers run without one.
    limit = "" if os.environ.get("KELVORAN_SANITIZED") else "ulimit -v 1048576; "
    if not limit:
        print("-j 64: run without ulimit -v, which the sanitizer build cannot start under")
    command = f"{limit}exec '{kelvoran}' -M fm -o out/ -j 64 songs/"
    done = subprocess.run(["bash", "-c", command], cwd=work, env=environment(work), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600)
    rendered = len(os.listdir(os.path.join(work, "out")))
    check(done.returncode == 0 and rendered == 64,
          f"-j 64 in 1 GiB: exit {done.returncode}, {rendered} of 64 rendered, {done.stderr[-300:]!r}")
    check(not [n for n in os.listdir(os.path.join(work, "out")) if n.startswith(".kelvoran-")],
          "-j 64 in 1 GiB left scratch folders")


def odd_song():
    """What the speaker's timing turns on: drums, notes too low to sound, chords of 9 (the
    tone cut at 7 voices), deltas shorter than a tone's 1/45 s, a tempo change; a loop start
    (controller 111) that --loops plays again."""
    smf = machine.smf
    track = b"\x00" + smf.meta(0x51, bytes([0x03, 0x0D, 0x40])) + b"\x00\xB0\x6F\x00\x00"
    for i in range(300):
        channel = 9 if i % 3 == 0 else i % 4
        note = (20, 30, 60, 90, 110)[i % 5]
        track += bytes([0x90 | channel, note, 90]) + smf.var_len((0, 1, 2, 5, 37)[i % 5])
        track += bytes([0x80 | channel, note, 0]) + smf.var_len(i % 7)
        if i == 100:
            track += smf.meta(0x51, bytes([0x09, 0x27, 0xC0])) + b"\x00"
        if i % 50 == 0:
            chord = [40 + 3 * k for k in range(9)]
            track += b"\x00".join(bytes([0x90, n, 80]) for n in chord) + b"\x10"
            track += b"\x00".join(bytes([0x80, n, 0]) for n in chord) + b"\x00"
    track += bytes([0x90, 60, 80]) + b"\x00" + smf.meta(0x2F, b"")
    return smf.format0(track, 192)


def streamed(kelvoran, arguments, work, env, terminal=False):
    """Standard output of a run, with a terminal (a pty) or nothing as standard input."""
    master, slave = pty.openpty() if terminal else (None, subprocess.DEVNULL)
    try:
        return subprocess.run([kelvoran] + arguments, cwd=work, env=env, stdin=slave,
                              capture_output=True, timeout=120).stdout
    finally:
        if terminal:
            os.close(master)
            os.close(slave)


def renders_to_standard_output(kelvoran, bank, top):
    work = folder(top, "stream", bank)
    machine.write(os.path.join(work, "song.mid"), machine.song(20, chord=2))
    machine.write(os.path.join(work, "odd.mid"), odd_song())
    temporary = os.path.join(top, "tmp")
    os.mkdir(temporary)
    env = dict(environment(work), TMPDIR=temporary)
    before = sorted(os.listdir(work))
    unknown = b"\xff" * 4
    for mode in ("wave", "fm", "speaker"):
        # A reader that stops early: the run ends quietly as SIGPIPE would, and leaves nothing.
        command = f"'{kelvoran}' -M {mode} -o - song.mid | head -c 1000 >/dev/null; echo ${{PIPESTATUS[0]}}"
        done = subprocess.run(["bash", "-c", command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        check(done.stdout.strip() == b"141", f"{mode} -o - | head: exit {done.stdout.strip()}, {done.stderr[-200:]!r}")
        check(b"cannot" not in done.stderr, f"{mode} -o - | head said: {done.stderr[-200:]!r}")
        check(os.listdir(temporary) == [] and sorted(os.listdir(work)) == before,
              f"{mode} -o - | head left {os.listdir(temporary)} {sorted(os.listdir(work))}")
        for song, extra in (("song.mid", []), ("odd.mid", []), ("odd.mid", ["--loops", "2"])):
            # The whole stream is the file's render, header included: its length is known
            # before rendering, but where a loop plays again.
            stream = streamed(kelvoran, ["-M", mode, "-o", "-"] + extra + [song], work, env)
            status, _, err = finish(start(kelvoran, ["-M", mode, "-o", "file.wav"] + extra + [song], work))
            rendered = content(os.path.join(work, "file.wav"))
            os.remove(os.path.join(work, "file.wav"))
            header = 44 if extra else 0
            check(status == 0 and len(rendered) > 44 and len(stream) == len(rendered)
                  and stream[header:] == rendered[header:],
                  f"{mode} {' '.join(extra)} {song}: -o - and -o FILE differ ({len(stream)} and {len(rendered)} bytes)")
            if extra:
                check(stream[4:8] == unknown and stream[40:44] == unknown,
                      f"{mode} {' '.join(extra)}: a loop's stream has the lengths {stream[4:8]!r} {stream[40:44]!r}")
        # From a terminal a speed key may change every later wait of the FM chip and the
        # speaker, so their length is not known; a wave render's samples follow the song alone.
        stream = streamed(kelvoran, ["-M", mode, "-o", "-", "song.mid"], work, env, terminal=True)
        lengths_unknown = stream[4:8] == unknown and stream[40:44] == unknown
        check(len(stream) > 44 and lengths_unknown == (mode != "wave"),
              f"{mode} -o - from a terminal: the lengths {stream[4:8]!r} {stream[40:44]!r}")


def speaker_length(kelvoran, bank, top):
    work = folder(top, "speaker", bank)
    # 1.5 million note-ons at once: hours of beeps, refused before any is rendered.
    flood = b"\x00\x90\x3c\x64" * 1_500_000 + b"\x00\xff\x2f\x00"
    machine.write(os.path.join(work, "flood.mid"), machine.smf.format0(flood, 96))
    status, _, err = finish(start(kelvoran, ["-M", "speaker", "-o", "flood.wav", "flood.mid"], work), 60)
    check(status == 1 and b"can hold" in err and b"nothing was rendered" in err
          and not os.path.exists(os.path.join(work, "flood.wav")),
          f"the speaker flood: {status}, {err[-200:]!r}")
    # Chords played one tone after another: the length shown is the length rendered.
    machine.write(os.path.join(work, "chords.mid"), machine.song(60, notes_per_beat=8, chord=4))
    status, _, err = finish(start(kelvoran, ["-M", "speaker", "-o", "chords.wav", "chords.mid"], work))
    seconds = (len(content(os.path.join(work, "chords.wav"))) - 44) / (44100 * 4)
    check(status == 0 and seconds > 70, f"the chords rendered for {seconds:.1f} s ({status}, {err[-200:]!r})")
    # Streamed into a pipe that is read no further than its first 64 KiB, the render is held
    # mid-song however fast it runs, and the stop comes while it renders.
    run = start(kelvoran, ["-M", "speaker", "-o", "-", "chords.mid"], work)
    run.stdout.read(1 << 16)
    run.send_signal(2)
    status, _, err = finish(run)
    shown = re.search(rb"interrupted at [0-9:]+ of ([0-9]+):([0-9]{2})", err)
    length = int(shown.group(1)) * 60 + int(shown.group(2)) if shown else -1
    # The display shows whole seconds, rounded down.
    check(seconds - 1 - 0.01 * seconds <= length <= seconds * 1.01,
          f"the speaker's length shown: {length} s, rendered: {seconds:.1f} s ({status}, {err[-200:]!r})")


def main():
    kelvoran, bank = sys.argv[1:3]
    top = tempfile.mkdtemp(prefix="runs-")
    try:
        two_renders_in_one_folder(kelvoran, bank, top, machine.song(240, chord=4))
        many_workers_in_little_memory(kelvoran, bank, top)
        renders_to_standard_output(kelvoran, bank, top)
        speaker_length(kelvoran, bank, top)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return machine.report(problems)


if __name__ == "__main__":
    sys.exit(main())
