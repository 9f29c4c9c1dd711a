// Raster routines of the tone tools over caller-owned 4-byte pixels
// (A, R, G, B).
#pragma once

#include <cstdint>

// One channel value through the curve of a temperature or tint amount
// (amount 0 is the identity).
uint8_t ChannelCurveValue(float amount, uint8_t value, float weight);

// One dab of the whitening brush centred on a pixel: pixels of the skin's
// colour (sampled at the centre) are lifted once; pixels outside the
// width x height raster are left alone.
void RasterWhitenDisc(uint8_t *raster, uint32_t bytesPerPixel, uint32_t rowBytes, uint32_t width, uint32_t height,
                      uint32_t centreColumn, uint32_t centreRow, int32_t radius);
