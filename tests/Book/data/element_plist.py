#!/usr/bin/env python3
"""Element dictionaries through Python's plistlib, an independent reader and
writer of the property-list formats.

    element_plist.py dump <file>           print the dictionary read, as JSON
    element_plist.py write <file> <json>   write the JSON value as an XML plist
"""
import json
import plistlib
import sys


def tagged(value):
    # JSON keeps ints and floats apart; booleans become "bool:true", data "bytes:<hex>".
    if isinstance(value, bytes):
        return "bytes:" + value.hex()
    if isinstance(value, bool):
        return "bool:" + ("true" if value else "false")
    if isinstance(value, dict):
        return {k: tagged(v) for k, v in value.items()}
    if isinstance(value, list):
        return [tagged(v) for v in value]
    return value


def main():
    if sys.argv[1] == "dump":
        with open(sys.argv[2], "rb") as f:
            print(json.dumps(tagged(plistlib.load(f)), sort_keys=True))
    else:
        with open(sys.argv[2], "wb") as f:
            plistlib.dump(json.loads(sys.argv[3]), f, fmt=plistlib.FMT_XML)


main()
