#!/usr/bin/env python3
"""Group lists, counts and indexes of a library's album tree, read from the
library database with sqlite3 alone.

usage: album_groups.py KestroMain.db MASK... -- PHOTO...
The top-level list is the albums without parent in sibling order, the
rotation album (group 0x20000) kept out; children follow their parent in
sibling order. Prints one line per answer."""
import sqlite3
import sys

ROTATION = 0x20000
ALL = 0xFFFFFFFF


def main():
    db, rest = sys.argv[1], sys.argv[2:]
    split = rest.index("--")
    masks = [int(m, 0) for m in rest[:split]]
    photos = [int(p) for p in rest[split + 1:]]
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    rows = con.execute("SELECT primaryKey, parent, siblingOrder, visible, albumGroup FROM SqAlbum").fetchall()
    album = {r[0]: {"parent": r[1], "order": r[2], "visible": bool(r[3]), "group": r[4]} for r in rows}
    members = {}
    for a, p in con.execute("SELECT sqAlbum, sqPhotoInfo FROM AlbumsPhotosJoin"):
        members.setdefault(a, set()).add(p)

    def children(parent):
        return sorted((k for k, a in album.items() if a["parent"] == parent), key=lambda k: (album[k]["order"], k))

    top = [k for k in children(0) if album[k]["group"] != ROTATION]

    def tree(keys):
        out = []
        for k in keys:
            out.append(k)
            out.extend(tree(children(k)))
        return out

    def text(keys):
        return ",".join(str(k) for k in keys)

    def inside(k, mask):
        return album[k]["group"] & mask != 0

    print("alltop", text(top))
    print("allvisible", text(k for k in top if album[k]["visible"]))
    for m in masks:
        group = [k for k in top if inside(k, m)]
        visible = [k for k in group if album[k]["visible"]]
        print(f"count {m:#x}", len(visible))
        print(f"top {m:#x}", text(group))
        print(f"visible {m:#x}", text(visible))
        print(f"tree {m:#x}", text(k for k in tree(top) if inside(k, m)))
        print(f"treevisible {m:#x}", text(k for k in tree(top) if inside(k, m) and album[k]["visible"]))
        last = 0
        for k in top:
            if inside(k, m):
                last = k
            elif last:
                break
        print(f"last {m:#x}", last)
        exact = [i for i, k in enumerate(top) if album[k]["group"] == m]
        start = exact[0] if exact else len(top) - 1
        end = start
        while exact and end + 1 < len(top) and album[top[end + 1]]["group"] == m:
            end += 1
        print(f"start {m:#x}", start)
        print(f"end {m:#x}", end)
    ordinary = 0x2000 | 0x4000 | 0x8000
    for p in photos:
        first = next((k for k in tree(top) if inside(k, ordinary) and p in members.get(k, ())), 0)
        sub = next((k for k in tree(top) if inside(k, 0x100) and p in members.get(k, ())), 0)
        print(f"containing {p}", first)
        print(f"subscription {p}", sub)


main()
