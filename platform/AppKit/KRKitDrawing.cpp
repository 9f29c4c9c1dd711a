#include "platform/AppKit/KRKitDrawing.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/KRText.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

namespace kr::look {

Ref<NSDictionary> textAttributes(const Ref<NSFont> &font, const Ref<NSColor> &color, NSTextAlignment alignment,
                                 NSLineBreakMode mode) {
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(alignment);
    style->setLineBreakMode(mode);
    return NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName, color, NSForegroundColorAttributeName,
                                                      style, NSParagraphStyleAttributeName);
}

NSSize textSize(const Ref<NSString> &text, const Ref<NSFont> &font) {
    if (!text || text->length() == 0) return NSMakeSize(0, std::ceil(font->pointSize() * 1.25f));
    return KRStringSizeWithAttributes(text, textAttributes(font, NSColor::blackColor(), NSLeftTextAlignment,
                                                           NSLineBreakByClipping));
}

void drawTextLine(const Ref<NSString> &text, NSRect rect, const Ref<NSFont> &font, const Ref<NSColor> &color,
                  NSTextAlignment alignment, bool flipped) {
    CGContextRef port = KRCurrentGraphicsPort();
    if (!text || text->length() == 0 || NSIsEmptyRect(rect) || !port) return;
    (void)flipped;
    // One layout measures and draws; only a line that does not fit is laid
    // out again, truncated at its tail.
    KRTextRun run;
    run.text = text->UTF8String();
    run.fontName = font->fontName()->UTF8String();
    run.fontSize = font->pointSize();
    CGFloat rgba[4];
    color->getRed(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    for (int i = 0; i < 4; ++i) run.rgba[i] = rgba[i];
    KRParagraphStyle style;
    style.lineBreakMode = KRLineBreakByTruncatingTail;
    KRTextLayout layout({run}, style);
    NSSize size = layout.size();
    NSRect line = rect;
    line.size.height = size.height;
    line.origin.y = std::floor(rect.origin.y + (rect.size.height - size.height) / 2);
    // The line is placed here; the layout only truncates what does not fit.
    CGFloat spare = rect.size.width - std::ceil(size.width);
    if (spare > 0 && alignment == NSCenterTextAlignment) line.origin.x += std::floor(spare / 2);
    else if (spare > 0 && alignment == NSRightTextAlignment) line.origin.x += spare;
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    bool contextFlipped = context && context->isFlipped();
    if (spare > 0) {
        layout.drawAtPoint(port, line.origin, contextFlipped);  // it fits: nothing to clip
    } else {
        layout.drawInRect(port, line, contextFlipped);
    }
}

void drawTextBlock(const Ref<NSString> &text, NSRect rect, const Ref<NSFont> &font, const Ref<NSColor> &color,
                   NSTextAlignment alignment) {
    if (!text || text->length() == 0 || NSIsEmptyRect(rect)) return;
    KRStringDrawInRect(text, rect, textAttributes(font, color, alignment, NSLineBreakByWordWrapping));
}

CGFloat wrappedTextHeight(const Ref<NSString> &text, const Ref<NSFont> &font, CGFloat width) {
    if (!text || text->length() == 0) return 0;
    KRTextRun run;
    run.text = text->UTF8String();
    run.fontName = font->fontName()->UTF8String();
    run.fontSize = font->pointSize();
    KRTextLayout layout({run});
    layout.setWidth(width);
    return std::ceil(static_cast<CGFloat>(layout.size().height));
}

void drawBezel(NSRect rect, CGFloat radius, const Ref<NSColor> &fill, const Ref<NSColor> &border) {
    NSRect inner = NSInsetRect(rect, 0.5f, 0.5f);
    auto path = NSBezierPath::bezierPathWithRoundedRect(inner, radius, radius);
    fill->setFill();
    path->fill();
    border->setStroke();
    path->setLineWidth(1);
    path->stroke();
}

Ref<NSColor> grey(CGFloat white) { return NSColor::colorWithCalibratedWhite(white, 1); }
Ref<NSColor> accent() { return NSColor::colorWithCalibratedRed(0.22f, 0.47f, 0.85f, 1); }
Ref<NSColor> accentLight() { return NSColor::colorWithCalibratedRed(0.80f, 0.88f, 0.98f, 1); }
Ref<NSColor> disabledText() { return grey(0.55f); }

}  // namespace kr::look
