#!/usr/bin/env python3
"""Start-up and CPU share of a live MPU-401 run (mode 2).

Kelvoran plays into a FIFO named by KELVORAN_MIDI_PORT, which it writes as a raw MIDI device,
in real time. The benchmark reads the FIFO and takes the time from the exec of the program to
the first byte of a MIDI channel message (80h-EFh): the song's first note-on, which the song
puts at its very start. The interface's start-up bytes (the FFh reset) come before the loader
and are not counted. Each run is then stopped with SIGTERM, and the time until the process
has ended is taken too. Then one whole song is played to its end and the CPU time of the run
is given as a share of its wall-clock time.

Usage: bench/startup_bench.py [RUNS [SECONDS]]     (default: 10 runs, a 10-second song)
KELVORAN=path/to/kelvoran picks the program (default: build/kelvoran).
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
program = os.environ.get("KELVORAN", os.path.join(here, "..", "build", "kelvoran"))


def make_song(path, seconds):
    subprocess.run([sys.executable, os.path.join(here, "make_timed_song.py"), path, str(seconds)],
                   check=True, stdout=subprocess.DEVNULL)


def start(work, fifo):
    env = dict(os.environ, KELVORAN_MIDI_PORT=fifo, HOME=work, XDG_CONFIG_HOME=work)
    env.pop("KELVORAN_MIDI_FILE", None)
    return subprocess.Popen([program, "song.mid"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def new_fifo(work):
    """The MIDI line the program writes into, made afresh."""
    fifo = os.path.join(work, "midi.fifo")
    if os.path.exists(fifo):
        os.unlink(fifo)
    os.mkfifo(fifo)
    return fifo


def first_note_seconds(work):
    """Seconds from exec to the first channel-message byte in the FIFO, and from SIGTERM to
    the end of the process."""
    fifo = new_fifo(work)
    started = time.monotonic()
    child = start(work, fifo)
    seen = None
    with open(fifo, "rb", buffering=0) as line:  # opens once the program opens its end
        while seen is None:
            chunk = line.read(64)
            if not chunk:
                break
            if any(0x80 <= b < 0xF0 for b in chunk):
                seen = time.monotonic() - started
        stopped = time.monotonic()
        child.send_signal(signal.SIGTERM)
        while line.read(4096):  # keep the FIFO drained until the program has gone
            pass
    child.wait()
    return seen, time.monotonic() - stopped


def cpu_share(work, seconds):
    """Plays the whole song; CPU seconds over wall-clock seconds of the run."""
    fifo = new_fifo(work)
    started = time.monotonic()
    child = start(work, fifo)
    with open(fifo, "rb", buffering=0) as line:
        while line.read(4096):
            pass
    _, _, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - started
    return usage.ru_utime + usage.ru_stime, wall


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    work = tempfile.mkdtemp(prefix="kelvoran-startup-")
    try:
        with open(os.path.join(work, "KELVORAN.CFG"), "w") as cfg:
            cfg.write("2,0,100\nspeech\n")
        bank = os.path.join(os.path.dirname(program), "INSTDATA.FMI")
        if os.path.exists(bank):
            shutil.copy(bank, work)
        make_song(os.path.join(work, "song.mid"), 2)
        results = [first_note_seconds(work) for _ in range(runs)]
        times = [first for first, _ in results]
        stops = [stop for _, stop in results]
        if any(t is None for t in times):
            sys.exit("no MIDI byte arrived; is this a build with the raw MIDI device port?")
        print(f"exec to first note byte, mode 2 live, {runs} runs: median {statistics.median(times) * 1000:.1f} ms"
              f" (min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f})")
        print(f"SIGTERM to the end of the process: median {statistics.median(stops) * 1000:.1f} ms"
              f" (max {max(stops) * 1000:.1f})")
        make_song(os.path.join(work, "song.mid"), seconds)
        cpu, wall = cpu_share(work, seconds)
        print(f"whole {seconds:g}-second song: {wall:.3f} s wall, {cpu:.3f} s CPU, "
              f"{100 * cpu / wall:.2f} % of a core")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
