#include "platform/AppKit/NSSegmentedControl.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSSegmentedCell, NSActionCell)
KR_DEFINE_CLASS(NSSegmentedControl, NSControl)

NSSegmentedCell::NSSegmentedCell() { setAlignment(NSCenterTextAlignment); }

NSSegmentedCell::Segment *NSSegmentedCell::segmentAt(NSInteger segment) {
    return segment >= 0 && segment < segmentCount() ? &mSegments[static_cast<size_t>(segment)] : nullptr;
}

const NSSegmentedCell::Segment *NSSegmentedCell::segmentAt(NSInteger segment) const {
    return segment >= 0 && segment < segmentCount() ? &mSegments[static_cast<size_t>(segment)] : nullptr;
}

void NSSegmentedCell::setSegmentCount(NSInteger count) {
    mSegments.resize(static_cast<size_t>(std::max<NSInteger>(0, count)));
    if (mSelected >= segmentCount()) mSelected = -1;
    changed();
}

Ref<NSString> NSSegmentedCell::labelForSegment(NSInteger s) const { return segmentAt(s) ? segmentAt(s)->label : nullptr; }
Ref<NSImage> NSSegmentedCell::imageForSegment(NSInteger s) const { return segmentAt(s) ? segmentAt(s)->image : nullptr; }
CGFloat NSSegmentedCell::widthForSegment(NSInteger s) const { return segmentAt(s) ? segmentAt(s)->width : 0; }
NSInteger NSSegmentedCell::tagForSegment(NSInteger s) const { return segmentAt(s) ? segmentAt(s)->tag : 0; }
bool NSSegmentedCell::isEnabledForSegment(NSInteger s) const { return segmentAt(s) && segmentAt(s)->enabled; }
bool NSSegmentedCell::isSelectedForSegment(NSInteger s) const { return segmentAt(s) && segmentAt(s)->selected; }

void NSSegmentedCell::setLabel(const Ref<NSString> &label, NSInteger s) {
    if (Segment *seg = segmentAt(s)) seg->label = label ? label : ""_ns, changed();
}
void NSSegmentedCell::setImage(const Ref<NSImage> &image, NSInteger s) {
    if (Segment *seg = segmentAt(s)) seg->image = image, changed();
}
void NSSegmentedCell::setWidth(CGFloat width, NSInteger s) {
    if (Segment *seg = segmentAt(s)) seg->width = std::max<CGFloat>(0, width), changed();
}
void NSSegmentedCell::setTag(NSInteger tag, NSInteger s) {
    if (Segment *seg = segmentAt(s)) seg->tag = tag;
}
void NSSegmentedCell::setEnabled(bool flag, NSInteger s) {
    if (Segment *seg = segmentAt(s)) seg->enabled = flag, changed();
}

void NSSegmentedCell::setSelected(bool flag, NSInteger s) {
    Segment *seg = segmentAt(s);
    if (!seg) return;
    if (flag && mMode != NSSegmentSwitchTrackingSelectAny)
        for (auto &other : mSegments) other.selected = false;
    seg->selected = flag;
    if (flag) mSelected = s;
    else if (mSelected == s) mSelected = -1;
    changed();
}

void NSSegmentedCell::setSelectedSegment(NSInteger segment) {
    if (segment < 0) {
        for (auto &seg : mSegments) seg.selected = false;
        mSelected = -1;
        changed();
        return;
    }
    setSelected(true, segment);
}

void NSSegmentedCell::clickSegment(NSInteger segment) {
    if (!isEnabledForSegment(segment)) return;
    if (mMode == NSSegmentSwitchTrackingSelectAny) setSelected(!isSelectedForSegment(segment), segment);
    else setSelected(true, segment);
}

NSRect NSSegmentedCell::rectForSegment(NSInteger segment, NSRect frame) const {
    if (!segmentAt(segment)) return NSZeroRect;
    CGFloat fixed = 0;
    NSInteger flexible = 0;
    for (auto &seg : mSegments) seg.width > 0 ? (void)(fixed += seg.width) : (void)++flexible;
    CGFloat share = flexible ? std::max<CGFloat>(0, frame.size.width - fixed) / static_cast<CGFloat>(flexible) : 0;
    CGFloat x = frame.origin.x;
    for (NSInteger i = 0; i < segment; ++i) x += mSegments[static_cast<size_t>(i)].width > 0 ? mSegments[static_cast<size_t>(i)].width : share;
    CGFloat w = segmentAt(segment)->width > 0 ? segmentAt(segment)->width : share;
    return NSMakeRect(std::floor(x), frame.origin.y, std::floor(x + w) - std::floor(x), frame.size.height);
}

NSInteger NSSegmentedCell::segmentAtPoint(NSPoint point, NSRect frame) const {
    if (point.y < NSMinY(frame) || point.y >= NSMaxY(frame)) return -1;
    for (NSInteger i = 0; i < segmentCount(); ++i) {
        NSRect r = rectForSegment(i, frame);
        if (point.x >= NSMinX(r) && point.x < NSMaxX(r)) return i;
    }
    return -1;
}

void NSSegmentedCell::drawSegment(NSInteger segment, NSRect frame, NSView *view) {
    const Segment *seg = segmentAt(segment);
    bool on = seg->selected || segment == mTracked;
    kr::look::drawBezel(frame, 0, on ? kr::look::grey(0.78f) : kr::look::grey(0.98f), kr::look::grey(0.6f));
    if (seg->image) {
        NSSize s = seg->image->size();
        seg->image->drawInRect(NSMakeRect(std::floor(NSMidX(frame) - s.width / 2), std::floor(NSMidY(frame) - s.height / 2),
                                          s.width, s.height),
                               NSZeroRect, NSCompositeSourceOver, seg->enabled && isEnabled() ? 1 : 0.5f);
        return;
    }
    kr::look::drawTextLine(seg->label, NSInsetRect(frame, 4, 0), font(),
                           seg->enabled && isEnabled() ? textColor() : kr::look::disabledText(), NSCenterTextAlignment,
                           view && view->isFlipped());
}

void NSSegmentedCell::drawWithFrame(NSRect frame, NSView *view) {
    for (NSInteger i = 0; i < segmentCount(); ++i) drawSegment(i, rectForSegment(i, frame), view);
}

NSSize NSSegmentedCell::cellSize() const {
    CGFloat w = 0;
    for (auto &seg : mSegments)
        w += seg.width > 0 ? seg.width : std::ceil(kr::look::textSize(seg.label, font()).width) + 16;
    return NSMakeSize(w, 24);
}

id NSSegmentedCell::copyWithZone(void *zone) const {
    id copy = NSActionCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSSegmentedCell>(copy.get())) {
        c->mSegments = mSegments;
        c->mMode = mMode;
        c->mSelected = mSelected;
    }
    return copy;
}

Ref<NSCell> NSSegmentedControl::makeCell() const { return makeRef<NSSegmentedCell>(); }

NSSegmentedCell *NSSegmentedControl::segmentedCell() const { return kr_cast<NSSegmentedCell>(cell()); }

void NSSegmentedControl::drawRect(NSRect) { cell()->drawWithFrame(bounds(), this); }

void NSSegmentedControl::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<NSSegmentedControl> keep(this);
    Ref<NSSegmentedCell> c(segmentedCell());
    NSInteger pressed = c->segmentAtPoint(convertPoint(event->locationInWindow(), nullptr), bounds());
    if (!c->isEnabledForSegment(pressed)) return;
    c->setTrackedSegment(pressed);
    NSInteger under = pressed;
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || !window()) break;
        under = c->segmentAtPoint(convertPoint(e->locationInWindow(), nullptr), bounds());
        c->setTrackedSegment(under == pressed ? pressed : -1);
        if (e->type() == NSLeftMouseUp) break;
        displayIfNeeded();
    }
    c->setTrackedSegment(-1);
    if (under != pressed) return;
    c->clickSegment(pressed);
    sendAction(action(), target());
    if (c->trackingMode() == NSSegmentSwitchTrackingMomentary) c->setSelected(false, pressed);
}
