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

// The tone tables over whole rasters, in place or from a source. Pixels are
// 3 bytes (R, G, B) or native 32-bit words: ARGB words (alpha in the top
// byte) or RGBA words (alpha in the low byte); alpha is never changed.

// Each colour byte moved away from the raster's mean by the factor (1 keeps
// the raster, 0 paints the mean). bytesPerPixel 3 or 4; rgbaOrder picks the
// word layout of 4-byte pixels. Source and destination may be one buffer.
void RasterApplyContrast(const uint8_t *source, uint8_t *destination, uint32_t bytesPerPixel,
                         uint32_t sourceRowBytes, uint32_t destinationRowBytes, uint32_t width, uint32_t height,
                         float contrast, bool rgbaOrder);
// Per channel (red, green, blue) the black and white cut-offs stretch to 0
// and 255 around a middle moved by the rounded gamma. 3-byte pixels or ARGB
// words; other sizes change nothing.
void RasterApplyLevels(uint8_t *buffer, uint32_t bytesPerPixel, uint32_t rowBytes, uint32_t width, uint32_t height,
                       const int32_t blackCutoffs[3], const int32_t whiteCutoffs[3], float gamma);
// The four-character format code of RGBA words (32 means ARGB words).
inline constexpr uint32_t kRasterFormatRGBA = 0x52474241;  // 'RGBA'
// Every pixel becomes its grey (306 R + 601 G + 117 B) >> 10.
void RasterApplyBlackAndWhite(uint8_t *buffer, uint32_t format, uint32_t rowBytes, uint32_t width, uint32_t height);
// Every pixel becomes the sepia tone of its grey.
void RasterApplySepia(uint8_t *buffer, uint32_t format, uint32_t rowBytes, uint32_t width, uint32_t height);
// One toned channel value for the grey level x: unchanged below low, raised
// by a over a ramp of 40 levels, by b near and above high.
int32_t SepiaToneValue(int32_t a, int32_t b, int32_t low, int32_t high, float x);
