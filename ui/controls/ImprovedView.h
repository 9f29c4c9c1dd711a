// Frame setters for every view that also mark for redrawing the area the
// view leaves (in its superview) and the view itself, but only when the frame
// really changed and the caller asks for it.
#pragma once

#include "platform/AppKit/NSView.h"

void improvedSetFrame(NSView *view, NSRect frame, bool needsDisplay);
void improvedSetFrameOrigin(NSView *view, NSPoint origin, bool needsDisplay);
void improvedSetFrameSize(NSView *view, NSSize size, bool needsDisplay);
