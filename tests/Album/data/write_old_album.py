#!/usr/bin/env python3
"""Writes an album archive file of the oldest library form, byte by byte from
the typed-stream layout (independent of the program's own archiver):

    write_old_album.py <path>

The archive holds one folder album "Travels" (key 300) with one album
"Paris" (key 301) inside it. Paris's key list is a key list object of class
version 0 (an array) whose entries are archived key objects (class name
"Key") and numbers, with a duplicate and a key no photo has: 4, 2, 4, 9999, 5.
The album keys themselves are key objects too.
"""
import struct
import sys


class Writer:
    def __init__(self):
        # version 4, "streamtyped" (little-endian numbers), system version 1000
        self.out = bytearray(b"\x04\x0bstreamtyped\x81\xe8\x03")
        self.shared = {}   # shared string -> table index
        self.objects = 0   # next index of the object table
        self.classes = {}  # class name -> object table index

    def integer(self, v):
        if -110 <= v <= 127:
            self.out += struct.pack("<b", v)
        elif -32768 <= v <= 32767:
            self.out += b"\x81" + struct.pack("<h", v)
        else:
            self.out += b"\x82" + struct.pack("<i", v)

    def reference(self, index):
        self.integer(index - 110)

    def shared_string(self, text):
        if text in self.shared:
            return self.reference(self.shared[text])
        self.shared[text] = len(self.shared)
        data = text.encode()
        self.out += b"\x84"
        self.integer(len(data))
        self.out += data

    def new_entry(self):
        self.out += b"\x84"
        self.objects += 1
        return self.objects - 1

    def klass(self, chain):
        """chain: [(name, version), ...] from the class to its root."""
        if not chain:
            self.out += b"\x85"
            return
        name, version = chain[0]
        if name in self.classes:
            return self.reference(self.classes[name])
        self.classes[name] = self.new_entry()
        self.shared_string(name)
        self.integer(version)
        self.klass(chain[1:])

    def obj(self, value):
        """One "@" group holding the value."""
        self.shared_string("@")
        self.body(value)

    def body(self, value):
        self.new_entry()
        value.write(self)
        self.out += b"\x86"


ROOT = [("NSObject", 0)]


class Str:
    def __init__(self, text):
        self.text = text

    def write(self, w):
        w.klass([("NSString", 1)] + ROOT)
        w.shared_string("+")
        data = self.text.encode()
        w.integer(len(data))
        w.out += data


class Int:
    def __init__(self, value):
        self.value = value

    def write(self, w):
        w.klass([("NSNumber", 0), ("NSValue", 0)] + ROOT)
        w.shared_string("*")
        w.new_entry()          # the C string "i" joins the object table
        w.shared_string("i")
        w.shared_string("i")
        w.integer(self.value)


class Array:
    def __init__(self, items):
        self.items = items

    def write(self, w):
        w.klass([("NSArray", 0)] + ROOT)
        w.shared_string("i")
        w.integer(len(self.items))
        for item in self.items:
            w.obj(item)


class Dict:
    def __init__(self, pairs):
        self.pairs = pairs

    def write(self, w):
        w.klass([("NSDictionary", 0)] + ROOT)
        w.shared_string("i")
        w.integer(len(self.pairs))
        for key, value in self.pairs:
            w.obj(Str(key))
            w.obj(value)


class KeyObject:
    """A single key of the old forms: class "Key", its dictionary {"Key": n}."""
    def __init__(self, key):
        self.key = key

    def write(self, w):
        w.klass([("Key", 1)] + ROOT)
        w.obj(Dict([("Key", Int(self.key))]))


class KeyList:
    """A key list of class version 0: one array of keys."""
    def __init__(self, entries):
        self.entries = entries

    def write(self, w):
        w.klass([("KeyMgr", 0)] + ROOT)
        w.obj(Array(self.entries))


class AlbumObject:
    def __init__(self, chain, pairs):
        self.chain = chain
        self.pairs = pairs

    def write(self, w):
        w.klass(self.chain + ROOT)
        w.obj(Dict(self.pairs))


def main(path):
    album = [("Album", 9)]
    paris = AlbumObject(album, [
        ("Name", Str("Paris")),
        ("Key", KeyObject(301)),
        ("Sort_Order", Int(0)),
        ("Keys", KeyList([KeyObject(4), Int(2), KeyObject(4), Int(9999), KeyObject(5)])),
    ])
    travels = AlbumObject([("FolderAlbum", 9)] + album, [
        ("Name", Str("Travels")),
        ("Key", KeyObject(300)),
        ("Group", Int(0x800)),
        ("Children", Array([paris])),
    ])
    w = Writer()
    w.obj(travels)
    with open(path, "wb") as f:
        f.write(w.out)


if __name__ == "__main__":
    main(sys.argv[1])
