#!/usr/bin/env python3
"""A test client of the photo-sharing server, written from the wire layouts:
its own HTTP over sockets and its own tag reader (struct), nothing of ours.

Usage: dpap_client.py PORT COMMAND [ARGS...]; prints key=value lines."""
import base64
import gzip
import hashlib
import socket
import struct
import sys

CONTAINERS = {b'msrv', b'mccr', b'mdcl', b'mlog', b'mupd', b'mlcl', b'mlit', b'avdb', b'adbs', b'aply', b'apso'}


def tags(data):
    """Top-level items of data as (code, value) pairs; raises on overlong items."""
    out, at = [], 0
    while at < len(data):
        if len(data) - at < 8:
            raise ValueError('cut header')
        code, length = data[at:at + 4], struct.unpack('>I', data[at + 4:at + 8])[0]
        if at + 8 + length > len(data):
            raise ValueError('item past its container')
        out.append((code, data[at + 8:at + 8 + length]))
        at += 8 + length
    return out


class Conn:
    def __init__(self, port):
        self.s = socket.create_connection(('127.0.0.1', port), timeout=10)
        self.buf = b''

    def send(self, raw):
        self.s.sendall(raw)

    def request(self, method, path, headers=(), version='HTTP/1.1', body=b''):
        lines = ['%s %s %s' % (method, path, version), 'Host: 127.0.0.1'] + list(headers)
        self.send(('\r\n'.join(lines) + '\r\n\r\n').encode('latin-1') + body)
        return self.response()

    def _fill(self):
        chunk = self.s.recv(65536)
        if not chunk:
            raise EOFError
        self.buf += chunk

    def response(self):
        while b'\r\n\r\n' not in self.buf:
            self._fill()
        head, self.buf = self.buf.split(b'\r\n\r\n', 1)
        lines = head.decode('latin-1').split('\r\n')
        status = int(lines[0].split(' ')[1])
        hdrs = {}
        for line in lines[1:]:
            k, v = line.split(':', 1)
            hdrs[k.strip().lower()] = v.strip()
        n = int(hdrs.get('content-length', '0'))
        while len(self.buf) < n:
            self._fill()
        body, self.buf = self.buf[:n], self.buf[n:]
        return status, hdrs, body, lines[0]

    def closed(self):
        """True when the server closes the connection (no further bytes)."""
        self.s.settimeout(5)
        try:
            return self.s.recv(1) == b''
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False


def basic(user, password):
    return 'Authorization: Basic ' + base64.b64encode(('%s:%s' % (user, password)).encode()).decode()


def digest_header(nonce, method, uri, password, user='anyone', case='upper'):
    # The server's digest texts are upper-case hexadecimal, inside the hashes
    # too; 'lower' is RFC 2617's lower case throughout.
    md5 = lambda t: hashlib.md5(t.encode('latin-1')).hexdigest().upper()
    if case == 'lower':
        md5 = lambda t: hashlib.md5(t.encode('latin-1')).hexdigest()
    ha1 = md5('%s:daap:%s' % (user, password))
    response = md5('%s:%s:%s' % (ha1, nonce, md5('%s:%s' % (method, uri))))
    return ('Authorization: Digest username="%s", realm="daap", nonce="%s", uri="%s", response="%s"'
            % (user, nonce, uri, response))


def login(c, auth=()):
    status, _, body, _ = c.request('GET', '/login', auth)
    if status != 200:
        return status, 0
    mlog = dict(tags(dict(tags(body))[b'mlog']))
    return status, struct.unpack('>I', mlog[b'mlid'])[0]


def cmd_serverinfo(port):
    status, hdrs, body, _ = Conn(port).request('GET', '/server-info')
    print('status=%d' % status)
    print('type=%s' % hdrs.get('content-type'))
    top = tags(body)
    print('outer=%s' % top[0][0].decode())
    items = tags(top[0][1])
    print('order=%s' % ','.join(code.decode() for code, _ in items))
    for code, value in items:
        width = len(value)
        number = int.from_bytes(value, 'big') if code != b'minm' else value.decode()
        print('%s=%s/%d' % (code.decode(), number if code == b'minm' else '0x%X' % number, width))


def cmd_contentcodes(port, password=''):
    c = Conn(port)
    auth = [basic('x', password)] if password else []
    status, _, body, _ = c.request('GET', '/content-codes', auth)
    print('status=%d' % status)
    items = tags(dict(tags(body))[b'mccr'])
    print('first=%s' % items[0][0].decode())
    entries = [dict(tags(v)) for code, v in items if code == b'mdcl']
    print('mdcl=%d' % len(entries))
    for e in entries:
        code = e[b'mcnm'].decode()
        if code in ('aply', 'mstt', 'msas', 'pfdt'):
            print('%s=%s/%d' % (code, e[b'mcna'].decode(), struct.unpack('>H', e[b'mcty'])[0]))


def cmd_gzip(port, password=''):
    c = Conn(port)
    auth = [basic('x', password)] if password else []
    _, session = login(c, auth)
    path = '/databases/1/items?session-id=%d&meta=dmap.itemid,dmap.itemname' % session
    s1, _, plain, _ = c.request('GET', path, auth)
    s2, hdrs, packed, _ = c.request('GET', path, auth + ['Accept-Encoding: gzip, deflate'])
    print('status=%d,%d' % (s1, s2))
    print('encoding=%s' % hdrs.get('content-encoding'))
    print('head=%s' % packed[:10].hex().upper())
    print('inflated_equal=%d' % (gzip.decompress(packed) == plain))
    adbs = dict(tags(dict(tags(plain))[b'adbs']))
    print('mtco=%d mrco=%d items=%d' % (struct.unpack('>I', adbs[b'mtco'])[0], struct.unpack('>I', adbs[b'mrco'])[0],
                                        len(tags(adbs[b'mlcl']))))


def cmd_containers(port):
    """The containers listing: its frame in order, then each container's name and base flag."""
    c = Conn(port)
    _, session = login(c)
    status, _, body, _ = c.request('GET', '/databases/1/containers?session-id=%d&meta=dmap.itemname' % session)
    print('status=%d' % status)
    outer = tags(body)
    print('outer=%s' % outer[0][0].decode())
    frame = tags(outer[0][1])
    print('frame=%s' % ','.join(code.decode() for code, _ in frame))
    fields = dict(frame)
    print('counts=%d,%d' % (struct.unpack('>I', fields[b'mtco'])[0], struct.unpack('>I', fields[b'mrco'])[0]))
    names = []
    for code, value in tags(fields[b'mlcl']):
        item = dict(tags(value))
        names.append(item[b'minm'].decode() + ('(base)' if b'abpl' in item else ''))
    print('containers=%s' % ','.join(names))
    print('missing=%d' % c.request('GET', '/databases/1/containers/3/items?session-id=%d' % session)[0])


def cmd_nonce(port):
    status, hdrs, _, _ = Conn(port).request('GET', '/login')
    print('status=%d' % status)
    print('authenticate=%s' % hdrs.get('www-authenticate'))


def cmd_digest(port, nonce, uri, path, password, case='upper'):
    status, _, _, _ = Conn(port).request('GET', path, [digest_header(nonce, 'GET', uri, password, case=case)])
    print('status=%d' % status)


def cmd_access(port, password):
    """The access rows that need no clock; one line per row."""
    c = Conn(port)
    print('basic_wrong=%d' % c.request('GET', '/login', [basic('x', 'wrong')])[0])
    print('basic_right=%d' % c.request('GET', '/login', [basic('anyone', password)])[0])
    print('serverinfo_open=%d' % Conn(port).request('GET', '/server-info')[0])
    auth = [basic('anyone', password)]
    print('unknown_session=%d' % c.request('GET', '/databases?session-id=12345', auth)[0])
    status, session = login(c, auth)
    print('logout_unauthenticated=%d' % c.request('GET', '/logout?session-id=%d' % session)[0])
    s, hdrs, body, line = c.request('GET', '/logout?session-id=%d' % session, auth)
    print('logout=%s length=%s body=%d' % (line, hdrs.get('content-length'), len(body)))
    print('after_logout=%d' % c.request('GET', '/databases?session-id=%d' % session, auth)[0])
    # Sessions: one logged in above was ended; ten more fill the table.
    # Each on a connection of its own, kept open: a client that goes away is logged out.
    conns = [Conn(port) for _ in range(11)]
    results = [login(conn, auth)[0] for conn in conns]
    print('logins=%s' % ','.join(map(str, results)))
    old = Conn(port)
    s, _, _, line = old.request('GET', '/server-info', version='HTTP/1.0')
    print('http10=%d closed=%d' % (s, old.closed()))
    both = Conn(port)
    s = both.request('GET', '/server-info', ['Connection: keep-alive, close'])[0]
    print('keepalive_close=%d closed=%d' % (s, both.closed()))
    kept = Conn(port)
    s = kept.request('GET', '/server-info', ['Connection: keep-alive'])[0]
    s2 = kept.request('GET', '/server-info')[0]
    print('keepalive=%d,%d' % (s, s2))


def cmd_bad(port, password):
    """Requests that must be refused with 400 and no bytes of any file."""
    auth = [basic('anyone', password)] if password else []
    c = Conn(port)
    _, session = login(c, auth)
    q = "'dmap.itemid:1'"
    for _ in range(33):
        q = "(" + q + ",'dmap.itemid:2')"
    nested32 = "'dmap.itemid:1'"
    for _ in range(31):
        nested32 = "(" + nested32 + ",'dmap.itemid:2')"
    rows = [
        ('traversal', 'GET', '/databases/1/items/..%%2f..%%2fetc%%2fpasswd?session-id=%d' % session, [], b''),
        ('dotdot', 'GET', '/../x', [], b''),
        ('item0', 'GET', '/databases/1/items/0.jpeg?session-id=%d' % session, [], b''),
        ('nested33', 'GET', '/databases/1/items?session-id=%d&query=%s' % (session, q), [], b''),
        ('nested32', 'GET', '/databases/1/items?session-id=%d&query=%s' % (session, nested32), [], b''),
        ('head5000', 'GET', '/server-info', ['X-Filler: ' + 'a' * 5000], b''),
        ('post_body', 'POST', '/server-info', ['Content-Length: 11'], b'hello world'),
    ]
    for name, method, path, extra, body in rows:
        conn = Conn(port)
        try:
            status, _, reply, _ = conn.request(method, path, auth + extra, body=body)
            if name in ('head5000', 'post_body'):  # bad heads end the connection
                print('%s=%d body=%d closed=%d' % (name, status, len(reply), conn.closed()))
            elif status == 400:
                print('%s=%d body=%d' % (name, status, len(reply)))
            else:
                print('%s=%d' % (name, status))
        except (EOFError, ConnectionResetError, BrokenPipeError):
            print('%s=reset' % name)


def main():
    port, command, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    globals()['cmd_' + command](port, *args)


if __name__ == '__main__':
    main()
