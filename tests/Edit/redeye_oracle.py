#!/usr/bin/env python3
"""Hand computation of the red-eye tests' expected pixels from the written
formulas (plain python doubles, independent of the C++ code).

Hull algorithm, red pupil (200, 60, 50) with one (200, 80, 70) pixel on a
skin field (220, 170, 140), eye radius 8:
  core mean green 60, blue 50 (the first core pixel; the brighter one never
  joins the sums); box minimum level 310 / 3; no iris ring pixel darker than
  the starting 255, so the iris minimum level is 85 and the darkness 44 does
  not exceed 0.8 * 85; box minimum level - 30 > 44 gives dark = 50.
"""
import math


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


if __name__ == "__main__":
    print(hull_case())
