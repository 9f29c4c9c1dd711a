#!/usr/bin/env python3
"""The albums of a library database by name, read with sqlite3 alone.

usage: product_albums.py KestroMain.db NAME...
Prints one line per name: the album's class, its product type (- when it
has no print-product row), and its photo keys ascending; "missing" when no
album has that name."""
import sqlite3
import sys


def main():
    db, names = sys.argv[1], sys.argv[2:]
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    for name in names:
        row = con.execute(
            "SELECT a.primaryKey, a.className, b.bookProductType FROM SqAlbum a "
            "LEFT JOIN SqBookAlbum b ON b.primaryKey = a.primaryKey WHERE a.name = ?", (name,)).fetchone()
        if row is None:
            print("missing")
            continue
        key, cls, product = row
        photos = [str(p) for (p,) in con.execute(
            "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = ? ORDER BY sqPhotoInfo", (key,))]
        print(cls, "-" if product is None else product, ",".join(photos) or "none")


if __name__ == "__main__":
    main()
