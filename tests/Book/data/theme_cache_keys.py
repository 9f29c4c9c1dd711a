#!/usr/bin/python3
# Reads a theme cache keyed archive with plistlib and prints what it holds:
# the top-level keys in order of the key list, CBCVersion, ThemeLangage, the
# number of collections, the search folders and, for each bundle of the
# global registry (collection 12), its CBBundlePath, CBName and CBRanking.
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
assert archive["$archiver"] == "NSKeyedArchiver"
objects = archive["$objects"]


def resolve(value):
    while isinstance(value, plistlib.UID):
        value = objects[value.data]
    if isinstance(value, dict) and "NS.keys" in value:
        return {resolve(k): resolve(v) for k, v in zip(value["NS.keys"], value["NS.objects"])}
    if isinstance(value, dict) and "NS.objects" in value:
        return [resolve(v) for v in value["NS.objects"]]
    return value


root = resolve(archive["$top"]["root"])
print("keys", " ".join(sorted(root)))
print("version", root["CBCVersion"])
print("language", root["ThemeLangage"])
print("collections", len(root["CBCCollections"]))
for path in sorted(root["CBCThemePaths"]):
    print("folder", path)
registry = root["CBCCollections"][12]
for identifier in sorted(registry):
    bundle = registry[identifier]
    print("bundle", identifier, bundle["CBBundlePath"].rsplit("/", 1)[-1], bundle.get("CBName"), bundle["CBRanking"])
