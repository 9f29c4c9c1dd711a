#include "Book/Elements/KRCalendarElement.h"

#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRCalendarPreviewElement.h"
#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRTextElement.h"

#include "platform/Foundation/NSNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

KR_DEFINE_CLASS(KRCalendarElement, KRGridElement)

using namespace kr::elements;

namespace {

constexpr int kRows = 6, kColumns = 7;

int lineCount(const Ref<NSDictionary> &d, const char *key, int fallback) {
    int n = intValue(d, key).value_or(fallback);
    return n >= 1 && n <= KRGridElement::kMaxLines ? n : fallback;
}

KRTextElementStyle *lookUpStyle(KRPageElementPage *page, const Ref<NSString> &name) {
    if (!page || !name || name->length() == 0) return nullptr;
    return kr_cast<KRTextElementStyle>(page->textStyleWithName(name).get());
}

void setStyleName(const Ref<NSMutableDictionary> &d, const char *key, const KRTextElementStyle *style) {
    if (style && style->name() && style->name()->length() > 0) setString(d, key, style->name());
}

KRCalendarElementCell *asCell(KRPageElement *e) { return kr_cast<KRCalendarElementCell>(e); }

bool isPreview(KRPageElement *e) { return kr_cast<KRCalendarPreviewElement>(e) != nullptr; }

// A style that has not been found yet while its name was given.
bool awaitsTheme(const Ref<KRTextElementStyle> &style, const Ref<NSString> &name) {
    return !style && name && name->length() > 0;
}

}  // namespace

// ---- Coding ------------------------------------------------------------------------------

void KRCalendarElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    setRowCount(kRows);
    setColumnCount(kColumns);
    KRGridElement::initWithDictionary(dict, page);
}

void KRCalendarElement::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    KRGridElement::takeValuesFromDictionary(d, page);
    setRowCount(lineCount(d, "NumberOfRows", kRows));
    setColumnCount(lineCount(d, "NumberOfColumns", kColumns));
    mReferenceDate = number(d, "ReferenceDate").value_or(kPhotoDateMissing);
    mDropZoneOffsets = listValue(d, "DropZoneOffsets");
    mLastDropZoneOffsetIndex = std::max(0, intValue(d, "LastDropZoneOffset").value_or(0));
    mDropZoneRotations = listValue(d, "DropZoneRotations");
    mLastDropZoneRotationIndex = std::max(0, intValue(d, "LastDropZoneRotation").value_or(0));
    if (Ref<NSString> positioning = stringValue(d, "PreviewCellPositioning")) mPreviewCellPositioning = positioning;
    mTitleStyleName = stringValue(d, "MonthPreviewTitleStyle");
    mDayOfWeekStyleName = stringValue(d, "MonthPreviewDayOfWeekStyle");
    mDayStyleName = stringValue(d, "MonthPreviewDayStyle");
    takePreviewStyles(page);
}

void KRCalendarElement::takePreviewStyles(KRPageElementPage *page) const {
    const bool named = mDayStyleName && mDayStyleName->length() > 0;
    KRTextElementStyle *day = named ? lookUpStyle(page, mDayStyleName) : KRTextElementStyle::defaultStyle();
    KRTextElementStyle *title = lookUpStyle(page, mTitleStyleName);
    KRTextElementStyle *weekday = lookUpStyle(page, mDayOfWeekStyleName);
    mDayTextStyle = day;
    mTitleTextStyle = title ? title : day;
    mDayOfWeekTextStyle = weekday ? weekday : day;
}

KRTextElementStyle *KRCalendarElement::titleTextStyle() const {
    if (mParent && awaitsTheme(mDayTextStyle, mDayStyleName)) takePreviewStyles(mParent);
    return mTitleTextStyle.get();
}

KRTextElementStyle *KRCalendarElement::dayOfWeekTextStyle() const {
    if (mParent && awaitsTheme(mDayTextStyle, mDayStyleName)) takePreviewStyles(mParent);
    return mDayOfWeekTextStyle.get();
}

KRTextElementStyle *KRCalendarElement::dayTextStyle() const {
    if (mParent && awaitsTheme(mDayTextStyle, mDayStyleName)) takePreviewStyles(mParent);
    return mDayTextStyle.get();
}

void KRCalendarElement::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (mReferenceDate != kPhotoDateMissing) setFloat(d, "ReferenceDate", mReferenceDate);
    if (mDropZoneOffsets && mDropZoneOffsets->count() > 0) d->setObject(mDropZoneOffsets, "DropZoneOffsets"_ns);
    if (mLastDropZoneOffsetIndex > 0) setInt(d, "LastDropZoneOffset", mLastDropZoneOffsetIndex);
    if (mDropZoneRotations && mDropZoneRotations->count() > 0)
        d->setObject(mDropZoneRotations, "DropZoneRotations"_ns);
    if (mLastDropZoneRotationIndex > 0) setInt(d, "LastDropZoneRotation", mLastDropZoneRotationIndex);
    if (mPreviewCellPositioning) setString(d, "PreviewCellPositioning", mPreviewCellPositioning);
    setStyleName(d, "MonthPreviewTitleStyle", titleTextStyle());
    setStyleName(d, "MonthPreviewDayOfWeekStyle", dayOfWeekTextStyle());
    setStyleName(d, "MonthPreviewDayStyle", dayTextStyle());
    KRGridElement::encodeWithDictionary(d);
}

void KRCalendarElement::initWithElement(const KRPageElement &other) {
    // The month and the placement first: the grid's copy lays the cells out for them.
    if (auto cal = dynamic_cast<const KRCalendarElement *>(&other)) {
        mReferenceDate = cal->mReferenceDate;
        mDropZoneRotations = cal->mDropZoneRotations;
        mDropZoneOffsets = cal->mDropZoneOffsets;
        mLastDropZoneRotationIndex = mLastDropZoneOffsetIndex = 0;
        mPreviewCellPositioning = cal->mPreviewCellPositioning;
        mTitleTextStyle = cal->mTitleTextStyle;
        mDayOfWeekTextStyle = cal->mDayOfWeekTextStyle;
        mDayTextStyle = cal->mDayTextStyle;
        mTitleStyleName = cal->mTitleStyleName;
        mDayOfWeekStyleName = cal->mDayOfWeekStyleName;
        mDayStyleName = cal->mDayStyleName;
    }
    KRGridElement::initWithElement(other);
}

id KRCalendarElement::copyWithZone(void *) const {
    auto copy = makeRef<KRCalendarElement>();
    copy->initWithElement(*this);
    return copy;
}

void KRCalendarElement::setParent(KRPageElementPage *page) {
    KRGridElement::setParent(page);
    ensureSubElements();
}

// ---- Month -------------------------------------------------------------------------------

int KRCalendarElement::weekdayColumnOf(PhotoDate date) const {
    int wd = PhotoDateDayOfWeek(date);
    if (mParent && mParent->startsWeekOnMonday()) wd = wd == 0 ? 6 : wd - 1;
    return wd;
}

int KRCalendarElement::firstWeekdayColumn() const { return weekdayColumnOf(mReferenceDate); }

void KRCalendarElement::ensureReferenceDate() {
    if (mReferenceDate != kPhotoDateMissing || !mParent || mParent->projectIsPrototype()) return;
    const PhotoDate base = mParent->calendarBaseDate();
    if (base == kPhotoDateMissing) return;
    const std::vector<KRPageElement *> all = mParent->allCalendarElements();
    auto at = std::find(all.begin(), all.end(), this);
    if (at != all.end()) {
        int32_t y = 0, m = 0, day = 0;
        PhotoDateGetYearMonthDay(base, &y, &m, &day);
        const int k = int(at - all.begin()) + m - 1;
        mReferenceDate = PhotoDateFromYearMonthDay(y + k / 12, k % 12 + 1, 1);
    } else {
        mReferenceDate = PhotoDateFirstDayOfMonth(PhotoDateAddMonths(base, int32_t(all.size())));
    }
    dropCells();
}

void KRCalendarElement::ensureSubElements() {
    ensureReferenceDate();
    if (!cellElements().empty() && cellElements().size() == size_t(numberOfRows()) * size_t(numberOfColumns()))
        return;
    if (mReferenceDate == kPhotoDateMissing) return;
    setRowCount(kRows);
    buildCellsAndContainers();
    _ensureMonthPreviewCells();
    dateCells();
    ensureSubElementBounds();
}

void KRCalendarElement::dateCells() {
    const int wd = firstWeekdayColumn();
    const Elements &cells = cellElements();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (isPreview(cells[i].get())) continue;
        KRCalendarElementCell *cell = asCell(cells[i].get());
        if (!cell) continue;
        cell->setSourceElement(this);
        cell->setDate(PhotoDateAddDays(mReferenceDate, int32_t(long(i) - wd)));
    }
}

void KRCalendarElement::_ensureMonthPreviewCells() {
    Elements &cells = mutableCellElements();
    if (cells.size() < 3 || !shouldDrawCalendarPreviews()) return;
    auto makePreview = [&](KRPageElement *templ, int months) -> Ref<KRPageElement> {
        auto preview = makeRef<KRCalendarPreviewElement>();
        preview->initWithElement(*templ);
        preview->setSourceElement(this);
        preview->setParent(mParent);
        preview->setSize(templ->size());
        preview->setDate(PhotoDateAddMonths(mReferenceDate, months));
        return preview;
    };
    const int n = firstWeekdayColumn() + PhotoDateDaysInMonthOf(mReferenceDate);
    if (!calendarPreviewIsFloating() || cells.size() != size_t(kMonthCells)) {
        cells.resize(cells.size() - 2);
        KRPageElement *templ = cells.back().get();
        cells.push_back(makePreview(templ, -1));
        cells.push_back(makePreview(templ, 1));
    } else if (n <= 35) {
        cells.erase(cells.begin() + 35, cells.begin() + 37);
        KRPageElement *templ = cells[34].get();
        cells.insert(cells.begin() + 35, makePreview(templ, -1));
        cells.insert(cells.begin() + 36, makePreview(templ, 1));
        for (int i = 37; i <= 41; ++i)
            if (auto cell = asCell(cells[size_t(i)].get())) cell->setCellIsEmpty(true);
    } else {
        cells.erase(cells.begin(), cells.begin() + 2);
        KRPageElement *templ = cells[0].get();
        Ref<KRPageElement> previous = makePreview(templ, -1), next = makePreview(templ, 1);
        cells.insert(cells.begin(), next);
        cells.insert(cells.begin(), previous);
        for (int i = 38; i <= 41; ++i)
            if (auto cell = asCell(cells[size_t(i)].get())) cell->setCellIsEmpty(true);
    }
}

void KRCalendarElement::changeReferenceDateToDate(PhotoDate date) {
    mReferenceDate = date;
    for (const auto &e : cellElements()) {
        KRCalendarElementCell *cell = asCell(e.get());
        if (!cell || isPreview(cell) || !cell->dropZoneElement()) continue;
        if (mParent) mParent->moveElementToScrapPage(cell->dropZoneElement(), true);
        cell->removeDropZoneElement();
    }
    dropCells();
    ensureSubElements();
    ensureSubElementBounds();
    if (!mParent) return;
    for (KRPageElement *e : mParent->allTextElements()) {
        auto text = kr_cast<KRTextElement>(e);
        if (text && text->rawTextType() && text->rawTextType()->isEqualToString("SmartText"_ns))
            text->reconvertRawText();
    }
}

void KRCalendarElement::copyDataFromCalendarElement(KRCalendarElement *other) {
    if (!other) return;
    mReferenceDate = other->mReferenceDate;
    const int wd = firstWeekdayColumn();
    dropCells();
    ensureSubElements();
    const Elements &mine = cellElements(), &theirs = other->cellElements();
    bool firstPreview = true;
    for (size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i) {
        KRCalendarElementCell *c = asCell(mine[i].get()), *o = asCell(theirs[i].get());
        if (!c || !o) continue;
        c->setDate(PhotoDateAddDays(mReferenceDate, int32_t(long(i) - wd)));
        c->setContentIsExternal(o->contentIsExternal());
        if (c->dayContentTextElement() && o->dayContentTextElement())
            c->dayContentTextElement()->copyTextFromTextElement(o->dayContentTextElement(), false, false);
        if (KRPageElement *photo = o->dropZoneElement()) {
            KRPageElement *h = photo->holeElement();
            if (c->hasEmptyHole() && h && !h->hasEmptyHole() && h->photoInfo()) {
                c->fillHole(h->photoInfo());
            } else if (KRPageElementPage *page = other->parent()) {
                page->moveElementToScrapPage(h, false);
            }
        }
        c->setCaptionTextQuiet(o->captionText());
        c->setCaptionPreservedText(o->captionPreservedText());
        c->setCaptionLocation(o->captionLocation(), false);
        c->_setCaptionTextIsShowing(o->captionTextIsShowing());
        if (o->captionTextIsShowing()) c->showCaptionText(true);
        if (isPreview(c)) {
            c->setDate(PhotoDateAddMonths(mReferenceDate, firstPreview ? -1 : 1));
            firstPreview = false;
        }
    }
}

void KRCalendarElement::populateCellsWithEventData() {
    for (const auto &e : cellElements())
        if (e->isCalendarCellElement())
            if (auto cell = asCell(e.get())) cell->populateCellWithEventData();
}

Ref<NSString> KRCalendarElement::monthName() const {
    int32_t y = 0, m = 0, d = 0;
    PhotoDateGetYearMonthDay(mReferenceDate, &y, &m, &d);
    return CalendarInfoMonthName(m, CalendarInfoSharedDictionary());
}

Ref<NSString> KRCalendarElement::abbreviatedMonthName() const {
    int32_t y = 0, m = 0, d = 0;
    PhotoDateGetYearMonthDay(mReferenceDate, &y, &m, &d);
    return CalendarInfoAbbreviatedMonthName(m, CalendarInfoSharedDictionary());
}

Ref<NSString> KRCalendarElement::monthNameAndYear() const {
    int32_t y = 0, m = 0, d = 0;
    PhotoDateGetYearMonthDay(mReferenceDate, &y, &m, &d);
    return CalendarInfoMonthYearString(m, y, CalendarInfoSharedDictionary());
}

bool KRCalendarElement::textIsClipped() const {
    for (const auto &e : cellElements())
        if (auto cell = asCell(e.get()); cell && cell->textIsClipped()) return true;
    return false;
}

// ---- Drop zones --------------------------------------------------------------------------

int KRCalendarElement::nextTurn(int last, size_t n) { return last >= 1 && size_t(last) < n ? last + 1 : 1; }

void KRCalendarElement::setRotationForDropZoneElement(KRPageElement *element) {
    // An empty list gives nothing, as no list does.
    if (!element || !mDropZoneRotations || mDropZoneRotations->count() == 0) return;
    const int turn = nextTurn(mLastDropZoneRotationIndex, mDropZoneRotations->count());
    auto value = kr_cast<NSNumber>(mDropZoneRotations->objectAtIndex(NSUInteger(turn - 1)));
    mLastDropZoneRotationIndex = turn;
    if (value && std::isfinite(value->doubleValue())) element->setRotation(value->doubleValue());
}

void KRCalendarElement::setOffsetForDropZoneElement(KRPageElement *element) {
    if (!element || !mDropZoneOffsets || mDropZoneOffsets->count() == 0) return;
    const int turn = nextTurn(mLastDropZoneOffsetIndex, mDropZoneOffsets->count());
    mLastDropZoneOffsetIndex = turn;
    auto text = kr_cast<NSString>(mDropZoneOffsets->objectAtIndex(NSUInteger(turn - 1)));
    if (!text) return;
    // A string without a comma, or with numbers that are not finite, moves nothing.
    double x = 0, y = 0;
    if (std::sscanf(text->UTF8String().c_str(), "%lf,%lf", &x, &y) != 2 || !std::isfinite(x) || !std::isfinite(y)) return;
    const NSRect r = element->drawingRect(1);
    element->setLocation({CGFloat(r.origin.x + x), CGFloat(r.origin.y + y)});
}

// ---- Previews, edges, captions -----------------------------------------------------------

bool KRCalendarElement::shouldDrawCalendarPreviews() const {
    return !mPreviewCellPositioning || !mPreviewCellPositioning->isEqualToString("None"_ns);
}

bool KRCalendarElement::calendarPreviewIsFloating() const {
    return mPreviewCellPositioning && mPreviewCellPositioning->isEqualToString("Floating"_ns);
}

KRCalendarElementCell *KRCalendarElement::neighbourOfCell(const KRPageElement *cell, int location) const {
    switch (location) {
    case 1: return asCell(cellAboveCell(cell));
    case 2: return asCell(cellBelowCell(cell));
    case 3: return asCell(cellToLeftOfCell(cell));
    case 4: return asCell(cellToRightOfCell(cell));
    default: return nullptr;
    }
}

bool KRCalendarElement::cellIsAtEdge(const KRPageElement *cell, int location, bool includeEmptyCells) const {
    bool plain = false;
    switch (location) {
    case 1: plain = KRGridElement::cellIsAtTopEdge(cell); break;
    case 2: plain = KRGridElement::cellIsAtBottomEdge(cell); break;
    case 3: plain = KRGridElement::cellIsAtLeftEdge(cell); break;
    case 4: plain = KRGridElement::cellIsAtRightEdge(cell); break;
    default: return false;
    }
    if (plain || includeEmptyCells) return plain;
    KRCalendarElementCell *next = neighbourOfCell(cell, location);
    return next && next->cellIsEmpty();
}

bool KRCalendarElement::cellIsAtTopEdge(const KRPageElement *cell, bool include) const { return cellIsAtEdge(cell, 1, include); }
bool KRCalendarElement::cellIsAtBottomEdge(const KRPageElement *cell, bool include) const { return cellIsAtEdge(cell, 2, include); }
bool KRCalendarElement::cellIsAtLeftEdge(const KRPageElement *cell, bool include) const { return cellIsAtEdge(cell, 3, include); }
bool KRCalendarElement::cellIsAtRightEdge(const KRPageElement *cell, bool include) const { return cellIsAtEdge(cell, 4, include); }

std::vector<int> KRCalendarElement::availableCaptionLocationsForCell(KRCalendarElementCell *cell) const {
    std::vector<int> places;
    for (int location = 1; location <= 4; ++location) {
        if (cellIsAtEdge(cell, location, false)) continue;
        KRCalendarElementCell *next = neighbourOfCell(cell, location);
        if (!next || !next->contentIsCaption() || (cell && cell->captionDisplayCell() == next))
            places.push_back(location);
    }
    return places;
}
