// The string helpers that draw or carry drawing attributes.
#include "Utils/StringExtensions.h"

#include "platform/AppKit/NSCursor.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

Ref<NSAttributedString> attributedStringForURL(const Ref<NSString> &text, const Ref<NSURL> &url) {
    if (!text) return nullptr;
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::systemFontOfSize(11), id(NSFontAttributeName));
    attributes->setObject(NSColor::blueColor(), id(NSForegroundColorAttributeName));
    attributes->setObject(NSNumber::numberWithInt(1), id(NSUnderlineStyleAttributeName));
    attributes->setObject(id(NSCursor::pointingHandCursor()), id(NSCursorAttributeName));
    if (url) attributes->setObject(url, id(NSLinkAttributeName));
    return NSAttributedString::attributedStringWithString(text, attributes);
}

Ref<NSAttributedString> attributedString(const Ref<NSString> &text, const Ref<NSFont> &font,
                                         const Ref<NSColor> &fontColor, int alignment) {
    if (!text) return nullptr;
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setParagraphStyle(NSParagraphStyle::defaultParagraphStyle());
    style->setAlignment(NSTextAlignment(alignment));
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(style, id(NSParagraphStyleAttributeName));
    if (font) attributes->setObject(font, id(NSFontAttributeName));
    if (fontColor) attributes->setObject(fontColor, id(NSForegroundColorAttributeName));
    return NSAttributedString::attributedStringWithString(text, attributes);
}

NSPoint doubledTextOrigin(NSRect rect, CGFloat textWidth, CGFloat descender, bool centered, bool flipped) {
    const CGFloat x = centered ? rect.origin.x + (rect.size.width - textWidth) / 2 : rect.origin.x;
    const CGFloat y = flipped ? rect.origin.y + rect.size.height + descender : rect.origin.y - descender;
    return NSMakePoint(x, y);
}

namespace {
void drawInColor(const Ref<NSString> &text, const Ref<NSFont> &font, const Ref<NSColor> &color, NSPoint at) {
    if (!color) return;
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(font, id(NSFontAttributeName), color,
                                                                 id(NSForegroundColorAttributeName));
    NSAttributedString::attributedStringWithString(text, attributes)->drawAtPoint(at);
}
}  // namespace

void drawDoubledInRect(const Ref<NSString> &text, NSRect rect, const Ref<NSColor> &topColor,
                       const Ref<NSColor> &bottomColor, const Ref<NSFont> &font, bool centered, bool flipped) {
    if (!text || !font) return;
    const CGFloat width = NSAttributedString::attributedStringWithString(
                              text, NSDictionary::dictionaryWithObject(font, id(NSFontAttributeName)))
                              ->size()
                              .width;
    NSPoint at = doubledTextOrigin(rect, width, font->descender(), centered, flipped);
    drawInColor(text, font, bottomColor, at);
    at.y += flipped ? -1 : 1;
    drawInColor(text, font, topColor, at);
}
