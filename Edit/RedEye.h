// The red-eye tool's raster routines. Rasters hold 4 bytes per pixel in
// memory order alpha, red, green, blue; the routines change the colour bytes
// in place and never the alpha byte. Eye points are byte offsets of the
// clicked pixel from the raster's start; the parameter block is the editor's
// 20 tool parameters (entries 10, 11: small raster size; 12, 13: large
// raster size; 0: eye radius as a fraction of the raster's geometric mean).
// Every access is clipped to the raster the parameter block describes.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when the chromaticity of the pixel whose red byte is given lies inside
// the red region of class -1 to 2; a black pixel and other classes give 0.
int RedEyeChromaTest(const uint8_t* red, long rowBytes, int bytesPerPixel, int cls);

bool RedEyeOutlierTest(const uint8_t* red, long rowBytes, int bytesPerPixel, double meanR, double meanG, double meanS,
                       double sdR, double sdG, double sdS, int cls);
// Over a side x side mask: twice the set orthogonal neighbours plus the set
// diagonal ones, and the code of the set cells of the 3 x 3 block; 0 next
// to the mask's border.
int MaskNeighbourWeight(const uint8_t* mask, int stride, int height, int row, int col);
int MaskBridgeCode(const uint8_t* mask, int stride, int height, int row, int col);

// Marks the red pixels of the pupil around the eye point in a pixel mask,
// greys them, grows the marked region and smooths its rim.
void RedEyeFixPixelMask(uint8_t* raster, int64_t boxWidth, int64_t boxHeight, long eyeOffset, long rowBytes,
                        int bytesPerPixel, const float* parameters, int pass, float x, float y);

// Darkens the disc of the eye radius with gamma curves to grey; and the
// diagnostic that paints its bright, nearly grey pixels yellow.
void RedEyeFixGamma(uint8_t* raster, int64_t boxWidth, int64_t boxHeight, long eyeOffset, long rowBytes,
                    int bytesPerPixel, const float* parameters, int pass);
void RedEyeMarkHighlights(uint8_t* raster, int64_t boxWidth, int64_t boxHeight, long eyeOffset, long rowBytes,
                          int bytesPerPixel, const float* parameters, int pass);

// The pixel mask with the skin colour sampled beside the eye and a red
// centre searched through the stored colour regions.
void RedEyeAnalyzeAndFix(uint8_t* raster, int64_t boxWidth, int64_t boxHeight, long eyeOffset, long rowBytes,
                         int bytesPerPixel, const float* parameters, int pass, float x, float y);
// Fills hull with the chromaticities of the skin in strips beside the eye
// (its right side for eye kind 8, else its left); meanSum is left alone when
// nothing was sampled.
void RedEyeSkinSample(uint8_t* raster, int64_t boxWidth, int64_t boxHeight, long eyeOffset, long rowBytes,
                      int bytesPerPixel, const float* parameters, int pass, float x, float y, float* hull,
                      float* meanSum, bool above, bool below);

// Learns pupil, cheek, iris and sclera colours around the eye point, builds
// the pupil's shape from them and darkens it toward a target level.
void RedEyeFixPolygon(uint8_t* raster, int64_t boxWidth, int64_t boxHeight, long eyeOffset, long rowBytes,
                      int bytesPerPixel, const float* parameters, int pass, float x, float y);

// The rectangle variant: finds the pixels of the block redder than its skin
// and darkens them. The block starts at its first pixel and is width x height.
void RasterFixRedEyeInRect(uint8_t* block, int bytesPerPixel, long rowBytes, int width, int height);
// On a dense copy in memory order red, green, blue, alpha (count pixels).
void RedEyeRegionFix(uint8_t* pixels, long count, int width, int height);
// The skin and red tests of the rectangle tool on a red, green, blue pixel.
int RectSkinTest(const uint8_t* pixel, int mode);
int RectRedTest(const uint8_t* pixel, int cls);

// Float to int conversions of the red-eye routines: saturating, NaN -> 0.
int RedEyeTrunc(double v);
