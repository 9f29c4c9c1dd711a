#!/usr/bin/env python3
"""Independent check of property-list files with Python's plistlib.

    plist_sample.py write <file> xml|binary   write the sample value
    plist_sample.py check <file>              read a file, compare it with the
                                              sample (values and exact types)

Prints "OK" or what differs; exit status 0 only for a match.
"""
import datetime
import plistlib
import sys


def sample():
    # Kept in step with kSampleTable in NSPropertyListTest.cpp.
    return {
        "text": "plain",
        "empty": "",
        "nonBMP": "clef \U0001D11E and emoji \U0001F600",
        "escapes": "<tag> & \"quotes\"",
        "yes": True,
        "no": False,
        "one": 1,
        "zero": 0,
        "negative": -42,
        "int64min": -9223372036854775808,
        "int64max": 9223372036854775807,
        "bigUnsigned": 18446744073709551615,
        "real": 0.1,
        "wholeReal": 3.0,
        "negativeReal": -2.5e-300,
        "date": datetime.datetime(2009, 2, 13, 23, 31, 30),
        "distantPast": datetime.datetime(1, 1, 1, 0, 0, 0),
        "data": b"\x00\x01\xfe\xff binary",
        "emptyData": b"",
        "list": [1, "two", [3.5, {"deep": True}], {}, []],
        "nested": {"inner": {"": "empty key", "values": [False, 0, 0.0]}},
    }


def same(a, b, path="root"):
    if type(a) is not type(b):
        return "%s: type %s != %s" % (path, type(a).__name__, type(b).__name__)
    if isinstance(a, dict):
        if set(a) != set(b):
            return "%s: keys %s != %s" % (path, sorted(a), sorted(b))
        for k in a:
            r = same(a[k], b[k], path + "." + k)
            if r:
                return r
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return "%s: length %d != %d" % (path, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            r = same(x, y, "%s[%d]" % (path, i))
            if r:
                return r
        return None
    if a != b:
        return "%s: %r != %r" % (path, a, b)
    return None


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "write":
        fmt = plistlib.FMT_BINARY if sys.argv[3] == "binary" else plistlib.FMT_XML
        with open(sys.argv[2], "wb") as f:
            plistlib.dump(sample(), f, fmt=fmt, sort_keys=False)
        print("OK")
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "check":
        with open(sys.argv[2], "rb") as f:
            value = plistlib.load(f)
        diff = same(sample(), value)
        print(diff or "OK")
        return 1 if diff else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
