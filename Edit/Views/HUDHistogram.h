// The Adjust panel's histogram: the red, green and blue counts of the current
// edit drawn as translucent, smoothed bars with a damped scale, the tones
// below the black point and above the white point shaded.
#pragma once

#include "Edit/Edit.h"
#include "Edit/EditHosts.h"
#include "platform/AppKit/NSView.h"

#include <array>

class HUDHistogram : public NSView, public EditHistogramViewHost {
    KR_DECLARE_CLASS(HUDHistogram, NSView)
public:
    HUDHistogram() : HUDHistogram(NSZeroRect) {}
    explicit HUDHistogram(NSRect frame);

    // The panel whose current edit is drawn (not retained).
    void setHUDController(EditHUDHost *controller) { mHUDController = controller; }
    void setBlackPoint(float value) override { mBlackPoint = value; }
    void setWhitePoint(float value) override { mWhitePoint = value; }
    void setNeedsDisplay(bool flag) override { NSView::setNeedsDisplay(flag); }
    void invalidateScale() override;
    float scaleY() const { return mScaleY; }

    void drawRect(NSRect dirtyRect) override;
    // One channel's 256 bars over rect, in the colour.
    void drawChannel(CGContextRef context, NSRect rect, const float *histogram, const CGFloat colour[4]);

    // The 256 counts smoothed (bins 0 and 255 unchanged).
    static std::array<float, 256> smoothed(const uint32_t *counts);

protected:
    // The current edit's counts; false when there is no edit.
    virtual bool currentHistogram(HistogramRecord &record) const;

private:
    EditHUDHost *mHUDController = nullptr;
    float mBlackPoint = 0;
    float mWhitePoint = 1;
    float mScaleY = 0;
    float mLastScaleY = 0;
};
