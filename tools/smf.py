"""Small helpers for writing Standard MIDI Files of format 0, shared by the tools and the
benchmarks that make songs."""
import struct


def var_len(value):
    """The variable-length quantity of a number: 7 bits a byte, bit 7 set on all but the last."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def meta(kind, data):
    """A meta event (without its delta time)."""
    return bytes([0xFF, kind]) + var_len(len(data)) + data


def format0(track, division):
    """A whole format-0 file around one track's bytes."""
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, division) + b"MTrk" +
            struct.pack(">I", len(track)) + track)
