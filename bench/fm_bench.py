#!/usr/bin/env python3
"""FM output benchmark: the CPU share of live playback of a busy song, and the speed of
rendering it to a WAV file, each beside peers.

Live playback uses SDL's "dummy" driver, which takes samples in real time as a sound card does,
so it runs on a machine without one. Its CPU share is read from /proc over a window that starts
after the delay calibration, so start-up does not blur it. Peers:
  - the same song in mode 0 (no device, time kept on the clock): the player without the chip;
  - adplay (Debian) rendering this run's VGM capture with its own Nuked OPL3 and its own
    DOSBox emulator (woody): a second player's cost for the very same register stream, beside
    the render with each of the two chip cores (--opl-core nuked, dosbox).

Usage: bench/fm_bench.py [WINDOW-SECONDS]   (default 20; the song is 10 s longer; the live
figures are the median of three runs)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("KELVORAN", os.path.join(HERE, "..", "build", "kelvoran"))
TICKS = os.sysconf("SC_CLK_TCK")
LEAD_IN = 5.0  # seconds: the calibration and loading are over by then


def cpu_seconds(pid):
    """User and system time of the whole process, all threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def live_share(work, env, window, runs=3):
    """CPU share of one core over `window` seconds of playback: the median of a few runs and
    their range (the machine may be shared)."""
    shares = sorted(one_share(work, env, window) for _ in range(runs))
    return shares[len(shares) // 2], shares[0], shares[-1]


def one_share(work, env, window):
    p = subprocess.Popen([PROGRAM, "busy.mid"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(LEAD_IN)
    c0, t0 = cpu_seconds(p.pid), time.monotonic()
    time.sleep(window)
    c1, t1 = cpu_seconds(p.pid), time.monotonic()
    p.terminate()  # ends like Escape
    p.wait()
    return (c1 - c0) / (t1 - t0)


def timed(work, args, env, runs=3):
    """Wall seconds of a run to its end, the best of a few (the machine may be shared)."""
    best = float("inf")
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(args, cwd=work, env=env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = min(best, time.monotonic() - start)
    return best


def config(work, mode):
    with open(os.path.join(work, "KELVORAN.CFG"), "w") as f:
        f.write(f"{mode},0,100\nspeech\n")


def main():
    window = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    with tempfile.TemporaryDirectory() as work:
        bank = os.path.join(HERE, "..", "build", "INSTDATA.FMI")
        if os.path.exists(bank):
            shutil.copy(bank, work)
        length = float(subprocess.check_output(
            [sys.executable, os.path.join(HERE, "make_busy_song.py"),
             os.path.join(work, "busy.mid"), str(window + LEAD_IN + 5)]))
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_timed_song.py"),
                               os.path.join(work, "empty.mid"), "0"], stdout=subprocess.DEVNULL)
        env = dict(os.environ)
        env.pop("KELVORAN_AUDIO_FILE", None)
        env.pop("KELVORAN_OPL_VGM", None)

        config(work, 1)
        live = live_share(work, dict(env, SDL_AUDIODRIVER="dummy"), window)
        startup = timed(work, [PROGRAM, "empty.mid"], dict(env, KELVORAN_AUDIO_FILE="/dev/null"))
        render = timed(work, [PROGRAM, "busy.mid"],
                       dict(env, KELVORAN_AUDIO_FILE="busy.wav", KELVORAN_OPL_VGM="busy.vgm"))
        renderDosbox = timed(work, [PROGRAM, "--opl-core", "dosbox", "busy.mid"],
                             dict(env, KELVORAN_AUDIO_FILE="busy-dosbox.wav",
                                  KELVORAN_OPL_VGM="busy-dosbox.vgm"))
        config(work, 0)
        quiet = live_share(work, env, window)

        print(f"busy song of {length:.1f} s; live shares over {window:.0f} s of playback")
        print(f"live FM playback (SDL dummy device): {100 * live[0]:5.2f} % of one core"
              f" (runs {100 * live[1]:.2f}-{100 * live[2]:.2f} %; target: under 10 %)")
        print(f"  peer, mode 0 without a device:     {100 * quiet[0]:5.2f} % of one core"
              f"   -> the FM output's own share {100 * (live[0] - quiet[0]):5.2f} %")
        # Both chip cores render the same song; adplay renders the very same register stream
        # with each of its matching cores (woody is its name for DOSBox's emulator).
        speeds = {"nuked": length / max(render - startup, 1e-9)}
        speeds["dosbox"] = length / max(renderDosbox - startup, 1e-9)
        seconds = {"nuked": render - startup, "dosbox": renderDosbox - startup}
        peers = {"nuked": "nuked", "dosbox": "woody"}
        for core, speed in speeds.items():
            print(f"render to WAV file, --opl-core {core:6}: {speed:6.1f} x real time"
                  f"   ({seconds[core]:.2f} s after {startup:.2f} s of start-up)")
            if shutil.which("adplay"):
                peer = timed(work, ["adplay", "-o", "-e", peers[core], "-O", "disk", "-d",
                                    "peer.wav", "busy.vgm"], env)
                print(f"  peer, adplay -e {peers[core]:5} on the VGM:   {length / peer:6.1f} x real time"
                      f"   ({peer:.2f} s); kelvoran / adplay = {speed * peer / length:.2f}")
            else:
                print("  peer adplay: not installed (Debian package adplay)")
        print(f"dosbox / nuked = {speeds['dosbox'] / speeds['nuked']:.2f}")

if __name__ == "__main__":
    main()
