#include "platform/AppKit/NSImageView.h"

#include "platform/AppKit/KRKitDrawing.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSImageCell, NSCell)
KR_DEFINE_CLASS(NSImageView, NSControl)

void NSImageCell::setObjectValue(const id &value) { setImage(kr_cast<NSImage>(value)); }

NSRect NSImageCell::imageRectForBounds(NSRect bounds) const {
    NSRect area = mFrameStyle == NSImageFrameNone ? bounds : NSInsetRect(bounds, 4, 4);
    Ref<NSImage> im = image();
    if (!im) return NSZeroRect;
    NSSize s = im->size();
    if (s.width <= 0 || s.height <= 0) return NSZeroRect;
    CGFloat scale = 1;
    switch (mScaling) {
    case NSScaleToFit: return area;
    case NSScaleNone: break;
    case NSScaleProportionally: scale = std::min<CGFloat>({1, area.size.width / s.width, area.size.height / s.height}); break;
    case NSImageScaleProportionallyUpOrDown:
        scale = std::min(area.size.width / s.width, area.size.height / s.height);
        break;
    }
    NSSize d{s.width * scale, s.height * scale};
    CGFloat left = area.origin.x, right = NSMaxX(area) - d.width, midX = NSMidX(area) - d.width / 2;
    CGFloat bottom = area.origin.y, top = NSMaxY(area) - d.height, midY = NSMidY(area) - d.height / 2;
    NSPoint o{midX, midY};
    switch (mAlignment) {
    case NSImageAlignTop: o = {midX, top}; break;
    case NSImageAlignTopLeft: o = {left, top}; break;
    case NSImageAlignTopRight: o = {right, top}; break;
    case NSImageAlignLeft: o = {left, midY}; break;
    case NSImageAlignBottom: o = {midX, bottom}; break;
    case NSImageAlignBottomLeft: o = {left, bottom}; break;
    case NSImageAlignBottomRight: o = {right, bottom}; break;
    case NSImageAlignRight: o = {right, midY}; break;
    default: break;
    }
    return NSRect{o, d};
}

void NSImageCell::drawWithFrame(NSRect frame, NSView *view) {
    if (mFrameStyle != NSImageFrameNone)
        kr::look::drawBezel(frame, mFrameStyle == NSImageFramePhoto ? 0 : 3, kr::look::grey(1), kr::look::grey(0.6f));
    drawInteriorWithFrame(frame, view);
}

void NSImageCell::drawInteriorWithFrame(NSRect frame, NSView *) {
    Ref<NSImage> im = image();
    if (!im) return;
    NSRect r = imageRectForBounds(frame);
    if (!NSIsEmptyRect(r)) im->drawInRect(r, NSZeroRect, NSCompositeSourceOver, isEnabled() ? 1 : 0.5f);
}

id NSImageCell::copyWithZone(void *zone) const {
    id copy = NSCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSImageCell>(copy.get())) {
        c->mScaling = mScaling;
        c->mAlignment = mAlignment;
        c->mFrameStyle = mFrameStyle;
    }
    return copy;
}

Ref<NSCell> NSImageView::makeCell() const { return makeRef<NSImageCell>(); }

NSImageCell *NSImageView::imageCell() const { return kr_cast<NSImageCell>(cell()); }

void NSImageView::setImage(const Ref<NSImage> &image) { cell()->setImage(image); }

void NSImageView::mouseDown(NSEvent *event) { NSView::mouseDown(event); }
