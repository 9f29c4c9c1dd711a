// Equal cells in rows and columns inside the grid's frame, made from one
// prototype dictionary, with a header band at the top, a column-header band
// below it (one container per column) and a footer band at the bottom.
// Contact sheets and calendars are grids.
//
// Cells are listed row after row from the top row, each row left to right.
// Every part's source element is the grid that owns it.
#pragma once

#include "Book/Elements/KRPageElement.h"

#include <vector>

// The elements of one column header, moved with the container; each keeps
// its place as an offset from the container.
class KRGridElementContainer : public KRPageElement {
    KR_DECLARE_CLASS(KRGridElementContainer, KRPageElement)
public:
    KRGridElementContainer() = default;

    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    int index() const { return mIndex; }
    void setIndex(int index) { mIndex = index; }
    const std::vector<Ref<KRPageElement>> &elements() const { return mElements; }
    void addElement(const Ref<KRPageElement> &element);

    using KRPageElement::setParent;
    void setParent(KRPageElementPage *page) override;
    void setLocation(NSPoint p) override;
    // Contained elements wider than the container are narrowed to it.
    void setSize(NSSize s) override;
    bool isContainerElement() const override { return true; }
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;

private:
    int mIndex = 0;
    std::vector<Ref<KRPageElement>> mElements;
};

class KRGridElement : public KRPageElement {
    KR_DECLARE_CLASS(KRGridElement, KRPageElement)
public:
    using Elements = std::vector<Ref<KRPageElement>>;
    // Rows and columns stay within 1 to kMaxLines; a stored count outside
    // them reads as the default 2.
    static constexpr int kMaxLines = 64;
    static constexpr int kDefaultLines = 2;

    KRGridElement() = default;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    Ref<NSDictionary> cellPrototype() const { return mCellPrototype; }
    const Elements &headerElements() const { return mHeaderElements; }
    const Elements &columnHeaderElements() const { return mColumnHeaderElements; }
    const Elements &columnHeaderPrototypes() const { return mColumnHeaderPrototypes; }
    const Elements &footerElements() const { return mFooterElements; }
    const Elements &cellElements() const { return mCellElements; }
    CGFloat horizontalCellSpacing() const { return mHorizontalSpacing; }
    CGFloat verticalCellSpacing() const { return mVerticalSpacing; }
    int numberOfRows() const { return mNumberOfRows; }
    int numberOfColumns() const { return mNumberOfColumns; }
    CGFloat headerHeight() const { return mHeaderHeight; }
    CGFloat columnHeaderHeight() const { return mColumnHeaderHeight; }
    CGFloat footerHeight() const { return mFooterHeight; }

    // Counts outside 1 to kMaxLines change nothing.
    void setNumberOfRows(int rows, int columns);
    virtual void ensureSubElements();
    void ensureSubElementBounds();

    // Neighbours and edges of a cell; none (NO) for an element that is not a cell.
    KRPageElement *cellAboveCell(const KRPageElement *cell) const;
    KRPageElement *cellBelowCell(const KRPageElement *cell) const;
    KRPageElement *cellToLeftOfCell(const KRPageElement *cell) const;
    KRPageElement *cellToRightOfCell(const KRPageElement *cell) const;
    bool cellIsAtTopEdge(const KRPageElement *cell) const;
    bool cellIsAtBottomEdge(const KRPageElement *cell) const;
    bool cellIsAtLeftEdge(const KRPageElement *cell) const;
    bool cellIsAtRightEdge(const KRPageElement *cell) const;

    KRPageElement *containedElementAtPoint(NSPoint p, bool deep) override;
    std::vector<KRPageElement *> holeElements() const;
    int emptyHoleCount() const;
    std::vector<KRPageElement *> embeddedTextElements() const override;
    bool applyVariantForBackground(const Ref<NSString> &background) override;
    void setRotation(CGFloat degrees) override;
    using KRPageElement::setParent;
    void setParent(KRPageElementPage *page) override;
    void setLocation(NSPoint p) override;
    void moveX(CGFloat dx, CGFloat dy) override;
    void adjustToHorizontalScale(CGFloat h, CGFloat v) override;
    bool isGridElement() const override { return true; }
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;

protected:
    // Cell i by index; -1 for an element that is not a cell.
    long indexOfCell(const KRPageElement *cell) const;
    KRPageElement *cellAt(long i) const;
    Ref<KRPageElement> makeFromDictionary(const Ref<NSDictionary> &dict) const;
    // The grid's own cell building, for kinds that add to it.
    void buildCellsAndContainers();
    Elements &mutableCellElements() { return mCellElements; }
    void dropCells() { mCellElements.clear(); }
    void setRowCount(int rows) { mNumberOfRows = rows; }
    void setColumnCount(int columns) { mNumberOfColumns = columns; }

private:
    struct List;
    bool readList(const Ref<NSDictionary> &d, const char *key, Elements &list, bool shrinkLockedText,
                  std::vector<KRPageElement *> &finishing);
    void rebuildContainers();
    void rebuildCells();

    Ref<NSDictionary> mCellPrototype;
    Elements mHeaderElements;
    Elements mColumnHeaderPrototypes;
    Elements mColumnHeaderElements;
    Elements mFooterElements;
    Elements mCellElements;
    float mHorizontalSpacing = 0;
    float mVerticalSpacing = 0;
    int mNumberOfRows = kDefaultLines;
    int mNumberOfColumns = kDefaultLines;
    float mHeaderHeight = 0;
    float mColumnHeaderHeight = 0;
    float mFooterHeight = 0;
};
