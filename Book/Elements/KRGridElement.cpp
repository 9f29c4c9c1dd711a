#include "Book/Elements/KRGridElement.h"

#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRTextElement.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSArray.h"

#include <cmath>

KR_DEFINE_CLASS(KRGridElementContainer, KRPageElement)
KR_DEFINE_CLASS(KRGridElement, KRPageElement)

using namespace kr::elements;

namespace {

Ref<NSArray> encodedList(const std::vector<Ref<KRPageElement>> &elements) {
    auto list = NSMutableArray::array();
    for (const auto &e : elements) {
        auto d = NSMutableDictionary::dictionary();
        e->encodeWithDictionary(d);
        list->addObject(d);
    }
    return list;
}

std::vector<Ref<KRPageElement>> copiedList(const std::vector<Ref<KRPageElement>> &elements) {
    std::vector<Ref<KRPageElement>> copies;
    for (const auto &e : elements) copies.push_back(e->copyElement());
    return copies;
}

int lineCount(const Ref<NSDictionary> &d, const char *key) {
    int n = intValue(d, key).value_or(KRGridElement::kDefaultLines);
    return n >= 1 && n <= KRGridElement::kMaxLines ? n : KRGridElement::kDefaultLines;
}

}  // namespace

// ---- Container ---------------------------------------------------------------------------

void KRGridElementContainer::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    Ref<NSArray> list = listValue(d, "Elements");
    if (list && list->count() > 0) {
        mElements.clear();
        Ref<NSString> theme = page ? page->templateThemeName() : nullptr;
        for (const id &entry : *list) {
            auto element = loadElementFromDict(kr_cast<NSDictionary>(entry), page, theme, nullptr);
            if (!element) continue;
            element->setSourceElement(this);
            mElements.push_back(element);
        }
    }
    mIndex = intValue(d, "ContainerIndex").value_or(0);
    KRPageElement::takeValuesFromDictionary(d, page);
}

void KRGridElementContainer::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    d->setObject(encodedList(mElements), "Elements"_ns);
    setInt(d, "ContainerIndex", mIndex);
    KRPageElement::encodeWithDictionary(d);
}

void KRGridElementContainer::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto container = dynamic_cast<const KRGridElementContainer *>(&other);
    if (!container) return;
    mElements.clear();
    for (const auto &copy : copiedList(container->mElements)) addElement(copy);
    setLocation(container->location());
}

id KRGridElementContainer::copyWithZone(void *) const {
    auto copy = makeRef<KRGridElementContainer>();
    copy->initWithElement(*this);
    return copy;
}

void KRGridElementContainer::addElement(const Ref<KRPageElement> &element) {
    if (!element) return;
    element->setSourceElement(this);
    mElements.push_back(element);
}

void KRGridElementContainer::setParent(KRPageElementPage *page) {
    KRPageElement::setParent(page);
    for (const auto &e : mElements) e->setParent(page);
}

void KRGridElementContainer::setLocation(NSPoint p) {
    KRPageElement::setLocation(p);
    for (const auto &e : mElements) {
        NSPoint offset = e->relativeLocation();
        e->setLocation({p.x + offset.x, p.y + offset.y});
    }
}

void KRGridElementContainer::setSize(NSSize s) {
    KRPageElement::setSize(s);
    for (const auto &e : mElements) {
        NSSize own = e->size();
        if (own.width > s.width) e->setSize({s.width, own.height});
    }
}

void KRGridElementContainer::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                             bool drawSelection, int resolution) {
    for (const auto &e : mElements) e->fillPageContext(c, view, p, alpha, s, drawSelection, resolution);
}

// ---- Grid: coding ------------------------------------------------------------------------

void KRGridElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    Ref<NSString> master = stringValue(dict, "Master");
    Ref<NSDictionary> merged = master ? applyMasterElement(master, dict, page) : dict;
    setParent(page);
    mNumberOfRows = mNumberOfColumns = kDefaultLines;
    takeValuesFromDictionary(merged, page);
    ensureSubElements();
}

Ref<KRPageElement> KRGridElement::makeFromDictionary(const Ref<NSDictionary> &dict) const {
    KRPageElementPage *page = mParent;
    return loadElementFromDict(dict, page, page ? page->templateThemeName() : nullptr,
                               page ? page->pageDesign() : nullptr);
}

bool KRGridElement::readList(const Ref<NSDictionary> &d, const char *key, Elements &list, bool shrinkLockedText,
                             std::vector<KRPageElement *> &finishing) {
    Ref<NSArray> entries = listValue(d, key);
    if (!entries || entries->count() == 0) return false;
    list.clear();
    for (const id &entry : *entries) {
        auto element = makeFromDictionary(kr_cast<NSDictionary>(entry));
        if (!element) continue;
        if (element->needFinishTakeValues()) finishing.push_back(element.get());
        element->setSourceElement(this);
        element->setParent(mParent);
        if (shrinkLockedText && element->isTextElement() && element->isLocked())
            if (auto text = kr_cast<KRTextElement>(element.get())) text->setShouldShrinkTextToFit(true);
        list.push_back(element);
    }
    return true;
}

void KRGridElement::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(d, page);
    mCellPrototype = tableValue(d, "CellPrototype");
    std::vector<KRPageElement *> finishing;
    readList(d, "HeaderElements", mHeaderElements, true, finishing);
    readList(d, "ColumnHeaderPrototypes", mColumnHeaderPrototypes, true, finishing);
    readList(d, "ColumnHeaderElements", mColumnHeaderElements, true, finishing);
    readList(d, "CellElements", mCellElements, false, finishing);
    readList(d, "FooterElements", mFooterElements, true, finishing);
    mHorizontalSpacing = floatValue(d, "HorizontalCellSpacing").value_or(0);
    mVerticalSpacing = floatValue(d, "VerticalCellSpacing").value_or(0);
    mNumberOfRows = lineCount(d, "NumberOfRows");
    mNumberOfColumns = lineCount(d, "NumberOfColumns");
    mHeaderHeight = floatValue(d, "HeaderHeight").value_or(0);
    mColumnHeaderHeight = floatValue(d, "ColumnHeaderHeight").value_or(0);
    mFooterHeight = floatValue(d, "FooterHeight").value_or(0);
    ensureSubElementBounds();
    for (KRPageElement *e : finishing) e->finishTakeValues();
}

void KRGridElement::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (mCellPrototype) d->setObject(mCellPrototype, "CellPrototype"_ns);
    d->setObject(encodedList(mHeaderElements), "HeaderElements"_ns);
    d->setObject(encodedList(mColumnHeaderPrototypes), "ColumnHeaderPrototypes"_ns);
    d->setObject(encodedList(mColumnHeaderElements), "ColumnHeaderElements"_ns);
    d->setObject(encodedList(mCellElements), "CellElements"_ns);
    d->setObject(encodedList(mFooterElements), "FooterElements"_ns);
    struct Number {
        const char *key;
        float value;
    } numbers[] = {{"HorizontalCellSpacing", mHorizontalSpacing}, {"VerticalCellSpacing", mVerticalSpacing}};
    for (const Number &n : numbers)
        if (n.value != 0) setFloat(d, n.key, n.value);
    if (mNumberOfRows != 0) setInt(d, "NumberOfRows", mNumberOfRows);
    if (mNumberOfColumns != 0) setInt(d, "NumberOfColumns", mNumberOfColumns);
    Number bands[] = {{"HeaderHeight", mHeaderHeight}, {"ColumnHeaderHeight", mColumnHeaderHeight},
                      {"FooterHeight", mFooterHeight}};
    for (const Number &n : bands)
        if (n.value != 0) setFloat(d, n.key, n.value);
    KRPageElement::encodeWithDictionary(d);
}

void KRGridElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto grid = dynamic_cast<const KRGridElement *>(&other);
    if (!grid) return;
    mCellPrototype = grid->mCellPrototype;
    mHorizontalSpacing = grid->mHorizontalSpacing;
    mVerticalSpacing = grid->mVerticalSpacing;
    mNumberOfRows = grid->mNumberOfRows;
    mNumberOfColumns = grid->mNumberOfColumns;
    mHeaderHeight = grid->mHeaderHeight;
    mColumnHeaderHeight = grid->mColumnHeaderHeight;
    mFooterHeight = grid->mFooterHeight;
    for (auto [from, to] : {std::pair{&grid->mHeaderElements, &mHeaderElements},
                            std::pair{&grid->mFooterElements, &mFooterElements},
                            std::pair{&grid->mColumnHeaderPrototypes, &mColumnHeaderPrototypes}}) {
        *to = copiedList(*from);
        for (const auto &e : *to) {
            e->setSourceElement(this);
            e->setParent(mParent);
        }
    }
    ensureSubElements();
}

id KRGridElement::copyWithZone(void *) const {
    auto copy = makeRef<KRGridElement>();
    copy->initWithElement(*this);
    return copy;
}

// ---- Grid: parts and layout --------------------------------------------------------------

void KRGridElement::setNumberOfRows(int rows, int columns) {
    if (rows < 1 || columns < 1 || rows > kMaxLines || columns > kMaxLines) return;
    mNumberOfRows = rows;
    mNumberOfColumns = columns;
    ensureSubElements();
}

void KRGridElement::rebuildContainers() {
    mColumnHeaderElements.clear();
    for (int c = 0; c < mNumberOfColumns; ++c) {
        auto container = makeRef<KRGridElementContainer>();
        container->setSourceElement(this);
        container->setIndex(c);
        container->setParent(mParent);
        for (const auto &prototype : mColumnHeaderPrototypes) container->addElement(prototype->copyElement());
        mColumnHeaderElements.push_back(container);
    }
}

// Cells made from a prototype that is itself a grid would multiply with every
// level of a stored dictionary (64 x 64 cells each): a grid made as another
// grid's cell holds no cells of its own.
thread_local int gCellBuildDepth = 0;

void KRGridElement::rebuildCells() {
    mCellElements.clear();
    if (!mCellPrototype || mCellPrototype->count() == 0 || gCellBuildDepth > 0) return;
    struct Depth {
        Depth() { ++gCellBuildDepth; }
        ~Depth() { --gCellBuildDepth; }
    } depth;
    for (long i = 0; i < long(mNumberOfRows) * mNumberOfColumns; ++i) {
        auto cell = makeFromDictionary(mCellPrototype);
        if (!cell) continue;
        cell->setSourceElement(this);
        mCellElements.push_back(cell);
    }
}

void KRGridElement::buildCellsAndContainers() {
    if (mColumnHeaderElements.size() != size_t(mNumberOfColumns)) rebuildContainers();
    rebuildCells();
}

void KRGridElement::ensureSubElements() {
    if (mCellElements.size() == size_t(mNumberOfRows) * size_t(mNumberOfColumns)) return;
    buildCellsAndContainers();
    ensureSubElementBounds();
}

void KRGridElement::ensureSubElementBounds() {
    const NSPoint at = location();
    const NSSize box = size();
    const int C = mNumberOfColumns, R = mNumberOfRows;
    const CGFloat h = mHorizontalSpacing, v = mVerticalSpacing;
    const CGFloat w = (box.width - (C - 1) * h) / C;
    const CGFloat t = (box.height - (R - 1) * v - mHeaderHeight - mColumnHeaderHeight - mFooterHeight) / R;
    for (size_t i = 0; i < mCellElements.size(); ++i) {
        const long column = long(i) % C, rowsBelow = R - 1 - long(i) / C;
        mCellElements[i]->setSize({w, t});
        mCellElements[i]->setLocation({at.x + column * (w + h), at.y + mFooterHeight + rowsBelow * (t + v)});
    }
    for (const auto &e : mHeaderElements) {
        NSPoint r = e->relativeLocation();
        e->setLocation({at.x + r.x, at.y + (box.height - mHeaderHeight) + r.y});
    }
    for (size_t c = 0; c < mColumnHeaderElements.size(); ++c) {
        mColumnHeaderElements[c]->setSize({w, mColumnHeaderHeight});
        mColumnHeaderElements[c]->setLocation({at.x + std::floor(CGFloat(c) * (w + h)),
                                               at.y + box.height - mHeaderHeight - mColumnHeaderHeight});
    }
    for (const auto &e : mFooterElements) {
        if (!e->isTextElement()) continue;
        NSPoint r = e->relativeLocation();
        e->setLocation({at.x + r.x, at.y + r.y});
    }
}

// ---- Grid: cells -------------------------------------------------------------------------

long KRGridElement::indexOfCell(const KRPageElement *cell) const {
    for (size_t i = 0; i < mCellElements.size(); ++i)
        if (mCellElements[i].get() == cell) return long(i);
    return -1;
}

KRPageElement *KRGridElement::cellAt(long i) const {
    return i >= 0 && size_t(i) < mCellElements.size() ? mCellElements[size_t(i)].get() : nullptr;
}

KRPageElement *KRGridElement::cellAboveCell(const KRPageElement *cell) const {
    long i = indexOfCell(cell);
    return i < 0 || cellIsAtTopEdge(cell) ? nullptr : cellAt(i - mNumberOfColumns);
}

KRPageElement *KRGridElement::cellBelowCell(const KRPageElement *cell) const {
    long i = indexOfCell(cell);
    return i < 0 || cellIsAtBottomEdge(cell) ? nullptr : cellAt(i + mNumberOfColumns);
}

KRPageElement *KRGridElement::cellToLeftOfCell(const KRPageElement *cell) const {
    long i = indexOfCell(cell);
    return i < 0 || cellIsAtLeftEdge(cell) ? nullptr : cellAt(i - 1);
}

KRPageElement *KRGridElement::cellToRightOfCell(const KRPageElement *cell) const {
    long i = indexOfCell(cell);
    return i < 0 || cellIsAtRightEdge(cell) ? nullptr : cellAt(i + 1);
}

bool KRGridElement::cellIsAtTopEdge(const KRPageElement *cell) const {
    long i = indexOfCell(cell);
    return i >= 0 && i < mNumberOfColumns;
}

bool KRGridElement::cellIsAtBottomEdge(const KRPageElement *cell) const {
    long i = indexOfCell(cell);
    return i >= 0 && i >= long(mNumberOfRows - 1) * mNumberOfColumns;
}

bool KRGridElement::cellIsAtLeftEdge(const KRPageElement *cell) const {
    long i = indexOfCell(cell);
    return i >= 0 && i % mNumberOfColumns == 0;
}

bool KRGridElement::cellIsAtRightEdge(const KRPageElement *cell) const {
    long i = indexOfCell(cell);
    return i >= 0 && i % mNumberOfColumns == mNumberOfColumns - 1;
}

KRPageElement *KRGridElement::containedElementAtPoint(NSPoint p, bool deep) {
    for (auto it = mCellElements.rbegin(); it != mCellElements.rend(); ++it) {
        KRPageElement *cell = it->get();
        if (!cell->containsPoint(p) || cell->isLocked()) continue;
        return deep ? cell->containedElementAtPoint(p, true) : cell;
    }
    return nullptr;
}

std::vector<KRPageElement *> KRGridElement::holeElements() const {
    std::vector<KRPageElement *> holes;
    for (const auto &cell : mCellElements)
        if (cell->hasEmptyHole() || cell->canCreateHole()) holes.push_back(cell->holeElement());
    return holes;
}

int KRGridElement::emptyHoleCount() const {
    int n = 0;
    for (const auto &cell : mCellElements) n += cell->hasEmptyHole();
    return n;
}

std::vector<KRPageElement *> KRGridElement::embeddedTextElements() const {
    std::vector<KRPageElement *> texts;
    for (const auto &cell : mCellElements)
        for (KRPageElement *t : cell->embeddedTextElements()) texts.push_back(t);
    return texts;
}

bool KRGridElement::applyVariantForBackground(const Ref<NSString> &background) {
    bool changed = false;
    for (const auto &cell : mCellElements) changed = cell->applyVariantForBackground(background) || changed;
    return changed;
}

// ---- Grid: geometry and drawing ----------------------------------------------------------

void KRGridElement::setRotation(CGFloat degrees) {
    KRPageElement::setRotation(degrees);
    for (const auto &cell : mCellElements) cell->setRotation(degrees);
}

void KRGridElement::setParent(KRPageElementPage *page) {
    KRPageElement::setParent(page);
    for (const Elements *list : {&mHeaderElements, &mColumnHeaderElements, &mColumnHeaderPrototypes, &mCellElements,
                                 &mFooterElements})
        for (const auto &e : *list) e->setParent(page);
}

void KRGridElement::setLocation(NSPoint p) {
    KRPageElement::setLocation(p);
    ensureSubElementBounds();
}

void KRGridElement::moveX(CGFloat dx, CGFloat dy) {
    KRPageElement::moveX(dx, dy);
    ensureSubElementBounds();
}

void KRGridElement::adjustToHorizontalScale(CGFloat h, CGFloat v) {
    KRPageElement::adjustToHorizontalScale(h, v);
    ensureSubElementBounds();
}

void KRGridElement::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                    bool drawSelection, int resolution) {
    KRPageElement::fillPageContext(c, view, p, alpha, s, drawSelection, resolution);
    if (!mParent) return;
    const NSRect d = drawingRect(s);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, p.x - d.origin.x, p.y - d.origin.y);
    mParent->drawElements(mCellElements, c, NSMakeRect(0, 0, d.size.width, d.size.height), view, false, alpha, s,
                          drawSelection, resolution, false);
    NSSize viewSize = NSZeroSize;
    if (auto v = kr_cast<NSView>(view)) viewSize = v->frame().size;
    for (const Elements *list : {&mHeaderElements, &mColumnHeaderElements, &mFooterElements})
        mParent->drawElements(*list, c, NSMakeRect(0, 0, viewSize.width, viewSize.height), view, false, alpha, s,
                              drawSelection, resolution, false);
    CGContextRestoreGState(c);
}
