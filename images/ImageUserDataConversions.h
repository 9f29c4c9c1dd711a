// Exposure values: doubles as EXIF rationals, APEX apertures snapped to the
// f-numbers lenses mark, and the display texts of aperture, focal length and
// exposure time. Stateless; any thread.
#pragma once
#include "platform/Foundation/NSString.h"

#include <cstdint>

void ImageUserDataDoubleToRational(double value, int32_t *numerator, int32_t *denominator);
double ImageUserDataNominalFNumber(double fNumber);
Ref<NSString> ImageUserDataFormatAperture(double fNumber);
Ref<NSString> ImageUserDataFormatFocalLength(double millimetres);
Ref<NSString> ImageUserDataFormatShutterSpeed(double seconds);
double ImageUserDataParseFraction(const Ref<NSString> &text);
