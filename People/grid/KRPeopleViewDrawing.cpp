// Drawing the people grid through the grid base's hooks: the cork
// background, the tile frames (the selected one in its own picture), the
// name under each tile and, when the user asks for it, the count badge.
#include "People/grid/KRPeopleView.h"

#include "images/KRColorProfiles.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/KestroExtensions.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "Utils/DrawingHelpers.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

#include <cmath>

namespace {

Ref<NSDictionary> textAttributes(const char *font, CGFloat size, NSColor *color) {
    return NSDictionary::dictionaryWithObjectsAndKeys(id(NSFont::fontWithName(NSString::stringWithUTF8String(font), size)),
                                                      id(NSFontAttributeName.str()), id(Ref<NSColor>(color)),
                                                      id(NSForegroundColorAttributeName.str()));
}

}  // namespace

NSRect KRPeopleView::paddedRectForPhotoRect(NSRect p) const {
    return NSMakeRect(p.origin.x - RENDER_PADDING_LEFT, p.origin.y - RENDER_PADDING_TOP,
                      p.size.width + RENDER_PADDING_LEFT + RENDER_PADDING_RIGHT,
                      p.size.height + RENDER_PADDING_TOP + RENDER_PADDING_BOTTOM);
}

void KRPeopleView::drawBackgroundInRect(NSRect rect) {
    tileBackgroundWithImage(this, NSImage::imageNamed("people-cork"_ns), rect);
}

// The picture's bottom edge 5 points above the photo's, its right edge 5
// points inside; the number centred on it.
void KRPeopleView::_drawBadgeImageForCount(int32_t count, NSRect b) {
    Ref<NSImage> badge = NSImage::imageNamed(NSString::stringWithUTF8String(KRPeopleCountBadgeName(count)));
    if (!badge) return;
    const NSSize s = badge->size();
    const NSRect picture = NSMakeRect(NSMaxX(b) - 5 - s.width, NSMaxY(b) - 5 - s.height, s.width, s.height);
    badge->drawInRect(picture, NSZeroRect, NSCompositeSourceOver, 0.75);
    Ref<NSAttributedString> text = NSAttributedString::attributedStringWithString(
        thousandSeparatorFormattedNumber(count), textAttributes("Helvetica-Bold", 12, NSColor::whiteColor().get()));
    const NSSize t = text->size();
    text->drawAtPoint(NSMakePoint(picture.origin.x + std::ceil(s.width / 2) - std::ceil(t.width / 2),
                                  NSMaxY(b) - 5 - std::ceil(s.height / 2) - std::ceil(t.height / 2)));
}

CGImageRef KRPeopleView::createEventFrameImage(NSRect tile, bool selected, bool, bool, NSColor *) const {
    const NSRect padded = paddedRectForPhotoRect(NSMakeRect(0, 0, tile.size.width, tile.size.height));
    const double w = std::floor(padded.size.width), h = std::floor(padded.size.height);
    if (!(w >= 1 && h >= 1 && w <= 1 << 14 && h <= 1 << 14)) return nullptr;
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4,
                                                KRColorProfiles::currentMonitorColorSpace(),
                                                kCGImageAlphaPremultipliedFirst);
    if (!bitmap) return nullptr;
    CGContextClearRect(bitmap, CGRectMake(0, 0, w, h));
    CGContextSetInterpolationQuality(bitmap, kCGInterpolationNone);
    Ref<KRStretchableImage> &frame = selected ? peopleSelectedFrame : peopleUnselectedFrame;
    if (!frame) {
        frame = makeRef<KRStretchableImage>(selected ? "people-frame-selection"_ns : "people-frame"_ns, 20, 21);
        frame->setFlipped(true);
    }
    {
        GraphicsContextGuard guard(bitmap);
        frame->drawInRect(NSInsetRect(NSMakeRect(0, 0, w, h), 3, 3));
    }
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
    return image;
}

void KRPeopleView::drawMetaDataForCell(const CellData *cell, int32_t index, NSRect cellRect, bool isHover,
                                       bool isSelected, CGContextRef) {
    const NSRect photo = photoRectFromCellRect(cellRect);
    if (PreferenceKeys::flagWithKey("ShowPeopleCounts"_ns, false)) _drawBadgeImageForCount(cell->count, photo);
    NSRect name = metaRectForCell(cell, index, cellRect, 1);
    const CGFloat info = flipInfoRectForCellRect(cellRect).size.width + 1;
    name = NSInsetRect(name, info, 0);
    bool untitled = false;
    Ref<NSString> text = metaStringForCell(cell, 1, false, isHover, isSelected, &untitled);
    Ref<NSDictionary> attributes = centerTextAttributes();
    if (_ellipsizer) text = _ellipsizer->ellipsizedString(text, float(name.size.width - 10), nullptr);
    Ref<NSAttributedString> line = NSAttributedString::attributedStringWithString(text, attributes);
    const NSSize size = line->size();
    line->drawAtPoint(NSMakePoint(NSMidX(name) - size.width / 2, name.origin.y));
}
