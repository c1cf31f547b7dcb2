#!/usr/bin/env python3
"""Latency and idle cost of a live instrument on the raw MIDI path.

Each synth under test reads raw MIDI bytes from a FIFO and plays through a private PulseAudio
daemon into a null sink, whose monitor parec records with its smallest latency. A note-on is
written into the FIFO; its latency is the time from that write to the moment the first frame
of the note reaches parec (from the frames counted against the times they were read, so the
monitor's own latency is included, the same for every synth). Each note is held 0.1 s and
followed by 0.25 s of rest. Then, 5 s after the last note, the synth's CPU time over 10 s of
wall-clock time is its idle cost, as a share of one core.

Peers: FluidSynth through its command shell on standard input (its OSS raw-MIDI driver plays
nothing from a FIFO here), measured the same way; TiMidity++ reads live MIDI only from the ALSA
sequencer or a network port, so where no sequencer exists it is left out, and said so.

Usage: bench/listen_bench.py [NOTES]   (default 200)
KELVORAN=path/to/kelvoran picks the program (default: build/kelvoran).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "sound_server"))
from live_audio_test import RATE, SINK, SoundServer, die_with_parent  # noqa: E402

program = os.environ.get("KELVORAN", os.path.join(here, "..", "build", "kelvoran"))
bank = os.path.join(os.path.dirname(program), "INSTDATA.FMI")
soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
HOLD, REST = 0.1, 0.25
THRESHOLD = 300  # of 32767, both sides added: well above the monitor's silence of 0


class Monitor:
    """parec on the sink's monitor; the frame count against the time of each read."""

    def __init__(self, server):
        self.process = subprocess.Popen(
            ["parec", "--device", SINK + ".monitor", f"--rate={RATE}", "--channels=2",
             "--format=s16le", "--latency-msec=1", "--process-time-msec=1"],
            env=server.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        self.levels = bytearray()  # per frame: 1 when loud
        self.reads = []  # (time, frames so far)
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        left = b""
        while True:
            chunk = self.process.stdout.read1(4096)
            now = time.monotonic()
            if not chunk:
                return
            data = left + chunk
            whole = len(data) - len(data) % 4
            frames = memoryview(data[:whole]).cast("h")
            loud = bytes(1 if abs(frames[i]) + abs(frames[i + 1]) > THRESHOLD else 0
                         for i in range(0, len(frames), 2))
            left = data[whole:]
            with self.lock:
                self.levels += loud
                self.reads.append((now, len(self.levels)))

    def frames(self):
        with self.lock:
            return len(self.levels)

    def first_loud_time(self, from_frame, until):
        """When the first loud frame at or after from_frame was read; waits until `until`."""
        while time.monotonic() < until:
            with self.lock:
                at = self.levels.find(1, from_frame)
                if at >= 0:
                    for read_time, total in self.reads:
                        if total > at:
                            return read_time - (total - 1 - at) / RATE
            time.sleep(0.002)
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(name, start, server, work, notes):
    """`start` starts the synth on the FIFO and gives it and what writes a note on or off."""
    fifo = os.path.join(work, name + ".fifo")
    os.mkfifo(fifo)
    synth, send = start(fifo)
    monitor = Monitor(server)
    time.sleep(3)  # the synth opens the FIFO and its audio; the recording settles
    latencies = []
    missed = 0
    for i in range(notes):
        note = 60 + i % 12
        mark = monitor.frames()
        written = time.monotonic()
        send(note, True)
        heard = monitor.first_loud_time(mark, written + HOLD + REST)
        time.sleep(max(0.0, written + HOLD - time.monotonic()))
        send(note, False)
        if heard is None:
            missed += 1
        else:
            latencies.append(max(0.0, heard - written) * 1000)
        time.sleep(max(0.0, written + HOLD + REST - time.monotonic()))
    time.sleep(5)  # the last note fades out (under 2 s) and the synth comes to rest
    before, at = cpu_seconds(synth.pid), time.monotonic()
    time.sleep(10)
    idle = (cpu_seconds(synth.pid) - before) / (time.monotonic() - at) * 100
    monitor.stop()
    synth.terminate()
    try:
        synth.wait(10)
    except subprocess.TimeoutExpired:
        synth.kill()
    latencies.sort()
    if not latencies:
        print(f"{name:10s} nothing heard ({missed} notes missed)")
        return None
    p99 = latencies[min(len(latencies) - 1, int(0.99 * len(latencies)))]
    median = statistics.median(latencies)
    print(f"{name:10s} latency median {median:6.1f} ms, 99th percentile {p99:6.1f} ms, "
          f"{missed} of {notes} missed; idle {idle:.2f} % of a core")
    return median, p99, idle


def main():
    notes = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    scratch = tempfile.mkdtemp(prefix="kelvoran-listen-bench-")
    server = SoundServer(scratch)
    try:
        if not server.wait_ready():
            sys.exit("the private PulseAudio daemon did not start")
        env = dict(server.env, SDL_AUDIODRIVER="pulseaudio", PULSE_LATENCY_MSEC="1")
        work = os.path.join(scratch, "work")
        os.mkdir(work)
        shutil.copy(bank, os.path.join(work, "INSTDATA.FMI"))
        with open(os.path.join(work, "KELVORAN.CFG"), "w") as f:
            f.write("1,0,100\nspeech\n")

        def kelvoran(fifo):
            synth = subprocess.Popen([program, "--listen", fifo], cwd=work, env=dict(env, HOME=work, XDG_CONFIG_HOME=work),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=die_with_parent)
            fd = os.open(fifo, os.O_WRONLY)  # once the synth listens
            return synth, lambda note, on: os.write(fd, bytes([0x90, note, 110] if on else [0x80, note, 0]))

        # FluidSynth's raw MIDI driver (OSS) plays nothing from a FIFO here; its command shell on
        # standard input is its raw path instead, a line a note.
        def fluidsynth(fifo):
            synth = subprocess.Popen(["fluidsynth", "-a", "pulseaudio", "-o", "audio.period-size=64",
                                      "-o", "audio.periods=2", "-q", soundfont],
                                     cwd=work, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(work, "fluidsynth.log"), "w"), preexec_fn=die_with_parent)

            def send(note, on):
                synth.stdin.write((f"noteon 0 {note} 110\n" if on else f"noteoff 0 {note}\n").encode())
                synth.stdin.flush()
            return synth, send

        results = {"kelvoran": measure("kelvoran", kelvoran, server, work, notes)}
        if shutil.which("fluidsynth") and os.path.exists(soundfont):
            results["fluidsynth"] = measure("fluidsynth", fluidsynth, server, work, notes)
        print("timidity   not measured: it reads live MIDI only from the ALSA sequencer or a network port")
        ours = results["kelvoran"]
        for peer, figures in results.items():
            if peer == "kelvoran" or figures is None or ours is None:
                continue
            print(f"ratio kelvoran / {peer}: median {ours[0] / figures[0]:.2f}, 99th {ours[1] / figures[1]:.2f}, "
                  f"idle {ours[2] / figures[2] if figures[2] > 0 else float('inf'):.2f}")
    finally:
        log = os.path.join(scratch, "work", "fluidsynth.log")
        if os.path.exists(log) and os.path.getsize(log) > 0:
            print("fluidsynth said:", open(log).read().strip()[:500])
        server.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
