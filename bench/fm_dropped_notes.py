#!/usr/bin/env python3
"""Notes the FM output drops for want of a voice, on the songs of Freedoom's two WADs (Debian's
freedoom package), with one chip and with several (--chips).

Each song's own note-ons (velocity above 0, read from its tracks) are the reference; the notes
played are the key-ons of the render's VGM register capture, as no other write sets a key-on
bit without --gm. Dropped = note-ons - key-ons.

Usage: bench/fm_dropped_notes.py [CHIPS...]   (1 or 2, the chips a VGM file holds; default: 1 2)"""
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("KELVORAN", os.path.join(HERE, "..", "build", "kelvoran"))
WADS = ["/usr/share/games/doom/freedoom1.wad", "/usr/share/games/doom/freedoom2.wad"]


def songs(work):
    """The D_ lumps of the WADs that are MIDI files, written into `work`."""
    paths = []
    for wad in WADS:
        with open(wad, "rb") as f:
            data = f.read()
        count, directory = struct.unpack("<II", data[4:12])
        for i in range(count):
            at, size = struct.unpack("<II", data[directory + 16 * i:directory + 16 * i + 8])
            name = data[directory + 16 * i + 8:directory + 16 * i + 16].rstrip(b"\0").decode()
            if name.startswith("D_") and data[at:at + 4] == b"MThd":
                path = os.path.join(work, os.path.basename(wad)[:-4] + "_" + name + ".mid")
                with open(path, "wb") as out:
                    out.write(data[at:at + size])
                paths.append(path)
    return sorted(paths)


def note_ons(path):
    """Note-ons with a velocity above 0 in every track of a Standard MIDI File."""
    with open(path, "rb") as f:
        data = f.read()
    at, count = 14, 0
    while at + 8 <= len(data):
        size = struct.unpack(">I", data[at + 4:at + 8])[0]
        track, at = data[at + 8:at + 8 + size], at + 8 + size
        i, status = 0, 0
        while i < len(track):
            while track[i] & 0x80:  # the delta time
                i += 1
            i += 1
            if track[i] & 0x80:
                status = track[i]
                i += 1
            if status == 0xFF:
                i += 1
            if status in (0xFF, 0xF0, 0xF7):
                length = 0
                while True:
                    length = length << 7 | track[i] & 0x7F
                    i += 1
                    if not track[i - 1] & 0x80:
                        break
                i += length
                continue
            size2 = 1 if status >> 4 in (0xC, 0xD) else 2
            count += status >> 4 == 0x9 and track[i + 1] > 0
            i += size2
    return count


def key_ons(vgm):
    """Key-on writes (B0h-B8h with bit 5) of both chips in a VGM capture."""
    with open(vgm, "rb") as f:
        data = f.read()
    at = 0x34 + struct.unpack("<I", data[0x34:0x38])[0]
    count = 0
    while at < len(data):
        command = data[at]
        if command in (0x5E, 0x5F, 0xAE, 0xAF):
            count += 0xB0 <= data[at + 1] <= 0xB8 and data[at + 2] & 0x20 != 0
            at += 3
        elif command == 0x61:
            at += 3
        elif 0x70 <= command <= 0x7F:
            at += 1
        else:
            break
    return count


def played(work, song, chips):
    vgm = f"{song}.{chips}.vgm"
    env = dict(os.environ, KELVORAN_OPL_VGM=vgm)
    env.pop("KELVORAN_AUDIO_FILE", None)
    subprocess.run([PROGRAM, "-M", "fm", "--chips", str(chips), "-m", "-o", "/dev/null", song],
                   cwd=work, env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    count = key_ons(vgm)
    os.remove(vgm)
    return count


def main():
    chip_counts = [int(a) for a in sys.argv[1:]] or [1, 2]
    if any(c < 1 or c > 2 for c in chip_counts):
        sys.exit("fm_dropped_notes.py: the VGM capture holds one or two chips (1 or 2)")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "KELVORAN.CFG"), "w") as f:
            f.write("1,0,100\nspeech\n")
        paths = songs(work)
        wanted = {p: note_ons(p) for p in paths}
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
            results = {(p, c): pool.submit(played, work, p, c) for p in paths for c in chip_counts}
            got = {k: f.result() for k, f in results.items()}
    total = sum(wanted.values())
    print(f"{len(paths)} songs, {total} note-ons")
    for c in chip_counts:
        dropped = {p: wanted[p] - got[(p, c)] for p in paths}
        losing = {p: d for p, d in dropped.items() if d > 0}
        print(f"--chips {c}: {sum(dropped.values())} notes dropped "
              f"({100 * sum(dropped.values()) / total:.3f} %), in {len(losing)} songs")
        for p, d in sorted(losing.items(), key=lambda x: -x[1]):
            print(f"    {os.path.basename(p)}: {d} of {wanted[p]}")


if __name__ == "__main__":
    main()
