// Numbers measured on faces besides the vendor's own (sharpness of a grey
// crop, a normalised colour histogram, the photo's exposure value, the face's
// direction), and the comparison tests that correlation weighs (time, exposure
// and colour of two faces). Plain functions over bitmaps and face records.
#pragma once

#include "FaceDetection/FaceRecognitionInfo.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

// A histogram-64: 256 floats (1024 bytes), runs of 64 bins for luma, red,
// green and blue, each run summing to 1. Data of any other length counts as absent.
inline constexpr size_t kFaceHistogram64Bytes = 1024;

// Sharpness 0..1 of a grey bitmap (rows of `width` bytes).
float FaceCalculateSharpness(const uint8_t *gray, unsigned width, unsigned height);
// The histogram of an A,R,G,B bitmap (rows of 4 x width bytes); the alpha
// bytes become each pixel's luma. Nil for an empty bitmap.
Ref<NSData> FaceCalculateNormalizedHistogram64(uint8_t *argb, unsigned width, unsigned height);
// Exposure value at ISO 100; 0 unless all three inputs are above 0.
float FaceCalculateExposureValue(float aperture, float shutterSpeed, float iso);
// Degrees from the face's top-left and bottom-left corners (pixels, y down).
float FaceDirectionAngle(CGPoint topLeft, CGPoint bottomLeft);
// The crop of a grey bitmap, clipped to the bitmap; empty when nothing is left.
std::vector<uint8_t> FaceMakeGrayCrop(const uint8_t *gray, CGSize size, CGRect crop, float *sharpness);

// The comparison tests: 0 (no support) .. 1; notes go to `debug` (may be nil).
float FacePreCorrelate(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, NSMutableString *debug);
float FacePostCorrelate(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, float vfaceScore,
                        NSMutableString *debug);
float FaceCompare(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, float timeSpanFactor,
                  float evTolerance, float colorTolerance, NSMutableString *debug);
float FaceCompareExposureValue(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, float tolerance,
                               NSMutableString *debug);
float FaceCompareColorDistribution(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, float tolerance,
                                   NSMutableString *debug);
