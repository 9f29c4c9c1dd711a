#include "Location/BookMapText.h"

#include "platform/Graphics/KRText.h"

CGMutablePathRef BookMapCreateTextOutline(const Ref<NSString> &text, const NSFont *font, CGFloat width) {
    KRTextRun run;
    run.text = text ? text->UTF8String() : "";
    run.fontName = font ? font->fontName()->UTF8String() : "Lucida Grande";
    run.fontSize = font ? font->pointSize() : 14;
    return KRCreateTextOutlinePath({run}, width);
}

CGRect BookMapOutlineBounds(CGPathRef outline) {
    return outline && !CGPathIsEmpty(outline) ? CGPathGetPathBoundingBox(outline) : CGRectZero;
}

Ref<NSFont> BookMapFontForStyle(BookMapStyle *style, BookMapPage *page, const char *fallbackName, CGFloat fallbackSize,
                                CGFloat factor) {
    std::optional<BookMapTextStyle> textStyle = style ? style->textStyleForPageRef(page) : std::nullopt;
    Ref<NSFont> font;
    if (textStyle && textStyle->font) font = NSFont::fontWithName(textStyle->font->fontName(), textStyle->size * factor);
    return font ? font : NSFont::fontWithName(NSString::stringWithUTF8String(fallbackName), fallbackSize * factor);
}

void BookMapSetFillColor(CGContextRef context, const NSColor *color) {
    CGFloat r = 0, g = 0, b = 0, a = 1;
    if (color) color->getRed(&r, &g, &b, &a);
    CGContextSetRGBFillColor(context, r, g, b, a);
}

void BookMapSetStrokeColor(CGContextRef context, const NSColor *color) {
    CGFloat r = 0, g = 0, b = 0, a = 1;
    if (color) color->getRed(&r, &g, &b, &a);
    CGContextSetRGBStrokeColor(context, r, g, b, a);
}

void BookMapDrawPath(CGContextRef context, CGPathRef path, CGPathDrawingMode mode) {
    CGContextBeginPath(context);
    CGContextAddPath(context, path);
    CGContextDrawPath(context, mode);
}

void BookMapPaintText(CGContextRef context, CGPathRef outline, const NSColor *textColor, const NSColor *strokeColor,
                      CGFloat bothWidth, CGFloat strokeOnlyWidth) {
    if (strokeColor) {
        CGContextSetLineJoin(context, kCGLineJoinRound);
        BookMapSetStrokeColor(context, strokeColor);
        CGContextSetLineWidth(context, textColor ? bothWidth : strokeOnlyWidth);
        if (textColor) BookMapSetFillColor(context, strokeColor);
        BookMapDrawPath(context, outline, textColor ? kCGPathFillStroke : kCGPathStroke);
    }
    if (textColor) {
        BookMapSetFillColor(context, textColor);
        BookMapDrawPath(context, outline, kCGPathFill);
    }
}
