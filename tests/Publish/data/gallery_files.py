#!/usr/bin/env python3
"""The gallery's album files as other programs read and write them.

gallery_files.py read-album PATH   album.xml read with plistlib: the album's
                                    name and photo count, then per photo its
                                    publication ID, upload name and title
gallery_files.py read-feed PATH    feed.xml read with feedparser: the feed's
                                    title and item count, then per item its
                                    guid, link, thumbnail and title
gallery_files.py write-album PATH  an album.xml written with plistlib: five
                                    photos, three of them with names that are
                                    no file name ("..", "a/b", "")
Lines are tab-separated.
"""
import plistlib
import sys

command, path = sys.argv[1:3]

if command == "read-album":
    with open(path, "rb") as f:
        album = plistlib.load(f)
    photos = album["photos"]
    print("%s\t%d" % (album["properties"].get("KRHPublishSetNameKey"), len(photos)))
    for p in photos:
        print("%s\t%s\t%s" % (p["KRHPublicationUIDKey"], p["KRHPublishPhotoUploadPath"],
                              p.get("KRHPublishPhotoTitleKey", "")))
elif command == "read-feed":
    import feedparser
    feed = feedparser.parse(path)
    if feed.bozo:
        sys.exit("not a well-formed feed: %s" % feed.bozo_exception)
    print("%s\t%d" % (feed.feed.title, len(feed.entries)))
    for e in feed.entries:
        print("%s\t%s\t%s\t%s" % (e.id, e.link, e.media_thumbnail[0]["url"], e.title))
elif command == "write-album":
    names = ["kept-1", "..", "a/b", "", "kept-2"]
    photos = [{"KRHPublicationUIDKey": "p%d" % i, "KRHPublishPhotoUploadPath": n,
               "KRHPublishPhotoTitleKey": "Title %d" % i, "KRHPublishPhotoExistingSizesKey": 4 | 32,
               "SomeOtherKey": "dropped"} for i, n in enumerate(names)]
    album = {"properties": {"KRHPublishSetNameKey": "Written by Python", "KRHPublishSetVersionKey": 7,
                            "UnknownAlbumKey": 1},
             "photos": photos}
    with open(path, "wb") as f:
        plistlib.dump(album, f, fmt=plistlib.FMT_XML)
else:
    sys.exit("unknown command " + command)
