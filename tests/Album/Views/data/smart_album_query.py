#!/usr/bin/env python3
"""Prints the stored conditions of one smart album, read with SQLite and an
independent reader of sequential archives (no code shared with the program).

Usage: smart_album_query.py LIBRARY_DB ALBUM_KEY

Output, one line per condition in stored order:
  Type=<n> Operation=<n> IntArg1=<n> IntArg2=<n> DoubleArg1=<x> QueryValue=<text>
(QueryValue, the condition's user-info value, when it has one), then one line "rows=<n>" with the
number of SqFilterAlbum rows of the album.
"""

import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "platform", "Foundation", "data"))
import typedstream_reader  # noqa: E402

KEYS = ("Type", "Operation", "IntArg1", "IntArg2", "DoubleArg1")


def value(v):
    if isinstance(v, dict):
        if "string" in v:
            return v["string"]
        if "value" in v:
            return v["value"]
        if "entries" in v:
            return {value(k): value(x) for k, x in v["entries"]}
    return v


def dictionaries(node):
    """Every dictionary of the archive, in reading order."""
    if isinstance(node, dict):
        if "entries" in node:
            yield {value(k): value(v) for k, v in node["entries"]}
        for v in node.values():
            yield from dictionaries(v)
    elif isinstance(node, list):
        for v in node:
            yield from dictionaries(v)


def main():
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
    rows = db.execute("SELECT filterArrayData FROM SqFilterAlbum WHERE primaryKey = ?", (int(sys.argv[2]),)).fetchall()
    for (blob,) in rows:
        if not blob:
            continue
        reader = typedstream_reader.Reader(bytes(blob))
        for d in dictionaries(reader.read_all()):
            if "Type" not in d:
                continue
            line = " ".join("%s=%s" % (k, d.get(k)) for k in KEYS)
            info = d.get("UserInfo")
            if isinstance(info, dict) and "QueryValue" in info:
                line += " QueryValue=%s" % info["QueryValue"]
            print(line)
    print("rows=%d" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
