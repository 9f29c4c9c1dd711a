#!/usr/bin/env python3
"""Expected results of the filter layer's documented formulas, computed with
numpy (and OpenCV for the colour and geometry checks) from inputs made here.

Usage: oracle.py OUTDIR. Writes raw little-endian float32 RGBA rasters, top
row first, premultiplied: input.f32 (64 x 48, ramp plus noise, alpha 0.5..1)
and one file per case, and sizes.txt with "name width height" lines.
"""
import os
import sys

import numpy as np

LUMA = np.array([0.2126, 0.7152, 0.0722])


def ramp(w=64, h=48, seed=7):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([0.05 + 0.9 * x / (w - 1), 0.05 + 0.9 * y / (h - 1), 0.5 + 0.4 * np.sin(x * 0.3 + y * 0.2)], -1)
    rgb = np.clip(rgb + rng.uniform(-0.05, 0.05, rgb.shape), 0, 1)
    a = 0.5 + 0.5 * (x + y) / (w + h - 2)
    return np.concatenate([rgb, a[..., None]], -1)  # straight


def premul(s):
    p = s.copy()
    p[..., :3] *= s[..., 3:4]
    return p


def straight_op(p, f):
    a = p[..., 3:4]
    c = np.where(a > 0, p[..., :3] / np.where(a > 0, a, 1), 0)
    out = p.copy()
    out[..., :3] = f(c) * a
    return out


def exposure(p, ev):
    out = p.copy()
    out[..., :3] *= 2.0 ** ev
    return out


def gamma(p, power):
    return straight_op(p, lambda c: np.sign(c) * np.abs(c) ** power)


def saturation(p, s):
    def f(c):
        y = (c * LUMA).sum(-1, keepdims=True)
        return y + s * (c - y)
    return straight_op(p, f)


def gaussian(p, sigma):
    k = int(np.ceil(3 * sigma))
    t = np.arange(-k, k + 1)
    w = np.exp(-t * t / (2 * sigma * sigma))
    w /= w.sum()
    h, wd = p.shape[:2]
    pad = np.zeros((h + 4 * k, wd + 4 * k, 4))
    pad[2 * k:2 * k + h, 2 * k:2 * k + wd] = p
    rows = sum(w[i] * pad[:, i:i + wd + 2 * k] for i in range(2 * k + 1))
    return sum(w[i] * rows[i:i + h + 2 * k, :] for i in range(2 * k + 1))


def bilinear_affine(p, m, out_box):
    """output(T(x)) = input(x); m = (a, b, c, d, tx, ty) in y-up coordinates with
    the input's lower-left corner at (0, 0); pixel centres at i + 0.5;
    transparent outside. out_box = (x, y, w, h) of the output raster."""
    a, b, c, d, tx, ty = m
    det = a * d - b * c
    h, w = p.shape[:2]
    ox, oy, ow, oh = out_box
    rows, cols = np.mgrid[0:oh, 0:ow]
    X = ox + cols + 0.5
    Y = oy + oh - rows - 0.5
    X0, Y0 = X - tx, Y - ty
    x = (d * X0 - c * Y0) / det
    y = (-b * X0 + a * Y0) / det
    u = x - 0.5                # column coordinate of the input
    v = (h - y) - 0.5          # row coordinate, top row 0
    pad = np.zeros((h + 2, w + 2, 4))
    pad[1:-1, 1:-1] = p
    u0 = np.floor(u).astype(int)
    v0 = np.floor(v).astype(int)
    fu = (u - u0)[..., None]
    fv = (v - v0)[..., None]

    def at(vv, uu):
        ok = (vv >= -1) & (vv <= h) & (uu >= -1) & (uu <= w)
        vv = np.clip(vv, -1, h) + 1
        uu = np.clip(uu, -1, w) + 1
        return np.where(ok[..., None], pad[vv, uu], 0)

    return ((1 - fv) * ((1 - fu) * at(v0, u0) + fu * at(v0, u0 + 1)) +
            fv * ((1 - fu) * at(v0 + 1, u0) + fu * at(v0 + 1, u0 + 1)))


def rgb_to_xyz(primaries, white):
    """The matrix of linear RGB to XYZ from the primaries' and white's xy."""
    cols = np.array([[x / y, 1.0, (1 - x - y) / y] for x, y in primaries]).T
    wx, wy = white
    w = np.array([wx / wy, 1.0, (1 - wx - wy) / wy])
    return cols * np.linalg.solve(cols, w)


def colour_cases(out):
    """An 8-bit sRGB source (48 x 32, opaque) and its colours in Adobe RGB
    (1998) and in the generic RGB space (sRGB primaries, gamma 1.8), straight
    floats 0..1, built from the primaries and curves by hand."""
    rng = np.random.default_rng(3)
    src = rng.integers(0, 256, (32, 48, 3)).astype(np.uint8)
    src[0, :8] = [[0, 0, 0], [255, 255, 255], [255, 0, 0], [0, 255, 0], [0, 0, 255], [128, 128, 128],
                  [10, 10, 10], [250, 5, 128]]
    rgba = np.concatenate([src, np.full((32, 48, 1), 255, np.uint8)], -1)
    rgba.tofile(os.path.join(out, "src8.u8"))
    c = src / 255.0
    lin = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    d65 = (0.3127, 0.3290)
    srgb = rgb_to_xyz([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], d65)
    adobe = rgb_to_xyz([(0.64, 0.33), (0.21, 0.71), (0.15, 0.06)], d65)
    xyz = lin @ srgb.T
    a = np.clip(xyz @ np.linalg.inv(adobe).T, 0, 1) ** (1 / 2.19921875)
    g = np.clip(lin, 0, 1) ** (1 / 1.8)
    one = np.ones((32, 48, 1))
    return {"adobe": np.concatenate([a, one], -1), "generic": np.concatenate([g, one], -1)}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = premul(ramp())
    cases = {
        "input": p,
        "ev1": exposure(p, 1.0),
        "evm2_5": exposure(p, -2.5),
        "power125": gamma(p, 1.25),
        "power07": gamma(p, 0.7),
        "sat13": saturation(p, 1.3),
        "sat0": saturation(p, 0.0),
        "blur2": gaussian(p, 2.0),
        # rotation by 30 degrees about the origin, output box chosen here
        "rot30": bilinear_affine(p, (np.cos(np.pi / 6), np.sin(np.pi / 6), -np.sin(np.pi / 6),
                                     np.cos(np.pi / 6), 0.0, 0.0), (-24, 0, 80, 75)),
        "shift": bilinear_affine(p, (1, 0, 0, 1, 0.25, -0.5), (0, -1, 65, 49)),
        "scale": bilinear_affine(p, (1.5, 0, 0, 0.75, 0, 0), (0, 0, 96, 36)),
        # quarter turns and a whole-pixel shift of the 64 x 48 ramp
        "turn90": bilinear_affine(p, (0, 1, -1, 0, 48, 0), (0, 0, 48, 64)),
        "turn180": bilinear_affine(p, (-1, 0, 0, -1, 64, 48), (0, 0, 64, 48)),
        "turn270": bilinear_affine(p, (0, -1, 1, 0, 0, 64), (-2, 0, 50, 64)),
        "shift2": bilinear_affine(p, (1, 0, 0, 1, 3, -2), (0, -3, 68, 50)),
    }
    cases.update(colour_cases(out))
    with open(os.path.join(out, "sizes.txt"), "w") as f:
        for name, img in cases.items():
            img.astype("<f4").tofile(os.path.join(out, name + ".f32"))
            f.write("%s %d %d\n" % (name, img.shape[1], img.shape[0]))


if __name__ == "__main__":
    main()
