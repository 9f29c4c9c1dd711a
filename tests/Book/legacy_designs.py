#!/usr/bin/env python3
"""Prints the designs old books name ("Page-..." tags) of every theme bundle
in a folder, read with plistlib from the bundles' DesignPrototype.plist and
Implementation.plist: one line per design, bundles and designs in order,

  BUNDLE TAG PHOTOS TEXTS shown|hidden

PHOTOS and TEXTS count the design's photo and text elements; "shown" when
the design is among the visible designs.

  legacy_designs.py THEMES
"""

import os
import plistlib
import sys


def main():
    themes = sys.argv[1]
    for bundle in sorted(os.listdir(themes)):
        resources = os.path.join(themes, bundle, "Contents", "Resources")
        try:
            with open(os.path.join(resources, "DesignPrototype.plist"), "rb") as f:
                prototype = plistlib.load(f)
        except FileNotFoundError:
            continue
        try:
            with open(os.path.join(resources, "Implementation.plist"), "rb") as f:
                visible = plistlib.load(f).get("VisiblePageDesigns", [])
        except FileNotFoundError:
            visible = []
        for page in prototype.get("Pages", []):
            tag = page.get("PageDesignTag", "")
            if not tag.startswith("Page-"):
                continue
            classes = [e.get("Class") for e in page.get("Elements", [])]
            print(bundle, tag, classes.count("KRImageElement"), classes.count("KRTextElement"),
                  "shown" if tag in visible else "hidden")


if __name__ == "__main__":
    main()
