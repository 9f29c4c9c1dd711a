// Face outlines over 32-bit pixel buffers (bytes alpha, red, green, blue):
// the share of skin-coloured pixels in a face's inner region, the colour
// statistics of that region, and the turn of unit points about the centre.
//
// The inner region of a face is its quadrilateral with each corner pulled
// 30 % toward the opposite one; corners come in the order bottom-left,
// bottom-right, top-right, top-left. Nothing here keeps state or allocates.
#pragma once

#include "platform/Graphics/CGGeometry.h"

#include <cstddef>
#include <cstdint>

// A point of the plane as the routines below take it (floats).
struct FacePoint {
    float x, y;
};

// Even-odd test of (x, y) against a closed polygon of `count` vertices: 1
// inside, 0 outside. With `printing` every spanning edge and counted
// crossing is reported on standard output.
int PointInPolygon(const FacePoint *vertices, int count, float x, float y, bool printing);

// The skin fraction (0 to 1) of the inner region of `corners` (pixel
// coordinates, rows from the top) in a buffer of width x height pixels,
// written to `result`. Pixels darker than a sum of 60 or saturated in green
// or blue are not counted; 1.0 when no pixel counts or every counted pixel
// is neutral grey. Only the pixels inside the buffer are visited. With
// `printing` a character group per visited pixel goes to standard output.
void FaceQuadSkinFraction(const uint8_t *pixels, size_t rowBytes, size_t bytesPerPixel, const FacePoint corners[4],
                          int width, int height, bool printing, float *result);

// The skin score of a face in a buffer of width x height pixels (rows of
// 4 x width bytes rounded up to 16) from its corners top-left (x3, y3),
// top-right (x2, y2), bottom-left (x0, y0), bottom-right (x1, y1).
float FaceRegionMeasure(const uint8_t *pixels, float width, float height, float x3, float y3, float x2, float y2,
                        float x0, float y0, float x1, float y1);

// Adds the pixels of the inner region of `corners` (unit coordinates, y up;
// image rows counted from the bottom) to the caller's pixel count, 256-bin
// luminosity and saturation histograms and sums of red and green
// chromaticity. `marking` paints the counted pixels green; `printing` dumps
// both histograms to standard output.
void FaceRegionHistograms(uint8_t *pixels, size_t rowBytes, size_t bytesPerPixel, int width, int height,
                          const FacePoint corners[4], bool printing, bool marking, double *redSum, double *greenSum,
                          double *pixelCount, uint32_t *luminosityHistogram, uint32_t *saturationHistogram);

// Turns `count` unit points in place about (0.5, 0.5) by `angle` radians.
void RotateUnitPointsAboutCenter(CGPoint *points, int count, float angle);
