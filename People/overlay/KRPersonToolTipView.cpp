// The person tooltip: its size from the name, the bubble, the text and the
// arrow, and the clicks it reports to its owner.
#include "People/overlay/KRPersonToolTipView.h"

#include "ui/controls/KestroExtensions.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRPersonToolTipView, KRToolTipView)

namespace {

constexpr CGFloat kWidthPadding = 24, kHeightPadding = 14, kMaxWidth = 250;
constexpr CGFloat kPointerHeight = 10, kPointerHalfWidth = 10;

Ref<NSDictionary> gNameAttrs, gUnnamedAttrs;
Ref<Ellipsizer> gEllipsizer;

Ref<NSDictionary> textAttributes(CGFloat white) {
    Ref<NSMutableParagraphStyle> style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(NSCenterTextAlignment);
    return NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSFont::fontWithName("Helvetica Neue Bold"_ns, 12)), id(NSFontAttributeName.str()), id(style),
        id(NSParagraphStyleAttributeName.str()), id(NSColor::colorWithCalibratedWhite(white, 1.0)),
        id(NSForegroundColorAttributeName.str()));
}

}  // namespace

void KRPersonToolTipView::makeAttrs() {
    if (gNameAttrs) return;
    gNameAttrs = textAttributes(1.0);
    gUnnamedAttrs = textAttributes(0.75);
    gEllipsizer = Ellipsizer::ellipsizerWithAttributes(gNameAttrs);
}

Ref<NSDictionary> KRPersonToolTipView::nameAttributes() {
    makeAttrs();
    return gNameAttrs;
}

Ref<NSDictionary> KRPersonToolTipView::unnamedAttributes() {
    makeAttrs();
    return gUnnamedAttrs;
}

Ref<NSString> KRPersonToolTipView::textFor(const id &content, bool *unnamed) {
    auto *face = kr_cast<KRPersonToolTipContent>(content.get());
    Ref<NSString> name = face ? face->faceName() : nullptr;
    *unnamed = !name || name->length() == 0;
    return *unnamed ? StringUtil::localizedString("UnnamedPersonToolTip"_ns) : name;
}

NSSize KRPersonToolTipView::sizeForContent(const id &content) const {
    bool unnamed = false;
    Ref<NSString> text = textFor(content, &unnamed);
    const NSSize size = NSAttributedString::attributedStringWithString(
                            text, unnamed ? unnamedAttributes() : nameAttributes())
                            ->size();
    return NSMakeSize(std::min(size.width + kWidthPadding, kMaxWidth), size.height + kHeightPadding);
}

NSRect KRPersonToolTipView::arrowRegion(NSRect bounds) {
    const NSRect i = NSInsetRect(bounds, 1, 1);
    return NSMakeRect(i.origin.x + i.size.width - 10, i.origin.y + 5, 6, i.size.height - 10);
}

void KRPersonToolTipView::drawRect(NSRect) {
    const NSRect i = NSInsetRect(bounds(), 1, 1);
    const CGFloat x0 = i.origin.x + 0.5, y0 = i.origin.y + 0.5, w = i.size.width;
    const CGFloat hb = i.size.height - kPointerHeight, r = std::floor(hb / 2), m = std::floor(x0 + w / 2);

    Ref<NSBezierPath> bubble = NSBezierPath::bezierPath();
    bubble->moveToPoint(NSMakePoint(x0 + w / 2, y0));
    addCurvedCorner(bubble.get(), NSMakePoint(x0, y0), false, 3, r, 0);
    addCurvedCorner(bubble.get(), NSMakePoint(x0, y0 + hb), false, 0, r, 0);
    bubble->lineToPoint(NSMakePoint(m - kPointerHalfWidth, y0 + hb));
    bubble->lineToPoint(NSMakePoint(m, y0 + i.size.height));
    bubble->lineToPoint(NSMakePoint(m + kPointerHalfWidth, y0 + hb));
    addCurvedCorner(bubble.get(), NSMakePoint(x0 + w, y0 + hb), false, 1, r, 0);
    addCurvedCorner(bubble.get(), NSMakePoint(x0 + w, y0), false, 2, r, 0);
    bubble->closePath();
    NSColor::colorWithCalibratedWhite(0.1, 0.9)->setFill();
    bubble->fill();
    NSColor::colorWithCalibratedWhite(0.5, 0.9)->setStroke();
    bubble->stroke();

    bool unnamed = false;
    Ref<NSString> text = textFor(content(), &unnamed);
    makeAttrs();
    float actual = 0;
    Ref<NSString> shown = gEllipsizer->ellipsizedString(text, float(w - 22), &actual);
    NSAttributedString::attributedStringWithString(shown, unnamed ? gUnnamedAttrs : gNameAttrs)
        ->drawInRect(NSMakeRect(i.origin.x + 6, i.origin.y + 1 + 4, w - 22, i.size.height - 12));

    const NSRect a = NSMakeRect(i.origin.x + w - 9, i.origin.y + 6, 4, i.size.height - 22);
    Ref<NSBezierPath> arrow = NSBezierPath::bezierPath();
    arrow->moveToPoint(a.origin);
    arrow->lineToPoint(NSMakePoint(a.origin.x + a.size.width, a.origin.y + a.size.height / 2));
    arrow->lineToPoint(NSMakePoint(a.origin.x, a.origin.y + a.size.height));
    arrow->setLineWidth(2);
    NSColor::colorWithCalibratedWhite(0.9, 0.9)->setStroke();
    arrow->stroke();
}

void KRPersonToolTipView::mouseDown(NSEvent *event) {
    auto *owner = dynamic_cast<KRPersonToolTipClickOwner *>(entry()._owner.get());
    if (!owner || !event) return;
    NSRect onScreen = convertRectToView(bounds(), nullptr);
    if (window()) onScreen = window()->convertRectToScreen(onScreen);
    const NSPoint at = convertPoint(event->locationInWindow(), nullptr);
    const int region = NSPointInRect(at, arrowRegion(bounds())) ? 2 : 1;
    owner->view(ownerView(), int(entry()._trackingTag), onScreen, region, event, entry()._userData);
}
