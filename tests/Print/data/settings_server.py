# A loopback https server for the sharpening settings fetch: serves one list
# and prints its port on the first line.
#   settings_server.py CERT KEY MODE SIZE
#   MODE sized:    a property list of exactly SIZE bytes with its Content-Length
#   MODE unsized:  the same without a length, ended by closing the connection
#   MODE trickle:  a length of SIZE, then one byte every 0.2 s
# It ends itself after 60 s whatever happens.
import http.server
import ssl
import sys
import threading
import time

cert, key, mode, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

HEAD = (b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
        b'<key>Version</key><integer>3</integer><key>Settings</key><array><dict>'
        b'<key>Product</key><string>HardcoverBook</string><key>Inside</key><dict>'
        b'<key>EdgeScale</key><real>1.5</real></dict></dict></array>')
TAIL = b'</dict></plist>\n'


def body():
    return HEAD + b' ' * (size - len(HEAD) - len(TAIL)) + TAIL


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        try:
            if mode == 'unsized':
                self.protocol_version = 'HTTP/1.0'
            self.send_response(200)
            self.send_header('Content-Type', 'application/xml')
            if mode != 'unsized':
                self.send_header('Content-Length', str(size))
            if mode == 'unsized':
                self.send_header('Connection', 'close')
            self.end_headers()
            if mode == 'trickle':
                for _ in range(size):
                    self.wfile.write(b' ')
                    self.wfile.flush()
                    time.sleep(0.2)
            else:
                self.wfile.write(body())
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        self.close_connection = True


server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
time.sleep(60)
