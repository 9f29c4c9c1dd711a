#include "platform/Graphics/KRPixelBuffer.h"

#include <cmath>

std::optional<KRPixelBufferSize> KRCheckedPixelBufferSize(double width, double height, size_t bytesPerPixel) {
    if (!std::isfinite(width) || !std::isfinite(height) || bytesPerPixel == 0) return std::nullopt;
    const double w = std::floor(width), h = std::floor(height);
    if (w < 1 || h < 1) return std::nullopt;
    const double limit = double(kKRMaxPixelBufferBytes);
    if (w * double(bytesPerPixel) > limit || w * h * double(bytesPerPixel) > limit) return std::nullopt;
    const size_t columns = size_t(w), rows = size_t(h), row = columns * bytesPerPixel;
    return KRPixelBufferSize{columns, rows, row, row * rows};
}

namespace {

CGContextRef checkedContext(double width, double height, CGBitmapInfo info) {
    auto size = KRCheckedPixelBufferSize(width, height, 4);
    if (!size) return nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context =
        CGBitmapContextCreate(nullptr, size->width, size->height, 8, size->bytesPerRow, space, info);
    CGColorSpaceRelease(space);
    return context;
}

}  // namespace

CGContextRef KRCreateCheckedBitmapContext(double width, double height) {
    return checkedContext(width, height, kCGImageAlphaPremultipliedFirst);
}

CGContextRef KRCreateCheckedDrawingContext(double width, double height) {
    return checkedContext(width, height, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
}
