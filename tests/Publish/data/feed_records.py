#!/usr/bin/env python3
"""Writes a media-RSS feed of forty items to argv[1]: dates in GMT, with a
numeric offset, in EST in winter, before 2001 and missing; entities and
character references, CDATA, nested markup and white space in texts;
non-ASCII (accents, CJK, a character beyond the BMP); missing guids, titles,
links, descriptions, categories and thumbnails. Then reads the bytes back
with xml.etree and prints one line per item, the fields the feed reader
takes, tab-separated, in this order: guid, image, preview, title, link,
comments, keywords ("|" between them), version, photo date, latest date.
Missing: "<nil>". Dates are seconds since 2001-01-01 00:00 UTC. Tabs, line
feeds and backslashes in values are written as \\t, \\n and \\\\."""
import re
import sys
import xml.etree.ElementTree as ET
from email.utils import parsedate_to_datetime

MEDIA = "http://search.yahoo.com/mrss/"
REFERENCE = 978307200  # 2001-01-01 00:00:00 UTC, in Unix seconds

DATES = ["Tue, 10 Jun 2008 04:00:00 GMT", "Fri, 29 Feb 2008 23:15:30 +0200", "Thu, 15 Jan 2009 08:30:00 EST",
         "Sun, 31 Dec 2000 23:59:59 GMT", "Mon, 01 Jan 2001 00:00:07 GMT", "Sat, 01 Mar 2031 12:00:00 -0930",
         None]
TITLES = ["Photo {i} &amp;amp; more", "Caf&#233; \u6771\u4eac \U0001F389 {i}", "a<b>x{i}</b>c",
          "<![CDATA[<i>raw</i> & co {i}]]>", "   ", "x &amp;lt; y &#x26;gt; {i}", None]
DESCRIPTIONS = ["&lt;b&gt;Words&lt;/b&gt; for {i}", "&lt;p&gt;one&lt;/p&gt;two {i}", "plain \u00e9t\u00e9 {i}",
                "&lt;p&gt;last&lt;/p&gt;", None]
CATEGORIES = [["sea", "sky"], ["\u00e9t\u00e9"], [], ["a b", "c/d", "\u00fc"]]


def item(i):
    parts = ["<item>"]
    title = TITLES[i % len(TITLES)]
    if title is not None:
        parts.append(f"<title>{title.format(i=i)}</title>")
    if i % 5 != 0:
        parts.append(f"<guid>g-{i}</guid>")
    date = DATES[i % len(DATES)]
    if date is not None:
        parts.append(f"<pubDate>{date}</pubDate>")
    if i % 3 != 0:
        parts.append(f"<link>http://site.test/{i}?a=1&amp;b=2</link>")
    description = DESCRIPTIONS[i % len(DESCRIPTIONS)]
    if description is not None:
        parts.append(f"<description>{description.format(i=i)}</description>")
    for c in CATEGORIES[i % len(CATEGORIES)]:
        parts.append(f"<category>{c}</category>")
    if i % 4 == 3:
        parts.append(f'<media:content url="http://img.example.test/c{i}.png" type="image/png"/>')
    else:
        parts.append(f'<enclosure url="http://img.example.test/p{i}.jpg?imgmax=800" type="image/jpeg"/>')
    if i % 7 != 6:
        parts.append(f'<media:thumbnail url="http://img.example.test/t{i}.jpg"/>')
    parts.append("</item>")
    return "".join(parts)


def unescaped(s):
    """The five markup entities and character references, as the reader
    replaces them in texts that are themselves markup."""
    names = {"amp": "&", "lt": "<", "gt": ">", "quot": '"', "apos": "'"}

    def one(m):
        name = m.group(1)
        if name in names:
            return names[name]
        if name.startswith("#x") or name.startswith("#X"):
            return chr(int(name[2:], 16))
        return chr(int(name[1:]))
    return re.sub(r"&(amp|lt|gt|quot|apos|#[0-9]+|#[xX][0-9a-fA-F]+);", one, s)


def without_tags(s):
    out, at = s, s.find("<")
    while at != -1:
        if out.startswith("</p>", at) and at + 4 < len(out):
            out = out[:at] + "\n" + out[at + 4:]
        else:
            close = out.find(">", at)
            if close == -1:
                break
            out = out[:at] + out[close + 1:]
        at = out.find("<", at)
    return out


def string_value(e):
    """The element's text as the reader's XML tree holds it: its text
    descendants that are not white space alone, joined."""
    pieces = []

    def walk(x):
        if x.text and x.text.strip(" \t\r\n"):
            pieces.append(x.text)
        for c in x:
            walk(c)
            if c.tail and c.tail.strip(" \t\r\n"):
                pieces.append(c.tail)
    walk(e)
    return "".join(pieces)


def seconds(text):
    if text is None:
        return None
    return int(parsedate_to_datetime(text).timestamp()) - REFERENCE


def record(e):
    ns = {"media": MEDIA}
    enclosure = e.find("enclosure")
    content = e.find("media:content", ns)
    image = (enclosure.get("url").split("?imgmax=")[0] if enclosure is not None else content.get("url"))
    thumbnail = e.find("media:thumbnail", ns)
    title = e.find("title")
    guid = e.find("guid")
    date = e.find("pubDate")
    link = e.find("link")
    description = e.find("description")
    comments = unescaped(without_tags(string_value(description))) if description is not None else ""
    categories = [string_value(c) for c in e.findall("category")]
    date_text = string_value(date) if date is not None else None
    instant = seconds(date_text)
    version = None if instant is None else min(max(instant, 0), 4294967295)
    return [string_value(guid) if guid is not None else image,
            image,
            thumbnail.get("url") if thumbnail is not None else None,
            unescaped(string_value(title)) if title is not None else None,
            string_value(link) if link is not None else None,
            comments or None,
            "|".join(categories) if categories else None,
            version, instant,
            date_text if date_text is not None else image]


def shown(value):
    if value is None:
        return "<nil>"
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


feed = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<rss version="2.0" xmlns:media="{MEDIA}"><channel><title>Forty</title>'
        '<link>http://feeds.example.test/photos/</link>' + "".join(item(i) for i in range(40)) +
        '</channel></rss>\n')
data = feed.encode("utf-8")
with open(sys.argv[1], "wb") as f:
    f.write(data)

channel = ET.fromstring(data).find("channel")
for e in channel.findall("item"):
    print("\t".join(shown(v) for v in record(e)))
