#!/usr/bin/env python3
"""The histogram of a 100 x 1000 screen image of 5 x 5 blocks: the editor
counts an eighth-size copy, here 20 x 200 (20 pixels wide at least), so
every counted pixel is one block's value.

Usage: histogram_oracle.py OUTDIR. Writes src.u8 (A, R, G, B bytes, top row
first) and counts.txt (four lines of 256 counts: alpha, red, green, blue).
"""
import os
import sys

import numpy as np

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(32)
blocks = rng.integers(0, 256, size=(200, 20, 3), dtype=np.uint8)
argb = np.full((200, 20, 4), 255, dtype=np.uint8)
argb[..., 1:] = blocks
src = np.repeat(np.repeat(argb, 5, axis=0), 5, axis=1)
src.tofile(os.path.join(out, "src.u8"))
with open(os.path.join(out, "counts.txt"), "w") as f:
    for c in range(4):
        f.write(" ".join(str(v) for v in np.bincount(argb[..., c].ravel(), minlength=256)) + "\n")
