# An independent reader and writer of classic resource forks for the tests:
# "read PATH" prints one line per resource (type, id, name or "-", data as
# hex) from the fork in the extended attribute; "write PATH" stores a fork
# made from the lines on standard input (type id name hex).
import os
import struct
import sys

ATTR = "user.kestro.rsrc"


def read(path):
    fork = os.getxattr(path, ATTR)
    data_off, map_off, data_len, map_len = struct.unpack(">IIII", fork[:16])
    m = fork[map_off:map_off + map_len]
    type_list, name_list = struct.unpack(">HH", m[24:28])
    count = (struct.unpack(">H", m[type_list:type_list + 2])[0] + 1) & 0xFFFF
    print("header", data_off, map_off, data_len, map_len)
    for t in range(count):
        at = type_list + 2 + 8 * t
        rtype, n, ref = struct.unpack(">4sHH", m[at:at + 8])
        for r in range(n + 1):
            e = type_list + ref + 12 * r
            rid, name_off, attrs = struct.unpack(">hHB", m[e:e + 5])
            doff = int.from_bytes(m[e + 5:e + 8], "big")
            size = struct.unpack(">I", fork[data_off + doff:data_off + doff + 4])[0]
            body = fork[data_off + doff + 4:data_off + doff + 4 + size]
            name = "-"
            if name_off != 0xFFFF:
                p = name_list + name_off
                name = m[p + 1:p + 1 + m[p]].decode("mac_roman")
            print(rtype.decode("mac_roman"), rid, name, body.hex())


def write(path):
    # The type is the first four characters (it may end in a blank).
    entries = [[line[:4]] + line[5:].split() for line in sys.stdin if line.strip()]
    types = []
    for e in entries:
        if e[0] not in types:
            types.append(e[0])
    data, refs, names = b"", b"", b""
    type_list = struct.pack(">H", (len(types) - 1) & 0xFFFF)
    ref_start = 2 + 8 * len(types)
    for t in types:
        mine = [e for e in entries if e[0] == t]
        type_list += struct.pack(">4sHH", t.encode("mac_roman"), len(mine) - 1, ref_start + len(refs))
        for _, rid, name, body in mine:
            name_off = 0xFFFF
            if name != "-":
                name_off = len(names)
                names += bytes([len(name)]) + name.encode("mac_roman")
            refs += struct.pack(">hHB", int(rid), name_off, 0) + len(data).to_bytes(3, "big") + b"\0" * 4
            body = bytes.fromhex(body)
            data += struct.pack(">I", len(body)) + body
    header = struct.pack(">IIII", 256, 256 + len(data), len(data), 28 + len(type_list) + len(refs) + len(names))
    m = header + b"\0" * 8 + struct.pack(">HH", 28, 28 + len(type_list) + len(refs)) + type_list + refs + names
    os.setxattr(path, ATTR, header + b"\0" * 240 + data + m)


if __name__ == "__main__":
    {"read": read, "write": write}[sys.argv[1]](sys.argv[2])
