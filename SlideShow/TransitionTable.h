// The built-in transitions, one table entry each: at progress t in [0, 1]
// and a direction, where and how opaque each of the two slides is drawn.
// A plug-in class per entry draws it through the controller's drawables.
#pragma once

#include "SlideShow/TXPlugin.h"

#include "platform/Foundation/NSGeometry.h"

struct SlideStep {
    float opacity;
    NSPoint shift;  // as fractions of the frame's width and height
};
struct TransitionStep {
    SlideStep a, b;  // A is drawn first, B over it
};
using TransitionStepFunction = TransitionStep (*)(float t, int direction);

struct TransitionEntry {
    const char *className;   // the principal class a bundle names
    const char *identifier;
    bool linear;             // t follows the frames; otherwise the shared sine easing
    TransitionStepFunction step;
    const int *directions;   // direction values, ended by -1
    const char *const *directionTitles;
};

const TransitionEntry *TXBuiltInTransitions(size_t *count);
// Registers one principal class per entry (once).
void TXRegisterBuiltInTransitions();
