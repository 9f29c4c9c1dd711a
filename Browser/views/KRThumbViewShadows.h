// The drop-shadow tile sets every strip shares: one for each background a
// shadow can fall on. They are rebuilt whenever any strip's background
// colour changes (main thread only).
#pragma once

#include "platform/Graphics/CoreGraphics.h"

class NSColor;

enum KRThumbShadowSet : int {
    kThumbShadowPlain = 0,            // the background
    kThumbShadowStack = 1,            // the stack outline colour
    kThumbShadowHighlight = 2,        // the secondary highlight over the background
    kThumbShadowHighlightStack = 3,   // the secondary highlight over the outline colour
};

KRThumbShadowSet KRThumbViewShadowSetFor(bool secondary, bool stacked);
// Frees the four sets and renders them again over the background.
void KRThumbViewRebuildShadows(NSColor *background);
// The set's shadow around (0, 0, width, height) of the context's y-up space.
void KRThumbViewDrawShadow(CGContextRef context, KRThumbShadowSet set, float width, float height);
// The colour a set was rendered over (red, green, blue); false while none is.
bool KRThumbViewShadowColor(KRThumbShadowSet set, float rgb[3]);
