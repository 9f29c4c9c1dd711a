// Window warp effects: the window's on-screen image deformed without moving
// the window, by a mesh handed to the window server (KRWindowWarp.h).
//
// - Spin: the window narrows and tilts as if it turned about its upright
//   middle line, on its way towards a target rect (direction 3 tilts one way,
//   any other the other way).
// - Slide: the image shifts by part of its size (direction 3 right, 4 left,
//   1 up, any other down).
// - Genie: the window pours into a target rect along curved sides (edge 1:
//   the target lies above, 2 below, 3 to the right, 4 to the left), and a
//   self-timed genie animation of six frames that orders the window out.
//
// Progress 0 in any effect removes the warp (an empty mesh). The genie's
// point list grows as far as the move needs (bisection at most 14 levels
// deep); a move whose travel or pinch times are 0 jumps to its end at any
// progress above 0; no mesh holds a value that is not a finite number (a
// frame or target that is not finite gives an empty mesh).
#pragma once

#include "platform/AppKit/KRWindowWarp.h"
#include "platform/AppKit/NSWindow.h"

// -- The meshes, for a window frame and the main screen's height --
KRWindowWarp KRSpinMesh(NSRect frame, int direction, float percent, NSRect target, CGFloat screenHeight);
KRWindowWarp KRSlideMesh(NSRect frame, int direction, float percent, CGFloat screenHeight);
KRWindowWarp KRGenieMesh(NSRect frame, int edge, NSRect target, float percent, CGFloat screenHeight);

// The genie's timing for a move (steps of 50): G1 the pinch, G2 the travel,
// U the travel's delay, and the set-up's travel D and extent s.
struct KRGenieTiming {
    double G1 = 0, G2 = 0, U = 0, D = 0, s = 0;
};
KRGenieTiming KRGenieTimingFor(NSRect frame, int edge, NSRect target, CGFloat screenHeight);

// -- NSWindow(Genie): sent to the window that is deformed --
void spinWindow(NSWindow *window, int direction, float percent, NSRect targetRect);
void spinWindow(NSWindow *window, int direction, float percent);  // towards its own frame
void slideWindow(NSWindow *window, int direction, float percent);
void genieWindow(NSWindow *window, int edge, NSRect fromRect, float percent);
// Starts the genie animation (one per process: a new one replaces a running
// one): a frame every 0.1 s at progress 0, 0.2 … 1.0, then the window is
// ordered out; the last frame's warp stays on it.
void genieWindow(NSWindow *window, int edge, NSRect toRect);
// One tick of the genie animation.
void stepAnimation(NSWindow *window);
// YES while a genie animation runs.
bool KRGenieAnimationRunning();

// The window server's update suspension and window transforms. Suspensions
// nest: only the first suspend and the matching last resume reach the
// server.
class CGConnect {
public:
    static void suspendDrawing();
    static void resumeDrawing();
    static void setWindow(NSWindow *window, CGAffineTransform transform);
    static int suspensions();
};
