#!/usr/bin/env python3
"""Writes a small linear-RAW DNG from its byte layout (TIFF 6 with the DNG
tags) and the as-shot white's CIE xy worked from its AsShotNeutral and
ColorMatrix1: XYZ = ColorMatrix1^-1 . AsShotNeutral, x = X / (X + Y + Z).

Usage: dng_oracle.py OUTDIR. Writes linear.dng and white.txt ("x y").
"""
import os
import struct
import sys

import numpy as np

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
W, H = 32, 24  # the decoder takes nothing under 22 pixels a side
color_matrix = np.array([[0.9, -0.3, -0.1], [-0.4, 1.3, 0.1], [-0.05, 0.2, 0.6]])
neutral = np.array([0.5, 1.0, 0.7])
rng = np.random.default_rng(7)
pixels = rng.integers(1000, 30000, size=(H, W, 3), dtype=np.uint16)
# The top-left 2 x 2 pixels are grey under the as-shot light: the neutral x 20000.
pixels[0:2, 0:2] = (neutral * 20000).astype(np.uint16)

SHORT, LONG, ASCII, BYTE, RATIONAL, SRATIONAL = 3, 4, 2, 1, 5, 10
data = pixels.astype("<u2").tobytes()
tags = []  # (tag, type, count, payload bytes)


def add(tag, kind, values):
    if kind == ASCII:
        payload = values.encode() + b"\0"
        count = len(payload)
    elif kind in (RATIONAL, SRATIONAL):
        fmt = "<II" if kind == RATIONAL else "<ii"
        payload = b"".join(struct.pack(fmt, int(round(v * 10000)), 10000) for v in values)
        count = len(values)
    else:
        fmt = {SHORT: "<H", LONG: "<I", BYTE: "<B"}[kind]
        payload = b"".join(struct.pack(fmt, v) for v in values)
        count = len(values)
    tags.append((tag, kind, count, payload))


add(254, LONG, [0])
add(256, LONG, [W])
add(257, LONG, [H])
add(258, SHORT, [16, 16, 16])
add(259, SHORT, [1])
add(262, SHORT, [34892])
add(271, ASCII, "Kestro")
add(272, ASCII, "Linear Test")
add(273, LONG, [0])  # strip offset, patched below
add(274, SHORT, [1])
add(277, SHORT, [3])
add(278, LONG, [H])
add(279, LONG, [len(data)])
add(284, SHORT, [1])
add(50706, BYTE, [1, 4, 0, 0])
add(50708, ASCII, "Kestro Linear Test")
add(50721, SRATIONAL, color_matrix.ravel().tolist())
add(50728, RATIONAL, neutral.tolist())
add(50778, SHORT, [21])
tags.sort()

ifd_offset = 8
ifd_size = 2 + 12 * len(tags) + 4
extra = ifd_offset + ifd_size
blobs = b""
entries = []
strip_offset_index = None
for i, (tag, kind, count, payload) in enumerate(tags):
    if len(payload) <= 4:
        entries.append(struct.pack("<HHI", tag, kind, count) + payload.ljust(4, b"\0"))
    else:
        entries.append(struct.pack("<HHII", tag, kind, count, extra + len(blobs)))
        blobs += payload
        if len(blobs) % 2:
            blobs += b"\0"
    if tag == 273:
        strip_offset_index = i
strip_offset = extra + len(blobs)
entries[strip_offset_index] = struct.pack("<HHII", 273, LONG, 1, strip_offset)
with open(os.path.join(out, "linear.dng"), "wb") as f:
    f.write(b"II*\0" + struct.pack("<I", ifd_offset))
    f.write(struct.pack("<H", len(tags)) + b"".join(entries) + struct.pack("<I", 0))
    f.write(blobs)
    f.write(data)

# The values as the file stores them (four decimals).
cm = np.round(color_matrix * 10000) / 10000
n = np.round(neutral * 10000) / 10000
xyz = np.linalg.solve(cm, n)
with open(os.path.join(out, "white.txt"), "w") as f:
    f.write("%.9f %.9f\n" % (xyz[0] / xyz.sum(), xyz[1] / xyz.sum()))
