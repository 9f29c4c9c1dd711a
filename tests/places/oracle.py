#!/usr/bin/env python3
"""Oracle of the offline reverse geocoding.

Reads the cities straight from libgeonames (its compiled GVariant table,
through ctypes and a GVariant reader of its own), puts them into scipy's
k-d tree over ECEF unit vectors, and checks our lookup (driven through
places_probe) on 20,000 positions: the same city within 20 km, the same
province and country within 150 km for land answers. It also checks the
built place database against libgeonames and a few known positions.
"""
import argparse
import ctypes
import json
import math
import sqlite3
import struct
import subprocess
import sys

import numpy as np
from scipy.spatial import cKDTree

R_KM = 6371.0088
CITY_KM = 20.0
PROVINCE_KM = 150.0
TIE_KM = 0.001
US_LOCATOR = 1061338


def geonames_table():
    lib = ctypes.CDLL("libgeonames.so.0")
    gio = ctypes.CDLL("libgio-2.0.so.0")
    glib = ctypes.CDLL("libglib-2.0.so.0")
    lib.geonames_get_resource.restype = ctypes.c_void_p
    gio.g_resource_lookup_data.restype = ctypes.c_void_p
    gio.g_resource_lookup_data.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
    glib.g_bytes_get_data.restype = ctypes.c_void_p
    glib.g_bytes_get_data.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_size_t)]
    resource = lib.geonames_get_resource()
    data = gio.g_resource_lookup_data(resource, b"/com/lomiri/geonames/cities.compiled", 0, None)
    if not data:
        sys.exit("libgeonames holds no city table")
    size = ctypes.c_size_t()
    pointer = glib.g_bytes_get_data(data, ctypes.byref(size))
    return ctypes.string_at(pointer, size.value)


def offset_size(length):
    return 1 if length <= 0xFF else 2 if length <= 0xFFFF else 4 if length <= 0xFFFFFFFF else 8


def read_offset(blob, at, width):
    return int.from_bytes(blob[at:at + width], "little")


def align(n, a):
    return (n + a - 1) // a * a


def decode_cities(blob):
    """GVariant a(sssssssudd): the array's element ends are framing offsets at its end;
    each tuple keeps the ends of its seven strings, last first, at its own end."""
    width = offset_size(len(blob))
    table = read_offset(blob, len(blob) - width, width)
    count = (len(blob) - table) // width
    cities, start = [], 0
    for i in range(count):
        end = read_offset(blob, table + i * width, width)
        element = blob[align(start, 8):end]
        start = end
        w = offset_size(len(element))
        ends = [read_offset(element, len(element) - (k + 1) * w, w) for k in range(7)]
        strings, at = [], 0
        for e in ends:
            strings.append(element[at:e - 1].decode("utf-8"))
            at = e
        at = align(at, 4)
        population, = struct.unpack_from("<I", element, at)
        lat, lon = struct.unpack_from("<dd", element, align(at + 4, 8))
        cities.append(dict(id=int(strings[0]), name=strings[1], admin1=strings[2], state=strings[3],
                           country=strings[4], lat=lat, lon=lon))
    return cities


def fnv1a31(text):
    h = 2166136261
    for b in text.encode("utf-8"):
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h & 0x7FFFFFFF


def iso_numeric():
    with open("/usr/share/iso-codes/json/iso_3166-1.json", encoding="utf-8") as f:
        return {c["alpha_2"]: int(c["numeric"]) for c in json.load(f)["3166-1"]}


def expected_ids(city, iso):
    country = US_LOCATOR if city["country"] == "US" else iso.get(city["country"], fnv1a31(city["country"]))
    province = fnv1a31(city["country"] + "." + city["admin1"]) if city["admin1"] and city["state"] else 0
    return province, country


def ecef(lat, lon):
    p, l = np.radians(lat), np.radians(lon)
    return np.stack([np.cos(p) * np.cos(l), np.cos(p) * np.sin(l), np.sin(p)], axis=-1)


def km_of_chord(chord):
    return 2 * R_KM * np.arcsin(np.minimum(1.0, chord / 2))


def positions(cities, rng, n=20000):
    half, quarter = n // 2, n // 4
    picks = rng.integers(0, len(cities), half)
    base_lat = np.array([cities[i]["lat"] for i in picks])
    base_lon = np.array([cities[i]["lon"] for i in picks])
    dist = rng.uniform(0, 30, half) / R_KM
    bearing = rng.uniform(0, 2 * math.pi, half)
    p1, l1 = np.radians(base_lat), np.radians(base_lon)
    p2 = np.arcsin(np.sin(p1) * np.cos(dist) + np.cos(p1) * np.sin(dist) * np.cos(bearing))
    l2 = l1 + np.arctan2(np.sin(bearing) * np.sin(dist) * np.cos(p1), np.cos(dist) - np.sin(p1) * np.sin(p2))
    near = np.stack([np.degrees(p2), (np.degrees(l2) + 540) % 360 - 180], axis=1)
    uniform = np.stack([np.degrees(np.arcsin(rng.uniform(-1, 1, quarter))), rng.uniform(-180, 180, quarter)], axis=1)
    rest = n - half - quarter
    side = rng.choice([-1.0, 1.0], rest)
    seam = np.stack([np.degrees(np.arcsin(rng.uniform(-1, 1, rest))), side * (180 - rng.uniform(0, 1, rest))], axis=1)
    return np.concatenate([near, uniform, seam])


def run_probe(probe, points):
    text = "".join("%.9f %.9f\n" % (lat, lon) for lat, lon in points)
    out = subprocess.run([probe], input=text, capture_output=True, text=True, check=True, timeout=240).stdout
    return [tuple(int(v) for v in line.split()) for line in out.splitlines()]


def check_lookups(cities, iso, answers, points, failures):
    tree = cKDTree(ecef(np.array([c["lat"] for c in cities]), np.array([c["lon"] for c in cities])))
    chords, index = tree.query(ecef(points[:, 0], points[:, 1]), k=2)
    km = km_of_chord(chords)
    checked = 0
    for (city, province, country, ocean), (d1, d2), (i1, _), pt in zip(answers, km, index, points):
        if d2 - d1 < TIE_KM or abs(d1 - CITY_KM) < TIE_KM or abs(d1 - PROVINCE_KM) < TIE_KM:
            continue
        nearest = cities[i1]
        checked += 1
        if d1 <= CITY_KM:
            if city != nearest["id"]:
                failures.append("%s: city %d, oracle %d (%s) at %.3f km" % (pt, city, nearest["id"], nearest["name"], d1))
        elif city:
            failures.append("%s: city %d beyond 20 km (nearest at %.3f km)" % (pt, city, d1))
        elif country and not ocean:  # a land answer
            want = expected_ids(nearest, iso)
            if d1 > PROVINCE_KM or (province, country) != want:
                failures.append("%s: province/country %s, oracle %s at %.1f km" % (pt, (province, country), want, d1))
    return checked


def check_database(cities, places_path, failures):
    db = sqlite3.connect(places_path)
    ids = {row[0] for row in db.execute("SELECT recordLocator FROM GeoPlaces WHERE type = 16")}
    if len(ids) != 24361 or ids != {c["id"] for c in cities}:
        failures.append("type-16 rows: %d, libgeonames: %d" % (len(ids), len(cities)))
    chain = db.execute("""SELECT n1.string, n2.string, n3.string, p3.recordLocator FROM GeoPlaces p1
        JOIN GeoPlaces p2 ON p2.primaryKey = p1.parent JOIN GeoPlaces p3 ON p3.primaryKey = p2.parent
        JOIN GeoPlaceNames n1 ON n1.primaryKey = p1.defaultName JOIN GeoPlaceNames n2 ON n2.primaryKey = p2.defaultName
        JOIN GeoPlaceNames n3 ON n3.primaryKey = p3.defaultName WHERE p1.recordLocator = 2891951 AND p1.type = 16""").fetchall()
    if chain != [("Kehl", "Baden-Württemberg", "Germany", 276)]:
        failures.append("Kehl's chain: %s" % chain)
    munich = db.execute("SELECT city FROM GeoLookup_de WHERE searchString = 'München'").fetchall()
    if (2867714,) not in munich:
        failures.append("GeoLookup_de München: %s" % munich)
    same = db.execute("SELECT count(*) FROM GeoLookup_de WHERE searchString = 'Kehl'").fetchone()[0]
    if same:
        failures.append("GeoLookup_de repeats names that equal the English ones")


def check_known(probe, failures):
    known = [((-33.8568, 151.2153), (2147714, fnv1a31("AU.02"), 36, 0)),
             ((48.5745, 7.8155), (2891951, fnv1a31("DE.01"), 276, 0)),
             ((46.0207, 7.7491), (0, fnv1a31("CH.VS"), 756, 0))]
    answers = run_probe(probe, [p for p, _ in known])
    for (point, want), got in zip(known, answers):
        if got != want:
            failures.append("known %s: %s, expected %s" % (point, got, want))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--places", required=True)
    parser.add_argument("--count", type=int, default=20000)
    args = parser.parse_args()
    cities = decode_cities(geonames_table())
    iso = iso_numeric()
    failures = []
    check_database(cities, args.places, failures)
    check_known(args.probe, failures)
    points = positions(cities, np.random.default_rng(20261218), args.count)
    answers = run_probe(args.probe, points)
    if len(answers) != len(points):
        sys.exit("probe answered %d of %d positions" % (len(answers), len(points)))
    checked = check_lookups(cities, iso, answers, points, failures)
    for f in failures[:30]:
        print(f)
    print("oracle: %d cities, %d positions checked" % (len(cities), checked))
    print("%d passed, %d failed" % (checked + 3 + 4 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
