// Painting steps that several element kinds share.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSColor.h"

struct KRBevelSides {
    Ref<NSColor> left, right, top, bottom;
    int leftMode, rightMode, topMode, bottomMode;  // composite operations; -1 leaves the context's
};

// Missing colours take the mat-board defaults; a right side without a colour takes the left one.
KRBevelSides KRBevelSidesWithDefaults(KRBevelSides sides);
// Four quadrilaterals of thickness t around q, each in its colour and operation.
void KRFillBevelQuads(CGContextRef context, NSRect q, CGFloat t, const KRBevelSides &sides);
