// Drawing helpers of the classic drawing code on the kit: the current port,
// local to global rectangles, the depth range of the screens under a port's
// rectangle, and the highlight of a rectangle.
#pragma once

#include "support/CarbonHelpers.h"

class NSGraphicsContext;
class NSWindow;

// A drawing port: the graphics context drawn into (its user space is the
// port's local coordinates) and, for a window's port, the window, whose
// content's top left corner is the local origin.
struct DrawingPort {
    NSGraphicsContext *context = nullptr;
    NSWindow *window = nullptr;  // none: an offscreen port
};

// The current graphics context, as an offscreen port.
DrawingPort GetCurrentPort();
DrawingPort GetWindowPort(NSWindow *window);

// Global coordinates have their origin at the main screen's top left corner,
// y down. An offscreen port's local coordinates are its global ones.
void LocalToGlobalRect(const DrawingPort &port, Rect *rect);

// An offscreen port: 8 and 8 (it has no screen). A window's port: the smallest
// and largest depth of the screens its rectangle meets in global
// coordinates; 1 and 1 when it meets none.
void GetPortDepthRange(const DrawingPort &port, const Rect *rect, int16_t *outMinimum, int16_t *outMaximum);

// A saved clip of the current graphics context: the rectangle its clip
// covered (the classic drawing code clips to rectangles).
struct ClipRegion {
    double x, y, width, height;
};
// Saves the current clip into a new region, then makes the rectangle the
// clip (in place of the old one); the region is handed out, or freed when
// outSavedClip is null. Nothing happens without a current context.
void ClipToRect(ClipRegion **outSavedClip, const Rect *rect);
// Puts the saved clip back and frees the region.
void RestoreClip(ClipRegion *savedClip);

// Inverts the rectangle's pixels in the current graphics context, and
// nothing else; the context's state is kept. (The kit has no separate
// highlight colour mode: both forms invert.)
void HighlightRect(const Rect *rect, bool useHighlightColor);
