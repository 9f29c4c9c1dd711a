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

// The measurements themselves are members of FaceRecognitionManager
// (FaceRecognitionManager.h), defined in FaceMeasurements.cpp.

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
