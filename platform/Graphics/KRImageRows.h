// Rows of an image's pixels as bytes, for readers that convert 8-bit levels
// through tables of their own.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <cstddef>
#include <cstdint>

// The pixels KRImageReadRowPremultipliedRGBA reads, as bytes R, G, B, A (255
// with no alpha), for 8-bit images whose colour is opaque or premultiplied:
// that function gives each byte b as b / 255. False for other images, no
// image or pixels outside it.
bool KRImageReadRowLevels8(CGImageRef image, size_t x, size_t y, size_t count, uint8_t* rgba);
