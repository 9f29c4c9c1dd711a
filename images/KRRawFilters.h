// The RAW conversion's filters over the edit decode's linear camera colours
// (per-pixel formulas in docs/platform.md, "The RAW conversion's filters"):
// "RAWConvert" (white balance to the neutral, camera to working colours),
// "RAWAdjustExposureAndBias" (exposure), "RAWPreserveHueGamutMap" (a clip
// that keeps the hue) and "LNRecoveryFilter" (a soft knee of highlights);
// and the older pair that does the same work in two steps,
// "CIRAWTemperatureAdjust" (white balance and exposure in camera colours, the
// camera named by the input image's "{Raw}" properties) and
// "CIRAWGamutMapping" (camera to working colours, the clip).
#pragma once

#include "images/KRRawWhite.h"
#include "platform/CoreImage/CIFilter.h"

// The "{Raw}" entry of the camera's XYZ-to-camera matrix: nine numbers, row by row.
inline constexpr const char *kKRRawCameraMatrixKey = "cameraMatrix";

// Registers the six filters (once).
void KRRegisterRawFilters();
// The conversion's filters in order for a camera: its XYZ-to-camera matrix
// (row by row) and its as-shot white (CIE x, y).
Ref<NSArray> KRRawFilterList(const double cameraFromXYZ[3][3], double whiteX, double whiteY);
// The nine numbers of the matrix for kKRRawCameraMatrixKey.
Ref<NSArray> KRRawCameraMatrix(const double cameraFromXYZ[3][3]);
