// The month grid of a calendar page: a grid of day cells, six rows of seven
// columns by default, showing the month that begins on its reference date.
// Cells before the first and after the last day show the neighbouring
// months' days; two cells can show small previews of the previous and next
// months instead. The element also hands rotations and offsets in turn to
// the photos dropped into its cells, and decides where captions may go.
//
// Main thread only.
#pragma once

#include "Book/Elements/KRGridElement.h"
#include "Book/Elements/KRTextElementStyle.h"

#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSArray.h"

class KRCalendarElementCell;

class KRCalendarElement : public KRGridElement {
    KR_DECLARE_CLASS(KRCalendarElement, KRGridElement)
public:
    // The cell positions "Floating" previews use are those of a six-by-seven
    // month; calendars with fewer cells show their previews at the end.
    static constexpr int kMonthCells = 42;

    KRCalendarElement() = default;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;
    using KRGridElement::setParent;
    void setParent(KRPageElementPage *page) override;

    // ---- Month
    void ensureSubElements() override;
    void ensureReferenceDate();
    PhotoDate referenceDate() const { return mReferenceDate; }
    void changeReferenceDateToDate(PhotoDate date);
    void copyDataFromCalendarElement(KRCalendarElement *other);
    void populateCellsWithEventData() override;
    // The weekday column of the reference date (0: the first column).
    int firstWeekdayColumn() const;
    Ref<NSString> monthName() const;
    Ref<NSString> abbreviatedMonthName() const;
    Ref<NSString> monthNameAndYear() const;
    bool textIsClipped() const;

    // ---- Drop zones
    Ref<NSArray> dropZoneRotations() const { return mDropZoneRotations; }
    Ref<NSArray> dropZoneOffsets() const { return mDropZoneOffsets; }
    int lastDropZoneRotationIndex() const { return mLastDropZoneRotationIndex; }
    int lastDropZoneOffsetIndex() const { return mLastDropZoneOffsetIndex; }
    void setRotationForDropZoneElement(KRPageElement *element);
    void setOffsetForDropZoneElement(KRPageElement *element);

    // ---- Month previews
    Ref<NSString> previewCellPositioning() const { return mPreviewCellPositioning; }
    bool shouldDrawCalendarPreviews() const;
    bool calendarPreviewIsFloating() const;
    KRTextElementStyle *titleTextStyle() const;
    KRTextElementStyle *dayOfWeekTextStyle() const;
    KRTextElementStyle *dayTextStyle() const;
    void setTitleTextStyle(KRTextElementStyle *s) { mTitleTextStyle = s; }
    void setDayOfWeekTextStyle(KRTextElementStyle *s) { mDayOfWeekTextStyle = s; }
    void setDayTextStyle(KRTextElementStyle *s) {
        mDayTextStyle = s;
        mDayStyleName = nullptr;
    }

    // ---- Edges and captions. Without includeEmptyCells a cell also counts as
    // at an edge when its neighbour that way is an empty cell.
    bool cellIsAtTopEdge(const KRPageElement *cell, bool includeEmptyCells) const;
    bool cellIsAtBottomEdge(const KRPageElement *cell, bool includeEmptyCells) const;
    bool cellIsAtLeftEdge(const KRPageElement *cell, bool includeEmptyCells) const;
    bool cellIsAtRightEdge(const KRPageElement *cell, bool includeEmptyCells) const;
    bool cellIsAtTopEdge(const KRPageElement *cell) const { return cellIsAtTopEdge(cell, false); }
    bool cellIsAtBottomEdge(const KRPageElement *cell) const { return cellIsAtBottomEdge(cell, false); }
    bool cellIsAtLeftEdge(const KRPageElement *cell) const { return cellIsAtLeftEdge(cell, false); }
    bool cellIsAtRightEdge(const KRPageElement *cell) const { return cellIsAtRightEdge(cell, false); }
    // Caption locations 1 above, 2 below, 3 left, 4 right, in that order.
    std::vector<int> availableCaptionLocationsForCell(KRCalendarElementCell *cell) const;
    // The neighbour of a cell in the direction of a caption location (1 to 4).
    KRCalendarElementCell *neighbourOfCell(const KRPageElement *cell, int location) const;
    // Whether a cell is at the edge a caption location points to (plain grid test or not).
    bool cellIsAtEdge(const KRPageElement *cell, int location, bool includeEmptyCells) const;

    bool isCalendarElement() const override { return true; }
    bool isGridElement() const override { return false; }
    void drawSelectionInContext(CGContextRef, NSPoint, CGFloat) const override {}

private:
    void _ensureMonthPreviewCells();
    void dateCells();
    int weekdayColumnOf(PhotoDate date) const;
    // The next 1-based turn in a list of n entries after `last`.
    static int nextTurn(int last, size_t n);

    PhotoDate mReferenceDate = kPhotoDateMissing;
    Ref<NSArray> mDropZoneRotations;
    int mLastDropZoneRotationIndex = 0;
    Ref<NSArray> mDropZoneOffsets;
    int mLastDropZoneOffsetIndex = 0;
    Ref<NSString> mPreviewCellPositioning;
    // The month previews' styles by the names read, from the page's theme.
    void takePreviewStyles(KRPageElementPage *page) const;

    mutable Ref<KRTextElementStyle> mTitleTextStyle;
    mutable Ref<KRTextElementStyle> mDayOfWeekTextStyle;
    mutable Ref<KRTextElementStyle> mDayTextStyle;
    // The names as read: a page read before its project has a theme (a
    // theme's own prototype pages) finds its styles once it is asked for them.
    Ref<NSString> mTitleStyleName, mDayOfWeekStyleName, mDayStyleName;
};
