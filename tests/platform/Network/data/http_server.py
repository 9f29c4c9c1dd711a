"""Loopback HTTP server for the client tests: one behaviour per run.

usage: http_server.py MODE LOGFILE [MAX_CONNECTIONS] [LIFETIME_SECONDS]
Prints the port it listens on (127.0.0.1 only), serves at most
MAX_CONNECTIONS connections, and exits after LIFETIME_SECONDS at the latest.
Each request's first line and Authorization header are appended to LOGFILE.
"""
import base64
import socket
import sys
import threading
import time

MODE, LOG = sys.argv[1], sys.argv[2]
MAX_CONN = int(sys.argv[3]) if len(sys.argv) > 3 else 10
LIFETIME = float(sys.argv[4]) if len(sys.argv) > 4 else 20.0
GOOD = "Basic " + base64.b64encode(b"me:right").decode()
lock = threading.Lock()


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.decode("latin-1")


def log(head):
    lines = head.split("\r\n")
    auth = [l.split(":", 1)[1].strip() for l in lines if l.lower().startswith("authorization:")]
    with lock, open(LOG, "a") as f:
        f.write("%s|%s\n" % (lines[0], auth[0] if auth else ""))
    return auth[0] if auth else ""


def pattern(n):
    return bytes(i % 251 for i in range(n))


def drip(conn, data):
    """Sends data one byte a second."""
    for i in range(len(data)):
        conn.sendall(data[i:i + 1])
        time.sleep(1)


def serve(conn):
    try:
        answer(conn)
    except OSError:  # the client gave up
        pass


def answer(conn):
    with conn:
        auth = log(read_head(conn))
        if MODE == "nolength":
            conn.sendall(b"HTTP/1.0 200 OK\r\n\r\n" + pattern(100000))
        elif MODE == "biglength":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\n\r\n0123456789")
        elif MODE == "chunkcut":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc")
        elif MODE == "redirectfile":
            conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n")
        elif MODE == "slow":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n")
            time.sleep(3)
        elif MODE == "realm":
            if auth == GOOD:
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            else:
                conn.sendall(b"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"photos\"\r\n"
                             b"Content-Length: 0\r\n\r\n")
        elif MODE == "wiki":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWi")
            time.sleep(0.1)
            conn.sendall(b"ki\r\n5\r\npedia\r\n0\r\n\r\n")
        elif MODE == "wikiraw":  # the chunked body alone, in two pieces
            conn.sendall(b"4\r\nWi")
            time.sleep(0.1)
            conn.sendall(b"ki\r\n5\r\npedia\r\n0\r\n\r\n")
        elif MODE == "silent":  # reads the request, answers nothing
            time.sleep(LIFETIME)
        elif MODE == "drip":  # the whole response one byte a second
            drip(conn, b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + pattern(100))
        elif MODE == "dripbody":  # the head at once, the body one byte a second
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")
            drip(conn, pattern(100))
        elif MODE == "stallbody":  # the head and ten body bytes, then nothing
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + pattern(10))
            time.sleep(LIFETIME)
        else:  # echo
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")


def main():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    server.settimeout(0.2)
    print(server.getsockname()[1], flush=True)
    deadline = time.time() + LIFETIME
    served = 0
    while served < MAX_CONN and time.time() < deadline:
        try:
            conn, _ = server.accept()
        except socket.timeout:
            continue
        served += 1
        threading.Thread(target=serve, args=(conn,), daemon=True).start()
    time.sleep(0.5)


main()
