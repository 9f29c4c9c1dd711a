// Geometry helpers shared by views and animations: interpolating and
// aligning rectangles by a keypad-like anchor code (1 top left ... 9 bottom
// right; y points up), sampling the cosine curve of the window warp effect,
// and laying one colour over another.
#pragma once

#include "platform/Foundation/NSGeometry.h"

// a − (a − b)·t per component, t clamped to 0..1.
NSRect InterpolateRect(NSRect a, NSRect b, CGFloat t);
// The anchor point; codes 0 and above 9 give the origin.
NSPoint RectPointForAnchor(NSRect rect, unsigned code);
// A rectangle of the size whose anchor point lies on the point; codes 0 and
// above 9 keep the given origin.
NSRect PlaceRectAtPointByAnchor(NSPoint origin, NSSize size, unsigned code, NSPoint point);
NSRect AlignRectToRectByAnchor(NSRect a, unsigned codeA, NSRect b, unsigned codeB);

// Writes t, a·f, b·f (f = 0.5 − 0.5·cos((t − t0)·π / n)) at index; returns 3.
int CosineRampPoint(float *out, int index, float n, float t, float t0, float a, float b);
// The curve's points strictly between lo and hi, in increasing t, as float
// triples; returns the number of floats written.
int SampleCosineRamp(float *out, int index, float n, float lo, float hi, float t0, float a, float b);

// Colour 1 laid over colour 2.
void CompositeRGBAOver(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2, float *outR,
                       float *outG, float *outB, float *outA);
