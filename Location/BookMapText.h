// Drawing helpers the print-map labels share: glyph outlines of a text, and
// colours set from their components.
#pragma once

#include "Location/BookMapServices.h"

// The glyph outlines of the text in the font, laid out from (0, 0) in a text
// view `width` points wide, ligatures off. The caller releases the path.
CGMutablePathRef BookMapCreateTextOutline(const Ref<NSString> &text, const NSFont *font, CGFloat width);
// The outline's bounds (control points not counted); the zero rectangle for none.
CGRect BookMapOutlineBounds(CGPathRef outline);
// The font a style's text style gives the page, else the named font at the size.
Ref<NSFont> BookMapFontForStyle(BookMapStyle *style, BookMapPage *page, const char *fallbackName, CGFloat fallbackSize,
                                CGFloat factor = 1);
void BookMapSetFillColor(CGContextRef context, const NSColor *color);
void BookMapSetStrokeColor(CGContextRef context, const NSColor *color);
// The path drawn in the mode with the context's current colours (the path is added first).
void BookMapDrawPath(CGContextRef context, CGPathRef path, CGPathDrawingMode mode);
// Paints a text outline as the print maps do: with a text stroke colour and a
// text colour, first filled and stroked in the stroke colour, then filled in
// the text colour; with only one of them, stroked or filled in it; with neither, nothing.
void BookMapPaintText(CGContextRef context, CGPathRef outline, const NSColor *textColor, const NSColor *strokeColor,
                      CGFloat bothWidth, CGFloat strokeOnlyWidth);
