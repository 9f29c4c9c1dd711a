#include "images/KRJPEGCodec.h"

#include "images/KRThumbRender.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void errorExit(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1); }
void silentMessage(j_common_ptr, int) {}

void installErrors(jpeg_common_struct *info, ErrorManager &errors) {
    info->err = jpeg_std_error(&errors.base);
    errors.base.error_exit = errorExit;
    errors.base.emit_message = silentMessage;
}

// A decompressor over memory with its markers saved; destroyed with the object.
struct Reader {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;
    ~Reader() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

bool startReading(Reader &r, const uint8_t *data, size_t size, bool markers) {
    installErrors(reinterpret_cast<jpeg_common_struct *>(&r.info), r.errors);
    jpeg_create_decompress(&r.info);
    r.created = true;
    jpeg_mem_src(&r.info, data, static_cast<unsigned long>(size));
    if (markers) {
        jpeg_save_markers(&r.info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&r.info, JPEG_APP0 + 2, 0xFFFF);
    }
    return jpeg_read_header(&r.info, TRUE) == JPEG_HEADER_OK;
}

void copyExif(jpeg_decompress_struct &info, std::vector<uint8_t> &exif) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            exif.assign(m->data + 6, m->data + m->data_length);
            return;
        }
}

// The scale n/8 whose long side is the smallest still reaching minLongSide,
// among 1/8, 2/8, 4/8 and 8/8: the odd scales take the library's unaccelerated
// inverse transforms (for subsampled colour even wider ones) and decode more
// slowly than the next larger even scale, which is also the sharper source.
int scaleNumerator(int fullLongSide, int minLongSide) {
    if (minLongSide <= 0) return 8;
    for (int n = 1; n < 8; n *= 2)
        if ((fullLongSide * n + 7) / 8 >= minLongSide) return n;
    return 8;
}

}  // namespace

bool KRIsJPEGData(const uint8_t *data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool KRReadJPEGSize(const uint8_t *data, size_t size, int *width, int *height) {
    if (!data || !KRIsJPEGData(data, size)) return false;
    Reader r;
    if (setjmp(r.errors.jump)) return false;
    if (!startReading(r, data, size, false)) return false;
    *width = int(r.info.image_width), *height = int(r.info.image_height);
    return true;
}

bool KRDecodeJPEG(const uint8_t *data, size_t size, int minLongSide, KRDecodedJPEG &out, bool forDrawing) {
    if (!data || !KRIsJPEGData(data, size)) return false;
    Reader r;
    std::vector<uint8_t> pixels;
    if (setjmp(r.errors.jump)) return false;
    if (!startReading(r, data, size, true)) return false;
    int fullW = int(r.info.image_width), fullH = int(r.info.image_height);
    if (fullW <= 0 || fullH <= 0 || uint64_t(fullW) * uint64_t(fullH) > kKRMaxDecodePixels) return false;
    r.info.scale_num = unsigned(scaleNumerator(fullW > fullH ? fullW : fullH, minLongSide));
    r.info.scale_denom = 8;
    r.info.out_color_space = forDrawing ? JCS_EXT_BGRA : JCS_EXT_BGRX;  // the library fills the alpha with 0xFF
    r.info.dct_method = JDCT_ISLOW;
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&r.info, &icc, &iccLength) && icc) {
        out.icc.assign(icc, icc + iccLength);
        std::free(icc);
    }
    copyExif(r.info, out.exif);
    jpeg_start_decompress(&r.info);
    const size_t w = r.info.output_width, h = r.info.output_height, rowBytes = w * 4;
    pixels.resize(rowBytes * h);
    while (r.info.output_scanline < r.info.output_height) {
        JSAMPROW row = pixels.data() + size_t(r.info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&r.info, &row, 1);
    }
    jpeg_finish_decompress(&r.info);

    CGColorSpaceRef space = out.icc.empty() ? nullptr : CGColorSpaceCreateWithICCProfile(out.icc.data(), out.icc.size());
    if (!space || CGColorSpaceGetNumberOfComponents(space) != 3) {
        static CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
        CGColorSpaceRelease(space);
        space = CGColorSpaceRetain(srgb);
    }
    const CGBitmapInfo alpha = forDrawing ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst;
    out.image = KRImageCreateWithPixels(std::move(pixels), w, h, 32, rowBytes, space, alpha | kCGBitmapByteOrder32Little);
    CGColorSpaceRelease(space);
    out.fullWidth = fullW, out.fullHeight = fullH;
    return out.image != nullptr;
}

namespace {

struct Writer {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    bool created = false;
    ~Writer() {
        if (created) jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

}  // namespace

bool KREncodeJPEG(const KRPixels &pixels, int quality, const std::vector<uint8_t> &icc, std::vector<uint8_t> &out) {
    if (!pixels.bytes || pixels.width <= 0 || pixels.height <= 0) return false;
    Writer w;
    if (setjmp(w.errors.jump)) return false;
    installErrors(reinterpret_cast<jpeg_common_struct *>(&w.info), w.errors);
    jpeg_create_compress(&w.info);
    w.created = true;
    jpeg_mem_dest(&w.info, &w.buffer, &w.length);
    w.info.image_width = JDIMENSION(pixels.width);
    w.info.image_height = JDIMENSION(pixels.height);
    w.info.input_components = 4;
    w.info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&w.info);
    jpeg_set_quality(&w.info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    w.info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&w.info, TRUE);
    if (!icc.empty()) jpeg_write_icc_profile(&w.info, icc.data(), unsigned(icc.size()));
    while (w.info.next_scanline < w.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.bytes + size_t(w.info.next_scanline) * pixels.rowBytes);
        jpeg_write_scanlines(&w.info, &row, 1);
    }
    jpeg_finish_compress(&w.info);
    out.assign(w.buffer, w.buffer + w.length);
    return true;
}

bool KREncodeJPEGWithin(const KRPixels &pixels, int maxQuality, size_t maxBytes, const std::vector<uint8_t> &icc,
                        std::vector<uint8_t> &out) {
    std::vector<uint8_t> attempt;
    if (!KREncodeJPEG(pixels, maxQuality, icc, attempt)) return false;
    if (attempt.size() <= maxBytes) return out.swap(attempt), true;
    // Size falls with quality: search the highest quality below maxQuality that fits.
    int low = 1, high = maxQuality - 1;
    bool found = false;
    while (low <= high) {
        int q = (low + high) / 2;
        if (!KREncodeJPEG(pixels, q, icc, attempt)) return false;
        if (attempt.size() <= maxBytes) out.swap(attempt), found = true, low = q + 1;
        else high = q - 1;
    }
    return found;
}

int KRJPEGQualityForCodecQuality(int codecQuality) {
    int q = int((100.0 * codecQuality) / 1023.0 + 0.5);
    return q < 1 ? 1 : q > 100 ? 100 : q;
}
