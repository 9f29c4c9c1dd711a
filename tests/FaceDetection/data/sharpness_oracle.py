#!/usr/bin/env python3
"""Sharpness of two-tone grey images, computed with numpy from the rules of
the face measurements (blur steps, mean differences, the ratio by the shorter
side); an outside reading for the face store tests.

  sharpness_oracle.py SIDE...   one line per side: the sharpness of the image
                                two_tone(SIDE, SIDE) (see below)
"""
import sys

import numpy as np


def two_tone(width, height):
    """200 where x < width/2 differs from y < height/3, else 40."""
    x = np.arange(width)[None, :] < width // 2
    y = np.arange(height)[:, None] < height // 3
    return np.where(x != y, 200, 40).astype(np.int64)


def blur(src, d):
    h, w = src.shape
    d = min(d, min(w, h) // 2)
    xs = np.arange(w)
    ys = np.arange(h)
    out = np.zeros_like(src)
    for dy, wy in ((-d, 1), (0, 2), (d, 1)):
        rows = np.clip(ys + dy, 0, h - 1)
        for dx, wx in ((-d, 1), (0, 2), (d, 1)):
            cols = np.clip(xs + dx, 0, w - 1)
            out += wy * wx * src[rows][:, cols]
    return (out + 8) >> 4


def sharpness(img):
    h, w = img.shape
    m = min(w, h)
    s = []
    previous = img
    for k in range(7 if m >= 256 else 6):
        b = blur(previous, 1 << k)
        s.append(np.abs(previous - b).sum() / (w * h))
        previous = b
    s1, s2, s3, s4, s5, s6 = s[:6]
    if m < 64:
        r = min(s1, s2) / max(s3, s4, 3) * 0.4
    elif m < 128:
        r = min(s1, s2, s3) / max(s4, s5, 3) * 0.7
    elif m < 256:
        r = min(s2, s3, s4) / max(s4, s5, s6, 3)
    else:
        r = min(s2, s3, s4) / max(s5, s6, s[6], 3)
    return min(5 * r, 1.0)


if __name__ == "__main__":
    for side in sys.argv[1:]:
        n = int(side)
        print("%.9f" % sharpness(two_tone(n, n)))
