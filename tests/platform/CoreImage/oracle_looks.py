#!/usr/bin/env python3
"""Expected results of the looks, mask and ramp filters' documented formulas
(bloom, gloom, posterize, linear gradient, mask to alpha, source in), computed
with numpy from the inputs oracle.py makes.

Usage: oracle_looks.py OUTDIR. Writes input.f32 (64 x 48), back.f32 (40 x 30)
and one raster per case as oracle.py does, with sizes.txt.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from oracle import LUMA, gaussian, premul, ramp  # noqa: E402


def f32(a):
    return a.astype("<f4").astype(np.float64)


def against_blur(p, radius, mix):
    k = int(np.ceil(3 * radius))
    h, w = p.shape[:2]
    b = gaussian(p, radius)[k:k + h, k:k + w]
    out = p.copy()
    out[..., :3] = mix(p[..., :3], b[..., :3])
    return out


def posterize(p, levels):
    n = min(max(round(levels), 2), 256)
    a = p[..., 3:4]
    c = np.where(a > 0, p[..., :3] / np.where(a > 0, a, 1), 0)
    q = np.minimum(np.floor(np.clip(c, 0, 1) * n), n - 1) / (n - 1)
    out = p.copy()
    out[..., :3] = q * a
    return out


def linear_gradient(w, h, p0, p1, k0, k1):
    rows, cols = np.mgrid[0:h, 0:w]
    qx, qy = cols + 0.5, h - rows - 0.5
    d = np.subtract(p1, p0)
    t = np.clip(((qx - p0[0]) * d[0] + (qy - p0[1]) * d[1]) / d.dot(d), 0, 1)[..., None]
    pk0 = np.array([k0[0] * k0[3], k0[1] * k0[3], k0[2] * k0[3], k0[3]])
    pk1 = np.array([k1[0] * k1[3], k1[1] * k1[3], k1[2] * k1[3], k1[3]])
    return (1 - t) * pk0 + t * pk1


def mask_to_alpha(p):
    m = np.clip((p[..., :3] * LUMA).sum(-1, keepdims=True), 0, 1)
    return np.repeat(m, 4, -1)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = f32(premul(ramp()))
    back = f32(premul(ramp(40, 30, seed=11)))
    cases = {
        "input": p,
        "back": back,
        "bloom3": against_blur(p, 3.0, lambda x, b: x + 0.8 * b * (1 - x)),
        "gloom2": against_blur(p, 2.0, lambda x, b: x + 0.6 * (x * b - x)),
        "poster4": posterize(p, 4),
        "poster6": posterize(p, 6),
        "gradient": linear_gradient(64, 48, (10.0, 5.0), (50.0, 40.0), (0.2, 0.4, 0.6, 1.0), (1.0, 0.5, 0.0, 0.5)),
        "gradientDefault": linear_gradient(64, 48, (0.0, 0.0), (200.0, 200.0), (1, 1, 1, 1), (0, 0, 0, 1)),
        "maskAlpha": mask_to_alpha(p),
        # the image's lower-left 40 x 30 (its bottom rows) by the background's alpha
        "sourceIn": p[18:48, 0:40] * back[..., 3:4],
    }
    with open(os.path.join(out, "sizes.txt"), "w") as f:
        for name, img in cases.items():
            img.astype("<f4").tofile(os.path.join(out, name + ".f32"))
            f.write("%s %d %d\n" % (name, img.shape[1], img.shape[0]))


if __name__ == "__main__":
    main()
