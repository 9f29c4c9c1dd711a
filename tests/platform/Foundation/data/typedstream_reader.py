#!/usr/bin/env python3
"""A small, independent reader of sequential (typed-stream) archives.

It reads an archive file and prints its values as JSON, so that tests can
check that the archives the program writes are ordinary archives of the
format. It shares no code with the C++ codec: it is written from the format
description alone.

Usage: typedstream_reader.py FILE

Output: {"system": <system version>, "groups": [{"types": "...", "values": [...]}, ...]}
Values:
  integers, chars       JSON numbers; floats and doubles JSON numbers
  "*" C strings          JSON strings
  "+" byte strings, c/C arrays   {"bytes": "<hex>"}
  other arrays, structures       JSON lists
  "#" classes            {"classname": "Name"} or null
  ":" selectors          {"selector": "name"} or null
  "@" objects            null, {"ref": n} for a repeated object, or a dict:
     strings     {"class": "NSString"|"NSMutableString", "string": "..."}
     numbers     {"class": "NSNumber", "type": "i", "value": 5}
     values      {"class": "NSValue", "type": "{...}", "value": [...]}
     data        {"class": "NSData"|"NSMutableData", "bytes": "<hex>"}
     dates       {"class": "NSDate", "time": seconds since 2001}
     arrays/sets {"class": ..., "items": [...]}
     dictionaries {"class": ..., "entries": [[key, value], ...]}
     null        {"class": "NSNull"}
     others      {"class": "Name", "chain": [["Name", version], ...], "contents": [groups]}
  An object that is referenced again later carries "id": n, the number that
  {"ref": n} uses.
"""

import json
import struct
import sys

TAG_INT8 = -128
TAG_INT2 = -127
TAG_INT4 = -126
TAG_FLOAT = -125
TAG_NEW = -124
TAG_NIL = -123
TAG_END = -122
FIRST_REF = -110


class BadArchive(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.d = data
        self.p = 0
        self.strings = []       # shared strings
        self.objects = []       # object table: ("obj"|"class"|"cstr", value)
        self.referenced = set()
        if self.take(1)[0] != 4:
            raise BadArchive("streamer version")
        n = self.take(1)[0]
        sig = self.take(n)
        if sig == b"streamtyped":
            self.endian = "<"
        elif sig == b"typedstream":
            self.endian = ">"
        else:
            raise BadArchive("signature")
        self.system = self.integer(unsigned=True)

    # -- bytes
    def take(self, n):
        if n < 0 or self.p + n > len(self.d):
            raise BadArchive("truncated")
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def head(self):
        return struct.unpack("b", self.take(1))[0]

    def peek(self):
        if self.p >= len(self.d):
            raise BadArchive("truncated")
        return struct.unpack("b", self.d[self.p:self.p + 1])[0]

    def integer(self, unsigned=False, h=None):
        if h is None:
            h = self.head()
        if not (-128 <= h <= -111):
            return h & 0xFF if unsigned else h
        fmt = {TAG_INT2: "h", TAG_INT4: "i", TAG_INT8: "q"}.get(h)
        if fmt is None:
            raise BadArchive("tag %d where an integer belongs" % h)
        if unsigned:
            fmt = fmt.upper()
        size = struct.calcsize(fmt)
        return struct.unpack(self.endian + fmt, self.take(size))[0]

    def real(self, fmt):
        h = self.head()
        if h == TAG_FLOAT:
            return struct.unpack(self.endian + fmt, self.take(struct.calcsize(fmt)))[0]
        return float(self.integer(h=h))

    def unshared(self, h=None):
        if h is None:
            h = self.head()
        if h == TAG_NIL:
            return None
        return self.take(self.integer(unsigned=True, h=h))

    def shared(self, h=None):
        if h is None:
            h = self.head()
        if h == TAG_NIL:
            return None
        if h == TAG_NEW:
            s = self.unshared()
            if s is None:
                raise BadArchive("nil shared string")
            self.strings.append(s)
            return s
        i = self.integer(h=h) - FIRST_REF
        if not 0 <= i < len(self.strings):
            raise BadArchive("bad shared string reference")
        return self.strings[i]

    def ref(self, h, kind):
        i = self.integer(h=h) - FIRST_REF
        if not 0 <= i < len(self.objects) or self.objects[i][0] != kind:
            raise BadArchive("bad %s reference" % kind)
        return i

    # -- type strings
    def split_types(self, t):
        out = []
        i = 0
        while i < len(t):
            j = self.type_end(t, i)
            out.append(t[i:j])
            i = j
        return out

    def type_end(self, t, i):
        while t[i] in "rnNoORV":
            i += 1
        c = t[i]
        if c == "[":
            i += 1
            while t[i].isdigit():
                i += 1
            i = self.type_end(t, i)
            return i + 1
        if c == "{":
            depth = 0
            while True:
                if t[i] == "{":
                    depth += 1
                elif t[i] == "}":
                    depth -= 1
                    if depth == 0:
                        return i + 1
                i += 1
        return i + 1

    def struct_members(self, t):
        body = t[1:-1]
        eq = body.index("=")
        return self.split_types(body[eq + 1:])

    # -- values
    def group(self, h=None):
        types = self.shared(h).decode("ascii")
        return {"types": types, "values": [self.value(t) for t in self.split_types(types)]}

    def value(self, t):
        t = t.lstrip("rnNoORV")
        c = t[0]
        if c in "cCB":
            return struct.unpack("b" if c == "c" else "B", self.take(1))[0]
        if c in "sil" or c == "q":
            return self.integer()
        if c in "SILQ":
            return self.integer(unsigned=True)
        if c == "f":
            return self.real("f")
        if c == "d":
            return self.real("d")
        if c == "*":
            return self.cstring()
        if c == "+":
            b = self.unshared()
            return None if b is None else {"bytes": b.hex()}
        if c == ":":
            s = self.shared()
            return None if s is None else {"selector": s.decode()}
        if c == "#":
            cls = self.class_chain()
            return None if cls is None else {"classname": cls[0][0]}
        if c == "@":
            return self.object()
        if c == "[":
            j = 1
            while t[j].isdigit():
                j += 1
            n = int(t[1:j])
            elem = t[j:-1]
            if elem in ("c", "C"):
                return {"bytes": self.take(n).hex()}
            return [self.value(elem) for _ in range(n)]
        if c == "{":
            return [self.value(m) for m in self.struct_members(t)]
        raise BadArchive("type %r" % t)

    def cstring(self):
        h = self.head()
        if h == TAG_NIL:
            return None
        if h == TAG_NEW:
            s = self.shared().decode("utf-8")
            self.objects.append(("cstr", s))
            return s
        return self.objects[self.ref(h, "cstr")][1]

    def class_chain(self, h=None):
        """[(name, version), ...] from the class to the root, or None."""
        if h is None:
            h = self.head()
        if h == TAG_NIL:
            return None
        if h == TAG_NEW:
            name = self.shared().decode("ascii")
            version = self.integer()
            self.objects.append(("class", None))
            index = len(self.objects) - 1
            superchain = self.class_chain() or []
            chain = [(name, version)] + superchain
            self.objects[index] = ("class", chain)
            return chain
        return self.objects[self.ref(h, "class")][1]

    def object(self):
        h = self.head()
        if h == TAG_NIL:
            return None
        if h != TAG_NEW:
            i = self.ref(h, "obj")
            self.referenced.add(i)
            return {"ref": i}
        number = len(self.objects)
        self.objects.append(("obj", None))
        chain = self.class_chain()
        if chain is None:
            raise BadArchive("object without class")
        obj = self.known(chain)
        if obj is None:
            obj = {"class": chain[0][0], "chain": [list(c) for c in chain], "contents": []}
            while self.peek() != TAG_END:
                obj["contents"].append(self.group())
        if self.head() != TAG_END:
            raise BadArchive("object %s not ended" % chain[0][0])
        obj["_number"] = number
        return obj

    def expect(self, types):
        g = self.group()
        if g["types"] != types:
            raise BadArchive("expected %s, found %s" % (types, g["types"]))
        return g["values"]

    def known(self, chain):
        names = [c[0] for c in chain]
        name = names[0]
        if names in (["NSString", "NSObject"], ["NSMutableString", "NSString", "NSObject"]):
            return {"class": name, "string": self.string_body()}
        if names == ["NSNumber", "NSValue", "NSObject"] or names == ["NSValue", "NSObject"]:
            t = self.expect("*")[0]
            v = self.expect(t)[0]
            if name == "NSNumber":
                return {"class": "NSNumber", "type": t, "value": v}
            return {"class": "NSValue", "type": t, "value": v}
        if names in (["NSData", "NSObject"], ["NSMutableData", "NSData", "NSObject"]):
            n = self.expect("i")[0]
            b = self.expect("[%dc]" % n)[0]
            return {"class": name, "bytes": b["bytes"]}
        if names == ["NSDate", "NSObject"]:
            return {"class": name, "time": self.expect("d")[0]}
        if names in (["NSArray", "NSObject"], ["NSMutableArray", "NSArray", "NSObject"]):
            n = self.expect("i")[0]
            return {"class": name, "items": [self.expect("@")[0] for _ in range(n)]}
        if names in (["NSSet", "NSObject"], ["NSMutableSet", "NSSet", "NSObject"]):
            n = self.expect("I")[0]
            return {"class": name, "items": [self.expect("@")[0] for _ in range(n)]}
        if names in (["NSDictionary", "NSObject"], ["NSMutableDictionary", "NSDictionary", "NSObject"]):
            n = self.expect("i")[0]
            entries = []
            for _ in range(n):
                k = self.expect("@")[0]
                v = self.expect("@")[0]
                entries.append([k, v])
            return {"class": name, "entries": entries}
        if names == ["NSNull", "NSObject"]:
            return {"class": name}
        return None

    def string_body(self):
        b = self.expect("+")[0]
        return bytes.fromhex(b["bytes"]).decode("utf-8")

    def read_all(self):
        groups = []
        while self.p < len(self.d):
            groups.append(self.group())
        return {"system": self.system, "groups": groups}


def finish(value, referenced):
    """Drops object numbers that nothing refers to; keeps the others as "id"."""
    if isinstance(value, list):
        return [finish(v, referenced) for v in value]
    if isinstance(value, dict):
        out = {}
        for k, v in value.items():
            if k == "_number":
                if v in referenced:
                    out["id"] = v
            else:
                out[k] = finish(v, referenced)
        return out
    return value


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        r = Reader(data)
        result = r.read_all()
    except (BadArchive, IndexError, ValueError, UnicodeDecodeError, struct.error) as e:
        print(json.dumps({"error": str(e)}))
        return 1
    print(json.dumps(finish(result, r.referenced), sort_keys=True, separators=(",", ":")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
