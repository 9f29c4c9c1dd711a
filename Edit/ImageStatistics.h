// Histograms of 32-bit pixel buffers (A, R, G, B) and the peaks read out of
// them, for the one-click enhance. The caller owns and zeroes every buffer.
#pragma once

#include <cstdint>

// Every fourth pixel of every fourth row (from row 4): luminosity
// (R + G + B) / 3, saturation (max - min) 255 / (max + min), the largest and
// the smallest channel. pixelCount and meanLuminosity are set (the mean is 0
// without samples).
void MiniHistoCollect(const uint8_t *pixels, int32_t rowBytes, int32_t bytesPerPixel, int32_t width, int32_t height,
                      bool printing, bool marking, double *pixelCount, uint32_t *luminosity, uint32_t *saturation,
                      uint32_t *maximum, uint32_t *minimum, double *meanLuminosity);
// The running sum of the counts over total (over 1 when total is not above 0).
void HistogramToCumulative(const uint32_t *histogram, float *cumulative, float total, bool printing);
// The upper middle of the six fullest bins.
float HistogramPeakBin(const uint32_t *histogram, const void *ignored);
// [0] the peak bin, [1] the middle of the range of the 85 fullest bins,
// [2] the peak bin once the first peak's neighbourhood is flattened.
void HistogramPeakStats(const uint32_t *histogram, float *result);
