#!/usr/bin/env python3
"""A loopback WebDAV gallery for the publishing tests.

fake_gallery.py ROOT LOG MODE USER PASSWORD
Serves ROOT on 127.0.0.1 (a free port, printed as the first line), asks for
Basic authentication, and appends "METHOD PATH STATUS" to LOG per request.
MODE: ok, open (no authentication asked), stall (headers are never sent),
stallwrite (listings and reads answered, MKCOL and PUT never answered),
401 (every request refused), 500,
cut (bodies end before their Content-Length), html (an error page served as
image/jpeg), badnames (listings name "..", "a/b" and "").
"""
import base64
import http.server
import os
import shutil
import sys
import threading
import time
import urllib.parse

ROOT, LOG, MODE, USER, PASSWORD = sys.argv[1:6]
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self, status):
        with LOG_LOCK, open(LOG, "a") as f:
            f.write("%s %s %d\n" % (self.command, self.path, status))

    def reply(self, status, body=b"", kind="application/octet-stream", length=None):
        self.note(status)
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        if status == 401:
            self.send_header("WWW-Authenticate", 'Basic realm="gallery"')
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def authorised(self):
        want = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        return MODE == "open" or (MODE != "401" and self.headers.get("Authorization") == want)

    def local_path(self):
        path = urllib.parse.unquote(urllib.parse.urlparse(self.path).path)
        full = os.path.realpath(os.path.join(ROOT, path.lstrip("/")))
        return full if full == os.path.realpath(ROOT) or full.startswith(os.path.realpath(ROOT) + os.sep) else None

    def body(self):
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def start(self):
        if MODE == "stall" or (MODE == "stallwrite" and self.command in ("MKCOL", "PUT")):
            self.note(0)
            time.sleep(3600)
            return False
        if not self.authorised():
            self.body()
            self.reply(401, b"<html>unauthorised</html>", "text/html")
            return False
        if MODE == "500":
            self.body()
            self.reply(500, b"<html>server error</html>", "text/html")
            return False
        path = self.local_path()
        if path is None:
            self.reply(403)
            return False
        self.target = path
        return True

    def do_GET(self):
        if not self.start():
            return
        if MODE == "html":
            return self.reply(200, b"<html><body>Please sign in</body></html>", "image/jpeg")
        if not os.path.isfile(self.target):
            return self.reply(404)
        data = open(self.target, "rb").read()
        if MODE == "cut":
            self.close_connection = True  # the connection drops mid-body
            return self.reply(200, data[: len(data) // 2], "image/jpeg", length=len(data))
        self.reply(200, data, "image/jpeg")

    def do_PUT(self):
        if not self.start():
            return
        data = self.body()
        with open(self.target, "wb") as f:
            f.write(data)
        self.reply(201)

    def do_MKCOL(self):
        if not self.start():
            return
        os.makedirs(self.target, exist_ok=True)
        self.reply(201)

    def do_DELETE(self):
        if not self.start():
            return
        if os.path.isfile(self.target):
            os.remove(self.target)
            return self.reply(204)
        if os.path.isdir(self.target) and self.target != os.path.realpath(ROOT):
            shutil.rmtree(self.target)  # a collection goes with its members
            return self.reply(204)
        self.reply(404)

    def do_PROPFIND(self):
        if not self.start():
            return
        self.body()
        if MODE != "badnames" and not os.path.exists(self.target):
            return self.reply(404)
        names = ["..", "a/b", ""] if MODE == "badnames" else sorted(os.listdir(self.target)) if os.path.isdir(self.target) else []
        entries = "".join("<D:response><D:href>%s</D:href></D:response>" % urllib.parse.quote(n) for n in names)
        xml = '<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">%s</D:multistatus>' % entries
        self.reply(207, xml.encode(), "application/xml")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
