#!/usr/bin/env python3
"""Expected results of the edit engine's own filters: numpy computes the
formulas written in docs/platform.md on the ramp of the filter layer's
oracle; OpenCV turns an 8-bit image for the straighten check.

Usage: edit_oracle.py OUTDIR. Writes raw little-endian float32 RGBA
(premultiplied, top row first) per case, sizes.txt, and for the straighten
check straight.u8 (the 8-bit RGBA source, 160 x 120) and straight_cv.u8.
"""
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "CoreImage"))
from oracle import gaussian, premul, ramp, straight_op  # noqa: E402

LUMA = np.array([0.2126, 0.7152, 0.0722])


def luma(c):
    return (c * LUMA).sum(-1, keepdims=True)


def about(centre, k):
    return lambda c: centre(c) + k * (c - centre(c))


def smooth(a, b, t):
    u = np.clip((t - a) / (b - a), 0, 1)
    return u * u * (3 - 2 * u)


def radial(h, w):
    rows, cols = np.mgrid[0:h, 0:w]
    x, y = cols + 0.5, h - rows - 0.5
    return np.sqrt(((x - w / 2) / (w / 2)) ** 2 + ((y - h / 2) / (h / 2)) ** 2)[..., None]


def unsharp(p, sigma, amount, limit):
    k = int(np.ceil(3 * sigma))
    h, w = p.shape[:2]
    b = gaussian(p, sigma)[k:k + h, k:k + w]
    out = p.copy()
    out[..., :3] += amount * np.clip(p[..., :3] - b[..., :3], -limit, limit)
    return out


def shadow_highlight(p, s, hl, sigma, ws, wh):
    k = int(np.ceil(3 * sigma))
    h, w = p.shape[:2]
    l = luma(gaussian(p, sigma)[k:k + h, k:k + w][..., :3])
    g = 2.0 ** (s * (1 - smooth(0, ws, l)) - hl * smooth(1 - wh, 1, l))
    out = p.copy()
    out[..., :3] *= g
    return out


def bilateral(p, sigma, detail):
    r = int(min(np.ceil(2 * sigma), 16))
    sr = 0.05 * detail
    h, w = p.shape[:2]
    pad = np.zeros((h + 2 * r, w + 2 * r, 4))
    pad[r:r + h, r:r + w] = p
    y0 = luma(p[..., :3])
    total = np.zeros((h, w, 1))
    acc = np.zeros((h, w, 4))
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            q = pad[r + dy:r + dy + h, r + dx:r + dx + w]
            wgt = np.exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)) * np.exp(-(luma(q[..., :3]) - y0) ** 2 / (2 * sr * sr))
            acc += wgt * q
            total += wgt
    return acc / total


def straighten(out):
    """An 8-bit RGBA image turned by 3 degrees about its centre, the bounding
    box at the origin, bilinear, transparent outside (OpenCV)."""
    rng = np.random.default_rng(11)
    h, w = 120, 160
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([x * 255 / (w - 1), y * 255 / (h - 1), 128 + 60 * np.sin(x * 0.2 + y * 0.1)], -1)
    rgb = np.clip(rgb + rng.uniform(-5, 5, rgb.shape), 0, 255)
    src = np.concatenate([rgb, np.full((h, w, 1), 255)], -1).round().astype(np.uint8)
    src.tofile(os.path.join(out, "straight.u8"))
    th = np.radians(3.0)
    c, s = np.cos(th), np.sin(th)
    bw, bh = w * abs(c) + h * abs(s), h * abs(c) + w * abs(s)
    ow, oh = int(np.ceil(bw - 1e-4)), int(np.ceil(bh - 1e-4))
    # y-up map: X = c (x - w/2) - s (y - h/2) + bw/2, Y = s (x - w/2) + c (y - h/2) + bh/2,
    # with pixel centres at i + 0.5; OpenCV rows run down with centres at integers.
    def cv_from_ci(px, py, height):
        return px - 0.5, height - py - 0.5
    a = np.array([[c, -s], [s, c]])
    t = np.array([bw / 2, bh / 2]) - a @ np.array([w / 2, h / 2])
    # u = x - 0.5, v = h - y - 0.5  ->  x = u + 0.5, y = h - v - 0.5
    flip_in = np.array([[1, 0], [0, -1]])
    m = np.zeros((2, 3))
    m[:, :2] = np.array([[1, 0], [0, -1]]) @ a @ flip_in
    base = a @ np.array([0.5, h - 0.5]) + t
    m[:, 2] = np.array([base[0] - 0.5, oh - base[1] - 0.5])
    premult = src.astype(np.float64)
    premult[..., :3] *= premult[..., 3:4] / 255
    dst = cv2.warpAffine(premult, m, (ow, oh), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT, borderValue=0)
    dst.round().clip(0, 255).astype(np.uint8).tofile(os.path.join(out, "straight_cv.u8"))
    return ow, oh


def is_skin(rgb):
    f = np.float32
    s = rgb.astype(np.int64).sum(-1)
    ok = s > 0
    den = np.where(ok, s, 1).astype(f)
    r = rgb[..., 0].astype(f) / den
    g = rgb[..., 1].astype(f) / den
    lower = f(-0.776) * r * r + f(0.5601) * r + f(0.1766)
    upper = f(-1.3767) * r * r + f(1.0743) * r + f(0.1452)
    dr, dg = r - f(0.33), g - f(0.33)
    return ok & (r >= f(0.2)) & (r <= f(0.6)) & (g > lower) & (g < upper) & (dr * dr + dg * dg > f(0.004))


def skin_balance(argb):
    out = argb.copy()
    rgb = argb[..., 1:].astype(np.int64)
    skin = is_skin(rgb)
    n = int(skin.sum())
    if n == 0:
        return out
    for c in range(3):
        v = rgb[..., c][skin]
        total, squares = int(v.sum()), int((v * v).sum())
        mean = float(total) / float(n)
        var = (float(n) * float(squares) - float(total) * float(total)) / (float(n) * float(n))
        sd = np.sqrt(max(var, 0.0))
        if sd <= 0:
            continue
        k = 128.0 / (2.0 * sd)
        x = rgb[..., c].astype(np.float64)
        out[..., 1 + c] = np.clip((k * (x - mean) + 128.0 + x) * 0.5, 0, 255).astype(np.uint8)
    out[..., 0] = 1
    return out


def tdiv(v, d):
    """Integer division truncating toward zero."""
    return np.where(v >= 0, v // d, -((-v) // d))


def fwd(line):
    m = line.shape[0] // 2
    x = line[:2 * m]
    idx = np.arange(m) * 2
    x0, x1, x2, x3 = (x[(idx + j) % (2 * m)] for j in range(4))
    out = line.copy()
    out[:m] = tdiv(11 * x0 + 19 * x1 + 5 * x2 - 3 * x3 + 8, 16)
    out[m:2 * m] = tdiv(-3 * x0 - 5 * x1 + 19 * x2 - 11 * x3 + 8, 16)
    return out


def inv(line):
    m = line.shape[0] // 2
    L, H = line[:m], line[m:2 * m]
    Lp, Hp = np.roll(L, 1, axis=0), np.roll(H, 1, axis=0)
    out = line.copy()
    out[0:2 * m:2] = tdiv(11 * L + 5 * Lp + 19 * Hp - 3 * H + 8, 32)
    out[1:2 * m:2] = tdiv(19 * L - 3 * Lp - 11 * Hp - 5 * H + 8, 32)
    return out


def wavelet(argb):
    p = argb[..., 1:].astype(np.int64)
    h, w = p.shape[:2]
    p = np.stack([fwd(p[y]) for y in range(h)])
    p = np.stack([fwd(p[:, x]) for x in range(w)], 1)
    mh, mw = h // 2, w // 2
    p[:mh, mw:2 * mw] *= 2
    p[mh:2 * mh, :2 * mw] *= 2
    p = np.stack([inv(p[:, x]) for x in range(w)], 1)
    p = np.stack([inv(p[y]) for y in range(h)])
    out = argb.copy()
    out[..., 0] = 255
    out[..., 1:] = np.clip(p, 0, 255)
    return out


def wavelet_cases(out):
    rng = np.random.default_rng(5)
    h, w = 48, 64
    y, x = np.mgrid[0:h, 0:w]
    skin = np.stack([180 + 40 * np.sin(x * 0.3), 120 + 30 * np.cos(y * 0.2), 90 + 20 * np.sin((x + y) * 0.1)], -1)
    other = np.stack([x * 4, y * 5, 255 - x * 3], -1)
    rgb = np.where((x < 40)[..., None], skin, other) + rng.integers(-12, 13, (h, w, 3))
    argb = np.concatenate([np.full((h, w, 1), 255), np.clip(rgb, 0, 255)], -1).astype(np.uint8)
    grey = argb.copy()
    grey[..., 1:] = np.clip(np.stack([x, y, np.full_like(x, 220)], -1) + rng.integers(-3, 4, (h, w, 3)), 0, 255)
    for name, img in (("skin", argb), ("noskin", grey)):
        img.tofile(os.path.join(out, name + "_in.u8"))
        wavelet(skin_balance(img)).astype(np.uint8).tofile(os.path.join(out, name + "_out.u8"))
    return int(is_skin(argb[..., 1:].astype(np.int64)).sum()), int(is_skin(grey[..., 1:].astype(np.int64)).sum())


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    s = ramp()
    p = premul(s)
    h, w = p.shape[:2]
    d = radial(h, w)
    mean = lambda c: c.mean(-1, keepdims=True)  # noqa: E731
    cases = {
        "saturation": straight_op(p, about(luma, 1.3)),
        "saturation_mean": straight_op(p, about(mean, 0.6)),
        "temperature": straight_op(p, lambda c: c * np.array([2 ** 0.15, 1, 2 ** -0.15])),
        "tint": straight_op(p, lambda c: c * np.array([1, 2 ** (0.45 / 4), 1])),
        "levels": straight_op(p, lambda c: (c - 0.05) / 0.9),
        # enhance levels: black (0.1, 0, 0.05), white (0.9, 1, 0.8), mid 0.4, mid2 (0.5, 0.6, 0.3)
        "enhance": straight_op(p, lambda c: (lambda t: np.sign(t) * np.abs(t) ** (
            (np.log(0.5) / np.log(0.4)) * np.array([1, np.log(0.5) / np.log(0.6), np.log(0.5) / np.log(0.3)])))(
            (c - np.array([0.1, 0, 0.05])) / np.array([0.8, 1, 0.75]))),
        "lighting1": straight_op(p, lambda c: c * 2 ** 0.4),
        "lighting0": straight_op(p, lambda c: np.sign(c) * np.abs(c) ** (2 ** -0.4)),
        "contrast": straight_op(p, lambda c: (c - 0.4) * 1.3 + 0.4 + 0.05),
        "bw": straight_op(p, lambda c: c + (luma(c) - c)),
        "sepia": straight_op(p, lambda c: c + 0.7 * (luma(c) * np.array([1.07, 0.74, 0.43]) - c)),
        "vibrance": straight_op(p, lambda c: luma(c) + (1 + 0.5 * (1 - np.clip(c.max(-1, keepdims=True) - c.min(-1, keepdims=True), 0, 1))) * (c - luma(c))),
        "matte": straight_op(p, lambda c: c + np.clip(0.8 * smooth(0.5, 1.5, d), 0, 1) * (1 - c)),
        "definition": unsharp(p, 3.0, 0.5, np.inf),
        "sharpen": unsharp(p, 1.13, 0.8, 0.69),
        "bilateral": bilateral(p, 1.5, 2.0),
        "shadows": shadow_highlight(p, 0.6, 0.4, 3.0, 0.4, 0.5),
    }
    # brush mask: white left of x 24, grey 0.5 to x 40, black beyond (opaque)
    v = np.where(np.arange(w) < 24, 1.0, np.where(np.arange(w) < 40, 0.5, 0.0))[None, :].repeat(h, 0)
    cases["brush_mask"] = np.stack([v, v, v, np.ones_like(v)], -1)
    mb = v[..., None]
    cases["exposure_brush"] = straight_op(p, lambda c: c + mb * (c * 2 ** 0.7 - c))
    cases["contrast_brush"] = straight_op(p, lambda c: c + mb * ((c - 0.5) * 1.3 + 0.5 - c))
    cases["saturation_brush"] = straight_op(p, lambda c: c + mb * (luma(c) + 0.4 * (c - luma(c)) - c))
    k = 6
    blurred = gaussian(p, 2.0)[k:k + h, k:k + w]
    m = np.clip(smooth(0.4, 1.2, d), 0, 1)
    cases["edgeblur"] = p + m * (blurred - p)
    ow, oh = straighten(out)
    skins = wavelet_cases(out)
    with open(os.path.join(out, "sizes.txt"), "w") as f:
        for name, img in cases.items():
            img.astype("<f4").tofile(os.path.join(out, name + ".f32"))
            f.write("%s %d %d\n" % (name, img.shape[1], img.shape[0]))
        f.write("straight_cv %d %d\n" % (ow, oh))
        f.write("skin_pixels %d %d\n" % skins)


if __name__ == "__main__":
    main()
