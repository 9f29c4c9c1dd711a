// Diagnostic markers over 4-byte pixels (A, R, G, B): the pixels that look
// like skin are painted blue, the near-neutral ones green. Both visit
// `height` rows of `width` pixels from `offset` bytes into the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

void MarkSkinPixels(uint8_t *pixels, int32_t width, int32_t height, size_t offset, size_t rowBytes,
                    size_t pixelBytes);
void MarkNeutralPixels(uint8_t *pixels, int32_t width, int32_t height, size_t offset, size_t rowBytes,
                       size_t pixelBytes);
