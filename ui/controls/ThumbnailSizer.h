// ThumbnailSizer: the browser's thumbnail size slider, drawn from named art,
// telling a target when a drag starts and ends, and optionally "sticky" at
// the top of its range: up to the free-slide limit the value moves freely,
// beyond it it snaps back to the limit or up to the maximum (two tick marks
// that are never drawn nor used for the geometry).
#pragma once

#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSImage.h"

class ThumbnailSizerCell : public NSSliderCell {
    KR_DECLARE_CLASS(ThumbnailSizerCell, NSSliderCell)
public:
    ThumbnailSizerCell();
    // initWithCell: copies control size, tick marks, alternate increment,
    // value, range, tick-values-only flag and tick-mark position.
    explicit ThumbnailSizerCell(const NSSliderCell *cell);

    double maxFreeSlideValue() const { return _maxFreeSlideValue; }
    void setMaxFreeSlideValue(double value) { _maxFreeSlideValue = value; }
    bool specialTicks() const { return _specialTicks; }
    void setSpecialTicks(bool flag) { _specialTicks = flag; }
    bool isTracking() const { return _isTracking; }
    void setIsTracking(bool flag) { _isTracking = flag; }

    double closestTickMarkValueToValue(double value) const override;
    NSRect rectOfTickMarkAtIndex(NSInteger index) const override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    void drawKnob(NSRect knobRect) override;
    void drawBarInside(NSRect rect, bool flipped) override;
    // The knob image that the cell's state shows (pressed, normal, disabled).
    Ref<NSImage> knobImage() const;

    static void drawImage(const Ref<NSImage> &image, NSRect rect, NSRect from, NSCompositingOperation op,
                          CGFloat fraction, bool tileIfWide);
    static void _drawHorzScaledWidgetInRect(NSRect rect, const Ref<NSImage> &left, const Ref<NSImage> &center,
                                            const Ref<NSImage> &right, const Ref<NSImage> &symbol,
                                            NSCompositingOperation op, CGFloat fraction, bool reduceAntiAliasing);

    // The art: the normal, disabled and pressed knobs and the bar's pieces.
    struct Art {
        Ref<NSImage> knobN, knobD, knobP, left, fill, right;
    };
    static const Art &art();

private:
    double _maxFreeSlideValue = 0;
    bool _specialTicks = false;
    bool _isTracking = false;
};

class ThumbnailSizer : public NSSlider {
    KR_DECLARE_CLASS(ThumbnailSizer, NSSlider)
public:
    ThumbnailSizer() : ThumbnailSizer(NSZeroRect) {}
    explicit ThumbnailSizer(NSRect frame);
    Ref<NSCell> makeCell() const override { return makeRef<ThumbnailSizerCell>(); }
    ThumbnailSizerCell *sizerCell() const { return kr_cast<ThumbnailSizerCell>(cell()); }

    void mouseDown(NSEvent *event) override;
    bool isTracking() const { return mIsTracking; }
    void setStartTrackingAction(SEL action, NSObject *target);
    void setEndTrackingAction(SEL action, NSObject *target);
    double maxFreeSlideValue() const { return sizerCell()->maxFreeSlideValue(); }
    void setMaxFreeSlideValue(double value) { sizerCell()->setMaxFreeSlideValue(value); }
    bool specialTicks() const { return sizerCell()->specialTicks(); }
    void setSpecialTicks(bool flag);

private:
    SEL mStartTrackingAction;
    KRWeak<NSObject> mStartTrackingTarget;
    SEL mEndTrackingAction;
    KRWeak<NSObject> mEndTrackingTarget;
    bool mIsTracking = false;
};
