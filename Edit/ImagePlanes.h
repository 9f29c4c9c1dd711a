// Image buffers and a sharpening by one level of an integer Daubechies-4
// wavelet transform whose detail bands are doubled, after a colour balance
// by the skin tones of the image.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <cstddef>
#include <cstdint>

// Either owns malloc'd pixels (width x height x 4 bytes, ownsPixels 1) or is
// attached to an image whose data provider owns them (ownsPixels 0).
struct ImageBuffer {
    CGImageRef image = nullptr;
    uint8_t* pixels = nullptr;
    unsigned width = 0, height = 0;
    int ownsPixels = 0;
};

// 0 at once when the buffer already holds pixels of that size; -1 (size
// zeroed) when the allocation fails.
int ImageBufferAllocate(ImageBuffer* buffer, unsigned width, unsigned height);
void ImageBufferAttach(ImageBuffer* buffer, unsigned width, unsigned height, uint8_t* pixels, CGImageRef image);
void ImageBufferRelease(ImageBuffer* buffer);

// In place on 4-byte pixels (alpha, red, green, blue): the skin balance, then
// the wavelet sharpening; alpha ends 255.
void ImageSharpenWithSkinBalance(ImageBuffer* buffer);

// Copies n bytes into n 16-bit samples.
void PlaneFromBytes(const uint8_t* bytes, int16_t* plane, size_t n);
