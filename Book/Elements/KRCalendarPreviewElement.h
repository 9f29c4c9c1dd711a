// A small picture of a whole month (title, weekday row, day numbers) in
// place of a day cell of a calendar's month grid. It counts as an empty cell:
// no texts of its own, no photo. The month is rendered once into a vector
// page and kept until the date changes.
#pragma once

#include "Book/Elements/KRCalendarElementCell.h"

#include "platform/Foundation/NSData.h"
#include "platform/Graphics/CoreGraphics.h"

class KRCalendarPreviewElement : public KRCalendarElementCell {
    KR_DECLARE_CLASS(KRCalendarPreviewElement, KRCalendarElementCell)
public:
    KRCalendarPreviewElement() = default;
    ~KRCalendarPreviewElement() override;

    id copyWithZone(void *zone) const override;
    // The inner height is cut into eight equal rows: title, weekdays, six weeks.
    void setSize(NSSize s) override;
    // Drops the rendered month, then dates the cell.
    void setDate(PhotoDate date) override;
    // Renders the month page at scale 1 (the production text pass asks for it).
    void cachePDFData() override { _updateImageCacheForScale(1); }
    void _updateImageCacheForScale(CGFloat scale);
    // The rendered month page (null until first needed) and its bytes.
    CGPDFDocumentRef cachedImage() const { return mCachedImage; }
    Ref<NSData> cachedPDFData() const { return mCachedData; }
    CGFloat currentDrawScale() const { return mCurrentDrawScale; }
    CGFloat headerHeight() const { return mHeaderHeight; }
    NSSize cellSize() const { return mCellSize; }
    bool cellIsEmpty() const override { return true; }
    bool isVectorElement() const override { return true; }
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;

private:
    void releaseCache();

    float mCurrentDrawScale = 0;
    CGPDFDocumentRef mCachedImage = nullptr;
    Ref<NSData> mCachedData;
    float mHeaderHeight = 0;
    NSSize mCellSize{0, 0};
};
