#!/usr/bin/env python3
"""Adds album rows to a library database, or reads one album's name, with
sqlite3 alone:

    stand_in_albums.py KestroMain.db add KEY:CLASS:NAME:PARENT:REPRESENTED...
    stand_in_albums.py KestroMain.db name KEY

Each added row is a copy of the library album's row (key 999000) with the
given key, class name, name, parent key and the key of the album it stands
for (repAlbumKeyForLoading), and no group of its own (its class's default).
"name" prints the name column of the album of that key ("-" when there is
no such row)."""
import sqlite3
import sys


def add(con, specs):
    columns = [r[1] for r in con.execute("PRAGMA table_info(SqAlbum)")]
    library = dict(zip(columns, con.execute("SELECT * FROM SqAlbum WHERE primaryKey = 999000").fetchone()))
    for spec in specs:
        key, cls, name, parent, represented = spec.split(":")
        row = dict(library, primaryKey=int(key), className=cls, name=name, parent=int(parent),
                   repAlbumKeyForLoading=int(represented), uid=None, albumGroup=0)
        marks = ", ".join("?" for _ in columns)
        con.execute(f"INSERT INTO SqAlbum ({', '.join(columns)}) VALUES ({marks})", [row[c] for c in columns])
    con.commit()


def main():
    db, command, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
    con = sqlite3.connect(db)
    if command == "add":
        add(con, rest)
    else:
        row = con.execute("SELECT name FROM SqAlbum WHERE primaryKey = ?", (int(rest[0]),)).fetchone()
        print(row[0] if row else "-")


main()
