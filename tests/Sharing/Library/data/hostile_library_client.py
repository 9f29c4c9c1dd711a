#!/usr/bin/env python3
"""A hostile client of the library's photo sharing, bytes written by hand.

Usage: hostile_library_client.py PORT MANIFEST cases
       hostile_library_client.py PORT MANIFEST passwords COUNT

"cases" sends each malformed or out-of-range request of the table below on a
connection of its own and prints "NAME=STATUS" ("closed" when the server
closed the connection without an answer, "timeout" when nothing came), then
"NAME_filebytes=N" for answers that must not carry any file's bytes, and
finally "alive=STATUS" for a plain /server-info.

"passwords" tries COUNT wrong Basic passwords on one kept-alive connection
and prints "refused=N" (401 answers), "other=N", then "logins=S,S,..." for
twelve logins with the right password from the manifest, each on a
connection kept open."""
import base64
import json
import socket
import struct
import sys

from dpap_library_client import tags


def read_answer(s, buf=b''):
    """(status, headers, body, rest) of one answer; raises EOFError when closed."""
    while b'\r\n\r\n' not in buf:
        chunk = s.recv(65536)
        if not chunk:
            raise EOFError
        buf += chunk
    head, buf = buf.split(b'\r\n\r\n', 1)
    lines = head.decode('latin-1').split('\r\n')
    hdrs = {}
    for line in lines[1:]:
        k, _, v = line.partition(':')
        hdrs[k.strip().lower()] = v.strip()
    n = int(hdrs.get('content-length', '0'))
    while len(buf) < n:
        chunk = s.recv(65536)
        if not chunk:
            raise EOFError
        buf += chunk
    return int(lines[0].split(' ')[1]), hdrs, buf[:n], buf[n:]


def exchange(port, raw, timeout=10):
    s = socket.create_connection(('127.0.0.1', port), timeout=timeout)
    try:
        s.sendall(raw)
        status, hdrs, body, _ = read_answer(s)
        return status, body
    except EOFError:
        return 'closed', b''
    except socket.timeout:
        return 'timeout', b''
    except (ConnectionResetError, BrokenPipeError):
        return 'closed', b''
    finally:
        s.close()


def get(path, extra=''):
    return ('GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n' % (path, extra)).encode('latin-1')


def login(port):
    status, body = exchange(port, get('/login'))
    if status != 200:
        return 0
    return struct.unpack('>I', dict(tags(dict(tags(body))[b'mlog']))[b'mlid'])[0]


def file_bytes(body, files):
    """How many of the manifest's files appear in the body (64 bytes from the
    middle of each: the headers of JPEG files are alike)."""
    return sum(1 for data in files if len(data) >= 128 and data[len(data) // 2:len(data) // 2 + 64] in body)


def with_session(port, raw):
    """Logs in on a connection of its own and sends raw there, SESSION replaced by the id."""
    s = socket.create_connection(('127.0.0.1', port), timeout=10)
    try:
        s.sendall(get('/login'))
        status, _, body, rest = read_answer(s)
        sid = struct.unpack('>I', dict(tags(dict(tags(body))[b'mlog']))[b'mlid'])[0]
        s.sendall(raw.replace(b'SESSION', str(sid).encode()))
        status, _, body, _ = read_answer(s, rest)
        return status, body
    except EOFError:
        return 'closed', b''
    except socket.timeout:
        return 'timeout', b''
    finally:
        s.close()


def cases(port, manifest):
    files = []
    for entry in manifest['photos'].values():
        for key in ('thumb', 'original'):
            try:
                with open(entry[key], 'rb') as f:
                    files.append(f.read())
            except OSError:
                pass
    ended = login(port)
    exchange(port, get('/logout?session-id=%d' % ended))
    # The library's database id as the server lists it (ids past 32 bits must not wrap onto it).
    _, listing = with_session(port, get('/databases?session-id=SESSION'))
    databases = tags(dict(tags(dict(tags(listing))[b'avdb']))[b'mlcl'])
    entry = dict(tags(databases[0][1]))
    db_id = struct.unpack('>I', entry[b'miid'])[0]
    db = '/databases/%d' % db_id
    thumbs = db + '/items?session-id=SESSION&meta=dpap.thumb,dmap.itemid,dpap.filedata&query='
    # (name, request, whether it is sent inside a session of its own)
    table = [
        ('garbage', b'\x00\x01\x02\xff\xfe\r\n\r\n', False),
        ('no_version', b'GET /server-info\r\n\r\n', False),
        ('bad_version', b'GET /server-info HTTP/9.9\r\n\r\n', False),
        ('bad_method', get('/server-info').replace(b'GET', b'BREW', 1), False),
        ('header_without_colon', b'GET /server-info HTTP/1.1\r\nNoColonHere\r\n\r\n', False),
        ('head_70000', get('/server-info', 'X-Long: ' + 'a' * 70000 + '\r\n'), False),
        ('many_headers', get('/server-info', ''.join('X-%d: b\r\n' % i for i in range(3000))), False),
        ('content_length_huge', get('/login', 'Content-Length: 99999999999999999999999\r\n'), False),
        ('content_length_negative', get('/login', 'Content-Length: -5\r\n'), False),
        ('content_length_text', get('/login', 'Content-Length: lots\r\n'), False),
        ('percent_cut', get('/databases%'), False),
        ('percent_bad', get('/databases%zz'), False),
        ('post_with_body', b'POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123456789', False),
        ('absolute_target', get('http://127.0.0.1/../server-info'), False),
        ('session_unknown', get('/databases?session-id=12345'), False),
        ('session_zero', get('/databases?session-id=0'), False),
        ('session_negative', get('/databases?session-id=-1'), False),
        ('session_overflow', get('/databases?session-id=99999999999999999999'), False),
        ('session_text', get('/databases?session-id=abc'), False),
        ('session_missing', get('/databases'), False),
        ('session_logged_out', get('/databases?session-id=%d' % ended), False),
        ('session_valid', get('/databases?session-id=SESSION'), True),
        ('traversal', get(db + '/items/..%2f..%2fetc%2fpasswd?session-id=SESSION'), True),
        ('database_unknown', get('/databases/999/containers?session-id=SESSION'), True),
        ('database_wraps', get('/databases/%d/containers?session-id=SESSION' % (db_id + (1 << 32))), True),
        ('container_unknown', get(db + '/containers/99999/items?session-id=SESSION'), True),
        ('container_wraps', get(db + '/containers/18446744073709551617/items?session-id=SESSION'), True),
        ('index_whole_range', get(db + '/items?session-id=SESSION&meta=dmap.itemid&index=0-4294967295'), True),
        ('index_reversed', get(db + '/items?session-id=SESSION&meta=dmap.itemid&index=30-2'), True),
        ('index_text', get(db + '/items?session-id=SESSION&meta=dmap.itemid&index=a-b'), True),
        ('meta_10000', get(db + '/items?session-id=SESSION&meta=' + ','.join(['dpap.nosuch'] * 10000)), True),
        ('query_open', get(db + '/items?session-id=SESSION&meta=dmap.itemid&query=(((('), True),
        ('query_unquoted', get(db + '/items?session-id=SESSION&meta=dmap.itemid&query=dmap.itemid:1'), True),
        ('query_nested_33', get(db + "/items?session-id=SESSION&meta=dmap.itemid&query=" + '(' * 33
                                + "'dmap.itemid:1'" + ')' * 33), True),
        ('query_id_wraps', get(thumbs + "('dmap.itemid:4294967297')"), True),
        ('thumb_of_hidden', get(thumbs + "('dmap.itemid:27','dmap.itemid:28','dmap.itemid:29')"), True),
        ('revision_wraps', get('/update?session-id=SESSION&revision-number=4294967296&delta=0'), True),
    ]
    for name, raw, needs_session in table:
        status, body = (with_session if needs_session else exchange)(port, raw)
        print('%s=%s' % (name, status))
        if name in ('traversal', 'thumb_of_hidden', 'query_id_wraps', 'container_unknown'):
            print('%s_filebytes=%d' % (name, file_bytes(body, files)))
        if status == 200 and body:
            try:
                outer = tags(body)
                fields = dict(tags(outer[0][1]))
                if name.startswith('index_') or name in ('thumb_of_hidden', 'query_id_wraps'):
                    print('%s_listed=%d' % (name, len(tags(fields.get(b'mlcl', b'')))))
                    print('%s_failed=%d' % (name, len(fields.get(b'pfai', b'')) // 12))
            except (ValueError, IndexError, struct.error) as error:
                print('%s_malformed=%s' % (name, str(error).replace(' ', '_')))
    # Garbage after a well-formed request on the same connection ends it.
    c = socket.create_connection(('127.0.0.1', port), timeout=10)
    c.sendall(get('/server-info') + b'\x16\x03\x01 not http\r\n\r\n' + get('/server-info'))
    seen, rest = [], b''
    try:
        while len(seen) < 3:
            status, _, _, rest = read_answer(c, rest)
            seen.append(str(status))
    except (EOFError, socket.timeout, ConnectionResetError):
        seen.append('closed')
    c.close()
    print('pipelined=%s' % ','.join(seen))
    print('alive=%s' % exchange(port, get('/server-info'))[0])


def passwords(port, manifest, count):
    c = socket.create_connection(('127.0.0.1', port), timeout=20)
    refused = other = 0
    rest = b''
    for i in range(count):
        token = base64.b64encode(('anyone:wrong-%d' % i).encode()).decode()
        c.sendall(get('/login', 'Authorization: Basic %s\r\n' % token))
        status, _, _, rest = read_answer(c, rest)
        if status == 401:
            refused += 1
        else:
            other += 1
    c.close()
    print('refused=%d' % refused)
    print('other=%d' % other)
    token = base64.b64encode(('anyone:' + manifest['password']).encode()).decode()
    auth = 'Authorization: Basic %s\r\n' % token
    # Each session stays while its connection is open.
    kept, statuses = [], []
    for _ in range(12):
        k = socket.create_connection(('127.0.0.1', port), timeout=20)
        k.sendall(get('/login', auth))
        try:
            statuses.append(str(read_answer(k)[0]))
        except EOFError:
            statuses.append('closed')
        kept.append(k)
    print('logins=%s' % ','.join(statuses))
    for k in kept:
        k.close()


def main():
    port = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        manifest = json.load(f)
    if sys.argv[3] == 'cases':
        cases(port, manifest)
    else:
        passwords(port, manifest, int(sys.argv[4]))


if __name__ == '__main__':
    main()
