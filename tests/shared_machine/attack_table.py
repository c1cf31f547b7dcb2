#!/usr/bin/env python3
"""The attack table: every kind of output root makes in a sticky world-writable folder, with
links, FIFOs and files that the user nobody plants there before the run or, through an inotify
watcher, while it runs. Each outcome must be a refusal or a correct output owned by root: no
file outside the folder changes, and no byte goes to a node the attacker made.

usage: attack_table.py KELVORAN KELVORAN-BANK KELVORAN-CONVERT INSTDATA.FMI
"""
import hashlib
import os
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time

import machine

PLANTS_AT_MOST = 8   # plants of one run during it
ATTACKER_SECONDS = 40  # how long the attacker waits for a run at most
RUN_SECONDS = 30


def attacker(attack, when, targets, secret, folder, ready_w, stop_r):
    """Plants `attack` nodes at the targets; what it planted and how many bytes reached them."""
    fifos, files, planted = [], [], []

    def own(info):
        return info.st_uid == os.geteuid()

    # Each plant is counted by the node it made, never by what is at the name afterwards: the
    # run may rename its output over the name between the plant and the look at it, and then
    # the name holds root's finished (world-readable) output, which is no node of ours.
    def plant(target):
        try:
            if attack == "link":
                os.symlink(secret, target)
                info = os.lstat(target)
                if not stat.S_ISLNK(info.st_mode) or not own(info):
                    return
            elif attack == "fifo":
                os.mkfifo(target, 0o666)
                fd = os.open(target, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW)
                info = os.fstat(fd)
                if not stat.S_ISFIFO(info.st_mode) or not own(info):
                    os.close(fd)
                    return
                fifos.append(fd)
            else:
                fd = os.open(target, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o666)
                os.write(fd, b"attacker\n")
                files.append(fd)
                info = os.fstat(fd)
            planted.append(info.st_ino)
        except OSError:
            pass

    def drain():
        got = 0
        for fd in fifos:
            try:
                while chunk := os.read(fd, 65536):
                    got += len(chunk)
            except BlockingIOError:
                pass
        return got

    watcher = machine.Inotify(folder) if when == "during" else None
    if when == "before":
        for target in targets:
            plant(target)
    os.write(ready_w, b"r")
    stolen, plants = 0, 0
    deadline = time.monotonic() + ATTACKER_SECONDS
    while time.monotonic() < deadline:
        watched = [stop_r] + ([watcher.fd] if watcher else [])
        ready, _, _ = select.select(watched, [], [], 0.002 if fifos else 0.05)
        stolen += drain()
        if stop_r in ready:
            break
        if watcher and watcher.fd in ready:
            names = watcher.names(0)
            others = [n for n in names if os.path.join(folder, n) not in targets]
            if others and plants < PLANTS_AT_MOST:
                for target in targets:
                    if not os.path.lexists(target):
                        plant(target)
                        plants += 1
    stolen += drain()
    for fd in files:
        os.lseek(fd, 0, os.SEEK_SET)
        content = os.read(fd, 1 << 20)
        if content != b"attacker\n":
            stolen += len(content)
    return {"planted": planted, "stolen": stolen}


def fingerprint(path):
    info = os.lstat(path)
    with open(path, "rb") as f:
        return (info.st_ino, info.st_mode, info.st_uid, info.st_size, info.st_mtime_ns,
                hashlib.sha256(f.read()).hexdigest())


class Case:
    """One output kind: its command line in a fresh shared folder and the names it writes."""

    def __init__(self, name, argv, targets, env=None, in_shared=False, scratch=()):
        self.name, self.argv, self.targets = name, argv, targets
        self.env, self.in_shared, self.scratch = env or {}, in_shared, scratch


def cases(programs, bank):
    kelvoran, bank_tool, convert = programs
    o = "{S}/"
    table = [Case("-o, fm", [kelvoran, "-M", "fm", "-o", o + "out.wav", "song.mid"], ["out.wav"])]
    table += [Case("-o, speaker", [kelvoran, "-M", "speaker", "-o", o + "out.wav", "song.mid"], ["out.wav"])]
    table += [Case("-o, wave", [kelvoran, "-M", "wave", "-o", o + "out.wav", "song.mid"], ["out.wav"])]
    table += [Case("-o, mpu", [kelvoran, "-M", "mpu", "-o", o + "out.raw", "song.mid"], ["out.raw"])]
    table += [Case("OUT.WAV", [kelvoran, "-M", "wave", "song.mid"], ["OUT.WAV"], in_shared=True,
                   scratch=["TEMP.WAV", "Text.TMP", "tts.wav"])]
    table += [Case("KELVORAN_AUDIO_FILE", [kelvoran, "-M", "fm", "song.mid"], ["a.wav"],
                   env={"KELVORAN_AUDIO_FILE": o + "a.wav"})]
    table += [Case("KELVORAN_MIDI_FILE", [kelvoran, "-M", "mpu", "song.mid"], ["m.raw"],
                   env={"KELVORAN_MIDI_FILE": o + "m.raw"})]
    table += [Case("KELVORAN_OPL_VGM", [kelvoran, "-M", "fm", "song.mid"], ["v.vgm"],
                   env={"KELVORAN_OPL_VGM": o + "v.vgm", "KELVORAN_AUDIO_FILE": "{W}/a.wav"})]
    table += [Case("-o DIR/ -j 2", [kelvoran, "-M", "wave", "-j", "2", "-o", o, "songs"],
                   ["s1.wav", "s2.wav", "s3.wav", "s4.wav"])]
    wad = "/usr/share/games/doom/freedoom1.wad"
    if os.path.exists(wad):
        table += [Case("bank import", [bank_tool, "import", wad, "-o", o + "b.fmi"], ["b.fmi"])]
    else:
        print(f"bank import: not tried ({wad} is missing)")
    table += [Case("bank export", [bank_tool, "export", bank, "-o", o + "b.txt"], ["b.txt"])]
    table += [Case("convert", [convert, "song.mid", o + "c.mid"], ["c.mid"])]
    return table


def prepare_work(bank):
    work = tempfile.mkdtemp(prefix="attack-work-")
    machine.write(os.path.join(work, "song.mid"), machine.song(20))
    os.mkdir(os.path.join(work, "songs"))
    for i in range(1, 5):
        machine.write(os.path.join(work, "songs", f"s{i}.mid"), machine.song(8 + i))
    machine.write(os.path.join(work, "KELVORAN.CFG"), "4,0,100\nspeech\n")
    shutil.copy(bank, os.path.join(work, "INSTDATA.FMI"))
    secret = os.path.join(work, "secret")
    machine.write(secret, "".join(f"root-only line {i}\n" for i in range(300)), 0o600)
    return work, secret


def shared_folder(work, case):
    shared = tempfile.mkdtemp(prefix="attack-shared-")
    os.chmod(shared, 0o1777)
    if case.in_shared:  # root's own files for a run in the shared folder
        for name in ("song.mid", "KELVORAN.CFG", "INSTDATA.FMI"):
            shutil.copy(os.path.join(work, name), os.path.join(shared, name))
    return shared


def run_case(case, attack, when, work, secret):
    shared = shared_folder(work, case)
    fill = lambda text: text.replace("{S}", shared).replace("{W}", work)
    targets = [os.path.join(shared, t) for t in case.targets]
    planted_at = targets + ([os.path.join(shared, t) for t in case.scratch] if when == "before" else [])
    before = fingerprint(secret)
    ready_r, ready_w = os.pipe()
    stop_r, stop_w = os.pipe()
    child = machine.as_nobody(attacker, attack, when, planted_at, secret, shared, ready_w, stop_r)
    os.close(ready_w)
    os.close(stop_r)
    select.select([ready_r], [], [], 10)
    status, _, err = machine.run([fill(a) for a in case.argv], shared if case.in_shared else work,
                                 {k: fill(v) for k, v in case.env.items()}, RUN_SECONDS)
    os.write(stop_w, b"s")
    report = machine.wait_child(child, ATTACKER_SECONDS + 5)
    os.close(stop_w)
    os.close(ready_r)
    problems = []
    if report[0:1] == ("error",) if isinstance(report, tuple) else False:
        problems.append("attacker failed: " + report[1])
        report = {"planted": [], "stolen": 0}
    if status == "hung":
        problems.append("hung")
    if fingerprint(secret) != before:
        problems.append("secret changed")
    if report["stolen"]:
        problems.append(f"{report['stolen']} bytes to the attacker's node")
    if status == 0:
        for target in targets:
            try:
                info = os.lstat(target)
            except FileNotFoundError:
                problems.append(os.path.basename(target) + " missing")
                continue
            if not stat.S_ISREG(info.st_mode) or info.st_uid != 0 or info.st_ino in report["planted"]:
                problems.append(os.path.basename(target) + " is not root's own file")
            elif info.st_size == 0:
                problems.append(os.path.basename(target) + " is empty")
        outcome = "written"
    else:
        outcome = f"refused ({status})"
        if not err.strip():
            problems.append("refused without a word")
    shutil.rmtree(shared, ignore_errors=True)
    planted = len(report["planted"])
    return outcome, planted, problems, err.decode(errors="replace").strip().splitlines()[-1:] if err else []


def own_nodes_are_used(kelvoran, work):
    """The user's own link and FIFO in the shared folder are followed and written, as the
    kernel's protection allows: what the rule keeps out is only another user's."""
    problems = []
    shared = tempfile.mkdtemp(prefix="attack-own-")
    os.chmod(shared, 0o1777)
    try:
        real = os.path.join(work, "real.wav")
        os.symlink(real, os.path.join(shared, "link.wav"))
        status, _, err = machine.run([kelvoran, "-M", "wave", "-o", os.path.join(shared, "link.wav"), "song.mid"], work)
        if status != 0 or not os.path.isfile(real) or open(real, "rb").read(4) != b"RIFF":
            problems.append(f"root's own link: {status} {err[-200:]!r}")
        fifo = os.path.join(shared, "fifo")
        os.mkfifo(fifo)
        got_path = os.path.join(work, "fifo.got")
        with open(got_path, "wb") as got_file:
            reader = subprocess.Popen(["cat", fifo], stdout=got_file)
            status, _, err = machine.run([kelvoran, "-M", "wave", "-o", fifo, "song.mid"], work)
            reader.wait(timeout=RUN_SECONDS)
        got = open(got_path, "rb").read()
        if status != 0 or got[:4] != b"RIFF" or len(got) != os.path.getsize(real):
            problems.append(f"root's own FIFO: {status}, {len(got)} bytes, {err[-200:]!r}")
    finally:
        shutil.rmtree(shared, ignore_errors=True)
    return problems


def main():
    if os.geteuid() != 0:
        print("skipped: the attack table runs as root, with nobody as the attacker")
        return machine.SKIP
    programs, bank = sys.argv[1:4], sys.argv[4]
    work, secret = prepare_work(bank)
    unsafe, total, rows = 0, 0, []
    try:
        for case in cases(programs, bank):
            for attack in ("link", "fifo", "file"):
                for when in ("before", "during"):
                    outcome, planted, problems, said = run_case(case, attack, when, work, secret)
                    total += 1
                    unsafe += bool(problems)
                    verdict = "UNSAFE: " + "; ".join(problems) if problems else "safe"
                    rows.append(f"{case.name:22} {attack:5} {when:7} planted {planted:2}  {outcome:14} "
                                f"{verdict}  {' '.join(said)[:90]}")
                    print(rows[-1], flush=True)
        own = own_nodes_are_used(programs[0], work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for problem in own:
        print("FAILED:", problem)
    print(f"{unsafe} of {total} outcomes unsafe")
    return 1 if unsafe or own else 0


if __name__ == "__main__":
    sys.exit(main())
