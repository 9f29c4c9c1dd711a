#!/usr/bin/env python3
"""Expected raster of a committed edit: a 600 x 400 sRGB photo straightened
by 3 degrees, cropped to the centred 80 %, levels (0.05, 0.95, gamma 0.55),
saturation 0.3, exposure 0.5, turned by 90 degrees, written in Generic RGB
(sRGB primaries, power 1 / 1.8). numpy from the formulas of docs/platform.md.

Usage: commit_oracle.py OUTDIR. Writes src.u8 (RGBA, top row first) and
expected.u8 (RGB of the 320 x 480 result, top row first).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "CoreImage"))
from oracle import bilinear_affine  # noqa: E402

LUMA = np.array([0.2126, 0.7152, 0.0722])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    h, w = 400, 600
    rng = np.random.default_rng(5)
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([x * 255 / (w - 1), y * 255 / (h - 1), 128 + 80 * np.sin(x * 0.05 + y * 0.03)], -1)
    rgb = np.clip(rgb + rng.uniform(-20, 20, rgb.shape), 0, 255).round()
    src = np.concatenate([rgb, np.full((h, w, 1), 255)], -1).astype(np.uint8)
    src.tofile(os.path.join(out, "src.u8"))
    c = src[..., :3] / 255.0
    lin = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    p = np.concatenate([lin, np.ones((h, w, 1))], -1)
    # straighten: turn by -3 degrees about the centre, bounding box at the origin
    th = np.radians(-3.0)
    cs, sn = np.cos(th), np.sin(th)
    bw, bh = w * abs(cs) + h * abs(sn), h * abs(cs) + w * abs(sn)
    tx = bw / 2 - (cs * w / 2 - sn * h / 2)
    ty = bh / 2 - (sn * w / 2 + cs * h / 2)
    # crop (0.5, 0.5, 0.8, 0.8): 480 x 320 centred in the floored straightened box 620 x 430
    W2, H2 = np.floor(w * abs(cs) + h * abs(sn)), np.floor(h * abs(cs) + w * abs(sn))
    box = (W2 / 2 - 240, H2 / 2 - 160, 480, 320)
    img = bilinear_affine(p, (cs, sn, -sn, cs, tx, ty), box)
    col = img[..., :3]
    col = np.sign(col) * np.abs(col) ** 1.05            # levels: gamma 0.5 + 0.55
    col = (col - 0.05) / 0.9                             # black 0.05, white 0.95
    yl = (col * LUMA).sum(-1, keepdims=True)
    col = yl + 1.3 * (col - yl)                          # saturation 0.3 (colour controls 1.3)
    col = col * 2 ** 0.5                                 # exposure 0.5
    img = np.concatenate([col, img[..., 3:4]], -1)
    turned = bilinear_affine(img, (0, 1, -1, 0, 320, 0), (0, 0, 320, 480))
    enc = np.clip(turned[..., :3], 0, 1) ** (1 / 1.8)
    (enc * 255).round().astype(np.uint8).tofile(os.path.join(out, "expected.u8"))


if __name__ == "__main__":
    main()
