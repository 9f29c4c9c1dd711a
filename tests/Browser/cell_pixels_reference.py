#!/usr/bin/env python3
"""Reference rendering of selected photo cells of the grid, made with cairo
(through ctypes) and djpeg, independently of the program's drawing code.

usage: cell_pixels_reference.py OUT WIDTH HEIGHT GREY CELL...
  CELL = x,y,w,h,thumbnail.jpg   (a selected cell, its view not first responder)

The canvas is WIDTH x HEIGHT, y downwards, filled with the background GREY.
Each cell: the thumbnail (decoded by djpeg) scaled into the image rect, a
one-pixel frame of grey 0.33 just outside it, and the selection ring: a
rounded rectangle 3 points outside the image rect, corner radius 5, stroked
1 point wider than 3 when the rect is wider or taller than 100 points, in
(0.678, 0.733, 0.82). OUT receives the pixels as cairo's ARGB32 words, rows
from the top."""

import ctypes
import math
import subprocess
import sys

cairo = ctypes.CDLL("libcairo.so.2")
cairo.cairo_image_surface_create.restype = ctypes.c_void_p
cairo.cairo_image_surface_create_for_data.restype = ctypes.c_void_p
cairo.cairo_create.restype = ctypes.c_void_p
cairo.cairo_image_surface_get_data.restype = ctypes.c_void_p
cairo.cairo_get_source.restype = ctypes.c_void_p
for name in ("cairo_image_surface_create_for_data", "cairo_create", "cairo_destroy", "cairo_surface_destroy",
             "cairo_set_source_rgb", "cairo_rectangle", "cairo_fill", "cairo_stroke", "cairo_move_to",
             "cairo_arc", "cairo_close_path", "cairo_set_line_width", "cairo_save", "cairo_restore",
             "cairo_translate", "cairo_scale", "cairo_set_source_surface", "cairo_paint", "cairo_new_path",
             "cairo_surface_flush", "cairo_image_surface_get_data", "cairo_image_surface_get_stride",
             "cairo_set_antialias", "cairo_clip", "cairo_pattern_set_filter", "cairo_get_source",
             "cairo_pattern_set_extend"):
    getattr(cairo, name)
D = ctypes.c_double
FORMAT_ARGB32, FORMAT_RGB24 = 0, 1


def decode(path):
    ppm = subprocess.run(["djpeg", "-pnm", path], check=True, capture_output=True, timeout=20).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P6, width, height, maxval
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    rgb = ppm[pos:pos + w * h * 3]
    stride = w * 4
    buf = (ctypes.c_uint8 * (stride * h))()
    for i in range(w * h):
        r, g, b = rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]
        word = 0xff000000 | (r << 16) | (g << 8) | b
        buf[4 * i:4 * i + 4] = list(word.to_bytes(4, sys.byteorder))
    surface = cairo.cairo_image_surface_create_for_data(buf, FORMAT_RGB24, w, h, stride)
    return surface, w, h, buf


def rounded(cr, x, y, w, h, r):
    cairo.cairo_new_path(cr)
    cairo.cairo_arc(cr, D(x + w - r), D(y + r), D(r), D(-math.pi / 2), D(0))
    cairo.cairo_arc(cr, D(x + w - r), D(y + h - r), D(r), D(0), D(math.pi / 2))
    cairo.cairo_arc(cr, D(x + r), D(y + h - r), D(r), D(math.pi / 2), D(math.pi))
    cairo.cairo_arc(cr, D(x + r), D(y + r), D(r), D(math.pi), D(3 * math.pi / 2))
    cairo.cairo_close_path(cr)


def main():
    out, width, height, grey = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    stride = width * 4
    pixels = (ctypes.c_uint8 * (stride * height))()
    surface = cairo.cairo_image_surface_create_for_data(pixels, FORMAT_ARGB32, width, height, stride)
    cr = ctypes.c_void_p(cairo.cairo_create(ctypes.c_void_p(surface)))
    cairo.cairo_set_source_rgb(cr, D(grey), D(grey), D(grey))
    cairo.cairo_rectangle(cr, D(0), D(0), D(width), D(height))
    cairo.cairo_fill(cr)
    keep = []
    for cell in sys.argv[5:]:
        x, y, w, h, thumb = cell.split(",", 4)
        x, y, w, h = float(x), float(y), float(w), float(h)
        image, iw, ih, buf = decode(thumb)
        keep.append(buf)
        cairo.cairo_save(cr)
        cairo.cairo_rectangle(cr, D(x), D(y), D(w), D(h))
        cairo.cairo_clip(cr)
        cairo.cairo_translate(cr, D(x), D(y))
        cairo.cairo_scale(cr, D(w / iw), D(h / ih))
        cairo.cairo_set_source_surface(cr, ctypes.c_void_p(image), D(0), D(0))
        cairo.cairo_pattern_set_extend(ctypes.c_void_p(cairo.cairo_get_source(cr)), 3)  # pad
        cairo.cairo_paint(cr)
        cairo.cairo_restore(cr)
        # the frame: whole pixels just outside the image rect
        cairo.cairo_set_source_rgb(cr, D(0.33), D(0.33), D(0.33))
        for rx, ry, rw, rh in ((x - 1, y - 1, w + 2, 1), (x - 1, y + h, w + 2, 1), (x - 1, y, 1, h), (x + w, y, 1, h)):
            cairo.cairo_rectangle(cr, D(rx), D(ry), D(rw), D(rh))
        cairo.cairo_fill(cr)
        # the ring
        line = 4 if (w > 100 or h > 100) else 3
        rounded(cr, x - 3, y - 3, w + 6, h + 6, 5)
        cairo.cairo_set_source_rgb(cr, D(0.678), D(0.733), D(0.82))
        cairo.cairo_set_line_width(cr, D(line))
        cairo.cairo_stroke(cr)
    cairo.cairo_surface_flush(ctypes.c_void_p(surface))
    with open(out, "wb") as f:
        f.write(bytes(pixels))


if __name__ == "__main__":
    main()
