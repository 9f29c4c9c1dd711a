// A straight line across the whole page, vertical or horizontal, that the
// editor shows for alignment. Drawn on screen only, never printed.
#pragma once

#include "Book/Elements/KRPageElement.h"

class KRPageGuideElement : public KRPageElement {
    KR_DECLARE_CLASS(KRPageGuideElement, KRPageElement)
public:
    KRPageGuideElement() = default;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;
    Ref<NSString> description() const override;

    bool isGuideElement() const override { return true; }
    bool isVertical() const { return mIsVertical; }
    void setIsVertical(bool flag) { mIsVertical = flag; }
    CGFloat guideLocation() const { return mGuideLocation; }

    void setLocation(NSPoint p) override;
    void setSizeAndLocation(NSRect r) override;
    NSRect drawingRect(CGFloat scale) const override;
    // Whether an element's near or far edge across the guide lies within 5 page units.
    bool isWithinSnapRangeOfElement(const KRPageElement &element) const;
    // On-screen drawing (resolution 1) only: the guide's line at `point`.
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;
    void fillElementContext(CGContextRef, CGFloat, CGFloat, int) override {}

private:
    void placeAt(CGFloat location);

    bool mIsVertical = false;
    CGFloat mGuideLocation = 0;
};
