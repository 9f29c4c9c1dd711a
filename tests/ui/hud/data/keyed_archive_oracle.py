#!/usr/bin/env python3
# Reads a keyed archive with the standard library's binary property-list
# reader and prints, one line each: the archiver name, the root object's
# class chain, and every key of the root object with its value (UIDs are
# followed one level: numbers inside an array, class names of objects).
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
objects = archive["$objects"]


def show(value):
    if isinstance(value, plistlib.UID):
        target = objects[value.data]
        if target == "$null":
            return "nil"
        if isinstance(target, dict) and "$class" in target:
            name = objects[target["$class"].data]["$classname"]
            if "NS.objects" in target:
                return name + "[" + ",".join(show(u) for u in target["NS.objects"]) + "]"
            return name
        return repr(target)
    if isinstance(value, float):
        return "%.6g" % value
    return repr(value)


print("archiver", archive["$archiver"], archive["$version"])
root = objects[archive["$top"]["root"].data]
print("classes", ",".join(objects[root["$class"].data]["$classes"]))
for key in sorted(k for k in root if k != "$class"):
    print(key, show(root[key]))
