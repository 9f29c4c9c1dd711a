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
// transform, then premultiplied again. Alpha is kept. `limited`: the result
// is limited to 0..1 afterwards anyway (8- and 16-bit outputs), so the colour
// may be limited first where that gives the same.
void convertPremultiplied(const ColourTransform* transform, float* rgba, int n, bool limited = false);

// Whether the transform maps each channel on its own (then a channel's result
// depends on that channel's value only).
bool convertsChannelsApart(const ColourTransform* transform);

// Whether a limited conversion's colour maps each channel on its own through
// a curve that never falls (limiting then commutes with the transform).
bool risesWithEachChannel(const ColourTransform* transform);

} // namespace kr::ci
