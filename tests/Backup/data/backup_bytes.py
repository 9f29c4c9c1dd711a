#!/usr/bin/env python3
"""Checks the bytes of metadata backup files against an independent writer.

    backup_bytes.py <tables.json> <file or folder>...

Each ".krmeta" file is read with python's own plistlib and written again from
the binary property-list byte layout, the way the backup lays its files out:
every value is an object of its own (nothing shared), objects in table order
(a container before its members, each dictionary key just before its value),
integers in the fewest of 1, 2, 4 or 8 bytes (negative ones in 8, those above
2^63 - 1 in 16), strings in ASCII when they can be, else UTF-16 big-endian,
reals in 8 bytes except the columns that the schema keeps as 4-byte floats.
Prints "OK <count>" when every file is byte for byte the same, else the
first files that differ; exit status 0 only for a match.
"""
import datetime
import json
import os
import plistlib
import struct
import sys

# The lists of records stored under their table's plural.
PLURALS = {"SqFileImages": "SqFileImage", "SqFileInfos": "SqFileInfo", "SqPhotoActions": "SqPhotoAction",
           "SqPlaceNames": "SqPlaceName"}
# The root of a file that is one record, or a list of records, by file name.
ROOTS = {"Globals.krmeta": "SqGlobals", "Keywords.krmeta": "SqKeyword"}


def float_columns(schema_path):
    with open(schema_path) as f:
        schema = json.load(f)
    return {(t["class name"], m[0]) for t in schema["tables"] for m in t["members"] if m[1] == "Float"}


class Writer:
    def __init__(self, floats):
        self.floats = floats

    def count(self, v):
        if isinstance(v, list):
            return 1 + sum(self.count(e) for e in v)
        if isinstance(v, dict):
            return 1 + sum(1 + self.count(e) for e in v.values())
        return 1

    def write(self, root, table):
        n = self.count(root)
        self.ref = 1 if n <= 0xFF else 2 if n <= 0xFFFF else 4 if n <= 0xFFFFFFFF else 8
        self.objects = []
        self.put(root, table, None)
        out = bytearray(b"bplist00")
        offsets = []
        for o in self.objects:
            offsets.append(len(out))
            out += o
        table_at = len(out)
        size = 1 if table_at <= 0xFF else 2 if table_at <= 0xFFFF else 4 if table_at <= 0xFFFFFFFF else 8
        for o in offsets:
            out += o.to_bytes(size, "big")
        out += bytes(6) + bytes([size, self.ref]) + struct.pack(">QQQ", n, 0, table_at)
        return bytes(out)

    @staticmethod
    def int_bytes(v):
        if v < 0:
            return b"\x13" + (v & (2**64 - 1)).to_bytes(8, "big")
        if v > 2**63 - 1:
            return b"\x14" + v.to_bytes(16, "big")
        for marker, size in ((0x10, 1), (0x11, 2), (0x12, 4), (0x13, 8)):
            if v < 1 << (8 * size):
                return bytes([marker]) + v.to_bytes(size, "big")

    def marker(self, kind, n):
        return bytes([kind | n]) if n < 15 else bytes([kind | 15]) + self.int_bytes(n)

    def string(self, s):
        if all(ord(c) < 0x80 for c in s):
            return self.marker(0x50, len(s)) + s.encode("ascii")
        units = s.encode("utf-16-be")
        return self.marker(0x60, len(units) // 2) + units

    # `table` names the record kind of a dictionary, `column` the key v stands under.
    def put(self, v, table, column):
        index = len(self.objects)
        self.objects.append(b"")
        if isinstance(v, bool):
            o = b"\x09" if v else b"\x08"
        elif isinstance(v, int):
            o = self.int_bytes(v)
        elif isinstance(v, float):
            o = b"\x22" + struct.pack(">f", v) if (table, column) in self.floats else b"\x23" + struct.pack(">d", v)
        elif isinstance(v, datetime.datetime):
            o = b"\x33" + struct.pack(">d", (v - datetime.datetime(2001, 1, 1)).total_seconds())
        elif isinstance(v, str):
            o = self.string(v)
        elif isinstance(v, bytes):
            o = self.marker(0x40, len(v)) + v
        elif isinstance(v, plistlib.UID):
            size = 1 if v.data <= 0xFF else 2 if v.data <= 0xFFFF else 4
            o = bytes([0x80 | (size - 1)]) + v.data.to_bytes(size, "big")
        elif isinstance(v, list):
            refs = [self.put(e, PLURALS.get(column, table), None) for e in v]
            o = self.marker(0xA0, len(v)) + b"".join(r.to_bytes(self.ref, "big") for r in refs)
        elif isinstance(v, dict):
            keys, values = [], []
            for k, e in v.items():
                keys.append(len(self.objects))
                self.objects.append(self.string(k))
                values.append(self.put(e, k if k.startswith("Sq") and k not in PLURALS else table, k))
            o = self.marker(0xD0, len(v)) + b"".join(r.to_bytes(self.ref, "big") for r in keys + values)
        else:
            raise TypeError(f"no property-list kind for {type(v)}")
        self.objects[index] = o
        return index


def files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
        for folder, dirs, names in os.walk(path):
            dirs.sort()
            yield from (os.path.join(folder, n) for n in sorted(names) if n.endswith(".krmeta"))


def main():
    writer = Writer(float_columns(sys.argv[1]))
    checked, differing = 0, []
    for path in files(sys.argv[2:]):
        with open(path, "rb") as f:
            data = f.read()
        mine = writer.write(plistlib.loads(data), ROOTS.get(os.path.basename(path)))
        checked += 1
        if mine != data:
            differing.append(path)
    if differing:
        print(f"{len(differing)} of {checked} differ: " + " ".join(differing[:5]))
        return 1
    print(f"OK {checked}")
    return 0 if checked else 1


if __name__ == "__main__":
    sys.exit(main())
