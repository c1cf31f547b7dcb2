#!/usr/bin/python3
"""Drawing cost of the playing screen: bytes written to the terminal and CPU time per minute of
a busy song, played in real time in mode 0 (no sound device, so all the work left is reading
the events and drawing).

Each song is played twice: once on an 80 x 25 pseudo-terminal (the full-screen view), once with
standard output on /dev/null (nothing is shown, the screen model is still drawn).
The CPU time after start-up (reading the configuration, the bank and the song) is counted: reading the events, drawing the screen model and, on the terminal, the screen itself;
so it is an upper bound of the drawing cost. The peers are the budget of 2 % of one core for
drawing and the same run without a terminal ("no-tty"; "tty share" is the part of the CPU time
that the terminal output adds).

Usage: bench/display_bench.py [SECONDS | SONG.MID ...]   (default: a generated 60-second song)
"""
import fcntl
import os
import pty
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import smf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "build")
PROGRAM = os.environ.get("KELVORAN", os.path.join(BUILD, "kelvoran"))
BUDGET = 0.02  # of one core


def busy_song(seconds):
    """A format-0 song at 120 quarter notes a minute: sixteenth notes on twelve channels and
    the drums at changing velocities, a program change on four channels every bar, a lyric on
    every beat: about 2,400 note-ons a minute."""
    division, step = 96, 24  # ticks per quarter note, per sixteenth
    events = [(0, smf.meta(0x51, (500000).to_bytes(3, "big")))]
    steps = int(seconds * 2 * 4)
    for s in range(steps):
        delta = step
        if s % 16 == 0:
            for c in range(4):
                events.append((0, bytes([0xC0 | c, (s // 16 * 7 + c * 13) % 128])))
        if s % 4 == 0:
            word = ("\\" if s % 32 == 0 else "/" if s % 16 == 0 else " ") + "la"
            events.append((0, smf.meta(0x01, word.encode())))
        notes = []
        for c in list(range(12)) + [9]:
            if (s + c) % 3 == 0 or c == 9:
                note = 36 + (s * 5 + c * 7) % 48 if c != 9 else 35 + s % 12
                notes.append((c, note, 20 + (s * 11 + c * 17) % 108))
        for c, note, velocity in notes:
            events.append((0, bytes([0x90 | c, note, velocity])))
        for i, (c, note, _) in enumerate(notes):
            events.append((delta if i == 0 else 0, bytes([0x80 | c, note, 0])))
    events.append((0, smf.meta(0x2F, b"")))
    track = b"".join(smf.var_len(d) + e for d, e in events)
    return smf.format0(track, division)


def song_seconds(path):
    """The length of a format-0 file at its tempo changes (what real-time playback takes)."""
    data = open(path, "rb").read()
    division = struct.unpack(">H", data[12:14])[0]
    pos = 22
    tempo, seconds = 500000, 0.0

    def read_var():
        nonlocal pos
        value = 0
        while True:
            b = data[pos]
            pos += 1
            value = (value << 7) | (b & 0x7F)
            if b < 0x80:
                return value

    running = 0
    while pos < len(data):
        seconds += read_var() * tempo / 1e6 / division
        if pos >= len(data):
            break
        status = data[pos]
        if status < 0x80:
            status = running
        else:
            pos += 1
        if status == 0xFF:
            kind = data[pos]
            pos += 1
            length = read_var()
            if kind == 0x51:
                tempo = int.from_bytes(data[pos:pos + 3], "big")
            pos += length
        elif status in (0xF0, 0xF7):
            pos += read_var()
        else:
            running = status
            pos += 1 if status >> 4 in (0xC, 0xD) else 2
    return seconds


TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of a running process so far, from /proc."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def play(work, song, on_terminal):
    """(CPU seconds, bytes written) of one run after its start-up. Start-up is over once the
    process has used less than a third of a core over a quarter of a second, and what it used
    until then is not counted (nor the quarter of a second of playback that shows it)."""
    if on_terminal:
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.setsid()
        if on_terminal:
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            target = slave
        else:
            target = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(target, fd)
        os.chdir(work)
        os.execve(PROGRAM, [PROGRAM, song], dict(os.environ, TERM="xterm-256color"))
    if on_terminal:
        os.close(slave)
    samples = []  # (wall, cpu)
    started_cpu = started_bytes = None
    written = 0
    while True:
        if on_terminal:
            ready, _, _ = select.select([master], [], [], 0.02)
            if ready:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    chunk = b""
                written += len(chunk)
        else:
            time.sleep(0.02)
        done, _, usage = os.wait4(pid, os.WNOHANG)
        if done:
            total = usage.ru_utime + usage.ru_stime
            break
        try:
            samples.append((time.monotonic(), cpu_seconds(pid)))
        except (OSError, IndexError):
            continue
        if started_cpu is None:
            window = [x for x in samples if x[0] >= samples[-1][0] - 0.25]
            if samples[-1][0] - samples[0][0] > 0.3 and window[-1][0] - window[0][0] > 0.2:
                rate = (window[-1][1] - window[0][1]) / (window[-1][0] - window[0][0])
                if rate < 0.33:
                    # From here on: counting from the window's start would add calibration.
                    started_cpu, started_bytes = window[-1][1], written
    if on_terminal:
        try:
            while os.read(master, 65536):
                pass
        except OSError:
            pass
        os.close(master)
    if started_cpu is None:
        started_cpu, started_bytes = total, written
    return total - started_cpu, written - started_bytes


def main():
    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "KELVORAN.CFG"), "w") as cfg:
            cfg.write("0,0,100\nspeech\n")
        shutil.copy(os.path.join(BUILD, "INSTDATA.FMI"), work)
        songs = []
        for arg in sys.argv[1:] or ["60"]:
            if arg.replace(".", "", 1).isdigit():
                name = f"BUSY{len(songs)}.MID"
                with open(os.path.join(work, name), "wb") as f:
                    f.write(busy_song(float(arg)))
                songs.append((f"generated busy song", name))
            else:
                name = f"SONG{len(songs)}.MID"
                shutil.copy(arg, os.path.join(work, name))
                songs.append((os.path.basename(arg), name))

        print(f"{'song':28} {'minutes':>7} {'bytes/min':>10} {'CPU s/min':>10} {'of a core':>9} "
              f"{'/budget':>8} {'no-tty s/min':>12} {'tty share':>9}")
        for label, name in songs:
            minutes = song_seconds(os.path.join(work, name)) / 60
            cpu_tty, written = play(work, name, on_terminal=True)
            cpu_null, _ = play(work, name, on_terminal=False)
            tty, null = cpu_tty / minutes, cpu_null / minutes
            core = tty / 60
            print(f"{label[:28]:28} {minutes:7.2f} {written / minutes:10.0f} {tty:10.3f} "
                  f"{core:8.2%} {core / BUDGET:8.2f} {null:12.3f} "
                  f"{(tty - null) / tty if tty > 0 else 0:9.0%}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
