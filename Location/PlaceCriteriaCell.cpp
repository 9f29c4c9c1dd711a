#include "Location/PlaceCriteriaCell.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

KR_DEFINE_CLASS(PlaceCriteriaCell, NSCell)
KR_METHODS(PlaceCriteriaCell) {}

namespace {

Ref<NSDictionary> titleAttributes(const Ref<NSColor> &color) {
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName("Lucida Grande"_ns, 11), NSFontAttributeName);
    if (color) attributes->setObject(color, NSForegroundColorAttributeName);
    return attributes;
}

}  // namespace

Ellipsizer *PlaceCriteriaCell::ellipsizer() {
    if (!_titleEllipsizer) _titleEllipsizer = Ellipsizer::ellipsizerWithAttributes(titleAttributes(nullptr));
    return _titleEllipsizer.get();
}

Ref<NSString> PlaceCriteriaCell::shortenedTitle(const Ref<NSString> &text, CGFloat width) {
    return ellipsizer()->ellipsizedString(text ? text : ""_ns, float(width - 4), nullptr);
}

void PlaceCriteriaCell::drawTitleText(const Ref<NSString> &text, NSRect inRect, const Ref<NSColor> &textColor) {
    NSAttributedString::attributedStringWithString(shortenedTitle(text, inRect.size.width), titleAttributes(textColor))
        ->drawInRect(inRect);
}

void PlaceCriteriaCell::drawInteriorWithFrame(NSRect frame, NSView *) {
    id value = objectValue();
    Ref<NSString> name;
    if (value && value->respondsToSelector(SEL("name"))) name = kr_cast<NSString>(value->performSelector(SEL("name")));
    NSRect rect = titleRectForBounds(frame);
    rect.origin.x += 10, rect.size.width -= 20;
    drawTitleText(name ? name : ""_ns, rect, NSColor::whiteColor());
}

id PlaceCriteriaCell::copyWithZone(void *zone) const {
    id copy = NSCell::copyWithZone(zone);
    if (auto *cell = kr_cast<PlaceCriteriaCell>(copy.get())) cell->_titleEllipsizer = _titleEllipsizer;
    return copy;
}
