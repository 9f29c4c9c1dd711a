// Where a slide's picture goes in its texture, and where a caption strip and
// its text go on the frame. Pure geometry: the texture work of the transition
// controller follows these answers.
#pragma once

#include "SlideShow/TransitionController.h"

#include "platform/Foundation/NSGeometry.h"

struct SlideTextureLayout {
    NSSize textureSize;
    NSRect destRect;  // where the resampled picture goes inside the texture
    NSPoint offset;   // where the texture is drawn
    float scale;
};

// Lays a picture of the given size out on a W × H frame with the slot's pan
// and zoom (which fill-screen may raise; an animated slot records its texture
// zoom and fitted size). Zooms not above 0 or NaN count as 1. False, with no
// texture to make, when the picture or the frame has no area.
bool KRLayOutSlideTexture(NSSize image, NSSize frame, bool fillScreen, SlideTransformations &t,
                          SlideTextureLayout *layout);

struct CaptionLayout {
    NSSize textureSize;
    NSPoint offset;  // caption B's drawing offset
    NSRect textRect;  // measured from the texture's bottom-left corner
};

// A caption strip at a position (1 top, 2 bottom, 3 left, 4 right, other: the
// whole frame) that takes the fraction of the frame's height or width.
CaptionLayout KRCaptionLayout(int position, float fraction, NSSize frame);
