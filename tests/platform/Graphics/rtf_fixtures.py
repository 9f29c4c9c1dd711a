#!/usr/bin/env python3
"""RTF documents written by hand, with the characters and runs a reader must
find in them.

Usage: rtf_fixtures.py OUTDIR. Writes NAME.rtf and NAME.json for each case;
the JSON holds "text" and "runs", each run {"start", "length", "font", "size",
"colour" ([r, g, b] bytes or null), "underline", "align" (null when no
paragraph style), "minLine", "maxLine"}, offsets in UTF-16 code units.
"""
import json
import os
import sys


def u16len(s):
    return len(s.encode("utf-16-le")) // 2


def cp1252_escaped(s):
    out = []
    for ch in s:
        if ch in "\\{}":
            out.append("\\" + ch)
        elif ord(ch) < 0x80:
            out.append(ch)
        else:
            out.append("".join("\\'%02x" % b for b in ch.encode("cp1252")))
    return "".join(out)


def unicode_escaped(s, fallback="?"):
    out = []
    for unit in range(0, len(s.encode("utf-16-le")), 2):
        v = int.from_bytes(s.encode("utf-16-le")[unit:unit + 2], "little")
        out.append("\\u%d%s" % (v - 65536 if v >= 32768 else v, fallback))
    return "".join(out)


def run(text, font="Helvetica", size=12, colour=None, underline=False, align=None, min_line=0, max_line=0):
    return dict(text=text, font=font, size=size, colour=colour, underline=underline, align=align,
                minLine=min_line, maxLine=max_line)


def expected(runs):
    text, out, at = "", [], 0
    for r in runs:
        n = u16len(r["text"])
        item = {k: v for k, v in r.items() if k != "text"}
        item.update(start=at, length=n)
        out.append(item)
        text += r["text"]
        at += n
    return {"text": text, "runs": out}


HEAD = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"


def tables():
    rtf = (HEAD +
           "{\\fonttbl{\\f0\\fswiss\\fcharset0 Helvetica;}{\\f1\\froman\\fcharset0 Times-Roman"
           "{\\*\\panose 02020603050405020304};}\\f2\\fmodern Courier;}\n"
           "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}\n"
           "\\pard\\f0\\fs24 Plain \\f1\\fs36\\cf1 red serif \\f2\\fs20\\cf2\\b bold blue "
           "\\b0\\i\\ul under\\ulnone\\i0\\cf0\\f0\\fs24  back}")
    return rtf, [run("Plain "), run("red serif ", "Times-Roman", 18, [255, 0, 0]),
                 run("bold blue ", "Courier-Bold", 10, [0, 128, 255]),
                 run("under", "Courier-Italic", 10, [0, 128, 255], True), run(" back")]


def codepage():
    words = "Caf\u00e9 \u20ac5 \u201cquoted\u201d \u2014 na\u00efve \u0152uvre {braces} back\\slash"
    return HEAD + "{\\fonttbl\\f0\\fnil Helvetica;}\n\\f0\\fs24 " + cp1252_escaped(words) + "}", [run(words)]


def unicode():
    face = "\U0001F600"
    rtf = (HEAD + "{\\fonttbl\\f0\\fnil Helvetica;}\n\\f0\\fs24\\uc1 " + unicode_escaped("\u0416\u4e2d" + face) +
           " {\\uc2 " + unicode_escaped("\u00e9", "\\'3f\\'3f") + "}" + "\\uc0 " + unicode_escaped("\u00df", "") + "}")
    return rtf, [run("\u0416\u4e2d" + face + " \u00e9\u00df")]


def nested():
    rtf = (HEAD + "{\\fonttbl\\f0\\fnil Helvetica;}\n{\\colortbl;\\red10\\green20\\blue30;}\n"
           "{\\info{\\title Hidden title}{\\author Nobody}}{\\*\\generator skipped;}"
           "\\pard\\qc\\sl-280\\slmult0\\f0\\fs24 {\\b bold {\\i both {\\cf1 deep}} bold}\\par\n"
           "\\pard\\qr\\sl360\\slmult0 {\\*\\unknown gone}right\\par\n\\pard plain}")
    centred = dict(align=2, min_line=14, max_line=14)
    return rtf, [run("bold ", "Helvetica-Bold", **centred), run("both ", "Helvetica-BoldItalic", **centred),
                 run("deep", "Helvetica-BoldItalic", colour=[10, 20, 30], **centred),
                 run(" bold", "Helvetica-Bold", **centred), run("\n", **centred),
                 run("right\n", align=1, min_line=18), run("plain")]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, make in [("tables", tables), ("codepage", codepage), ("unicode", unicode), ("nested", nested)]:
        rtf, runs = make()
        with open(os.path.join(out, name + ".rtf"), "w", encoding="ascii") as f:
            f.write(rtf)
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(expected(runs), f)


if __name__ == "__main__":
    main()
