#!/usr/bin/env python3
"""Writes an album archive as an older library's program wrote it on either
kind of machine, from the typed-stream layout (independent of the program's
own archiver):

    write_closed_keys_album.py <path> little|big

"little" is the archive of an Intel machine ("streamtyped", little-endian
numbers), "big" that of a PowerPC machine ("typedstream", big-endian
numbers). The archive holds one album (class version 9: its dictionary form)
named "Closed" with key 410 whose "ClosedRolls" and "ClosedStacks" data hold
4-byte words in the writing machine's byte order:

    ClosedRolls  5, 300, 65536, 70000
    ClosedStacks 7, 0x12345
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "fixtures", "pyoldlib"))
import typedstream  # noqa: E402
from typedstream import Obj, TAG_FLOAT, TAG_INT2, TAG_INT4  # noqa: E402

CLOSED_ROLLS = [5, 300, 65536, 70000]
CLOSED_STACKS = [7, 0x12345]


class BigWriter(typedstream.Writer):
    """The same layout with the big-endian signature and numbers."""

    def __init__(self):
        super().__init__()
        self.out = bytearray(b"\x04\x0btypedstream")
        self.integer(1000)  # system version

    def integer(self, v):
        if -110 <= v <= 127:
            self.out += struct.pack(">b", v)
        elif -32768 <= v <= 32767:
            self.out += bytes([TAG_INT2]) + struct.pack(">h", v)
        elif -(1 << 31) <= v < (1 << 31):
            self.out += bytes([TAG_INT4]) + struct.pack(">i", v)
        else:
            self.out += bytes([TAG_INT4]) + struct.pack(">I", v)

    def real(self, v, code):
        if float(v).is_integer() and abs(v) < (1 << 31):
            self.integer(int(v))
        else:
            self.out += bytes([TAG_FLOAT]) + struct.pack(">f" if code == "f" else ">d", v)


def words(order, keys):
    return struct.pack(order + "%dI" % len(keys), *keys)


def main():
    path, kind = sys.argv[1], sys.argv[2]
    order = ">" if kind == "big" else "<"
    writer = BigWriter() if kind == "big" else typedstream.Writer()
    album = Obj([("Album", 9), ("NSObject", 0)], [("@", {
        "Key": 410,
        "Name": "Closed",
        "ClosedRolls": words(order, CLOSED_ROLLS),
        "ClosedStacks": words(order, CLOSED_STACKS),
    })])
    writer.value("@", album)
    with open(path, "wb") as f:
        f.write(writer.data())


if __name__ == "__main__":
    main()
