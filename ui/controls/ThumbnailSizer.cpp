#include "ui/controls/ThumbnailSizer.h"

#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(ThumbnailSizerCell, NSSliderCell)
KR_DEFINE_CLASS(ThumbnailSizer, NSSlider)

const ThumbnailSizerCell::Art &ThumbnailSizerCell::art() {
    static const Art shared{
        NSImage::imageNamed("Knob_ImageZoomSlider-N"_ns),  NSImage::imageNamed("Knob_ImageZoomSlider-D"_ns),
        NSImage::imageNamed("Knob_ImageZoomSlider-P"_ns),  NSImage::imageNamed("Track_ImageZoom-LeftCap"_ns),
        NSImage::imageNamed("Track_ImageZoom-Fill"_ns),    NSImage::imageNamed("Track_ImageZoom-RightCap"_ns),
    };
    return shared;
}

ThumbnailSizerCell::ThumbnailSizerCell() { art(); }

ThumbnailSizerCell::ThumbnailSizerCell(const NSSliderCell *cell) : ThumbnailSizerCell() {
    if (!cell) return;
    setControlSize(cell->controlSize());
    setNumberOfTickMarks(cell->numberOfTickMarks());
    setAltIncrementValue(cell->altIncrementValue());
    setMaxValue(cell->maxValue());
    setMinValue(cell->minValue());
    setDoubleValue(cell->doubleValue());
    setAllowsTickMarkValuesOnly(cell->allowsTickMarkValuesOnly());
    setTickMarkPosition(cell->tickMarkPosition());
}

double ThumbnailSizerCell::closestTickMarkValueToValue(double value) const {
    if (!_specialTicks || value <= _maxFreeSlideValue) return value;
    double middle = (maxValue() + _maxFreeSlideValue) * 0.5;
    return middle > value ? _maxFreeSlideValue : maxValue();
}

NSRect ThumbnailSizerCell::rectOfTickMarkAtIndex(NSInteger index) const {
    return _specialTicks ? NSZeroRect : NSSliderCell::rectOfTickMarkAtIndex(index);
}

void ThumbnailSizerCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    if (!_specialTicks) return NSSliderCell::drawInteriorWithFrame(frame, view);
    // The snapping ticks are neither drawn nor part of the geometry.
    setTrackFrame(frame);
    bool flipped = view && view->isFlipped();
    drawBarInside(barRectFlipped(flipped), flipped);
    drawKnob(knobRectFlipped(flipped));
}

Ref<NSImage> ThumbnailSizerCell::knobImage() const {
    if (_isTracking) return art().knobP;
    return isEnabled() ? art().knobN : art().knobD;
}

void ThumbnailSizerCell::drawKnob(NSRect knobRect) {
    Ref<NSImage> image = knobImage();
    if (!image) return;
    image->setFlipped(true);
    NSSize s = image->size();
    NSRect r = KRFloorRect(NSInsetRect(knobRect, (knobRect.size.width - s.width) / 2,
                                       (knobRect.size.height - s.height) / 2));
    image->drawInRect(NSMakeRect(r.origin.x, r.origin.y, s.width, s.height), NSZeroRect, NSCompositeSourceOver, 1.0);
}

void ThumbnailSizerCell::drawBarInside(NSRect rect, bool flipped) {
    for (const Ref<NSImage> &piece : {art().left, art().fill, art().right})
        if (piece) piece->setFlipped(flipped);
    _drawHorzScaledWidgetInRect(rect, art().left, art().fill, art().right, nullptr, NSCompositeSourceOver, 1.0, false);
}

void ThumbnailSizerCell::drawImage(const Ref<NSImage> &image, NSRect rect, NSRect from, NSCompositingOperation op,
                                   CGFloat fraction, bool tileIfWide) {
    if (!image) return;
    constexpr CGFloat kStrip = 10000;
    if (!tileIfWide || rect.size.width < kStrip) return image->drawInRect(rect, from, op, fraction);
    for (CGFloat x = rect.origin.x; x < NSMaxX(rect); x += kStrip) {
        CGFloat w = std::min(kStrip, NSMaxX(rect) - x);
        image->drawInRect(NSMakeRect(x, rect.origin.y, w, rect.size.height), from, op, fraction);
    }
}

namespace {
// A cap's rect: at most half the bar wide, its own height centred in the bar.
NSRect capRect(NSRect r, const Ref<NSImage> &image, bool atRight) {
    if (!image) return NSMakeRect(atRight ? NSMaxX(r) : r.origin.x, r.origin.y, 0, r.size.height);
    NSSize s = image->size();
    CGFloat w = std::min<CGFloat>(r.size.width * 0.5, s.width);
    CGFloat x = atRight ? r.origin.x + r.size.width - w : r.origin.x;
    return NSIntegralRect(NSMakeRect(x, r.origin.y + (r.size.height - s.height) * 0.5, w, s.height));
}
}  // namespace

void ThumbnailSizerCell::_drawHorzScaledWidgetInRect(NSRect r, const Ref<NSImage> &left, const Ref<NSImage> &center,
                                                     const Ref<NSImage> &right, const Ref<NSImage> &symbol,
                                                     NSCompositingOperation op, CGFloat fraction,
                                                     bool reduceAntiAliasing) {
    if (reduceAntiAliasing) r = NSIntegralRect(r);
    NSRect leftRect = capRect(r, left, false);
    NSRect rightRect = capRect(r, right, true);
    NSRect centreRect = NSIntegralRect(
        NSMakeRect(NSMaxX(leftRect), leftRect.origin.y, rightRect.origin.x - NSMaxX(leftRect), leftRect.size.height));
    NSRect symbolRect = NSZeroRect;
    if (symbol) {
        NSSize s = symbol->size();
        symbolRect = NSIntegralRect(
            KRCenterRectInRect(NSMakeRect(0, 0, std::min<CGFloat>(centreRect.size.width, s.width), s.height), r));
    }
    if (left) left->drawInRect(leftRect, NSZeroRect, op, fraction);
    if (centreRect.size.width > 0) drawImage(center, centreRect, NSZeroRect, op, fraction, true);
    if (right) right->drawInRect(rightRect, NSZeroRect, op, fraction);
    if (symbol && symbolRect.size.width > 0) symbol->drawInRect(symbolRect, NSZeroRect, op, fraction);
}

ThumbnailSizer::ThumbnailSizer(NSRect frame) : NSSlider(frame) {
    auto replacement = makeRef<ThumbnailSizerCell>(sliderCell());
    setCell(replacement);
    if (const Ref<NSImage> &knob = ThumbnailSizerCell::art().knobN) setKnobThickness(knob->size().width);
}

void ThumbnailSizer::setStartTrackingAction(SEL action, NSObject *target) {
    mStartTrackingAction = action;
    mStartTrackingTarget = target;
}

void ThumbnailSizer::setEndTrackingAction(SEL action, NSObject *target) {
    mEndTrackingAction = action;
    mEndTrackingTarget = target;
}

void ThumbnailSizer::setSpecialTicks(bool flag) {
    sizerCell()->setSpecialTicks(flag);
    setAllowsTickMarkValuesOnly(flag);
    setNumberOfTickMarks(flag ? 2 : 0);
}

void ThumbnailSizer::mouseDown(NSEvent *event) {
    Ref<ThumbnailSizer> keep(this);
    if (mStartTrackingAction) sendAction(mStartTrackingAction, mStartTrackingTarget.get());
    mIsTracking = true;
    sizerCell()->setIsTracking(true);
    NSSlider::mouseDown(event);
    sizerCell()->setIsTracking(false);
    mIsTracking = false;
    setNeedsDisplay(true);
    if (mEndTrackingAction) sendAction(mEndTrackingAction, mEndTrackingTarget.get());
}
