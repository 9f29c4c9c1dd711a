#!/usr/bin/env python3
"""Expected colours of the version-1 RAW pair, computed here from the
documented formulas: the daylight locus and tint direction give the white of
(temperature, tint); the camera matrix gives its camera colour n; the output
is the hue-keeping clip of A^-1 (2^EV c / n), A the camera matrix times the
sRGB-to-XYZ matrix with each row divided by its sum.

Writes DIR/cases.txt, one case a line:
  m00 .. m22  T  tint  ev  r g b  R G B
(tint as the model takes it, i.e. already negated)."""
import math
import os
import sys

import numpy as np

SRGB_TO_XYZ = np.array([[0.4124564, 0.3575761, 0.1804375],
                        [0.2126729, 0.7151522, 0.0721750],
                        [0.0193339, 0.1191920, 0.9503041]])
CAMERA = np.array([[0.6722, -0.0635, -0.0963],
                   [-0.4287, 1.2460, 0.2028],
                   [-0.0908, 0.2162, 0.5668]])


def daylight_xy(t):
    t = min(max(t, 2000.0), 50000.0)
    r = 1000.0 / (t * 1.4388 / 1.438)
    if t < 4500:
        x = -0.6734 * r**2 + 1.0874 * r + 0.15259
    elif t < 7000:
        x = -4.607 * r**3 + 2.9678 * r**2 + 0.09911 * r + 0.244063
    else:
        x = -2.0064 * r**3 + 1.9018 * r**2 + 0.24748 * r + 0.23704
    if x > 0.35:
        y = -1.3295 * x**3 - 1.05 * x**2 + 2 * x - 0.15247
    else:
        y = -3 * x**2 + 2.87 * x - 0.2751
    return x, y


def white_xy(t, tint):
    """Tints 0 or below only (no largest-tint scaling)."""
    assert tint <= 0
    t = min(max(t, 2000.0), 50000.0)
    x, y = daylight_xy(t)
    d = -2 * x + 12 * y + 3
    u, v = 4 * x / d, 6 * y / d
    q = 1000.0 / t
    phi = -36.855 * q**4 + 49.864 * q**3 - 19.656 * q**2 - 0.5063 * q - 0.2464
    tint = max(tint, -150.0)
    u += math.cos(phi) * tint / -3000.0
    v += math.sin(phi) * tint / -3000.0
    d = 2 * u - 8 * v + 4
    return 3 * u / d, 2 * v / d


def convert(c, t, tint, ev):
    x, y = white_xy(t, tint)
    n = CAMERA @ np.array([x / y, 1.0, (1 - x - y) / y])
    n = n / n.max()
    a = CAMERA @ SRGB_TO_XYZ
    a = a / a.sum(axis=1, keepdims=True)
    w = np.linalg.solve(a, 2.0**ev * np.asarray(c) / n)
    luma = max(float(np.dot([0.2126, 0.7152, 0.0722], w)), 0.0)
    low = w.min()
    if low < 0:
        w = luma + luma / (luma - low) * (w - luma)
    if w.max() > 1:
        w = w / w.max()
    return w


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    settings = [(5000, -10, 0.5), (3500, -40, 0.0), (8000, 0, -1.0)]
    colours = [(0.20, 0.35, 0.25), (0.05, 0.40, 0.10), (0.60, 0.55, 0.02), (0.90, 0.95, 0.80)]
    with open(os.path.join(out, "cases.txt"), "w") as f:
        for t, tint, ev in settings:
            for c in colours:
                w = convert(c, t, tint, ev)
                f.write(" ".join("%.9g" % v for v in
                                 list(CAMERA.flatten()) + [t, tint, ev] + list(c) + list(w)) + "\n")


if __name__ == "__main__":
    main()
