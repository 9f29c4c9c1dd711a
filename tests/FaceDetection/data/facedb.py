#!/usr/bin/env python3
"""Independent reader and writer of face database files for the face store tests.

Commands:
  golden-make FOLDER            face.db/face_blob.db made from the layout statements below
  golden-check FOLDER           compares FOLDER's schema with the statements as SQLite stores them
  fingerprint FOLDER            types, defaults, keys, indexes and AUTOINCREMENT of every table
  make VERSION FOLDER ATTRSHEX [initial]
                                a face database of an older VERSION with the fixture rows
                                ("initial": a version-100 file that already has initial_face_key)
  rows FOLDER                   the fixture tables of a current-layout FOLDER, one line per row
  expected-rows VERSION ATTRSHEX the rows a conversion of `make VERSION` must give
  backup-rows PLIST             the rows of a backup property list (plistlib)
  face-index FOLDER PHOTO PERSON   index of the person's first face on the photo (0 without one)
  tile-position FOLDER PHOTO INDEX tile_face_position of that face (0 without it)
"""
import os
import plistlib
import re
import sqlite3
import sys

# The layout statements of schema version 109, as the face store creates them.
GOLDEN = [
    "CREATE TABLE IF NOT EXISTS schema_version (version int);",
    "CREATE TABLE detected_face (image_key int, face_index int, width real, height real, topLeftX real, topLeftY real, topRightX real, topRightY real, bottomLeftX real, bottomLeftY real, bottomRightX real, bottomRightY real, confidence real, sharpness real default 0, dateCreated real default 0, exposureValue real default 0, rejected int default 0, faceCount int default 0, userX real default null, userY real default null, userW real default null, userH real default null, ignore int default 0, tile_face_position int default 0, face_angle real default 0, face_flags int default 0, face_direction_angle real default 0, face_skin_score real default 0, face_key int default 0, initial_face_key int default 0, owner_service_key int);",
    "CREATE TABLE detected_face_external (service_key int, image_key int, face_index int, album_key int, service_data blob, publication_uid text);",
    "CREATE TABLE face_external (face_key integer, service_key int, reference text);",
    "CREATE TABLE face_feature (image_key int, face_index int, feature_index int, x real, y real, confidence real);",
    "CREATE TABLE face_name (face_key integer primary key autoincrement, name text, email text, key_image_key int default 0, full_name text, similar_faces_cached int default 0, similar_faces_open int default 1, manual_order int default 999999, detail_shows_faces int default 0);",
    "CREATE TABLE similar_faces (seed_face_key int, image_key int, face_index int, face_key int, score real, ignored int default 0);",
    "CREATE TABLE upgrade_detect (image_key int, state int default 0);",
    "create table images_needing_backup (image_key integer primary key);",
    "create table faces_needing_backup (face_key integer primary key);",
    "create table aux.detected_face_blob (image_key int, face_index int, recogBuffer blob, histogram64Buffer blob);",
    "create table aux.face_name_blob (face_key integer, attrs blob);",
    "CREATE INDEX detected_face_index_1 ON detected_face(image_key, face_index);",
    "CREATE INDEX detected_face_index_2 on detected_face(ignore);",
    "CREATE INDEX detected_face_index_3 ON detected_face(face_key);",
    "CREATE INDEX detected_face_index_4 ON detected_face(owner_service_key);",
    "CREATE INDEX detected_face_external_index_1 ON detected_face_external(image_key);",
    "CREATE INDEX detected_face_external_index_2 on detected_face_external(album_key);",
    "CREATE INDEX face_external_index_1 ON face_external(face_key);",
    "CREATE INDEX face_external_index_2 ON face_external(service_key, reference);",
    "CREATE INDEX face_feature_index_1 ON face_feature(image_key, face_index);",
    "CREATE INDEX aux.detected_face_index_a1 ON detected_face_blob(image_key, face_index);",
    "CREATE INDEX aux.face_name_index_a1 ON face_name_blob(face_key);",
]

DF_COLUMNS = ("image_key face_index width height topLeftX topLeftY topRightX topRightY bottomLeftX bottomLeftY "
              "bottomRightX bottomRightY confidence sharpness dateCreated exposureValue rejected faceCount userX userY "
              "userW userH ignore tile_face_position face_angle face_flags face_direction_angle face_skin_score "
              "face_key initial_face_key owner_service_key").split()
FN_COLUMNS = ("face_key name email key_image_key full_name similar_faces_cached similar_faces_open manual_order "
              "detail_shows_faces").split()


def connect(folder):
    db = sqlite3.connect(os.path.join(folder, "face.db"))
    db.execute("attach database ? as aux", (os.path.join(folder, "face_blob.db"),))
    return db


def golden_make(folder):
    db = connect(folder)
    for sql in GOLDEN:
        db.execute(sql)
    db.commit()
    db.close()


def master(db, schema):
    return sorted(db.execute(f"select type, name, tbl_name, sql from {schema}.sqlite_master where name not like 'sqlite_autoindex%'").fetchall(),
                  key=lambda r: (r[0], r[1]))


def golden_check(folder):
    expected = sqlite3.connect(":memory:")
    expected.execute("attach database ':memory:' as aux")
    for sql in GOLDEN:
        expected.execute(sql)
    db = connect(folder)
    problems = []
    for schema in ("main", "aux"):
        want, got = master(expected, schema), master(db, schema)
        if want != got:
            problems.append(f"{schema}: want {want} got {got}")
    tables = [r[1] for r in master(db, "main") if r[0] == "table"]
    indexes = [r[1] for r in master(db, "main") if r[0] == "index"]
    print(f"main tables {len(tables)} indexes {len(indexes)}")
    print("aux", len([r for r in master(db, "aux") if r[0] == "table"]), len([r for r in master(db, "aux") if r[0] == "index"]))
    def dflt(table, column):
        for row in db.execute(f"pragma table_xinfo({table})"):
            if row[1] == column:
                return row[4]
        return "missing"
    print("similar_faces_open", dflt("face_name", "similar_faces_open"), "manual_order", dflt("face_name", "manual_order"),
          "userX", dflt("detected_face", "userX"), "owner_service_key", dflt("detected_face", "owner_service_key"))
    print("version", db.execute("select version from schema_version").fetchall())
    print("upgrade_detect", db.execute("select image_key, state from upgrade_detect order by image_key").fetchall())
    print("OK" if not problems else "\n".join(problems))


def fingerprint(folder):
    db = connect(folder)
    lines = []
    for schema in ("main", "aux"):
        for kind, name, table, sql in master(db, schema):
            if name == "sqlite_sequence":
                continue
            if kind == "table":
                cols = [(r[1], r[2].lower(), r[3], (r[4] or "").lower(), r[5], r[6]) for r in db.execute(f"pragma {schema}.table_xinfo({name})")]
                auto = "autoincrement" in (sql or "").lower()
                lines.append(f"{schema} table {name} auto={auto} {cols}")
            else:
                cols = [r[2] for r in db.execute(f"pragma {schema}.index_info({name})")]
                lines.append(f"{schema} index {name} on {table} {cols}")
    print("\n".join(sorted(lines)))


HIST = bytes(range(256)) * 4


def fixture(version, attrs, extra=""):
    """The fixture rows, as a conversion to the current layout must keep them."""
    faces = [
        dict(image_key=1, face_index=0, width=640.0, height=480.0, topLeftX=0.25, topLeftY=0.75, topRightX=0.375,
             topRightY=0.75, bottomLeftX=0.25, bottomLeftY=0.5, bottomRightX=0.375, bottomRightY=0.5, confidence=0.875,
             sharpness=12.5, dateCreated=300000000.0, exposureValue=9.5, rejected=0, faceCount=1, userX=None,
             userY=None, userW=None, userH=None, ignore=0, tile_face_position=1, face_angle=2.5, face_flags=4,
             face_direction_angle=-3.25, face_skin_score=0.625, face_key=1, initial_face_key=3, owner_service_key=None),
        dict(image_key=1, face_index=1, width=640.0, height=480.0, topLeftX=0.5, topLeftY=0.5, topRightX=0.625,
             topRightY=0.5, bottomLeftX=0.5, bottomLeftY=0.25, bottomRightX=0.625, bottomRightY=0.25, confidence=0.5,
             sharpness=0.0, dateCreated=0.0, exposureValue=0.0, rejected=1, faceCount=1, userX=None, userY=None,
             userW=None, userH=None, ignore=1, tile_face_position=0, face_angle=0.0, face_flags=0,
             face_direction_angle=0.0, face_skin_score=0.0, face_key=2, initial_face_key=2, owner_service_key=1),
        dict(image_key=2, face_index=0, width=None, height=None, topLeftX=None, topLeftY=None, topRightX=None,
             topRightY=None, bottomLeftX=None, bottomLeftY=None, bottomRightX=None, bottomRightY=None, confidence=None,
             sharpness=0.0, dateCreated=0.0, exposureValue=0.0, rejected=0, faceCount=0, userX=0.125, userY=0.25,
             userW=0.5, userH=0.375, ignore=0, tile_face_position=2, face_angle=0.0, face_flags=0,
             face_direction_angle=0.0, face_skin_score=0.0, face_key=4, initial_face_key=4, owner_service_key=0),
    ]
    blobs = [(1, 0, b"\x00\x01recog-one\xff", HIST), (1, 1, b"recog-two", None), (2, 0, None, None)]
    people = [
        dict(face_key=1, name="Zo\u00eb", email="zoe@example.com", key_image_key=1, full_name="Zo\u00eb Lind",
             similar_faces_cached=1, similar_faces_open=0, manual_order=3, detail_shows_faces=1),
        dict(face_key=2, name=None, email=None, key_image_key=0, full_name=None, similar_faces_cached=0,
             similar_faces_open=1, manual_order=999999, detail_shows_faces=0),
        dict(face_key=3, name="Caf\u00e9", email=None, key_image_key=0, full_name=None, similar_faces_cached=0,
             similar_faces_open=1, manual_order=999999, detail_shows_faces=0),
        dict(face_key=4, name="Bob", email=None, key_image_key=2, full_name=None, similar_faces_cached=0,
             similar_faces_open=1, manual_order=1, detail_shows_faces=0),
    ]
    person_attrs = {2: bytes.fromhex(attrs)} if version >= 103 else {}
    if version <= 100 and extra != "initial":
        for f in faces:
            f["initial_face_key"] = 0
    if version <= 101:
        for p in people:
            p["detail_shows_faces"] = 0
    externals = [(1, 1, 0, 77, b"svc-data", None), (1, 2, 0, 78, b"svc-data-2", "KEEP-UID"), (2, 2, 0, 79, None, None)]
    features = [(1, 0, i, i / 16.0, 1 - i / 16.0, 0.5 + i / 32.0) for i in range(11)]
    return faces, blobs, people, person_attrs, externals, features


def make(version, folder, attrs, extra=""):
    faces, blobs, people, person_attrs, externals, features = fixture(version, attrs, extra)
    db = connect(folder)
    df_cols = [c for c in DF_COLUMNS if not (c == "initial_face_key" and version <= 100 and extra != "initial")]
    blobs_inline = version <= 103
    if blobs_inline:
        df_cols = df_cols[:13] + ["recogBuffer", "histogram64Buffer"] + df_cols[13:]
    fn_cols = [c for c in FN_COLUMNS if not (c == "detail_shows_faces" and version <= 101)]
    if version == 103:
        fn_cols = fn_cols + ["attrs"]
    def decl(c, create):
        if c in ("recogBuffer", "histogram64Buffer", "attrs"):
            return c + " blob"
        m = re.search(r"[(,] " + c + r" ([a-z0-9 ]+?)(,|\);)", create.replace("(", "( "))
        return c + " " + m.group(1)
    db.execute("CREATE TABLE schema_version (version int)")
    db.execute("insert into schema_version values (?)", (version,))
    db.execute("CREATE TABLE detected_face (" + ", ".join(decl(c, GOLDEN[1]) for c in df_cols) + ")")
    db.execute("CREATE TABLE face_name (" + ", ".join(decl(c, GOLDEN[5]) for c in fn_cols) + ")")
    for sql in GOLDEN[2:5] + GOLDEN[6:8] + GOLDEN[16:21]:
        db.execute(sql)
    if version >= 104:
        for sql in GOLDEN[10:16] + GOLDEN[21:]:
            db.execute(sql)
    if version <= 104:
        db.execute("alter table detected_face_external rename to e_old")
        db.execute("CREATE TABLE detected_face_external (service_key int, image_key int, face_index int, album_key int, service_data blob)")
        db.execute("drop table e_old")
        for sql in GOLDEN[16:18]:
            db.execute(sql)
    if version >= 106:
        for sql in GOLDEN[8:10]:
            db.execute(sql)
    blob_by_face = {(b[0], b[1]): b for b in blobs}
    for f in faces:
        values = dict(f)
        if blobs_inline:
            b = blob_by_face[(f["image_key"], f["face_index"])]
            values["recogBuffer"], values["histogram64Buffer"] = b[2], b[3]
        db.execute(f"insert into detected_face ({', '.join(df_cols)}) values ({', '.join('?' * len(df_cols))})",
                   [values[c] for c in df_cols])
    if not blobs_inline:
        db.executemany("insert into detected_face_blob values (?, ?, ?, ?)", blobs)
    for p in people + [dict(face_key=5, name="Gone")]:
        values = dict(p, attrs=person_attrs.get(p["face_key"]))
        cols = [c for c in fn_cols if c in values]
        db.execute(f"insert into face_name ({', '.join(cols)}) values ({', '.join('?' * len(cols))})", [values[c] for c in cols])
    db.execute("delete from face_name where face_key = 5")
    if version >= 104:
        db.executemany("insert into face_name_blob values (?, ?)", [(p["face_key"], person_attrs.get(p["face_key"])) for p in people])
    for e in externals:
        cols = "service_key, image_key, face_index, album_key, service_data" + (", publication_uid" if version >= 105 else "")
        db.execute(f"insert into detected_face_external ({cols}) values ({', '.join('?' * len(cols.split(',')))})",
                   e if version >= 105 else e[:5])
    db.executemany("insert into face_feature values (?, ?, ?, ?, ?, ?)", features)
    db.execute("insert into face_external values (1, 1, 'ref-one')")
    db.executemany("insert into upgrade_detect values (?, ?)", [(1, 1), (2, 0)])
    db.commit()
    db.close()


UUID = re.compile(r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")


def show(value):
    if isinstance(value, bytes):
        return "x'" + value.hex() + "'"
    if isinstance(value, str) and UUID.match(value):
        return "<uuid>"
    return repr(value)


def print_rows(table, rows):
    for row in rows:
        print(table, " ".join(show(v) for v in row))


def rows(folder):
    db = connect(folder)
    print_rows("detected_face", db.execute(f"select {', '.join(DF_COLUMNS)} from detected_face order by image_key, face_index"))
    print_rows("detected_face_blob", db.execute("select * from detected_face_blob order by image_key, face_index"))
    print_rows("face_name", db.execute(f"select {', '.join(FN_COLUMNS)} from face_name order by face_key"))
    print_rows("face_name_blob", db.execute("select * from face_name_blob order by face_key"))
    print_rows("detected_face_external", db.execute("select * from detected_face_external order by album_key"))
    print_rows("face_feature", db.execute("select * from face_feature order by image_key, face_index, feature_index"))
    print_rows("face_external", db.execute("select * from face_external"))
    print_rows("upgrade_detect", db.execute("select * from upgrade_detect order by image_key"))
    print("version", db.execute("select version from schema_version").fetchall())


def expected_rows(version, attrs, extra=""):
    faces, blobs, people, person_attrs, externals, features = fixture(version, attrs, extra)
    print_rows("detected_face", [[f[c] for c in DF_COLUMNS] for f in faces])
    print_rows("detected_face_blob", blobs)
    print_rows("face_name", [[p[c] for c in FN_COLUMNS] for p in people])
    print_rows("face_name_blob", [(p["face_key"], person_attrs.get(p["face_key"])) for p in people])
    stored_uid = lambda e: e[5] if version >= 105 else None
    uid = lambda e: "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA" if e[4] is not None and stored_uid(e) is None else stored_uid(e)
    print_rows("detected_face_external", [e[:5] + (uid(e),) for e in externals])
    print_rows("face_feature", features)
    print_rows("face_external", [(1, 1, "ref-one")])
    print_rows("upgrade_detect", [(1, 1), (2, 0)])
    print("version", [(109,)])


def backup_rows(path):
    with open(path, "rb") as f:
        data = plistlib.load(f)
    def norm(v):
        if isinstance(v, dict):
            return "{" + ", ".join(f"{k}: {norm(v[k])}" for k in sorted(v)) + "}"
        if isinstance(v, list):
            return "[" + ", ".join(norm(x) for x in v) + "]"
        return show(v)
    print(norm(data))


def first_integer(folder, sql, arguments):
    db = sqlite3.connect(os.path.join(folder, "face.db"))
    row = db.execute(sql, arguments).fetchone()
    db.close()
    print(row[0] if row and row[0] is not None else 0)


def main(argv):
    command = argv[1]
    if command == "face-index":
        first_integer(argv[2], "select face_index from detected_face where image_key = ? and face_key = ? "
                      "order by rowid", (int(argv[3]), int(argv[4])))
        return
    if command == "tile-position":
        first_integer(argv[2], "select tile_face_position from detected_face where image_key = ? and face_index = ?",
                      (int(argv[3]), int(argv[4])))
        return
    if command == "golden-make":
        golden_make(argv[2])
    elif command == "golden-check":
        golden_check(argv[2])
    elif command == "fingerprint":
        fingerprint(argv[2])
    elif command == "make":
        make(int(argv[2]), argv[3], argv[4], argv[5] if len(argv) > 5 else "")
    elif command == "rows":
        rows(argv[2])
    elif command == "expected-rows":
        expected_rows(int(argv[2]), argv[3], argv[4] if len(argv) > 4 else "")
    elif command == "backup-rows":
        backup_rows(argv[2])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
