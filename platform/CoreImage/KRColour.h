// Colour conversions of the filter layer: lcms2 float transforms between a
// colour space and the working space (linear light, sRGB primaries), made once
// per pair of profiles and shared by the render threads.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

namespace kr::ci {

class ColourTransform;

// The working space (retained by the layer for the life of the process).
CGColorSpaceRef workingSpace();

// The transform from one space to another; null when the two profiles are the
// same or one of them cannot take part (no profile, not RGB or grey).
const ColourTransform* colourTransform(CGColorSpaceRef from, CGColorSpaceRef to);

// Converts n premultiplied RGBA pixels in place: straight colour through the
// transform, then premultiplied again. Alpha is kept; nothing is clamped.
void convertPremultiplied(const ColourTransform* transform, float* rgba, int n);

} // namespace kr::ci
