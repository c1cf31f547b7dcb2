#!/usr/bin/env python3
"""Peak memory of merging a big format-1 file: `kelvoran --merge` (mode 5: no device, nothing
waits) and `kelvoran-convert` on a generated two-track file of SIZE megabytes, made of note
events in running status (three bytes each, the densest a real file gets). Prints each
program's peak resident set size, in megabytes and as a multiple of the file's size.

Usage: bench/merge_memory.py [SIZE_MB]   (default 200)
  KELVORAN=PATH, KELVORAN_CONVERT=PATH   other binaries to measure (default build/...)"""
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "build")
PLAYER = os.environ.get("KELVORAN", os.path.join(BUILD, "kelvoran"))
CONVERT = os.environ.get("KELVORAN_CONVERT", os.path.join(BUILD, "kelvoran-convert"))


def track(channel, size):
    """A track of about `size` bytes: one note-on, then note-on/note-off pairs in running
    status, a tick apart, and its end."""
    pair = bytes([1, 60, 100, 1, 60, 0])
    body = bytes([0, 0x90 | channel, 60, 100]) + pair * (size // len(pair)) + bytes([0, 0xFF, 0x2F, 0])
    return b"MTrk" + struct.pack(">I", len(body)) + body


def write_song(path, size):
    with open(path, "wb") as out:
        out.write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 960))
        for channel in (0, 1):
            out.write(track(channel, size // 2))


def peak_rss_mb(command, cwd):
    """Runs the command; its exit status and the peak resident set size in megabytes."""
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command, cwd=cwd, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss / 1024.0


def main():
    size_mb = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "KELVORAN.CFG"), "w") as cfg:
            cfg.write("5,0,100\nspeech\n")
        shutil.copy(os.path.join(BUILD, "INSTDATA.FMI"), work)
        song = os.path.join(work, "big.mid")
        write_song(song, size_mb * 1024 * 1024)
        file_mb = os.path.getsize(song) / (1024.0 * 1024.0)
        print(f"file: {file_mb:.0f} MB, format 1, two tracks")
        runs = [("kelvoran --merge", [PLAYER, "--merge", "big.mid"]),
                ("kelvoran-convert", [CONVERT, "big.mid", "merged.mid"])]
        for name, command in runs:
            status, peak = peak_rss_mb(command, work)
            print(f"{name:18} exit {status:3}  peak RSS {peak:8.0f} MB  = {peak / file_mb:5.1f} x the file")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
