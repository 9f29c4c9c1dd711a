#!/usr/bin/env python3
"""The image statistics of a random 8-bit picture computed with numpy from
their documented rules (single precision where the rules are).

Usage: statistics_oracle.py OUTDIR. Writes
  src.u8       37 x 29 pixels, A, R, G, B, top row first
  mini.u32     the sampled luminosity, saturation, maximum and minimum histograms
  mini.txt     sample count and mean luminosity
  face.u32     the face region's luminosity and saturation histograms
  face.txt     pixel count, red sum, green sum
  peak.u32     a histogram of distinct counts
  peak.txt     its peak bin, range middle and second peak
  cumul.f32    its cumulative distribution over the total of its counts
"""
import os
import sys

import numpy as np

f32 = np.float32
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(152)
W, H = 37, 29
src = rng.integers(0, 256, size=(H, W, 4)).astype(np.uint8)
src[0, 0, 1:] = 0  # black somewhere
src[4, 0, 1:] = 0  # and at a sample
src.tofile(os.path.join(out, "src.u8"))
rgb = src[..., 1:].astype(np.int64)


def saturation(mx, mn):
    if mx + mn == 0:
        return 255
    return max(0, int(np.trunc(f32(f32(mx - mn) * f32(255)) / f32(mx + mn))))


# Every fourth pixel of every fourth row, from row 4.
L, S, MX, MN = (np.zeros(256, np.uint32) for _ in range(4))
n, lsum = 0, 0.0
for y in range(4, H, 4):
    for x in range(0, W, 4):
        r, g, b = (int(v) for v in rgb[y, x])
        l = f32(f32(r + g + b) * f32(0.33333334))
        n += 1
        lsum += float(l)
        L[min(255, int(f32(l + f32(0.25))))] += 1
        S[saturation(max(r, g, b), min(r, g, b))] += 1
        MX[max(r, g, b)] += 1
        MN[min(r, g, b)] += 1
np.concatenate([L, S, MX, MN]).tofile(os.path.join(out, "mini.u32"))
with open(os.path.join(out, "mini.txt"), "w") as f:
    f.write("%d %.17g\n" % (n, lsum / n))

# A tilted face: corners bottom-left, bottom-right, top-right, top-left in
# unit coordinates, y up; the inner region pulls each 30 % to the opposite.
C = np.array([[0.1, 0.15], [0.8, 0.05], [0.95, 0.9], [0.05, 0.8]], dtype=f32)
Q = np.array([[f32(0.7) * C[i][k] + f32(0.3) * C[(i + 2) % 4][k] for k in range(2)] for i in range(4)], dtype=f32)
x0, x1 = f32(Q[:, 0].min()) * f32(W), f32(Q[:, 0].max()) * f32(W)
y0, y1 = f32(Q[:, 1].min()) * f32(H), f32(Q[:, 1].max()) * f32(H)
FL, FS = np.zeros(256, np.uint32), np.zeros(256, np.uint32)
count, rsum, gsum = 0, 0.0, 0.0
y = max(0, int(y0))
while y1 > y:
    x = max(0, int(x0))
    while x1 > x:
        px, py = f32(x) / f32(W), f32(y) / f32(H)
        inside = all((Q[(k + 1) % 4][1] - Q[k][1]) * (px - Q[k][0]) + (Q[k][0] - Q[(k + 1) % 4][0]) * (py - Q[k][1])
                     <= 0 for k in range(4))
        if inside and y != 0:  # image row y is buffer row H - y
            r, g, b = (int(v) for v in rgb[H - y, x])
            s = r + g + b
            count += 1
            FL[min(255, int(f32(f32(s) * f32(0.33333334) + f32(0.5))))] += 1
            FS[saturation(max(r, g, b), min(r, g, b))] += 1
            rsum += r / (s + 0.0001)
            gsum += g / (s + 0.0001)
        x += 1
    y += 1
np.concatenate([FL, FS]).tofile(os.path.join(out, "face.u32"))
with open(os.path.join(out, "face.txt"), "w") as f:
    f.write("%d %.17g %.17g\n" % (count, rsum, gsum))

# Peaks of a histogram of distinct counts: a tall hill and a lower one.
bins = np.arange(256)
shape = 4000 * np.exp(-((bins - 70) / 12.0) ** 2) + 1500 * np.exp(-((bins - 190) / 10.0) ** 2)
hist = (np.round(shape).astype(np.int64) * 256 + rng.permutation(256)).astype(np.uint32)
hist.tofile(os.path.join(out, "peak.u32"))


def peak_bin(h):
    order = np.argsort(-h.astype(np.int64), kind="stable")
    return float(np.sort(order[:6].astype(f32))[3])


order = np.argsort(-hist.astype(np.int64), kind="stable")
middle = float((int(order[:85].min()) + int(order[:85].max())) * f32(0.5))
peak = peak_bin(hist)
copy = hist.copy()
mean = f32(float(hist.astype(np.float64).sum())) / f32(256)
for _ in range(2):
    level = int(np.trunc(mean * f32(0.65)))
    below, b = 0, int(peak)
    while below < 3 and b <= 255 and b < peak + 50:
        below += hist[b] < mean
        copy[b] = level
        b += 1
    below, b = 0, int(peak)
    while below < 3 and b > 0:
        below += hist[b] < mean
        copy[b] = level
        b -= 1
    mean = f32(float(copy.astype(np.float64).sum())) / f32(256)
with open(os.path.join(out, "peak.txt"), "w") as f:
    f.write("%.9g %.9g %.9g\n" % (peak, middle, peak_bin(copy)))

total = f32(float(hist.astype(np.float64).sum()))
cumul = np.zeros(256, f32)
acc = f32(0)
for i in range(256):
    acc = f32(acc + f32(hist[i]) * (f32(1) / total))
    cumul[i] = acc
cumul.tofile(os.path.join(out, "cumul.f32"))
