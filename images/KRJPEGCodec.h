// JPEG decoding and encoding in memory through libjpeg: one DCT-scaled decode
// (the smallest scale whose long side still reaches a wanted size), the ICC
// profile and EXIF block of the file, and encoding at a quality or within a
// byte target.
#pragma once
#include "platform/Graphics/CoreGraphics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Pictures above this many pixels are refused before any pixel memory is
// allocated (a file's header can claim anything).
inline constexpr uint64_t kKRMaxDecodePixels = uint64_t(1) << 28;

struct KRDecodedJPEG {
    CGImageRef image = nullptr;  // the decoded (scaled) pixels; owned
    int fullWidth = 0, fullHeight = 0;
    std::vector<uint8_t> icc;   // the embedded profile, or empty
    std::vector<uint8_t> exif;  // the APP1 "Exif" block without its marker, or empty
    KRDecodedJPEG() = default;
    KRDecodedJPEG(const KRDecodedJPEG &) = delete;
    KRDecodedJPEG &operator=(const KRDecodedJPEG &) = delete;
    ~KRDecodedJPEG() { CGImageRelease(image); }
};

bool KRIsJPEGData(const uint8_t *data, size_t size);
// Header only: the pixel size. False for data that is no readable JPEG.
bool KRReadJPEGSize(const uint8_t *data, size_t size, int *width, int *height);
// minLongSide 0 decodes at full size. forDrawing keeps the pixels in the
// drawing layer's own premultiplied layout (opaque), which it draws from
// without converting them; the picture then reports an alpha channel.
bool KRDecodeJPEG(const uint8_t *data, size_t size, int minLongSide, KRDecodedJPEG &out, bool forDrawing = false);

// Pixels: 32-bit, 4 bytes a pixel in memory order B, G, R, A (the drawing
// layer's native premultiplied layout; alpha is ignored).
struct KRPixels {
    const uint8_t *bytes;
    int width, height;
    size_t rowBytes;
};
bool KREncodeJPEG(const KRPixels &pixels, int quality, const std::vector<uint8_t> &icc, std::vector<uint8_t> &out);
// The highest quality up to maxQuality whose result holds at most maxBytes;
// false when not even quality 1 fits.
bool KREncodeJPEGWithin(const KRPixels &pixels, int maxQuality, size_t maxBytes, const std::vector<uint8_t> &icc,
                        std::vector<uint8_t> &out);
// The libjpeg quality of a compression quality on the 0 .. 1023 scale.
int KRJPEGQualityForCodecQuality(int codecQuality);
