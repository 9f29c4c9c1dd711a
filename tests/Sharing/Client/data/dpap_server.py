#!/usr/bin/env python3
"""A small photo-sharing server written from the DMAP byte layouts.

Usage: dpap_server.py LOGFILE [MODE]. Prints the port it listens on and
serves keep-alive connections until a request for /quit (or 60 s pass). Each
request's path (without its query) is appended to LOGFILE.

The library: database 1 "Python Library" with 6 photos; containers 10 (the
base, abpl), 11 "Beach" (2, 5), 12 "Family" (1, 3, 3 again, 6), 13 "Empty".
MODE "nodb" lists no database; MODE "password" asks for the password "p@ss"
(msau 2, Basic) on /login and answers 401 without it; MODE "huge" claims
0xFFFFFFFF containers and 0xFFFFFFFF photos in "Beach"; MODE "many" holds
photos 1..200 in the base container.

Item data (/databases/1/items?meta=...&query=('dmap.itemid:N',...)): each
photo asked for in an mlit of miid and pfdt; byte i of photo n's file is
(n * 7 + i) % 251, 300 + n bytes for "dpap.thumb", 2000 + n otherwise.
Photos above 200 are listed in "pfai". Each item-data request is logged as
"items META ID,ID,...".
"""
import base64
import re
import socket
import struct
import sys
import threading
import time


def item(code, payload):
    return code.encode() + struct.pack(">I", len(payload)) + payload


def u32(code, value):
    return item(code, struct.pack(">I", value))


def u8(code, value):
    return item(code, struct.pack(">B", value))


def text(code, value):
    return item(code, value.encode("utf-8"))


NAME = "Python Library"
CONTAINERS = [(10, NAME, True, [1, 2, 3, 4, 5, 6]), (11, "Beach", False, [2, 5]),
              (12, "Family", False, [1, 3, 3, 6]), (13, "Empty", False, [])]


def containers_of(mode):
    if mode == "many":
        return [(10, NAME, True, list(range(1, 201)))] + CONTAINERS[1:]
    return CONTAINERS


def file_data(index, size):
    return bytes((index * 7 + i) % 251 for i in range(size))


def item_data(query):
    meta = re.search(r"meta=([a-z.]+)", query).group(1)
    ids = [int(n) for n in re.findall(r"dmap\.itemid:(\d+)", query)]
    found = [i for i in ids if i <= 200]
    missing = [i for i in ids if i > 200]
    size = 300 if meta == "dpap.thumb" else 2000
    entries = b"".join(item("mlit", u32("miid", i) + item("pfdt", file_data(i, size + i))) for i in found)
    body = u32("mstt", 200) + u8("muty", 0) + u32("mtco", len(found)) + u32("mrco", len(found)) + item("mlcl", entries)
    if missing:
        body += item("pfai", b"".join(u32("miid", i) for i in missing))
    return meta, ids, item("adbs", body)


def server_info(mode):
    method = 2 if mode == "password" else 0
    return item("msrv", u32("mstt", 200) + u32("mpro", 0x20000) + u32("ppro", 0x10001) + text("minm", NAME)
                + u8("mslr", 1) + u32("mstm", 1800) + u8("msau", method) + u32("msdc", 1))


def authorized(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b": ")
        if name.lower() == b"authorization" and value.startswith(b"Basic "):
            _, _, password = base64.b64decode(value[6:]).decode("utf-8", "replace").partition(":")
            return password == "p@ss"
    return False


def databases(mode):
    count = 0xFFFFFFFF if mode == "huge" else len(containers_of(mode))
    listing = b"" if mode == "nodb" else item("mlit", u32("miid", 1) + text("minm", NAME) + u32("mimc", 6)
                                               + u32("mctc", count))
    return item("avdb", u32("mstt", 200) + u8("muty", 0) + u32("mtco", 1) + u32("mrco", 1) + item("mlcl", listing))


def containers(mode):
    entries = b""
    for cid, name, base, ids in containers_of(mode):
        claimed = 0xFFFFFFFF if mode == "huge" and name == "Beach" else len(set(ids))
        body = u32("miid", cid) + text("minm", name) + u32("mimc", claimed)
        if base:
            body += u8("abpl", 1)
        entries += item("mlit", body)
    return item("aply", u32("mstt", 200) + u8("muty", 0) + u32("mtco", len(containers_of(mode))) + u32("mrco", len(containers_of(mode)))
                + item("mlcl", entries))


def container_items(cid, mode):
    for known, _, _, ids in containers_of(mode):
        if known == cid:
            entries = b"".join(item("mlit", u32("miid", i) + text("minm", "Photo %d" % i) + text("pimf", "IMG_%04d.JPG" % i)
                                    + u32("pwth", 640) + u32("phgt", 480)) for i in ids)
            return item("apso", u32("mstt", 200) + u8("muty", 0) + u32("mtco", len(ids)) + u32("mrco", len(ids))
                        + item("mlcl", entries))
    return None


def answer(conn, status, body=b""):
    reason = {200: "OK", 204: "No Content", 401: "Unauthorized", 404: "Not Found"}[status]
    head = "HTTP/1.1 %d %s\r\nContent-Type: application/x-dmap-tagged\r\nContent-Length: %d\r\n\r\n" % (
        status, reason, len(body))
    conn.sendall(head.encode() + body)


def route(path, mode, head):
    if path == "/server-info":
        return 200, server_info(mode)
    if mode == "password" and not authorized(head):
        return 401, b""
    if path == "/login":
        return 200, item("mlog", u32("mstt", 200) + u32("mlid", 77))
    if path == "/logout":
        return 204, b""
    if path == "/databases":
        return 200, databases(mode)
    if path == "/databases/1/containers":
        return 200, containers(mode)
    parts = path.split("/")
    if len(parts) == 6 and parts[1:4] == ["databases", "1", "containers"] and parts[5] == "items":
        body = container_items(int(parts[4]), mode)
        if body is not None:
            return 200, body
    return 404, b""


def serve(conn, log, mode, stop):
    data = b""
    try:
        while not stop.is_set():
            while b"\r\n\r\n" not in data:
                piece = conn.recv(4096)
                if not piece:
                    return
                data += piece
            head, data = data.split(b"\r\n\r\n", 1)
            target = head.split(b"\r\n")[0].split(b" ")[1].decode()
            if "://" in target:  # an absolute target: the path after the host
                target = "/" + target.split("://", 1)[1].partition("/")[2]
            path = target.split("?")[0]
            line = path
            if path == "/databases/1/items":
                meta, ids, body = item_data(target)
                line = "items %s %s" % (meta, ",".join(str(i) for i in ids))
            with open(log, "a") as out:
                out.write(line + "\n")
            if path == "/quit":
                stop.set()
                return
            if path == "/databases/1/items":
                answer(conn, 200, body)
                continue
            status, body = route(path, mode, head)
            answer(conn, status, body)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    log = sys.argv[1]
    mode = sys.argv[2] if len(sys.argv) > 2 else "open"
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(0.2)
    print(listener.getsockname()[1], flush=True)
    stop = threading.Event()
    deadline = time.time() + 60
    while not stop.is_set() and time.time() < deadline:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn, log, mode, stop), daemon=True).start()


if __name__ == "__main__":
    main()
