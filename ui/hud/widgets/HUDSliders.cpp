#include "ui/hud/widgets/HUDSliders.h"

#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <array>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

KR_DEFINE_CLASS(HUDSlider, ImageSlider)
KR_DEFINE_CLASS(SaturationSlider, HUDSlider)
KR_DEFINE_CLASS(HUDDirectionView, DirectionView)
KR_METHODS(HUDSlider) {
    cls.addMethod("leftButtonClicked:", &HUDSlider::leftButtonClicked);
    cls.addMethod("rightButtonClicked:", &HUDSlider::rightButtonClicked);
}

namespace {

struct SliderArt {
    Ref<NSImage> wholeTrack, pointerKnob, roundKnob, left, fill, right;
};

SliderArt &sliderArt() {
    static SliderArt art;
    return art;
}

NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

// Values this close in magnitude to the default are not loaded.
constexpr double kLoadTolerance = FLT_EPSILON;
// The step of the step buttons, as a share of the range.
constexpr float kStepShare = 0.005f;

}  // namespace

void HUDDrawImagePart(NSImage *image, NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction) {
    if (!image || !(from.size.width > 0) || !(from.size.height > 0)) return;
    const NSRect on = NSIntersectionRect(from, NSMakeRect(0, 0, image->size().width, image->size().height));
    if (NSIsEmptyRect(on)) return;
    const CGFloat sx = rect.size.width / from.size.width, sy = rect.size.height / from.size.height;
    const NSRect to = NSMakeRect(rect.origin.x + (on.origin.x - from.origin.x) * sx,
                                 rect.origin.y + (on.origin.y - from.origin.y) * sy, on.size.width * sx,
                                 on.size.height * sy);
    image->drawInRect(to, on, op, fraction);
}

// -- HUDSlider ---------------------------------------------------------------------------------

void HUDSlider::loadArt() {
    static const bool loaded = [] {
        SliderArt &art = sliderArt();
        art.wholeTrack = NSImage::imageNamed("HUD2-Track-Whole-N"_ns);
        art.pointerKnob = NSImage::imageNamed("HUD2-DownSlider-N"_ns);
        art.roundKnob = NSImage::imageNamed("HUD-SliderKnob-N"_ns);
        art.left = NSImage::imageNamed("HUD-SliderTrack-leftCap"_ns);
        art.fill = NSImage::imageNamed("HUD-SliderTrack-fill"_ns);
        art.right = NSImage::imageNamed("HUD-SliderTrack-rightCap"_ns);
        return true;
    }();
    (void)loaded;
}

HUDSlider::HUDSlider(NSRect frame) : ImageSlider((loadArt(), frame)), mZeroString("0"_ns) {
    setTrackFull(sliderArt().wholeTrack);
    setKnobImage(sliderArt().pointerKnob);
    setUseSegmentedTrack(false);
    setMinValue(-1);
    setMaxValue(1);
    ImageSlider::setCurrentValue(0);
}

void HUDSlider::setKnobImage(const Ref<NSImage> &image) {
    mKnobImage = image;
    setKnob(image);
}

void HUDSlider::setTrackFull(const Ref<NSImage> &image) {
    if (image != _trackFull) _trackFull = image;
    setBackground(_trackFull);
}

void HUDSlider::placeWholeTrack() {
    const CGFloat tw = sizeOf(_trackFull).width;
    setTrackRect(NSMakeRect((frame().size.width - tw) / 2, 0, tw, sizeOf(sliderArt().pointerKnob).height));
}

void HUDSlider::setUseSegmentedTrack(bool flag) {
    _useSegmentedTrack = flag;
    if (!flag) {
        setBackground(_trackFull);
        setKnobImage(sliderArt().pointerKnob);
        placeWholeTrack();
        return;
    }
    setKnobImage(sliderArt().roundKnob);
    setTrackLeft(sliderArt().left);
    setTrackFill(sliderArt().fill);
    setTrackRight(sliderArt().right);
    const NSSize pointer = sizeOf(sliderArt().pointerKnob);
    setTrackRect(NSInsetRect(NSMakeRect(0, 0, bounds().size.width, pointer.height), pointer.width / 2, 0));
    setCurrentValue(floatValue());
}

void HUDSlider::setUseNoTickTrack() {
    _useNoTickTrack = true;
    placeWholeTrack();
}

void HUDSlider::setMinLabel(float minLabel, float maxLabel, const Ref<NSString> &format) {
    mMinLabelValue = minLabel;
    mMaxLabelValue = maxLabel;
    mFormatString = format;
}

void HUDSlider::setMinLabel(float minLabel, float maxLabel, const Ref<NSString> &format, const Ref<NSString> &zero) {
    setMinLabel(minLabel, maxLabel, format);
    mZeroString = zero;
}

void HUDSlider::setStringValue(const Ref<NSString> &string) {
    if (NSTextField *field = mTextField.get()) field->setStringValue(string ? string : NSString::string());
}

void HUDSlider::showLabelValue(double value) {
    setStringValue(mFormatString ? NSString::stringWithFormat(mFormatString, value) : nullptr);
}

// The label for the stored value: scaled to the label range on its side of
// zero; the zero string at zero (and, when asked, for positive labels below
// one hundredth).
void HUDSlider::showLabelFor(float c, bool positiveNeedsOneHundredth) {
    const double label = c > 0 ? double(c) / maxValue() * mMaxLabelValue : double(c) / minValue() * mMinLabelValue;
    if (c < 0 || (c > 0 && (!positiveNeedsOneHundredth || label >= 0.01)))
        showLabelValue(label);
    else
        setStringValue(mZeroString);
}

void HUDSlider::setCurrentValue(float value) {
    if (std::fabs(value) < 0.001f) value = 0;
    ImageSlider::setCurrentValue(value);
    if (NSTextField *field = mTextField.get()) {
        showLabelFor(floatValue(), true);
        field->setNeedsDisplay(true);
    }
}

void HUDSlider::setSliderValue(float value, bool andSendAction) {
    ImageSlider::setCurrentValue(value);
    if (mTextField.get()) showLabelFor(value == 0 ? 0 : floatValue(), false);
    display();
    if (andSendAction) sendAction(action(), target());
}

void HUDSlider::loadValue(float value) {
    if (std::fabs(std::fabs(double(value)) - std::fabs(double(minValue()) + maxValue()) / 2) > kLoadTolerance)
        setSliderValue(value, true);
}

void HUDSlider::sendStepActions() {
    display();
    for (SEL action : {mouseDownAction(), action(), mouseUpAction()})
        if (action) sendAction(action, target());
}

void HUDSlider::leftButtonClicked(const id &) {
    const float value = floatValue();
    if (!(maxValue() >= value)) return;
    setCurrentValue(_leftRightGoToEnd ? minValue() : value - (maxValue() - minValue()) * kStepShare);
    sendStepActions();
}

void HUDSlider::rightButtonClicked(const id &) {
    const float value = floatValue();
    if (!(value >= minValue())) return;
    setCurrentValue(_leftRightGoToEnd ? maxValue() : value + (maxValue() - minValue()) * kStepShare);
    sendStepActions();
}

// -- Drawing -----------------------------------------------------------------------------------

void HUDSlider::drawImage(NSImage *image, NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction,
                          bool tileIfWide) {
    if (!image) return;
    if (!tileIfWide || rect.size.width < kTileLimit) {
        image->drawInRect(rect, from, op, fraction);
        return;
    }
    for (CGFloat x = rect.origin.x; x < NSMaxX(rect); x += kTileLimit) {
        const CGFloat width = std::min(kTileLimit, NSMaxX(rect) - x);
        image->drawInRect(NSMakeRect(x, rect.origin.y, width, rect.size.height), from, op, fraction);
    }
}

void HUDSlider::_drawHorzScaledWidgetInRect(NSRect R, NSImage *left, NSImage *center, NSImage *right, NSImage *symbol,
                                            NSCompositingOperation op, CGFloat fraction, bool reduceAntiAliasing) {
    if (reduceAntiAliasing) R = NSIntegralRect(R);
    const CGFloat half = R.size.width / 2;
    auto cap = [&](NSImage *image, bool atRight) {
        if (!image) return NSMakeRect(atRight ? NSMaxX(R) : R.origin.x, R.origin.y, 0, 0);
        const NSSize s = image->size();
        const CGFloat width = std::min(half, s.width);
        return NSIntegralRect(NSMakeRect(atRight ? NSMaxX(R) - width : R.origin.x,
                                         R.origin.y + (R.size.height - s.height) / 2, width, s.height));
    };
    const NSRect l = cap(left, false), r = cap(right, true);
    const NSRect m = NSIntegralRect(NSMakeRect(NSMaxX(l), R.origin.y, NSMinX(r) - NSMaxX(l), R.size.height));
    NSRect s = NSZeroRect;
    if (symbol) {
        const NSSize size = symbol->size();
        s = NSIntegralRect(KRCenterRectInRect(NSMakeRect(0, 0, std::min(m.size.width, size.width), size.height), R));
    }
    auto whole = [](NSImage *image) { return NSMakeRect(0, 0, image->size().width, image->size().height); };
    if (left) left->drawInRect(l, whole(left), op, fraction);
    if (center && m.size.width > 0) drawImage(center, m, whole(center), op, fraction, true);
    if (right) right->drawInRect(r, whole(right), op, fraction);
    if (symbol && s.size.width > 0) symbol->drawInRect(s, whole(symbol), op, fraction);
}

void HUDSlider::drawRect(NSRect r) {
    NSRect knob = knobRect();
    if (_useSegmentedTrack) {
        for (const Ref<NSImage> &image : {_trackLeft, _trackFill, _trackRight, mKnobImage})
            if (image) image->setFlipped(false);
        _drawHorzScaledWidgetInRect(r, _trackLeft.get(), _trackFill.get(), _trackRight.get(), nullptr,
                                    NSCompositeSourceOver, 1.0, false);
    } else {
        HUDDrawImagePart(_trackFull.get(),
                         NSMakeRect(r.origin.x + trackRect().origin.x, r.origin.y + 7, r.size.width, r.size.height),
                         r, NSCompositeSourceOver, 1.0);
        if (!_useNoTickTrack) {
            NSColor::colorWithCalibratedRed(1, 1, 1, 0.5)->set();
            NSRectFillUsingOperation(NSMakeRect(std::floor(r.origin.x + r.size.width / 2), 0, 1, 5),
                                     NSCompositeSourceOver);
        }
        knob.origin.y -= 1;
    }
    if (mKnobImage) mKnobImage->drawInRect(knob, knobBounds(), NSCompositeSourceOver, 1.0);
}

// -- SaturationSlider --------------------------------------------------------------------------

void SaturationSlider::setCurrentValue(float value) {
    HUDSlider::setCurrentValue(value);
    if (!mTextField.get()) return;
    const double p = (double(floatValue()) + 1) / 2;
    // The truncated percentage, held to what an int holds on ranges far
    // wider than -1 to 1.
    const int percent = int(std::clamp(std::trunc(p * 100), double(INT_MIN), double(INT_MAX)));
    if (p > 0)
        setStringValue(formatString() ? NSString::stringWithFormat(formatString(), percent) : nullptr);
    else if (p == 0)
        setStringValue(zeroString());
}

void SaturationSlider::loadValue(float value) {
    if (!(std::fabs(std::fabs(double(value)) - std::fabs(double(minValue()) + maxValue()) / 2) > 0.001)) return;
    setCurrentValue(value);
    display();
    sendAction(action(), target());
}

// -- HUDDirectionView --------------------------------------------------------------------------

namespace {
// Index = direction × 5 + state (normal, disabled, pressed, selected twice);
// index 20, the bevel, has no art in the HUD look.
constexpr const char *kDirectionArt[20] = {
    "HUD2-dctlUp-N.tiff",    "HUD2-dctlUp-D.tiff",    "HUD2-dctlUp-P.tiff",    "HUD2-dctlUp-S.tiff",
    "HUD2-dctlUp-S.tiff",    "HUD2-dctlDown-N.tiff",  "HUD2-dctlDown-D.tiff",  "HUD2-dctlDown-P.tiff",
    "HUD2-dctlDown-S.tiff",  "HUD2-dctlDown-S.tiff",  "HUD2-dctlLeft-N.tiff",  "HUD2-dctlLeft-D.tiff",
    "HUD2-dctlLeft-P.tiff",  "HUD2-dctlLeft-S.tiff",  "HUD2-dctlLeft-S.tiff",  "HUD2-dctlRight-N.tiff",
    "HUD2-dctlRight-D.tiff", "HUD2-dctlRight-P.tiff", "HUD2-dctlRight-S.tiff", "HUD2-dctlRight-S.tiff",
};

std::array<Ref<NSImage>, 21> &directionArt() {
    static std::array<Ref<NSImage>, 21> cache;
    return cache;
}
}  // namespace

HUDDirectionView::HUDDirectionView(NSRect frame) : DirectionView(frame) {
    setCompositePoints();
    initializeArt();
}

void HUDDirectionView::setCompositePoints() {
    mUpPt = NSMakePoint(7, 22);
    mDownPt = NSMakePoint(7, 0);
    mRightPt = NSMakePoint(23, 6);
    mLeftPt = NSMakePoint(1, 6);
}

void HUDDirectionView::initializeArt() {
    static const bool cleared = [] {
        directionArt().fill(nullptr);
        return true;
    }();
    (void)cleared;
}

Ref<NSImage> HUDDirectionView::imageForIndex(int index) {
    if (index < 0 || index >= 20) return nullptr;
    Ref<NSImage> &slot = directionArt()[size_t(index)];
    if (!slot) slot = NSImage::imageNamed(NSString::stringWithUTF8String(kDirectionArt[index]));
    return slot;
}
