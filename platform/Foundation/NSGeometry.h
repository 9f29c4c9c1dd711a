// Points, sizes and rectangles of the platform, with their helper functions.
//
// The geometry values are single-precision: CGFloat is a 32-bit float, and
// NSPoint / NSSize / NSRect are the same types as CGPoint / CGSize / CGRect
// (the layout both families had on the 32-bit processor). The C-level drawing
// layer (platform/Graphics) adds the CG helpers and the affine transform.
//
// The plain functions here are pure and may be called from any thread. The
// string forms ("{{x, y}, {w, h}}") are declared at the end (the NSString
// forms are defined in NSGeometryString.cpp).
#pragma once

#include "platform/Foundation/Ref.h"

#include <cmath>
#include <string>

class NSString;

typedef float CGFloat;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};

struct CGSize {
    CGFloat width;
    CGFloat height;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;
typedef NSPoint* NSPointPointer;
typedef NSPoint* NSPointArray;
typedef NSSize* NSSizePointer;
typedef NSSize* NSSizeArray;
typedef NSRect* NSRectPointer;
typedef NSRect* NSRectArray;

// Exact member-wise comparison (what NSEqualPoints/Sizes/Rects answer).
inline bool operator==(const CGPoint& a, const CGPoint& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const CGPoint& a, const CGPoint& b) { return !(a == b); }
inline bool operator==(const CGSize& a, const CGSize& b) { return a.width == b.width && a.height == b.height; }
inline bool operator!=(const CGSize& a, const CGSize& b) { return !(a == b); }
inline bool operator==(const CGRect& a, const CGRect& b) { return a.origin == b.origin && a.size == b.size; }
inline bool operator!=(const CGRect& a, const CGRect& b) { return !(a == b); }

enum NSRectEdge {
    NSMinXEdge = 0,
    NSMinYEdge = 1,
    NSMaxXEdge = 2,
    NSMaxYEdge = 3,
};

inline constexpr NSPoint NSZeroPoint = {0, 0};
inline constexpr NSSize NSZeroSize = {0, 0};
inline constexpr NSRect NSZeroRect = {{0, 0}, {0, 0}};

inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return NSPoint{x, y}; }
inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return NSSize{w, h}; }
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSRect{{x, y}, {w, h}}; }

inline CGFloat NSMinX(NSRect r) { return r.origin.x; }
inline CGFloat NSMinY(NSRect r) { return r.origin.y; }
inline CGFloat NSMaxX(NSRect r) { return r.origin.x + r.size.width; }
inline CGFloat NSMaxY(NSRect r) { return r.origin.y + r.size.height; }
inline CGFloat NSMidX(NSRect r) { return r.origin.x + r.size.width * 0.5f; }
inline CGFloat NSMidY(NSRect r) { return r.origin.y + r.size.height * 0.5f; }
inline CGFloat NSWidth(NSRect r) { return r.size.width; }
inline CGFloat NSHeight(NSRect r) { return r.size.height; }

inline bool NSEqualPoints(NSPoint a, NSPoint b) { return a == b; }
inline bool NSEqualSizes(NSSize a, NSSize b) { return a == b; }
inline bool NSEqualRects(NSRect a, NSRect b) { return a == b; }

// True unless both width and height are positive (a NaN size is empty too).
inline bool NSIsEmptyRect(NSRect r) { return !(r.size.width > 0 && r.size.height > 0); }

// Grows (negative d) or shrinks (positive d) the rect by d on both sides.
NSRect NSInsetRect(NSRect r, CGFloat dx, CGFloat dy);
NSRect NSOffsetRect(NSRect r, CGFloat dx, CGFloat dy);
// Smallest rect with whole-number edges that encloses r; NSZeroRect for an
// empty r.
NSRect NSIntegralRect(NSRect r);
// Bounding rect of both; an empty rect takes no part (both empty: NSZeroRect).
NSRect NSUnionRect(NSRect a, NSRect b);
// The common area, or NSZeroRect when the rects do not overlap (touching
// edges do not overlap) or one of them is empty.
NSRect NSIntersectionRect(NSRect a, NSRect b);
bool NSIntersectsRect(NSRect a, NSRect b);
// True when b is not empty and lies wholly inside a (shared edges allowed).
bool NSContainsRect(NSRect a, NSRect b);
// Hit test of a point: minimum edges inclusive, maximum edges exclusive in a
// flipped system; in an unflipped one the y test is minY < y <= maxY.
bool NSMouseInRect(NSPoint p, NSRect r, bool flipped);
// NSMouseInRect in a flipped system.
bool NSPointInRect(NSPoint p, NSRect r);
// Cuts a slice of `amount` off the given edge of r (amount clamped to
// 0..the rect's extent along that axis); the remainder is the rest.
void NSDivideRect(NSRect r, NSRect* slice, NSRect* remainder, CGFloat amount, NSRectEdge edge);

// The C geometry types are the same as these: the conversions are identities.
inline NSRect NSRectFromCGRect(CGRect r) { return r; }
inline CGRect NSRectToCGRect(NSRect r) { return r; }
inline NSPoint NSPointFromCGPoint(CGPoint p) { return p; }
inline CGPoint NSPointToCGPoint(NSPoint p) { return p; }
inline NSSize NSSizeFromCGSize(CGSize s) { return s; }
inline CGSize NSSizeToCGSize(NSSize s) { return s; }

// Text forms, without the string class: "{x, y}", "{w, h}", "{{x, y}, {w, h}}"
// with each number written as by printf's %g. The parsers read the numbers in
// order, ignoring everything around them; missing numbers read as 0.
std::string KRStringFromPoint(NSPoint p);
std::string KRStringFromSize(NSSize s);
std::string KRStringFromRect(NSRect r);
NSPoint KRPointFromString(const std::string& text);
NSSize KRSizeFromString(const std::string& text);
NSRect KRRectFromString(const std::string& text);

Ref<NSString> NSStringFromPoint(NSPoint p);
Ref<NSString> NSStringFromSize(NSSize s);
Ref<NSString> NSStringFromRect(NSRect r);
// nil reads as zero.
NSPoint NSPointFromString(const Ref<NSString>& text);
NSSize NSSizeFromString(const Ref<NSString>& text);
NSRect NSRectFromString(const Ref<NSString>& text);
