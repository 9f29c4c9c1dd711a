// Small helpers on platform classes used all over the program: split
// positions as fractions, UUIDs, colour strings, packed version numbers, a
// prefix test, counts with thousands separators, mouse tracking inside a
// rectangle, background tiling, subview removal and addition, and rounded
// rectangle paths.
#pragma once

#include "platform/AppKit/NSSplitView.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <cstdint>

class NSEvent;

// ---- Split views (the first two subviews)
// Gives subview 1 the fraction p of the room (the length less the divider).
void resizeSubviewsToPercentage(NSSplitView *split, float p);
// Size of subview 1 over the sizes of subviews 0 and 1 (0 when both are 0).
float getSplitPercentage(const NSSplitView *split);

// ---- Strings
Ref<NSString> generateUUID();
// "r,g,b,a" with r, g, b in 0..255 and a in 0..1; missing parts read 0 (alpha 1).
Ref<NSColor> colorRepresentedByString(const Ref<NSString> &string);
// "r,g,b,a", all in 0..1; missing parts read 0 (alpha 1).
Ref<NSColor> colorRepresentedByFloatString(const Ref<NSString> &string);
// "major.minor.patch" packed one digit per nibble: 10.5.2 -> 0x1052.
uint32_t versionNumberRepresentedByDottedString(const Ref<NSString> &string);
bool caseInsensitiveDiacriticalHasPrefix(const Ref<NSString> &string, const Ref<NSString> &prefix);
// The count in the "AlbumPhotoCountFormat" number format of the user's locale.
Ref<NSString> thousandSeparatorFormattedNumber(int number);

// ---- Colours
Ref<NSString> stringRepresentingColor(const NSColor *color);
Ref<NSString> floatStringRepresentingColor(const NSColor *color);

// ---- Views
// A modal loop from a mouse-down: YES when the button goes up inside `track`;
// the refresh rect is redrawn whenever the pointer crosses the track rect.
bool trackRect(NSView *view, NSRect track, NSRect refresh, NSEvent *event, bool *didTrack, bool *hilite);
bool trackRect(NSView *view, NSRect track, NSEvent *event, bool *didTrack, bool *hilite);
void tileBackgroundWithImage(NSView *view, const Ref<NSImage> &image, NSRect rect);
void removeSubviewsAfterIndex(NSView *view, int index);
void removeAllSubviews(NSView *view);
void removeAllSubviewsWithoutNeedingDisplay(NSView *view);
void addSubviews(NSView *view, const Ref<NSArray> &views, NSPoint offset);
void addSubviews(NSView *view, const Ref<NSArray> &views);

// ---- Paths
Ref<NSBezierPath> bezierPathWithRect(NSRect rect, CGFloat roundedCornerRadius);
void addRoundedCornerRect(NSBezierPath *path, NSRect rect, CGFloat radius);
// Corner codes 0..3: the outer corners in order (top-left first in flipped
// coordinates); 4 and 5 turn the other way; others use the zero point.
void addCurvedCorner(NSBezierPath *path, NSPoint corner, bool starting, int cornerCode, CGFloat radius, int flipped);
