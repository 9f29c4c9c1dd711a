#!/usr/bin/env python3
"""Summarises a "Metadata Backup" folder with python's own plist reader, one
fact per line, so that the tests compare it with facts written by hand."""
import os
import plistlib
import sys

root = os.path.join(sys.argv[1], "Metadata Backup")
STATE = {"schemaNeedsBackup", "globalsNeedBackup", "keywordsNeedBackup", "albumsNeedingBackup",
         "photosNeedingBackup", "eventsNeedingBackup", "placesNeedingBackup", "userPlacesNeedingBackup",
         "gpsTracksNeedingBackup"}


def load(rel):
    with open(os.path.join(root, rel), "rb") as f:
        data = f.read()
    assert data.startswith(b"bplist00"), rel
    return plistlib.loads(data)


lines = []
print = lines.append  # noqa: A001 - collected, then written in order
for dirpath, dirs, files in sorted(os.walk(root)):
    dirs.sort()
    for name in sorted(files):
        rel = os.path.relpath(os.path.join(dirpath, name), root)
        if not name.endswith(".krmeta"):
            print(f"{rel} (not a backup file)")
            continue
        value = load(rel)
        if rel.startswith("Photos/"):
            keys = ",".join(sorted(value))
            actions = "".join(f" action={a['primaryKey']}:{a['photo']}:{a.get('other', '')}"
                              for a in value.get("SqPhotoActions", []))
            print(f"{rel} key={value['SqPhotoInfo']['primaryKey']} entries={keys} "
                  f"keywords={'|'.join(value.get('Keywords', []))} images={len(value.get('SqFileImages', []))}{actions}")
        elif rel.startswith("Albums/"):
            print(f"{rel} photos={value.get('photos', '')} kinds={','.join(sorted(k for k in value if k != 'photos'))} "
                  f"password={'publishPassword' in value.get('SqPublishedAlbum', {})}")
        elif rel.startswith("Events/"):
            tracks = f" tracks={value['gps tracks']}" if "gps tracks" in value else ""
            print(f"{rel} key={value['SqEvent']['primaryKey']}{tracks}")
        elif rel.startswith("Places/"):
            names = "|".join(f"{n['language']}:{n['string']}" for n in value.get("SqPlaceNames", []))
            print(f"{rel} key={value['SqPlace']['primaryKey']} entries={','.join(sorted(value))} names={names}")
        elif rel.startswith("User Places/"):
            print(f"{rel} key={value['SqUserPlace']['primaryKey']} name={value['SqUserPlace'].get('name', '')}")
        elif rel.startswith("GPS Tracks/"):
            print(f"{rel} key={value['SqGpsTrack']['primaryKey']} name={value['SqGpsTrack'].get('name', '')}")
        elif rel == "Keywords.krmeta":
            print(f"{rel} " + ",".join(f"{k['primaryKey']}:{k.get('title', '')}" for k in value))
        elif rel == "Globals.krmeta":
            print(f"{rel} state={sorted(STATE & set(value))} backupComplete={'backupComplete' in value}")
        elif rel == "BackupStatus.krmeta":
            print(f"{rel} complete={value['Initial Backup Complete']} message={value['Message']}")
        elif rel == "Schema.krmeta":
            print(f"{rel} version={value['SchemaVersion']}")
        else:
            print(rel)

for line in sorted(lines):
    sys.stdout.write(line + "\n")
