#!/usr/bin/env python3
"""Live playback through a real sound server.

    tests/sound_server/live_audio_test.py KELVORAN INSTDATA.FMI

Starts a private PulseAudio daemon with a null sink (its runtime folder, socket and state in a
scratch directory, no configuration of the system read, no autospawn), plays a short song
live in FM mode and in PC-speaker mode through SDL2 into it, records the sink's monitor with
parec and checks what was heard: the pitch of every note, the side it came out of and the
time between the notes. A daemon that does not start fails the test.
"""
import array
import ctypes
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import smf  # noqa: E402

RATE = 44100
SINK = "kelvoran_test"
DIVISION = 480  # at the default 120 beats a minute: 960 ticks a second

# One note each on MIDI channels 1, 2 and 3, a second apart. The FM output sends channel 1 to
# the left, channel 2 to the right and channel 3 to both sides (fm_voices.cpp); the speaker's
# tone is the same on both sides.
ONSET_TICKS = 960
FM_NOTES = [  # (channel index, note, expected Hz, side)
    (0, 69, 440.0, "left"),
    (1, 76, 659.255, "right"),
    (2, 57, 220.0, "both"),
]
SPEAKER_NOTES = [  # notes below 84 sound at their own pitch
    (0, 69, 440.0, "both"),
    (1, 81, 880.0, "both"),
    (2, 64, 330.0, "both"),  # 329.63 Hz, the speaker's tone in whole hertz
]
# Each melodic speaker tone shortens the next wait by the 1/45 s its request is taken to have
# waited, so speaker notes follow each other that much sooner.
SPEAKER_COMPENSATION = 0.0222222228
SPEAKER_TONE_SECONDS = 0.4 / 18.2

# The samples are counted, not timed, so a note can only be late if the pipeline ran dry; the
# deep server-side buffer below makes that so unlikely that a few milliseconds are enough.
TIMING_TOLERANCE = 0.005
PITCH_TOLERANCE = 0.005  # relative: under 9 cents
# libpulse's own setting: a quarter of a second buffered in the server, so a test machine that
# is busy elsewhere stalls neither the player nor the daemon into a gap in the music.
CLIENT_LATENCY_MS = "250"

# For the sanitizer build: a leak of the sound libraries that the program cannot avoid.
LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan_suppressions.txt")

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)


def song(notes, duration_ticks):
    track = b""
    for i, (channel, note, _, _) in enumerate(notes):
        track += smf.var_len(DIVISION if i == 0 else ONSET_TICKS - duration_ticks)
        track += bytes([0x90 | channel, note, 100])
        track += smf.var_len(duration_ticks) + bytes([0x80 | channel, note, 0])
    track += smf.var_len(DIVISION) + smf.meta(0x2F, b"")
    return smf.format0(track, DIVISION)


def die_with_parent():
    """Run in a child before it starts: it gets SIGTERM when this test dies, however it dies."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class SoundServer:
    def __init__(self, scratch):
        self.runtime = os.path.join(scratch, "runtime")
        os.mkdir(self.runtime, 0o700)
        client_conf = os.path.join(scratch, "client.conf")
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")
        self.socket = os.path.join(self.runtime, "native")
        self.env = dict(os.environ)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.update(HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                        XDG_RUNTIME_DIR=self.runtime, PULSE_RUNTIME_PATH=self.runtime,
                        PULSE_STATE_PATH=os.path.join(scratch, "state"),
                        PULSE_CLIENTCONFIG=client_conf, PULSE_SERVER="unix:" + self.socket)
        self.log_path = os.path.join(scratch, "pulseaudio.log")
        self.log = open(self.log_path, "w")
        # -n: no default script, only the two modules named. As root the daemon warns that it
        # is not meant for root and runs all the same in this per-user mode.
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--system=false", "--use-pid-file=no",
             "--exit-idle-time=-1", "--disallow-exit", "--realtime=no", "--high-priority=no",
             "--enable-memfd=no", "--log-target=stderr",
             "-L", f"module-null-sink sink_name={SINK} rate={RATE} channels=2 format=s16le",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            preexec_fn=die_with_parent)

    def wait_ready(self, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            info = subprocess.run(["pactl", "list", "short", "sinks"], env=self.env,
                                  capture_output=True, text=True)
            if info.returncode == 0 and SINK in info.stdout:
                return True
            time.sleep(0.1)
        return False

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


def record_while_playing(server, scratch, kelvoran, bank, mode, notes, duration_ticks):
    """Plays the song live in the output mode; the recording as (left, right) sample arrays."""
    work = os.path.join(scratch, f"mode{mode}")
    os.mkdir(work)
    shutil.copy(bank, os.path.join(work, "INSTDATA.FMI"))
    with open(os.path.join(work, "KELVORAN.CFG"), "w") as f:
        f.write(f"{mode},0,100\nspeech\n")
    with open(os.path.join(work, "SONG.MID"), "wb") as f:
        f.write(song(notes, duration_ticks))
    raw_path = os.path.join(work, "monitor.raw")
    with open(raw_path, "wb") as raw:
        recorder = subprocess.Popen(
            ["parec", "--device", SINK + ".monitor", f"--rate={RATE}", "--channels=2",
             "--format=s16le", "--latency-msec=20"],
            env=server.env, stdout=raw, stderr=subprocess.PIPE, preexec_fn=die_with_parent)
        try:
            # The recording runs before the program starts: wait for its first samples.
            deadline = time.monotonic() + 10
            while os.path.getsize(raw_path) == 0 and time.monotonic() < deadline:
                if recorder.poll() is not None:
                    break
                time.sleep(0.05)
            env = dict(server.env, SDL_AUDIODRIVER="pulseaudio", PULSE_LATENCY_MSEC=CLIENT_LATENCY_MS,
                       LSAN_OPTIONS=":".join(filter(None, [os.environ.get("LSAN_OPTIONS"),
                                                           "suppressions=" + LSAN_SUPPRESSIONS,
                                                           "print_suppressions=0"])))
            played = subprocess.run([kelvoran, "SONG.MID"], cwd=work, env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=120)
            time.sleep(0.5)  # the end of the last note reaches the monitor
        finally:
            recorder.send_signal(signal.SIGINT)
            try:
                _, recorder_err = recorder.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                recorder.kill()
                _, recorder_err = recorder.communicate()
    check(played.returncode == 0 and played.stderr == "",
          f"mode {mode}: kelvoran played (status {played.returncode}) {played.stderr.strip()}")
    with open(raw_path, "rb") as raw:
        data = raw.read()
    samples = array.array("h")
    samples.frombytes(data[: len(data) - len(data) % 4])
    if sys.byteorder != "little":
        samples.byteswap()
    check(len(samples) > 2 * RATE, f"mode {mode}: recorded {len(samples) / 2 / RATE:.2f} s "
          f"{recorder_err.decode(errors='replace').strip()}")
    return samples[0::2], samples[1::2]


def onsets(left, right, count, threshold):
    """The first sample of each of `count` sounds. A sound starts where the level (both sides
    added, the peak of 1 ms blocks) jumps above three times its peak of the 20 ms before, by
    at least the threshold: a note that takes over the voice of one still ringing out is found
    too. The onset is the first sample of that rise above half the new level."""
    block = RATE // 1000
    level = [max(abs(left[i]) + abs(right[i]) for i in range(start, min(start + block, len(left))))
             for start in range(0, len(left), block)]
    found = []
    for b in range(20, len(level)):
        if found and b * block - found[-1] < 0.3 * RATE:
            continue
        if level[b] > 3 * max(level[b - 20:b]) + threshold:
            first = (b - 1) * block
            i = next(i for i in range(first, first + 3 * block)
                     if abs(left[i]) + abs(right[i]) > level[b] / 2)
            found.append(i)
            if len(found) == count:
                break
    return found


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0


def pitch(samples):
    """The fundamental in Hz, from the autocorrelation: the shortest lag whose correlation comes
    near the best one (so a strong second harmonic does not halve the period), refined between
    its neighbours."""
    n = len(samples)
    mean = sum(samples) / n
    x = [s - mean for s in samples]
    lags = range(RATE // 2000, RATE // 100)
    window = n - lags[-1] - 1
    corr = {}
    for lag in lags:
        corr[lag] = sum(x[i] * x[i + lag] for i in range(0, window))
    lags_by_corr = [lag for lag in lags if lag - 1 in corr and lag + 1 in corr]
    best = max(corr[lag] for lag in lags_by_corr)
    lag = next(lag for lag in lags_by_corr
               if corr[lag] >= 0.9 * best and corr[lag] >= corr[lag - 1] and corr[lag] >= corr[lag + 1])
    a, b, c = corr[lag - 1], corr[lag], corr[lag + 1]
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
    return RATE / (lag + shift)


def square_wave_pitch(samples):
    """The frequency of a square wave from its rising zero crossings: periods counted between
    the first and the last one."""
    rising = [i for i in range(1, len(samples)) if samples[i - 1] <= 0 < samples[i]]
    if len(rising) < 3:
        return 0.0
    return (len(rising) - 1) * RATE / (rising[-1] - rising[0])


def side_check(label, side, left, right):
    l, r = rms(left), rms(right)
    if side == "left":
        check(l > 300 and r < 0.01 * l, f"{label}: left only (rms left {l:.0f}, right {r:.0f})")
    elif side == "right":
        check(r > 300 and l < 0.01 * r, f"{label}: right only (rms left {l:.0f}, right {r:.0f})")
    else:
        check(l > 300 and abs(l - r) <= 0.01 * l,
              f"{label}: both sides alike (rms left {l:.0f}, right {r:.0f})")


def check_fm(left, right):
    starts = onsets(left, right, len(FM_NOTES), threshold=200)
    check(len(starts) == len(FM_NOTES), f"FM: {len(starts)} notes heard of {len(FM_NOTES)}")
    if len(starts) != len(FM_NOTES):
        return
    for (channel, note, hertz, side), start in zip(FM_NOTES, starts):
        label = f"FM channel {channel + 1} note {note}"
        # A stretch after the attack, while the note is held.
        a, b = start + int(0.03 * RATE), start + int(0.25 * RATE)
        heard = pitch([(left[i] + right[i]) for i in range(a, b)])
        check(abs(heard / hertz - 1) < PITCH_TOLERANCE,
              f"{label}: {heard:.2f} Hz, expected {hertz:.2f} Hz "
              f"({1200 * math.log2(heard / hertz):+.1f} cents)")
        side_check(label, side, left[a:b], right[a:b])
    for i in range(1, len(starts)):
        gap = (starts[i] - starts[i - 1]) / RATE
        check(abs(gap - 1.0) < TIMING_TOLERANCE,
              f"FM: note {i + 1} starts {gap * 1000:.1f} ms after note {i}, expected 1000.0 ms")


def check_speaker(left, right):
    starts = onsets(left, right, len(SPEAKER_NOTES), threshold=1000)
    check(len(starts) == len(SPEAKER_NOTES),
          f"speaker: {len(starts)} tones heard of {len(SPEAKER_NOTES)}")
    if len(starts) != len(SPEAKER_NOTES):
        return
    for (channel, note, hertz, side), start in zip(SPEAKER_NOTES, starts):
        label = f"speaker channel {channel + 1} note {note}"
        end = start
        while end < len(left) and (left[end] != 0 or right[end] != 0):
            end += 1
        length = (end - start) / RATE
        check(abs(length - SPEAKER_TONE_SECONDS) < 0.001,
              f"{label}: a tone of {length * 1000:.2f} ms, expected {SPEAKER_TONE_SECONDS * 1000:.2f} ms")
        heard = square_wave_pitch(left[start:end])
        check(abs(heard / hertz - 1) < PITCH_TOLERANCE,
              f"{label}: {heard:.2f} Hz, expected {hertz:.2f} Hz")
        side_check(label, side, left[start:end], right[start:end])
    expected = 1.0 - SPEAKER_COMPENSATION
    for i in range(1, len(starts)):
        gap = (starts[i] - starts[i - 1]) / RATE
        check(abs(gap - expected) < TIMING_TOLERANCE,
              f"speaker: tone {i + 1} starts {gap * 1000:.1f} ms after tone {i}, "
              f"expected {expected * 1000:.1f} ms")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    kelvoran, bank = (os.path.abspath(p) for p in sys.argv[1:])
    # ctest stops a test that runs too long with SIGTERM: clean up on the way out then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    scratch = tempfile.mkdtemp(prefix="kelvoran-sound-server-")
    server = None
    try:
        server = SoundServer(scratch)
        if not server.wait_ready():
            server.stop()
            with open(server.log_path) as f:
                print("FAIL  the PulseAudio daemon did not start:\n" + f.read())
            return 1
        print(f"ok    PulseAudio daemon {server.process.pid} with a null sink at {server.socket}")
        left, right = record_while_playing(server, scratch, kelvoran, bank, 1, FM_NOTES,
                                           duration_ticks=384)
        check_fm(left, right)
        left, right = record_while_playing(server, scratch, kelvoran, bank, 3, SPEAKER_NOTES,
                                           duration_ticks=384)
        check_speaker(left, right)
    finally:
        if server is not None:
            server.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    print("live audio: all checks passed" if not failures
          else f"live audio: {len(failures)} checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
