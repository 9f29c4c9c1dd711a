// Baseline pieces of the benches that paint with cairo: an image's pixels
// copied once into a cairo surface, and libjpeg-turbo decoding straight into
// one (at the smallest scale that still covers a width, when one is given).
#pragma once

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cairo.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

inline cairo_surface_t *cairoSurfaceOf(CGImageRef image) {
    const int w = int(CGImageGetWidth(image)), h = int(CGImageGetHeight(image));
    const std::vector<uint8_t> px = KRImageARGBPixels(image);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) std::memcpy(data + size_t(y * stride), px.data() + size_t(y * w * 4), size_t(w * 4));
    cairo_surface_mark_dirty(s);
    return s;
}

inline cairo_surface_t *decodeJPEGToCairo(const std::vector<uint8_t> &bytes, int targetW = 0) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    info.scale_num = 1;
    info.scale_denom = 1;
    if (targetW > 0)
        for (unsigned d : {8u, 4u, 2u})
            if (int(info.image_width / d) >= targetW) {
                info.scale_denom = d;
                break;
            }
    jpeg_start_decompress(&info);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(info.output_width), int(info.output_height));
    unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = data + size_t(info.output_scanline) * size_t(stride);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace bench
