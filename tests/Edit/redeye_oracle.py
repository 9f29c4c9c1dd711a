#!/usr/bin/env python3
"""Hand computation of the red-eye tests' expected pixels from the red-eye
formulas (plain python doubles, independent of the C++ code).

Hull algorithm, red pupil (200, 60, 50) with one (200, 80, 70) pixel on a
skin field (220, 170, 140), eye radius 8:
  core mean green 60, blue 50 (the first core pixel; the brighter one never
  joins the sums); box minimum level 310 / 3; no iris ring pixel darker than
  the starting 255, so the iris minimum level is 85 and the darkness 44 does
  not exceed 0.8 * 85; box minimum level - 30 > 44 gives dark = 50.

Rectangle tool: "rect OUTDIR" builds the test blocks (alpha, red, green,
blue bytes, top row first) and runs the rectangle algorithm step by step, with
single-precision chromaticities and sums, writing NAME.in, NAME.out and
sizes.txt.
"""
import math
import os
import struct
import sys


def hull_case():
    dark = 44.0
    box_min = 310 / 3.0
    iris_min = 255 / 3.0
    if dark > 0.8 * iris_min:
        raise SystemExit("unexpected branch")
    if box_min - 30 > dark:
        dark = min(box_min - 30, 50.0)
    gG = math.log(dark / 255) / math.log(60 / 255)
    gB = math.log(0.9 * dark / 255) / math.log(50 / 255)
    out = {}
    for name, (g, b) in {"pupil": (60, 50), "bright": (80, 70)}.items():
        g2 = int(255 * (g / 255) ** gG)
        b2 = int(255 * (b / 255) ** gB)
        out[name] = int((g2 + b2) * 0.5)
    return out


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def chroma(p, eps):
    s = p[0] + p[1] + p[2]
    t = f32(s + eps)
    return f32(p[0] / t), f32(p[1] / t), f32(p[2] / t), s


def lines_hold(r, g, lines):
    for above, a, b in lines:
        v = a * r + b
        if above and not g > v:
            return False
        if not above and not g < v:
            return False
    return True


A, B = True, False
RED = {
    -1: [(A, -0.92, 0.56), (B, 1.8636018957346048, -0.32812423706161353),
         (B, 0.9210316915900656, -0.005208168253531277), (B, -0.24, 0.45)],
    0: [(A, -0.9256256031986769, 0.5685873007979458), (B, 1.8636018957346048, -0.32812423706161353),
        (B, 0.9210316915900656, -0.005208168253531277), (B, -0.25806668609996053, 0.44171256443258455)],
    1: [(A, -1.19423, 0.618205), (B, 0.04348237584673087, 0.25582502860967243),
        (B, -0.06977349648528963, 0.3005101330382711), (B, -0.344823149056634, 0.4217085620466132),
        (B, -0.051940341907264646, 0.27444327913541766), (B, -0.5555716803151238, 0.5692438830724575),
        (B, -0.09868655250721102, 0.2797683193702812)],
    2: [(A, -0.35697441869184443, 0.3188798364304161), (A, -0.9603923814450129, 0.5776562331750753),
        (B, -0.04853902867597721, 0.2853260786642028), (B, -0.40908319905012197, 0.440718813374608),
        (B, -0.17910551672282635, 0.33075291477066954), (B, -0.5200208978616996, 0.5182485333432831),
        (B, 0.43999552205388415, -0.035463977237106856), (B, -0.2714304753442913, 0.3939328348645046)],
}
SKIN_BASE = [(A, -0.840903, -0.57), (A, -0.0444, 0.276), (B, -0.84551, 0.641588), (B, 3.8766, -0.9766)]
SKIN0 = [(A, -0.35065121125293025, 0.4123146749934876), (A, -0.14118174524517366, 0.3129293732125156),
         (A, 4.3330362116991115, -2.1891338442339516), (B, -0.7301575931232102, 0.6877374333094558),
         (B, 0.0, 0.364604), (B, 0.6400176501263606, 0.1515626048377396),
         (A, -1.999999999999995, 0.964526999999998)]
SKIN1 = [(B, -0.289, 0.46), (A, -0.289, 0.387), (B, -0.714281, 0.668278), (B, -2.0, 1.39215),
         (A, -1.93333, 0.942915), (B, 0.730777, 0.121066)]


def chroma_test(p, cls):
    s = p[0] + p[1] + p[2]
    if s == 0:
        return False
    return lines_hold(f32(p[0] / s), f32(p[1] / s), RED[cls])


def red_test(p, cls):
    if not chroma_test(p, cls):
        return False
    return cls != 1 or (f32(p[0] / (p[0] + p[1] + p[2])) < 0.885 and p[0] > 25)


def skin_test(p, mode):
    r, g, b, s = chroma(p, 0.001)
    d = math.sqrt((r - 1 / 3) ** 2 + (g - 1 / 3) ** 2 + (b - 1 / 3) ** 2)
    base = lines_hold(r, g, SKIN_BASE)
    if mode == 0:
        return (s > 10 and lines_hold(r, g, SKIN0)) or base
    if mode == 1:
        t = (s > 10 and lines_hold(r, g, SKIN1)) or base
        return False if d < 0.02 else t
    return False if d < 0.02 else base


def skin_stats(px):
    sums, sq, n = [0.0] * 3, [0.0] * 3, 0
    for p in px:
        if skin_test(p, 0):
            r, g, _, s = chroma(p, 0.0001)
            for k, v in enumerate((r, g, float(s))):
                sums[k] = f32(sums[k] + v)
                sq[k] = f32(sq[k] + f32(v * v))
            n += 1
    if n == 0:
        return None
    mean = [f32(x / n) for x in sums]
    sd = [math.sqrt(max(0.0, f32(sq[k] / n) - mean[k] * mean[k])) for k in range(3)]
    return mean, sd


def outlier(p, st):
    if st is None:
        return False
    (mr, mg, ms), (sr, sg, ss) = st
    r, g, _, s = chroma(p, 0.0001)
    proj = (r - mr) * 0.88 - (g - mg) * 0.47
    S = sr + sg
    return ((proj > 3.6 * S and (s > 300 or s > ms - ss)) or (proj > 0.36 * S and s > ms + 130 and s > ms + 2 * ss)
            or (proj > 3.195 * S and s > 100 and sg > (r - 0.43) * 0.326 + (g - 0.27) * 0.945))


def darken(p, m, green_step):
    s = sum(p[:3])
    if m is not None:
        f = 0.6 if s > m + 20 else 0.7 if s > m else 0.85 if s > m - 50 else None
        if f:
            p[1], p[2] = int(p[1] * f), int(p[2] * f)
    p[0] = int((p[1] + p[2]) * 0.5)
    if green_step:
        p[1] = int((p[2] + p[0]) * 0.5)


def region_fix(px, w, h):
    if w <= 12 and h <= 12:
        for p in px:
            if red_test(p, 0):
                p[0] = int((p[1] + p[2]) * 0.5)
        return
    st = skin_stats(px)
    m = st[0][2] if st else None
    marks = [0] * (w * h)
    for mode in (1, 0):
        marks = [0] * (w * h)
        count = 0
        for i, p in enumerate(px):
            s = sum(p[:3])
            brightp = s > 140 or (st is not None and (s > m + 70 or s > m + 0.8 * st[1][2]))
            if red_test(p, mode) and not skin_test(p, mode) and brightp:
                marks[i] = 1
                count += 1
            if outlier(p, st):
                marks[i] = 1
                count += 1
        if count > 9:
            break
    carried = marks[:]
    for number in range(6):
        mask = carried[:]
        done = False
        for y in range(1, h - 1):
            for x in range(1, w - 1):
                i = y * w + x
                p = px[i]
                n = sum(mask[(y + dy) * w + x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dx or dy)
                if number == 0:
                    if carried[i]:
                        darken(p, m, True)
                    continue
                if number == 1:
                    if not mask[i] and red_test(p, 1) and n >= 1:
                        carried[i] = 1
                        p[0] = (p[1] + p[2]) >> 1
                    continue
                if n < 3 and not (n >= 1 and carried[i]):
                    continue
                s = sum(p[:3])
                if number == 2:
                    if not red_test(p, -1):
                        continue
                    carried[i] = 1
                    if s > 620:
                        p[0] = p[1] = p[2] = 255
                        carried[i] = 0
                        done = True
                        break
                    darken(p, m, True)
                    continue
                if s > 620:
                    p[0] = p[1] = p[2] = 255
                    done = True
                    break
                if not red_test(p, -1):
                    continue
                if number == 3:
                    carried[i] = 1
                darken(p, m, False)
                nb = [px[i - 1], px[i + 1], px[i - w], px[i + w]]
                for c in range(3):
                    p[c] = sum(q[c] for q in nb) >> 2
            if done:
                break


def block(w, h, field, discs, spots=()):
    px = [list(field) + [100 + (x + y) % 50] for y in range(h) for x in range(w)]
    for cx, cy, rad, col in discs:
        for y in range(h):
            for x in range(w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad:
                    px[y * w + x][:3] = col
    for x, y, col in spots:
        px[y * w + x][:3] = col
    return px


def argb(px):
    return bytes(v for p in px for v in (p[3], p[0], p[1], p[2]))


CASES = {
    "disc": (24, 20, block(24, 20, (220, 170, 140), [(12, 10, 5, (190, 50, 45))], [(12, 9, (250, 230, 210))])),
    "pink": (22, 18, block(22, 18, (210, 160, 130), [(10, 9, 4.5, (200, 90, 90)), (10, 9, 2, (170, 40, 40))])),
    "small": (10, 10, block(10, 10, (190, 175, 160), [(5, 5, 3, (190, 50, 45))])),
    "noskin": (16, 16, block(16, 16, (40, 60, 200), [(8, 8, 4, (230, 40, 40))])),
}


def rect(out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "sizes.txt"), "w") as sizes:
        for name, (w, h, px) in CASES.items():
            sizes.write(f"{name} {w} {h}\n")
            with open(os.path.join(out, name + ".in"), "wb") as f:
                f.write(argb(px))
            region_fix(px, w, h)
            with open(os.path.join(out, name + ".out"), "wb") as f:
                f.write(argb(px))


CHROMA_COLOURS = [(220, 170, 140), (200, 50, 45), (180, 110, 100), (200, 80, 60), (150, 40, 80), (250, 20, 10),
                  (100, 85, 65), (100, 100, 100), (0, 0, 0), (255, 0, 0)]

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "rect":
        rect(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "chroma":
        for c in CHROMA_COLOURS:
            print(c, [int(chroma_test(c, k)) for k in (-1, 0, 1, 2)])
    else:
        print(hull_case())
