#!/usr/bin/env python3
"""A test client of the library's photo sharing, written from the wire
layouts: its own HTTP over sockets and its own tag reader (struct).

Usage: dpap_library_client.py PORT MANIFEST COMMAND [ARGS...]; prints key=value
lines. MANIFEST is a JSON file the test writes: {"password": ..., "photos":
{"<id>": {"thumb": path, "original": path}}}."""
import hashlib
import json
import base64
import socket
import struct
import sys


def tags(data):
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


def u32(value):
    return struct.unpack('>I', value)[0]


class Conn:
    def __init__(self, port, auth):
        self.s = socket.create_connection(('127.0.0.1', port), timeout=20)
        self.buf = b''
        self.auth = auth

    def _fill(self):
        chunk = self.s.recv(1 << 20)
        if not chunk:
            raise EOFError
        self.buf += chunk

    def get(self, path):
        lines = ['GET %s HTTP/1.1' % path, 'Host: 127.0.0.1'] + self.auth
        self.s.sendall(('\r\n'.join(lines) + '\r\n\r\n').encode('latin-1'))
        while b'\r\n\r\n' not in self.buf:
            self._fill()
        head, self.buf = self.buf.split(b'\r\n\r\n', 1)
        lines = head.decode('latin-1').split('\r\n')
        hdrs = {}
        for line in lines[1:]:
            k, v = line.split(':', 1)
            hdrs[k.strip().lower()] = v.strip()
        n = int(hdrs.get('content-length', '0'))
        while len(self.buf) < n:
            self._fill()
        body, self.buf = self.buf[:n], self.buf[n:]
        return int(lines[0].split(' ')[1]), hdrs, body


def session(c):
    """Logs in; remembers the id of the (one) database on the connection."""
    status, _, body = c.get('/login')
    s = u32(dict(tags(dict(tags(body))[b'mlog']))[b'mlid'])
    status, _, body = c.get('/databases?session-id=%d' % s)
    _, _, items, _ = listing(body)
    c.db = u32(dict(items[0])[b'miid'])
    return s


def listing(body):
    """The frame of a listing: (outer code, dict of its fields, list of mlit dicts, raw fields)."""
    outer = tags(body)
    fields = tags(outer[0][1])
    d = dict(fields)
    items = [tags(v) for _, v in tags(d.get(b'mlcl', b''))]
    return outer[0][0], d, items, fields


def ids_of(items):
    return sorted(u32(dict(item)[b'miid']) for item in items)


def sha(data):
    return hashlib.sha256(data).hexdigest()


def sha_file(path):
    with open(path, 'rb') as f:
        return sha(f.read())


def read_items_with_data(body):
    """Walks an adbs answer whose mlit entries are followed by their file bytes
    (the pfdt tag's length counts them): answers (head fields, [(id, bytes)])."""
    if body[:4] != b'adbs':
        raise ValueError('not adbs')
    outer_length = u32(body[4:8])
    if outer_length + 8 != len(body):
        raise ValueError('adbs length %d, body %d' % (outer_length, len(body)))
    fields = tags(body[8:])
    head = dict(fields)
    entries = []
    for code, value in tags(head.get(b'mlcl', b'')):
        item = dict(tags(value))
        data = item.get(b'pfdt')
        entries.append((u32(item[b'miid']), data if data is not None else b''))
    return head, fields, entries


def id_list(value):
    return [u32(v) for _, v in tags(value)]


def cmd_serverinfo(port, manifest, auth):
    status, _, body = Conn(port, auth).get('/server-info')
    fields = tags(dict(tags(body))[b'msrv'])
    print('status=%d' % status)
    print('order=%s' % ','.join(code.decode() for code, _ in fields))
    d = dict(fields)
    print('ppro=%#x mstm=%d msau=%d msas_len=%d msas=%d msdc=%d' % (
        u32(d[b'ppro']), u32(d[b'mstm']), d.get(b'msau', b'\0')[0], len(d.get(b'msas', b'')),
        d.get(b'msas', b'\0')[0], u32(d[b'msdc'])))


def cmd_containers(port, manifest, auth):
    c = Conn(port, auth)
    s = session(c)
    status, _, body = c.get('/databases/%d/containers?session-id=%d&meta=dmap.itemname,dmap.itemid,dpap.basecontainer' % (c.db, s))
    code, d, items, _ = listing(body)
    names = []
    for item in items:
        it = dict(item)
        names.append(it[b'minm'].decode().replace(' ', '_') + ('(base)' if b'abpl' in it else ''))
    print('status=%d outer=%s' % (status, code.decode()))
    print('containers=%s' % '|'.join(names))
    print('counts=%d,%d' % (u32(d[b'mtco']), u32(d[b'mrco'])))
    status, _, body = c.get('/databases?session-id=%d' % s)
    _, d, items, _ = listing(body)
    db = dict(items[0])
    print('databases=%d mimc=%d mctc=%d' % (len(items), u32(db[b'mimc']), u32(db[b'mctc'])))


def cmd_slideshow(port, manifest, auth, album):
    """The archived slideshow settings an album carries (raw bytes, keys looked up)."""
    c = Conn(port, auth)
    s = session(c)
    status, _, body = c.get('/databases/%d/containers?session-id=%d&meta=dmap.itemid,dpap.kestroslideshowoptions'
                            % (c.db, s))
    _, _, items, _ = listing(body)
    for item in items:
        it = dict(item)
        if u32(it[b'miid']) != int(album):
            continue
        krsl = it.get(b'krsl', b'')
        keys = [k for k in (b'PlayMusic', b'RepeatSlideShow', b'SecondsPerSlide', b'SlideShowUseTitles',
                            b'TransitionDirection', b'TransitionSpeed', b'SongPath') if k in krsl]
        print('krsl=%d keys=%s' % (len(krsl), ','.join(k.decode() for k in keys)))


def cmd_albumitems(port, manifest, auth, album):
    c = Conn(port, auth)
    s = session(c)
    status, _, body = c.get('/databases/%d/containers/%s/items?session-id=%d' % (c.db, album, s))
    if status != 200:
        print('status=%d' % status)
        return
    _, d, items, _ = listing(body)
    print('status=%d mtco=%d ids=%s' % (status, u32(d[b'mtco']), ','.join(map(str, ids_of(items)))))


def cmd_allitems(port, manifest, auth):
    c = Conn(port, auth)
    s = session(c)
    status, _, body = c.get('/databases/%d/items?session-id=%d&meta=dmap.itemid' % (c.db, s))
    head, _, entries = read_items_with_data(body)
    # At most 20 entries per answer: the others are named for a retry.
    ids = sorted([i for i, _ in entries] + id_list(head.get(b'pret', b'')) + id_list(head.get(b'pfai', b'')))
    print('status=%d mtco=%d entries=%d ids=%s' % (status, u32(head[b'mtco']), len(entries), ','.join(map(str, ids))))


def query_of(ids):
    return ','.join("'dmap.itemid:%d'" % i for i in ids)


def cmd_idquery(port, manifest, auth, ids):
    c = Conn(port, auth)
    s = session(c)
    wanted = [int(x) for x in ids.split(',')]
    status, _, body = c.get('/databases/%d/items?session-id=%d&meta=dmap.itemid&query=%s' % (c.db, s, query_of(wanted)))
    _, _, entries = read_items_with_data(body)
    print('status=%d ids=%s' % (status, ','.join(str(i) for i, _ in entries)))


def cmd_query(port, manifest, auth, *queries):
    """Per query text: 'qN=status/mtco/every id named'."""
    c = Conn(port, auth)
    s = session(c)
    for n, query in enumerate(queries):
        status, _, body = c.get('/databases/%d/items?session-id=%d&meta=dmap.itemid&query=%s' % (c.db, s, query))
        head, _, entries = read_items_with_data(body)
        ids = [i for i, _ in entries] + id_list(head.get(b'pret', b'')) + id_list(head.get(b'pfai', b''))
        print('q%d=%d/%d/%s' % (n, status, u32(head[b'mtco']), ','.join(map(str, ids))))


def cmd_filedata(port, manifest, auth, ids, kind):
    """Asks for file data of the ids; compares each entry with the manifest's file."""
    photos = json.load(open(manifest))['photos']
    c = Conn(port, auth)
    s = session(c)
    wanted = [int(x) for x in ids.split(',')]
    meta = 'dpap.thumb,dmap.itemid,dpap.filedata' if kind == 'thumb' else 'dpap.hires,dmap.itemid,dpap.filedata'
    status, hdrs, body = c.get('/databases/%d/items?session-id=%d&meta=%s&query=%s' % (c.db, s, meta, query_of(wanted)))
    head, fields, entries = read_items_with_data(body)
    key = 'thumb' if kind == 'thumb' else 'original'
    equal = sum(1 for i, data in entries if sha(data) == sha_file(photos[str(i)][key]))
    print('status=%d length=%s' % (status, hdrs.get('content-length')))
    print('order=%s' % ','.join(code.decode() for code, _ in fields))
    print('mtco=%d mrco=%d' % (u32(head[b'mtco']), u32(head[b'mrco'])))
    print('entries=%d equal=%d' % (len(entries), equal))
    print('entry_ids=%s' % ','.join(str(i) for i, _ in entries))
    print('pret=%s' % ','.join(map(str, id_list(head.get(b'pret', b'')))))
    print('pfai=%s' % ','.join(map(str, id_list(head.get(b'pfai', b'')))))
    # The connection stays usable after the streamed answer.
    print('after=%d' % c.get('/server-info')[0])


def cmd_largesize(port, manifest, auth, ids, agent):
    """The "plsz" value of each listed photo as 'id:bytes:value', for our own
    client's user agent ('kestro') or none ('peer')."""
    headers = auth + (['User-Agent: Kestro/9.0  (Macintosh; N; PPC)'] if agent == 'kestro' else [])
    c = Conn(port, headers)
    s = session(c)
    wanted = [int(x) for x in ids.split(',')]
    status, _, body = c.get('/databases/%d/items?session-id=%d&meta=dmap.itemid,dpap.imagelargefilesize&query=%s'
                            % (c.db, s, query_of(wanted)))
    _, _, entries = read_items_with_data(body)
    head = tags(body[8:])
    listed = tags(dict(head).get(b'mlcl', b''))
    out = []
    for _, value in listed:
        item = dict(tags(value))
        size = item[b'plsz']
        out.append('%d:%d:%d' % (u32(item[b'miid']), len(size), int.from_bytes(size, 'big')))
    print('status=%d plsz=%s' % (status, ','.join(out)))


def cmd_fields(port, manifest, auth, ids):
    """The name, rating and comments of each listed photo as
    'id:name:rating:comments' in id order (blanks as '_', a missing field '-')."""
    c = Conn(port, auth)
    s = session(c)
    wanted = [int(x) for x in ids.split(',')]
    meta = 'dmap.itemid,dmap.itemname,dpap.imagerating,dpap.imagecomments'
    status, _, body = c.get('/databases/%d/items?session-id=%d&meta=%s&query=%s' % (c.db, s, meta, query_of(wanted)))
    listed = tags(dict(tags(body[8:])).get(b'mlcl', b''))
    out = []
    for _, value in listed:
        item = dict(tags(value))
        text = lambda code: item[code].decode().replace(' ', '_') if code in item else '-'
        rating = str(u32(item[b'prat'])) if b'prat' in item else '-'
        out.append((u32(item[b'miid']), '%d:%s:%s:%s' % (u32(item[b'miid']), text(b'minm'), rating, text(b'pcmt'))))
    print('status=%d fields=%s' % (status, ','.join(entry for _, entry in sorted(out))))


def main():
    port, manifest, command, args = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
    password = json.load(open(manifest)).get('password', '')
    auth = []
    if password:
        auth = ['Authorization: Basic ' + base64.b64encode(('anyone:%s' % password).encode()).decode()]
    try:
        globals()['cmd_' + command](port, manifest, auth, *args)
    except Exception as e:  # reported, never hidden
        print('error=%s: %s' % (type(e).__name__, e))


if __name__ == '__main__':
    main()
