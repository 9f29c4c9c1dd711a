#include "Location/LocationMenuInfoCell.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

KR_DEFINE_CLASS(LocationMenuInfoCell, NSCell)
KR_METHODS(LocationMenuInfoCell) {}

namespace {

Ref<NSString> nonEmpty(const Ref<NSDictionary> &place, const char *key) {
    auto text = kr_cast<NSString>(place->objectForKey(NSString::stringWithUTF8String(key)));
    return text && text->length() > 0 ? text : nullptr;
}

void drawLine(const Ref<NSString> &text, NSRect rect, const Ref<NSFont> &font, const Ref<NSColor> &color) {
    if (!text) return;
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(font ? font : NSFont::boldSystemFontOfSize(13), NSFontAttributeName);
    attributes->setObject(color, NSForegroundColorAttributeName);
    NSAttributedString::attributedStringWithString(text, attributes)->drawInRect(rect);
}

}  // namespace

NSRect LocationMenuInfoCell::buttonRectForFrame(NSRect frame) {
    return NSMakeRect(NSMaxX(frame) - 14, std::ceil(frame.origin.y + frame.size.height / 2 - 6), 12, 12);
}

NSRect LocationMenuInfoCell::titleTextRectForFrame(NSRect frame) const {
    NSRect rect = titleRectForBounds(frame);
    rect.size.height *= 0.6;
    rect.origin.x += 5, rect.size.width -= 5;
    if (mButtonType != kNoButton) rect.size.width -= 10;
    if (mIncludeIcon) rect.origin.x += frame.size.height;
    return rect;
}

void LocationMenuInfoCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    auto place = kr_cast<NSDictionary>(objectValue());
    if (!place) return NSCell::drawInteriorWithFrame(frame, view);
    Ref<NSString> title = nonEmpty(place, "Person"), subtitle = nonEmpty(place, "DisplayString");
    if (!title && !subtitle) title = nonEmpty(place, "_queryString");
    else if (!title && !mShowsEmptyTitle) title = subtitle, subtitle = nullptr;
    const bool dark = !mLightBackground || isHighlighted();
    NSRect titleRect = titleTextRectForFrame(frame), subtitleRect = titleRect;
    subtitleRect.origin.y = titleRect.origin.y + titleRect.size.height - 3;
    drawLine(title, titleRect, NSFont::fontWithName("HelveticaNeue-Bold"_ns, 13),
             dark ? NSColor::whiteColor() : NSColor::blackColor());
    drawLine(subtitle, subtitleRect, NSFont::fontWithName("HelveticaNeue"_ns, 11),
             NSColor::colorWithCalibratedWhite(dark ? 1 : 0, 0.6));
    if (mButtonType == kNoButton) return;
    // The add button a filled disc, the remove button a ring.
    NSColor::colorWithCalibratedWhite(dark ? 1 : 0, 0.5)->set();
    Ref<NSBezierPath> disc = NSBezierPath::bezierPathWithOvalInRect(buttonRectForFrame(frame));
    if (mButtonType == kAddButton) disc->fill();
    else disc->stroke();
}

id LocationMenuInfoCell::copyWithZone(void *zone) const {
    auto copy = kr_cast<LocationMenuInfoCell>(NSCell::copyWithZone(zone));
    if (copy) {
        copy->mIncludeIcon = mIncludeIcon, copy->mLightBackground = mLightBackground;
        copy->mShowsEmptyTitle = mShowsEmptyTitle, copy->mButtonType = mButtonType;
    }
    return copy;
}
