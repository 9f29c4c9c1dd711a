// ---- NSBezierPath(RoundedRect): rounded, capped, notched and trimmed
// outlines, a dashed placeholder and a bezeled well.
//
// Coordinates are y up ("bottom" is the minimum-y edge); angles are degrees
// counterclockwise from the x axis. Corner arcs are centred on the corners
// of the rect inset by the radius, so they touch the rect's edges. A
// negative (or NaN) radius draws its corners square.
#pragma once

#include "platform/Graphics/NSBezierPath.h"

// Corner codes (as RectPointForAnchor counts them).
enum : int { kCornerTopLeft = 1, kCornerTopRight = 3, kCornerBottomLeft = 7, kCornerBottomRight = 9 };

// Starts on the left edge at (minX, minY + r); arcs bottom-left, bottom-right,
// top-right, top-left; closed.
Ref<NSBezierPath> bezierPathWithRoundedRect(NSRect rect, CGFloat radius);
// A side without a cap has two square corners.
Ref<NSBezierPath> bezierPathWithRoundedRect(NSRect rect, CGFloat radius, bool leftCap, bool rightCap);
// Flags in the order top-left, top-right, bottom-right, bottom-left.
Ref<NSBezierPath> bezierPathWithRoundedCorners(NSRect rect, CGFloat radius, bool ul, bool ur, bool lr, bool ll);
// One rounded corner; any code but 1, 3, 7 and 9 gives an empty path.
Ref<NSBezierPath> bezierPathWithSingleRoundedCorner(NSRect rect, CGFloat radius, int corner);
Ref<NSBezierPath> bezierPathWithCircleAtPoint(NSPoint centre, CGFloat radius);
// An open segment with its line width set.
Ref<NSBezierPath> bezierPathFrom(NSPoint from, NSPoint to, CGFloat thickness);
// The full-width top edge, the bottom edge trimmed by the insets; not
// closed with a close element.
Ref<NSBezierPath> bezierPathWithRect(NSRect rect, CGFloat leftInset, CGFloat rightInset);
// A capsule whose cap centres lie endCapInset in from the ends.
Ref<NSBezierPath> bezierPathWithRoundCaps(NSRect rect, CGFloat endCapInset);
Ref<NSBezierPath> bezierPathWithRoundCaps(NSRect rect, CGFloat endCapInset, bool leftCap, bool rightCap);
// A rounded rect whose top edge is lowered by tail.height over the
// right-hand width tail.width.
Ref<NSBezierPath> bezierPathForStackTray(NSRect rect, CGFloat radius, NSSize tail);
// Strokes a dashed outline in the current colour; an uncapped side of a
// rect 10 or more wide ends in a zigzag.
void drawPlaceholderInRect(NSRect rect, bool leftCap, bool rightCap);
// Six filled rounded rects lightening towards the grey level.
void drawBezeledWell(NSRect rect, CGFloat grayLevel, CGFloat radius);
void appendBezierPathWithRoundedRect(NSBezierPath *path, NSRect rect, CGFloat radius);
