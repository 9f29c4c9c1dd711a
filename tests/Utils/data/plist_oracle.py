#!/usr/bin/env python3
"""Property lists written and read by Python's plistlib, an independent
implementation of the formats.

    plist_oracle.py write <file> xml|binary dict|array   write the sample
    plist_oracle.py dump <file>                          print the value read

The dump is a canonical text: dictionaries with sorted keys, each value with
its type.
"""
import datetime
import plistlib
import sys


def sample(root):
    value = {
        "name": "Kestro \u00e9",
        "count": 42,
        "negative": -7,
        "ratio": 0.5,
        "flag": True,
        "off": False,
        "list": [1, "two", {"deep": 3}],
        "date": datetime.datetime(2008, 2, 5, 13, 4, 5),
        "data": b"\x00\x01\xfe",
    }
    return value if root == "dict" else [value, "tail"]


def dump(value):
    if isinstance(value, dict):
        return "{" + ",".join("%s=%s" % (k, dump(value[k])) for k in sorted(value)) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dump(v) for v in value) + "]"
    if isinstance(value, bool):
        return "bool:%s" % value
    if isinstance(value, int):
        return "int:%d" % value
    if isinstance(value, float):
        return "real:%r" % value
    if isinstance(value, datetime.datetime):
        return "date:" + value.strftime("%Y-%m-%dT%H:%M:%S")
    if isinstance(value, bytes):
        return "data:" + value.hex()
    return "string:" + value


def main():
    if sys.argv[1] == "write":
        fmt = plistlib.FMT_XML if sys.argv[3] == "xml" else plistlib.FMT_BINARY
        with open(sys.argv[2], "wb") as f:
            plistlib.dump(sample(sys.argv[4]), f, fmt=fmt)
    else:
        with open(sys.argv[2], "rb") as f:
            print(dump(plistlib.load(f)))


main()
