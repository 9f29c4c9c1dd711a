// The pixels of a cairo image surface as 32-bit words, row after row without
// padding, for comparing a bitmap context's pixels with cairo's own; the
// surface is flushed first and destroyed afterwards.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint32_t> takeSurfaceWords(cairo_surface_t *s, int width, int height) {
    cairo_surface_flush(s);
    std::vector<uint32_t> words(size_t(width) * height);
    for (int row = 0; row < height; ++row)
        std::memcpy(&words[size_t(row) * width],
                    cairo_image_surface_get_data(s) + row * cairo_image_surface_get_stride(s), size_t(width) * 4);
    cairo_surface_destroy(s);
    return words;
}
