"""What the tests of a shared machine have in common: the programs, a song made here, runs with
a time limit, and an attacker who acts as the user nobody."""
import ctypes
import os
import pwd
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import smf  # noqa: E402

SKIP = 77  # what CTest is told means "skipped"


def song(seconds, notes_per_beat=4, chord=1, lyric=None):
    """A format-0 song at 120 bpm (division 96) of `seconds`, a chord of `chord` notes at each
    step; with `lyric`, a text event (a karaoke lyric) before the first note."""
    track = b"\x00" + smf.meta(0x51, bytes([0x07, 0xA1, 0x20]))
    track += b"\x00\xC0\x00"
    if lyric:
        track += b"\x00" + smf.meta(0x01, lyric.encode())
    step = 96 // notes_per_beat
    for i in range(int(seconds * 2 * notes_per_beat)):
        note = 48 + (i * 5) % 36
        for k in range(chord):
            track += b"\x00" + bytes([0x90, note + 4 * k, 100])
        track += smf.var_len(step)
        for k in range(chord):
            track += (b"\x00" if k else b"") + bytes([0x80, note + 4 * k, 0])
    track += b"\x00" + smf.meta(0x2F, b"")
    return smf.format0(track, 96)


def report(problems):
    """Prints the problems found; the exit status of a test that found them."""
    for problem in problems:
        print("FAILED:", problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


def write(path, data, mode=0o644):
    with open(path, "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode())
    os.chmod(path, mode)


def run(argv, cwd, env=None, seconds=30, stdin=subprocess.DEVNULL):
    """(exit status or "hung", stdout, stderr) of a run in `cwd`, killed after `seconds`."""
    full = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": cwd,
            "XDG_CONFIG_HOME": os.path.join(cwd, ".config"), "TERM": "dumb"}
    full.update(env or {})
    try:
        done = subprocess.run(argv, cwd=cwd, env=full, stdin=stdin, capture_output=True,
                              timeout=seconds)
    except subprocess.TimeoutExpired as expired:
        return "hung", expired.stdout or b"", expired.stderr or b""
    return done.returncode, done.stdout, done.stderr


def nobody():
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


def as_nobody(action, *arguments):
    """Runs `action(*arguments)` in a child process as nobody; the child, for wait_child."""
    uid, gid = nobody()
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        status = 1
        try:
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)
            result = action(*arguments)
            os.write(write_end, repr(result).encode())
            status = 0
        except BaseException as failure:  # the child says what went wrong, never goes on
            os.write(write_end, repr(("error", str(failure))).encode())
        finally:
            os._exit(status)
    os.close(write_end)
    return pid, read_end


def wait_child(child, seconds=20):
    """What the child's action returned (as its repr's value), waiting at most `seconds`."""
    pid, read_end = child
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.01)
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    data = b""
    while chunk := os.read(read_end, 65536):
        data += chunk
    os.close(read_end)
    return eval(data.decode()) if data else ("error", "no answer")  # noqa: S307 (our own child's repr)


class Inotify:
    """The names created in one folder, as the kernel reports them."""

    IN_CREATE = 0x100
    IN_MOVED_TO = 0x80

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CREATE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")

    def names(self, seconds):
        """The names created within `seconds` (at least one wait)."""
        import select
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return []
        data = os.read(self.fd, 65536)
        names, at = [], 0
        while at + 16 <= len(data):
            _, _, _, length = struct.unpack_from("iIII", data, at)
            names.append(data[at + 16:at + 16 + length].rstrip(b"\0").decode())
            at += 16 + length
        return names

    def close(self):
        os.close(self.fd)
