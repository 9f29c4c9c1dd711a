#!/usr/bin/env python3
"""Writes a media-RSS feed of twelve items to argv[1] (eight images, two audio
enclosures, one item without any image, one image given by a relative path in
the description), then reads it back with feedparser and prints, one line per
item that shows an image, its guid, image address and title, tab-separated."""
import sys
from urllib.parse import urljoin

import feedparser

FEED_URL = "http://feeds.example.test/photos/feed.xml"
MEDIA = "http://search.yahoo.com/mrss/"

items = []
for i in range(5):
    items.append(f'<item><title>Enclosed {i}</title><guid>enc-{i}</guid>'
                 f'<enclosure url="http://img.example.test/e{i}.jpg" type="image/jpeg" length="1"/></item>')
for i in range(2):
    items.append(f'<item><title>Media {i}</title><guid>media-{i}</guid>'
                 f'<media:content url="http://img.example.test/m{i}.png" type="image/png"/></item>')
items.append('<item><title>Upper</title><guid>upper</guid>'
             '<enclosure url="http://img.example.test/u.jpg" type="IMAGE/JPEG" length="1"/></item>')
for i in range(2):
    items.append(f'<item><title>Song {i}</title><guid>audio-{i}</guid>'
                 f'<enclosure url="http://snd.example.test/s{i}.mp3" type="audio/mpeg" length="1"/>'
                 f'<media:content url="http://img.example.test/cover{i}.jpg" type="image/jpeg"/></item>')
items.append('<item><title>Words</title><guid>none</guid><description>no picture here</description></item>')
items.append('<item><title>Relative</title><guid>relative</guid>'
             '<description>&lt;p&gt;&lt;img src="pics/r.jpg"/&gt;&lt;/p&gt;</description></item>')

feed = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<rss version="2.0" xmlns:media="{MEDIA}"><channel><title>Twelve</title>'
        '<link>http://feeds.example.test/photos/</link>' + "".join(items) + '</channel></rss>\n')
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write(feed)

parsed = feedparser.parse(sys.argv[1])
for e in parsed.entries:
    image = None
    enclosures = e.get("enclosures", [])
    if enclosures:
        kind = enclosures[0].get("type", "")
        if "image" not in kind.lower():
            continue
        image = enclosures[0]["href"]
    if image is None and e.get("media_content"):
        image = e.media_content[0]["url"]
    if image is None and "src=" in e.get("summary", ""):
        src = e.summary.split('src="')[1].split('"')[0]
        image = urljoin(FEED_URL, src)
    if image:
        print(f"{e.id}\t{image}\t{e.title}")
