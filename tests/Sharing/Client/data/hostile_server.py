#!/usr/bin/env python3
"""A sharing server that misbehaves on purpose, answers written byte by byte.

Usage: hostile_server.py MODE. Prints the port it listens on, serves one
connection in that mode and exits.
"""
import socket
import struct
import sys
import time


def item(code, payload):
    return code.encode() + struct.pack(">I", len(payload)) + payload


def u32(code, value):
    return item(code, struct.pack(">I", value))


def nested_listing(depth):
    inner = b""
    for _ in range(depth):
        inner = b"mlcl" + struct.pack(">I", len(inner)) + inner
    return item("avdb", u32("mstt", 200) + inner)


def mlit_past_body():
    good = item("mlit", u32("miid", 7) + item("minm", b"Library"))
    bad = b"mlit" + struct.pack(">I", 1000) + u32("miid", 8)
    listing = b"mlcl" + struct.pack(">I", len(good) + 1000 + 8) + good + bad
    return b"avdb" + struct.pack(">I", 12 + len(listing)) + u32("mstt", 200) + listing


def file_data(index, size):
    return bytes((index * 7 + i) % 251 for i in range(size))


def item_data(entries):
    listing = b"".join(entries)
    return item("adbs", u32("mstt", 200) + item("mlcl", listing))


def photo(photo_id, data):
    return item("mlit", u32("miid", photo_id) + item("pfdt", data))


def pfdt_huge():
    # The file data claim 0xFFFFFFFF bytes inside an item of 30.
    inner = u32("miid", 1) + b"pfdt" + struct.pack(">I", 0xFFFFFFFF) + b"0123456789"
    return item_data([photo(2, file_data(2, 100)), item("mlit", inner)])


def repeated_ids():
    listing = b"".join(item("mlit", u32("miid", i) + item("minm", name.encode()))
                       for i, name in [(1, "first"), (2, "two"), (1, "again"), (3, "three")])
    return item("apso", u32("mstt", 200) + item("mlcl", listing))


ITEM_BODIES = {
    "items_dup": repeated_ids,
    "items_good": lambda: item_data([photo(1, file_data(1, 5000)), photo(2, file_data(2, 70000))])
                          + b"",
    "items_pfdt_huge": pfdt_huge,
    "items_lists": lambda: item_data([photo(1, file_data(1, 10)), item("pret", u32("miid", 5) + u32("miid", 6)),
                                      item("pfai", u32("miid", 7))]),
}

# Open server info: no login, no password.
OPEN_INFO = item("msrv", u32("mstt", 200) + u32("ppro", 0x10001) + item("minm", b"Hostile") + item("msau", b"\x00"))

BODIES = {
    # msrv announcing 0xFFFFFFF0 bytes with 24 behind it.
    "msrv_huge": b"msrv" + struct.pack(">I", 0xFFFFFFF0) + u32("mstt", 200) + u32("ppro", 0x10001),
    "nested_mlcl": nested_listing(10000),
    "mlit_past": mlit_past_body(),
    "good_info": item("msrv", u32("mstt", 200) + u32("ppro", 0x10001) + item("minm", b"Hostile")
                      + item("msau", b"\x02")),
}


def answer(body):
    return b"HTTP/1.1 200 OK\r\nContent-Type: application/x-dmap-tagged\r\nContent-Length: %d\r\n\r\n" % len(body) + body


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(1)
        if not piece:
            break
        data += piece
    return data


def serve_items(conn, mode):
    while True:
        head = read_head(conn)
        if not head:
            return
        if b"/server-info" in head:
            conn.sendall(answer(OPEN_INFO))
        elif mode == "items_reset":
            body = item_data([photo(1, file_data(1, 5000)), photo(2, file_data(2, 200000))])
            conn.sendall(answer(body)[:120000])
            time.sleep(0.2)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return
        else:
            conn.sendall(answer(ITEM_BODIES[mode]()))


def serve(conn, mode):
    if mode.startswith("items_"):
        serve_items(conn, mode)
        return
    read_head(conn)
    if mode == "slowhead":
        for byte in b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n":
            conn.sendall(bytes([byte]))
            time.sleep(1)
    elif mode == "hugelength":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\n\r\n0123456789")
        time.sleep(3)
    elif mode == "longhead":
        conn.sendall(b"HTTP/1.1 200 OK\r\n" + b"X-Pad: " + b"a" * 70000 + b"\r\n\r\n")
    elif mode == "reset":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + b"x" * 1000)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    else:
        conn.sendall(answer(BODIES[mode]))
        time.sleep(0.2)


def main():
    mode = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(15)
    print(listener.getsockname()[1], flush=True)
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        return
    try:
        serve(conn, mode)
    except OSError:
        pass
    finally:
        conn.close()


if __name__ == "__main__":
    main()
