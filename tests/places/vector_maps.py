#!/usr/bin/env python3
"""Checks the built land-mass database with readers of its own.

The outlines are decoded from their little-endian blobs with struct and must
stay within longitudes -180..180 with bounds that match their points; known
land (Moscow, Chukotka east of the antimeridian, Fiji's Taveuni) lies inside
an outline and open sea inside none. Every label is a region name, not a
code, and its translations are iso-codes' own (read through Python's
gettext) where that catalog has the name.
"""
import argparse
import gettext
import json
import re
import sqlite3
import struct
import sys

LANGUAGES = {"de": "de", "fr": "fr", "ja": "ja"}


def rings(db):
    for id_, blob, s, w, n, e in db.execute("SELECT id, data, S, W, N, E FROM paths"):
        values = struct.unpack("<%dd" % (len(blob) // 8), blob)
        yield id_, list(zip(values[0::2], values[1::2])), (s, w, n, e)


def inside(point, ring):
    lat, lon = point
    hit = False
    for (x1, y1), (x2, y2) in zip(ring, ring[1:] + ring[:1]):
        if (y1 > lat) != (y2 > lat) and lon < x1 + (lat - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def check_outlines(db, failures):
    known_land = {"Moscow": (55.75, 37.62), "Chukotka": (66.0, -175.0), "Taveuni": (-16.85, -179.95)}
    open_sea = {"North Pacific": (20.0, -160.0), "Atlantic": (30.0, -40.0)}
    found = {name: False for name in list(known_land) + list(open_sea)}
    for id_, points, (s, w, n, e) in rings(db):
        lons = [p[0] for p in points]
        lats = [p[1] for p in points]
        if min(lons) < -180 or max(lons) > 180 or min(lats) < -90 or max(lats) > 90:
            failures.append("path %d leaves the half turn: %.3f..%.3f" % (id_, min(lons), max(lons)))
        if (s, w, n, e) != (min(lats), min(lons), max(lats), max(lons)):
            failures.append("path %d: bounds %s differ from its points" % (id_, (s, w, n, e)))
        for name, point in list(known_land.items()) + list(open_sea.items()):
            if w <= point[1] <= e and s <= point[0] <= n and inside(point, points):
                found[name] = True
    for name in known_land:
        if not found[name]:
            failures.append("%s lies in no outline" % name)
    for name in open_sea:
        if found[name]:
            failures.append("the %s lies in an outline" % name)


def check_labels(db, iso_json, failures):
    iso_names = {e["name"] for e in json.load(open(iso_json))["3166-1"]}
    names = {}
    if db.execute("SELECT 1 FROM sqlite_master WHERE name = 'labelNames'").fetchone():
        for id_, language, name in db.execute("SELECT id, language, name FROM labelNames"):
            names[(id_, language)] = name
    labels = list(db.execute("SELECT id, label, longitude FROM labels"))
    for (label,) in db.execute("SELECT label FROM labels WHERE latitude = 0 AND longitude = 0"):
        failures.append("%s labelled at (0, 0), off its country" % label)
    if len({id_ for id_, _, _ in labels}) != len(labels):
        failures.append("labels share an identifier")
    if len(labels) < 240:
        failures.append("only %d labels" % len(labels))
    catalogs = {l: gettext.translation("iso_3166-1", languages=[locale], fallback=True)
                for l, locale in LANGUAGES.items()}
    for id_, label, longitude in labels:
        if re.fullmatch(r"[A-Z]{2}", label):
            failures.append("label %d is a code: %s" % (id_, label))
        if not -180 <= longitude <= 180:
            failures.append("label %s at longitude %f" % (label, longitude))
        if label not in iso_names:
            continue
        for language, catalog in catalogs.items():
            expected = catalog.gettext(label)
            got = names.get((id_, language), label)
            if expected != label and got != expected:
                failures.append("%s in %s: %r, iso-codes %r" % (label, language, got, expected))
    by_label = {label: id_ for id_, label, _ in labels}
    for label, language, expected in [("Germany", "de", "Deutschland"), ("Germany", "ja", "ドイツ"),
                                      ("Antarctica", "de", "Antarktis")]:
        got = names.get((by_label.get(label), language))
        if got != expected:
            failures.append("%s in %s: %r, expected %r" % (label, language, got, expected))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--maps", required=True)
    parser.add_argument("--iso", default="/usr/share/iso-codes/json/iso_3166-1.json")
    args = parser.parse_args()
    db = sqlite3.connect("file:%s?mode=ro" % args.maps, uri=True)
    failures = []
    check_outlines(db, failures)
    check_labels(db, args.iso, failures)
    for failure in failures[:40]:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
