#!/usr/bin/env python3
"""The one-click enhance of an 8-bit photo without faces, computed from the
documented statistics and rules with numpy (single precision where the
statistics are single precision; bins of equal count are taken lowest
first).

Usage: enhance_oracle.py OUTDIR. Writes src.u8 (256 x 256, A, R, G, B, top
row first) and expected.txt: black white saturation shadows highlights
(black and white as 0-255 levels, -1 for an adjustment not applied).
"""
import math
import os
import sys

import numpy as np

f32 = np.float32
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(132)
W = H = 256
grey = rng.integers(10, 121, size=(H, W, 1))
noise = rng.integers(-8, 9, size=(H, W, 3))
rgb = np.clip(grey + noise + np.array([10, 0, 0]), 0, 255).astype(np.uint8)  # dark, a little warm
src = np.empty((H, W, 4), np.uint8)
src[..., 0] = 255
src[..., 1:] = rgb
src.tofile(os.path.join(out, "src.u8"))

L = np.zeros(256, np.int64); S = np.zeros(256, np.int64); MX = np.zeros(256, np.int64); MN = np.zeros(256, np.int64)
n = 0
lsum = 0.0
for y in range(4, H, 4):
    for x in range(0, W, 4):
        r, g, b = (int(v) for v in rgb[y, x])
        s = r + g + b
        l = f32(f32(s) * f32(0.33333334))
        n += 1
        lsum += float(l)
        L[min(255, int(f32(l + f32(0.25))))] += 1
        hi, lo = max(r, g, b), min(r, g, b)
        S[255 if hi + lo == 0 else max(0, min(255, int(f32(f32(hi - lo) * f32(255)) / f32(hi + lo))))] += 1
        MX[hi] += 1
        MN[lo] += 1
m = lsum / n


def cumulative(h, total):
    scale = f32(1) / f32(total) if total > 0 else f32(1)
    c = np.zeros(256, np.float32)
    c[0] = f32(h[0]) * scale
    for i in range(1, 256):
        c[i] = f32(c[i - 1] + f32(h[i]) * scale)
    return c


def by_count(h):
    return sorted(range(256), key=lambda i: -h[i])


def peak_bin(h):
    return sorted(float(i) for i in by_count(h)[:6])[3]


def peak_stats(h):
    copy = [int(v) for v in h]
    mean = f32(f32(sum(h)) / f32(256))
    top85 = by_count(h)[:85]
    centre = (min(top85) + max(top85)) * 0.5
    peak = peak_bin(h)
    for _ in range(2):
        level = int(math.trunc(float(f32(mean * f32(0.65)))))
        start, below, b = int(peak), 0, int(peak)
        while below < 3 and b <= 255 and b < peak + 50:
            if h[b] < mean:
                below += 1
            copy[b] = level
            b += 1
        below, b = 0, start
        while below < 3 and b > 0:
            if h[b] < mean:
                below += 1
            copy[b] = level
            b -= 1
        mean = f32(f32(sum(copy)) / f32(256))
    return peak, centre, peak_bin(copy)


def kth_bottom(h, k, t):
    c = 0
    for b in range(256):
        if h[b] > t:
            c += 1
            if c == k:
                return b
    return -1


def kth_top(h, k, t):
    c = 0
    for b in range(255, -1, -1):
        if h[b] > t:
            c += 1
            if c == k:
                return 255 - b
    return -1


def q(c, p):
    for b in range(256):
        if c[b] >= f32(p):
            return b - 1
    return 255


def u(c, v):
    b = 255
    while b > 0 and c[b] > f32(v):
        b -= 1
    return b + 1


CL, CMX, CMN = cumulative(L, n), cumulative(MX, n), cumulative(MN, n)
d = kth_top(L, 3, 0.001 * n)
whiteL = 255 if d < 0 else math.trunc(255 - 0.999 * d)
d = kth_top(MX, 3, 0.001 * n)
whiteM = 255 if d < 0 else math.trunc(255 - 0.99 * d)
blackL = max(0, kth_bottom(L, 3, 0.0005 * n))
black = min(120, math.trunc(0.78 * min(blackL, math.trunc(0.85 * q(CMN, 0.04)), q(CL, 0.045), q(CMX, 0.01))))
peak, centre, peak2 = peak_stats(L)
top, bottom = max(peak, centre, peak2), min(peak, centre, peak2)
white = max((whiteL + whiteM) // 2, u(CL, 0.96), math.trunc(0.7 * top + 76.5))
low = max(15.0, bottom)
boost = max(0.0, (0.7 - peak_stats(S)[2] / 255) * 0.35)
shadows = min(17.0, max(100 - centre, (128 - m) * 0.4, (160 * white / 255 - low) * 0.3))
with open(os.path.join(out, "expected.txt"), "w") as fh:
    fh.write("%d %d %.9g %.9g %.9g\n" % (black, white, boost, max(0.0, shadows) if low < 70 else -1,
                                          max(0.0, min((low - 170) * 0.25, 15)) if low > 180 else -1))
