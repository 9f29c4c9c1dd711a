// The built-in transitions, one table entry each: at progress t in [0, 1]
// and a direction, how each of the two slides is drawn: moved, faded, cut
// to a part, turned in depth, split into flipping tiles or laid on a
// displaced 32 × 32 mesh. A plug-in class per entry draws it through the
// controller's drawables.
#pragma once

#include "SlideShow/TXPlugin.h"

#include "platform/Foundation/NSGeometry.h"

// Where a point of a slide (fractions of its width and height, y down from
// its top) goes on the frame (the same fractions), at progress t.
using SlideMesh = NSPoint (*)(float u, float v, float t, int direction);

struct SlideStep {
    float opacity;
    NSPoint shift;  // as fractions of the frame's width and height
    NSRect part = {{0, 0}, {1, 1}};  // the part drawn, fractions of the slide (y down)
    // A turn in depth: degrees about the vertical (y) or horizontal (x)
    // axis through the slide's centre, pushed back by `pivot` of the side
    // across the axis.
    float yTurn = 0, xTurn = 0, pivot = 0;
    SlideMesh mesh = nullptr;
    float meshProgress = 0;  // the t the mesh is given
};
// Mosaics: the slides cut into columns × rows tiles that each turn over
// (A's face, then B's) about their own axis, one after another along the
// direction, over the whole transition.
struct MosaicSpec {
    int columns, rows;
};
struct TransitionStep {
    SlideStep a, b;
    bool aOnTop = false;  // otherwise A is drawn first and B over it
};
using TransitionStepFunction = TransitionStep (*)(float t, int direction);

struct TransitionEntry {
    const char *className;   // the principal class a bundle names
    const char *identifier;
    bool linear;             // t follows the frames; otherwise the shared sine easing
    TransitionStepFunction step;
    const int *directions;   // direction values, ended by -1
    const char *const *directionTitles;
    const MosaicSpec *mosaic = nullptr;  // drawn tile by tile instead of by step
};

const TransitionEntry *TXBuiltInTransitions(size_t *count);
// Registers one principal class per entry (once).
void TXRegisterBuiltInTransitions();
