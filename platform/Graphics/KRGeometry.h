// Geometry and drawing helpers shared by the whole interface and parts of the
// model: snapping rects to whole numbers, centring, fitting by aspect ratio,
// unit-coordinate rects (face boxes), quarter-turn rotations, QuickDraw rects,
// the shared drop shadow and the rounded-rect path.
//
// The geometry functions are pure single-precision functions (a rule that
// says "double" widens its operands and rounds the result to float once);
// they may be called from any thread. Comparisons with a NaN are false.
// Several rules exist under two names (one used with the NS types, one with
// the CG types); both give the same results.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>

struct KRPoint3D {
    CGFloat x, y, z;
};

// Two floats used as a point or a size.
struct KRPair {
    CGFloat a, b;
    operator NSPoint() const { return NSPoint{a, b}; }
    operator NSSize() const { return NSSize{a, b}; }
};

// The QuickDraw rectangle: four signed 16-bit integers.
struct KRQuickDrawRect {
    int16_t top, left, bottom, right;
};

// ε of the angle tests: 2^-23.
inline constexpr double kKRAngleEpsilon = 1.1920928955078125e-7;

KRPoint3D KRMakePoint3D(CGFloat x, CGFloat y, CGFloat z);
KRPair KRMakePair(CGFloat a, CGFloat b);
NSRect KRRectWithSizeAtZero(CGFloat width, CGFloat height);
NSRect KRRectAtZeroOrigin(NSRect r);
NSRect KRRectSwapSize(NSRect r);
NSRect KRRectScaleSize(NSRect r, CGFloat s);
NSRect KRRectScaleSizeCopy(NSRect r, CGFloat s);
NSRect KRScaleRect(NSRect r, CGFloat sx, CGFloat sy);
// Insets of the min-x (l), min-y (b), max-x (r) and max-y (t) edges.
NSRect KRInsetRectByEdges(NSRect rect, CGFloat l, CGFloat b, CGFloat r, CGFloat t);
CGRect KRInsetCGRectByEdges(CGRect rect, CGFloat l, CGFloat b, CGFloat r, CGFloat t);

// Each member rounded by itself (width and height as lengths, not as edges).
NSRect KRFloorRect(NSRect r);
CGRect KRFloorCGRect(CGRect r);
NSRect KRRoundRect(NSRect r);  // halves away from zero
NSRect KRCeilRect(NSRect r);
NSSize KRFloorSize(NSSize s);
NSPoint KRFloorPoint(NSPoint p);
CGSize KRFloorCGSize(CGSize s);
NSSize KRCeilSize(NSSize s);

bool KRSizeIsPortrait(NSSize s);
bool KRRectIsPortrait(NSRect r);
bool KRRectIsPortraitCopy(NSRect r);
bool KRRectIsSquare(NSRect r);
// Sizes only: a wider or taller than b.
bool KRSizeExceedsSize(NSRect a, NSRect b);
// a inside b, edges included.
bool KRRectIsInsideRect(NSRect a, NSRect b);
bool KRRectContainsRectWithTolerance(NSRect outer, NSRect inner);
bool KRAngleIsQuarterTurn(CGFloat angle);
bool KRAngleIsHalfTurn(CGFloat angle);
bool KRAngleIsMinus90(CGFloat angle);
bool KRAngleIsPlus270(CGFloat angle);

NSPoint KRRectCenterPoint(NSRect r);
// The rect's size centred in outer (its own origin ignored; no rounding).
NSRect KRCenterRectInRect(NSRect r, NSRect outer);
NSRect KRRectCenteredOnPoint(NSRect r, NSPoint p);
CGRect KRCenterCGRectOnPoint(CGRect r, CGPoint p);
CGRect KRCenterCGRectInCGRect(CGRect r, CGRect outer);
// Largest rect of ratio (width / height) centred in r; r itself when it
// already has the ratio or the ratio is negative.
NSRect KRFitAspectRatioInRect(NSRect r, CGFloat ratio);
NSRect KRScaleRectToFitRect(NSRect r, NSRect bounds);
NSRect KRScaleRectDownToFitRect(NSRect r, NSRect bounds);
NSRect KRScaleRectToFillRect(NSRect r, NSRect bounds);

NSRect KRMapUnitRectToRect(NSRect unit, NSRect frame);
// Snaps a unit rect that reaches just outside [0, 1] back in (right or top
// edge to 0.9999); leaves anything further out unchanged.
NSRect KRClampUnitRect(NSRect r);
CGRect KRClampUnitCGRect(CGRect r);
NSRect KRFlipUnitRect(NSRect r);
CGRect KRFlipUnitCGRect(CGRect r);
NSRect KRFlipRectOriginY(NSRect r, CGFloat containerHeight);
NSRect KRFlipRectInRect(NSRect r, NSRect outer);

// Bounds of the rect turned about its centre, one unit larger than the
// turned corners in x and y.
NSRect KRRotatedRectBounds(NSRect r, CGFloat degrees);
NSSize KRRotatedSizeBounds(NSSize s, CGFloat degrees);
CGSize KRRotatedCGSizeBounds(CGSize s, CGFloat degrees);
NSRect KRRotatedRectForAngle(NSRect r, CGFloat degrees);
CGAffineTransform KRUnitSquareRotationTransform(CGFloat degrees);
CGAffineTransform KRRotateTransformAboutPoint(CGAffineTransform m, CGFloat degrees, CGPoint p);
// Turns an image of w x h by a quarter or half turn into the positive
// quadrant; the identity for other angles.
CGAffineTransform KROrientationTransform(CGFloat degrees, CGFloat w, CGFloat h);
CGAffineTransform KRConcatOrientationTransform(CGAffineTransform m, CGFloat degrees, CGFloat w, CGFloat h);

NSRect KRRectFromQDRect(KRQuickDrawRect qd);
KRQuickDrawRect KRQDRectFromRect(NSRect r);

// The shared drop shadow (a soft shadow 2 units below the shape, blur 4,
// black at 0.4): saves the context's state and sets the shadow. End with
// CGContextRestoreGState. Nothing for a null context.
void KRApplySharedShadow(CGContextRef context);
// The same on the current graphics context (NSGraphicsContext), and its end.
void KRApplySharedShadowToCurrentContext();
void KRRestoreCurrentContextState();
// Fills the rect in white under the shared shadow on the current context.
void KRDrawShadowedRect(NSRect r);
void KRDrawShadowedWhiteRect(NSRect r);
// A closed path around the rect with corners of the radius (the caller
// releases it).
CGMutablePathRef KRCreateRoundedRectPath(CGRect r, CGFloat radius);
