"""Loopback server that answers one connection with fixed bytes.

usage: raw_reply.py REPLY_HEX LOGFILE
Prints its port (127.0.0.1 only), reads the request head (and a body of
its Content-Length), appends the request to LOGFILE, sends the reply bytes,
closes, and exits; it gives up after 15 seconds.
"""
import socket
import sys

reply, log = bytes.fromhex(sys.argv[1]), sys.argv[2]
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
server.settimeout(15)
print(server.getsockname()[1], flush=True)
conn, _ = server.accept()
conn.settimeout(15)
data = b""
while b"\n\n" not in data and b"\r\n\r\n" not in data and len(data) < 65536:
    chunk = conn.recv(4096)
    if not chunk:
        break
    data += chunk
head = data.split(b"\n\n", 1)[0].decode("latin-1")
length = 0
for line in head.split("\n"):
    if line.lower().startswith("content-length:"):
        length = int(line.split(":", 1)[1])
while len(data.split(b"\n\n", 1)[-1]) < length:
    chunk = conn.recv(4096)
    if not chunk:
        break
    data += chunk
with open(log, "ab") as f:
    f.write(data)
conn.sendall(reply)
conn.close()
