// The one way to size a pixel buffer from outside sizes (stored element sizes
// times a drawing scale): floor(width) x floor(height) x bytes per pixel, checked.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <cstddef>
#include <optional>

// Largest buffer the program makes for a drawing: 2^28 bytes.
inline constexpr size_t kKRMaxPixelBufferBytes = size_t(1) << 28;

struct KRPixelBufferSize {
    size_t width, height, bytesPerRow, bytes;
};

// nullopt when a side is not finite, floors to 0 or less, or the product
// exceeds kKRMaxPixelBufferBytes: such a buffer "cannot be made".
std::optional<KRPixelBufferSize> KRCheckedPixelBufferSize(double width, double height, size_t bytesPerPixel);

// An 8-bit RGB bitmap context with premultiplied alpha first, zero-filled,
// over a checked buffer; null when the buffer cannot be made.
CGContextRef KRCreateCheckedBitmapContext(double width, double height);
// The same in the drawing layer's own byte order (premultiplied B, G, R, A in
// memory): drawn into without converting, and its images are drawn from
// their own bytes without a copy. For pictures that are only drawn.
CGContextRef KRCreateCheckedDrawingContext(double width, double height);
