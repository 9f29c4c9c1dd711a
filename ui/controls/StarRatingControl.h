// StarRatingControl: a row of stars that shows and sets a rating. A press on
// star k (counted from 1, left to right) or a drag over it sets the rating
// to k, left of the first star to the minimum; each change first sends the
// will-change action, and the action goes to the target once the mouse is
// released with a value other than the one it was pressed on. The value is
// the control's integer value, kept between the minimum and the maximum
// (0 and 5 unless set).
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/Graphics/NSColor.h"

class StarRatingControl : public NSControl {
    KR_DECLARE_CLASS(StarRatingControl, NSControl)
public:
    StarRatingControl() : StarRatingControl(NSZeroRect) {}
    explicit StarRatingControl(NSRect frame);

    int rankingValue() const { return intValue(); }
    // Clamped to the range; redraws.
    void setRankingValue(int value);
    int minimum() const { return mMinimum; }
    int maximum() const { return mMaximum; }
    // A maximum below the minimum becomes the minimum; the value is clamped.
    void setMinimum(int minimum, int maximum);
    void setDrawBorder(bool flag);
    bool drawBorder() const { return mDrawBorder; }
    void setFontSize(CGFloat size);
    CGFloat fontSize() const { return mFontSize; }
    // Extra points between two stars.
    void setExtraSpacing(CGFloat spacing);
    void setEnabledColor(const Ref<NSColor> &enabled, const Ref<NSColor> &disabled);
    SEL willChangeAction() const { return mWillChangeAction; }
    void setWillChangeAction(SEL action) { mWillChangeAction = action; }

    // The width one star takes, spacing included.
    CGFloat starPitch() const;
    // The rating a point of the control's own coordinates gives.
    int valueAtPoint(NSPoint point) const;

    bool isOpaque() const override { return false; }
    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;

private:
    void trackTo(NSPoint point);

    int mMinimum = 0;
    int mMaximum = 5;
    bool mDrawBorder = false;
    CGFloat mFontSize = 11;
    CGFloat mExtraSpacing = 0;
    Ref<NSColor> mEnabledColor;
    Ref<NSColor> mDisabledColor;
    SEL mWillChangeAction;
};
