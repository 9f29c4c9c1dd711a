#include "Location/LocationSegmentedControl.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(LocationSegmentedCell, NSSegmentedCell)
KR_METHODS(LocationSegmentedCell) {}
KR_DEFINE_CLASS(LocationSegmentedControl, NSSegmentedControl)
KR_METHODS(LocationSegmentedControl) {}
KR_DEFINE_CLASS(ClickThroughImageView, NSImageView)
KR_METHODS(ClickThroughImageView) {}
KR_DEFINE_CLASS(KRMapElementMarkerEditor, NSTextField)
KR_METHODS(KRMapElementMarkerEditor) {}

namespace {

void drawFlippedImage(const char *name, NSRect frame) {
    Ref<NSImage> image = NSImage::imageNamed(NSString::stringWithUTF8String(name));
    if (!image) return;
    image->setFlipped(true);
    image->drawInRect(frame, NSZeroRect, NSCompositeSourceOver, 1);
}

void drawLabel(const Ref<NSString> &label, NSRect segment, CGFloat fromTop, CGFloat white, CGFloat alpha) {
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::boldSystemFontOfSize(11), NSFontAttributeName);
    attributes->setObject(NSColor::colorWithCalibratedWhite(white, alpha), NSForegroundColorAttributeName);
    Ref<NSAttributedString> text = NSAttributedString::attributedStringWithString(label, attributes);
    text->drawAtPoint(NSMakePoint(segment.origin.x + (segment.size.width - text->size().width) / 2, segment.origin.y + fromTop));
}

}  // namespace

std::vector<NSRect> LocationSegmentedCell::segmentFrames(NSRect bounds) const {
    std::vector<NSRect> frames;
    const CGFloat height = bounds.size.height + (controlSize() == NSRegularControlSize ? 2 : 0);
    CGFloat x = bounds.origin.x;
    for (NSInteger i = 0; i < segmentCount(); ++i) {
        CGFloat width = std::trunc(widthForSegment(i));
        if (i == segmentCount() - 1) width += 2;
        frames.push_back(NSMakeRect(x, bounds.origin.y, width, height));
        x += width;
    }
    return frames;
}

void LocationSegmentedCell::drawWithFrame(NSRect, NSView *view) {
    const std::vector<NSRect> frames = segmentFrames(view->bounds());
    for (size_t i = 0; i < frames.size(); ++i) drawSegment(NSInteger(i), frames[i], view);
}

void LocationSegmentedCell::drawSegment(NSInteger segment, NSRect frame, NSView *) {
    const bool selected = isSelectedForSegment(segment);
    drawFlippedImage(selected ? "location-sheet-tab-H" : "location-sheet-tab-N", frame);
    if (isHighlighted() && trackedSegment() == segment) {
        NSColor::colorWithCalibratedWhite(0, 0.2)->set();
        NSRectFillUsingOperation(frame, NSCompositeSourceOver);
    }
    if (segment < segmentCount() - 1) {
        Ref<NSImage> divider = NSImage::imageNamed("location-sheet-tabDivider"_ns);
        if (divider) drawFlippedImage("location-sheet-tabDivider",
                                      NSMakeRect(NSMaxX(frame) - 1, frame.origin.y, 1, divider->size().height));
    }
    Ref<NSString> label = labelForSegment(segment);
    if (!label) return;
    drawLabel(label, frame, 5, 1, selected ? 0.5 : 0.8);
    drawLabel(label, frame, 4, 0, selected ? 1.0 : 0.8);
}

void LocationSegmentedControl::adoptCell(NSSegmentedCell *stored) {
    if (!stored || kr_cast<LocationSegmentedCell>(stored)) return;
    auto cell = makeRef<LocationSegmentedCell>();
    cell->setSegmentCount(stored->segmentCount());
    for (NSInteger i = 0; i < stored->segmentCount(); ++i) {
        cell->setLabel(stored->labelForSegment(i), i);
        cell->setWidth(stored->widthForSegment(i), i);
        cell->setSelected(stored->isSelectedForSegment(i), i);
    }
    setCell(cell);
}

void LocationSegmentedControl::drawRect(NSRect) { cell()->drawWithFrame(bounds(), this); }

KRMapElementMarkerEditor::KRMapElementMarkerEditor(NSRect frame, KRMapElementMarker *forMarker, const Ref<NSFont> &withFont,
                                                   int32_t position)
    : NSTextField(frame), mMarker(forMarker), mPosition(position) {
    setFont(withFont);
    if (forMarker && forMarker->name()) setStringValue(forMarker->name());
}
