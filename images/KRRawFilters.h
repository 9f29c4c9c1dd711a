// The RAW conversion's filters over the edit decode's linear camera colours
// (per-pixel formulas in docs/platform.md, "The RAW conversion's filters"):
// "RAWConvert" (white balance to the neutral, camera to working colours),
// "RAWAdjustExposureAndBias" (exposure), "RAWPreserveHueGamutMap" (a clip
// that keeps the hue) and "LNRecoveryFilter" (a soft knee of highlights).
#pragma once

#include "platform/CoreImage/CIFilter.h"

// Registers the four filters (once).
void KRRegisterRawFilters();
// The conversion's filters in order for a camera: its XYZ-to-camera matrix
// (row by row) and its as-shot white (CIE x, y).
Ref<NSArray> KRRawFilterList(const double cameraFromXYZ[3][3], double whiteX, double whiteY);
