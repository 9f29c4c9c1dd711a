// Calendars: the month laid out in day cells (first weekday, neighbouring
// months, month previews in their fixed or floating places), the month taken
// from the project, drop-zone turns, day cells' texts, events and captions,
// month previews' rows. Dates are worked out by hand from a wall calendar
// (1 March 2009 and 1 January 2010 are a Sunday and a Friday).
#include "BookElementFakes.h"

#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRCalendarPreviewElement.h"
#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRTextElement.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <tuple>

namespace {

using book_test::dict;
using book_test::ns;
using book_test::num;

struct CalendarPage : FakePage {
    bool monday = false;
    bool prototype = false;
    PhotoDate base = kPhotoDateMissing;
    std::vector<KRPageElement *> calendars;
    std::map<int, std::vector<std::string>> events;  // day key yyyymmdd -> texts
    bool birthdays = false;
    bool lastBirthdaysAsked = false;
    std::vector<std::pair<Ref<KRPageElement>, int>> inserted;  // element, index
    std::vector<KRPageElement *> scrapped, removed;
    std::vector<KRPageElement *> texts;

    void addElementAtIndex(const Ref<KRPageElement> &e, int index, bool) override { inserted.push_back({e, index}); }
    void removeElement(KRPageElement *e, bool) override { removed.push_back(e); }
    void moveElementToScrapPage(KRPageElement *e, bool) override { scrapped.push_back(e); }
    std::vector<KRPageElement *> allTextElements() const override { return texts; }
    int indexOfElement(const KRPageElement *) const override { return 4; }

    bool startsWeekOnMonday() const override { return monday; }
    bool projectIsPrototype() const override { return prototype; }
    PhotoDate calendarBaseDate() const override { return base; }
    std::vector<KRPageElement *> allCalendarElements() const override { return calendars; }
    bool calendarIncludesBirthdays() const override { return birthdays; }
    Ref<NSArray> calendarEventsForDate(PhotoDate date, bool includingBirthdays) const override {
        const_cast<CalendarPage *>(this)->lastBirthdaysAsked = includingBirthdays;
        int32_t y, m, d;
        PhotoDateGetYearMonthDay(date, &y, &m, &d);
        auto list = NSMutableArray::array();
        auto it = events.find(y * 10000 + m * 100 + d);
        if (it != events.end())
            for (const auto &s : it->second) list->addObject(ns(s.c_str()));
        return list;
    }
};

Ref<KRCalendarElement> calendar(KRPageElementPage *page, PhotoDate reference,
                                std::initializer_list<std::pair<const char *, id>> extra = {}) {
    auto prototype = dict({{"Class", ns("KRCalendarElementCell")}});
    auto d = dict({{"Class", ns("KRCalendarElement")}, {"X", num(350)}, {"Y", num(300)}, {"Width", num(700)},
                   {"Height", num(600)}, {"CellPrototype", prototype}});
    if (reference != kPhotoDateMissing) d->setObject(num(reference), ns("ReferenceDate"));
    for (const auto &[key, value] : extra) d->setObject(value, ns(key));
    return kr_cast<KRCalendarElement>(KRPageElement::loadElementFromDict(d, page, "Test Theme"_ns, nullptr));
}

KRCalendarElementCell *cellAt(const Ref<KRCalendarElement> &cal, size_t i) {
    return kr_cast<KRCalendarElementCell>(cal->cellElements().at(i).get());
}

bool isPreview(const Ref<KRCalendarElement> &cal, size_t i) {
    return kr_cast<KRCalendarPreviewElement>(cal->cellElements().at(i).get()) != nullptr;
}

std::tuple<int, int, int> ymd(PhotoDate date) {
    int32_t y, m, d;
    PhotoDateGetYearMonthDay(date, &y, &m, &d);
    return {y, m, d};
}

class CalendarTest : public ::testing::Test {
protected:
    CalendarPage page;
};

// ---- Month layout ------------------------------------------------------------------------

TEST_F(CalendarTest, FirstOfTheMonthSitsInItsWeekdayColumn) {
    struct Case {
        bool monday;
        size_t firstCell;
    } cases[] = {{false, 0}, {true, 6}};
    for (const Case &c : cases) {
        page.monday = c.monday;
        auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"PreviewCellPositioning", ns("None")}});
        ASSERT_TRUE(cal);
        ASSERT_EQ(cal->cellElements().size(), 42u);
        EXPECT_EQ(ymd(cellAt(cal, c.firstCell)->date()), std::make_tuple(2009, 3, 1)) << c.monday;
        if (c.firstCell > 0) {
            EXPECT_EQ(ymd(cellAt(cal, 0)->date()), std::make_tuple(2009, 2, 23));
        }
        // The last cell: 41 - first days after the 1st.
        EXPECT_EQ(ymd(cellAt(cal, 41)->date()), c.monday ? std::make_tuple(2009, 4, 5) : std::make_tuple(2009, 4, 11));
        EXPECT_EQ(cal->numberOfRows(), 6);
        EXPECT_EQ(cal->numberOfColumns(), 7);
    }
}

TEST_F(CalendarTest, MonthPreviewsTakeTheirPlaces) {
    struct Case {
        const char *positioning;  // null: absent
        int year, month;
        std::vector<size_t> previews;
        std::vector<size_t> empty;
    } cases[] = {
        {nullptr, 2009, 3, {40, 41}, {}},
        {"None", 2009, 3, {}, {}},
        {"Floating", 2009, 3, {35, 36}, {37, 38, 39, 40, 41}},
        {"Floating", 2010, 1, {0, 1}, {38, 39, 40, 41}},
    };
    for (const Case &c : cases) {
        auto cal = c.positioning ? calendar(&page, PhotoDateFromYearMonthDay(c.year, c.month, 1),
                                            {{"PreviewCellPositioning", ns(c.positioning)}})
                                 : calendar(&page, PhotoDateFromYearMonthDay(c.year, c.month, 1));
        ASSERT_TRUE(cal);
        const std::string what = std::string(c.positioning ? c.positioning : "(absent)") + " " + std::to_string(c.month);
        ASSERT_EQ(cal->cellElements().size(), 42u) << what;
        std::vector<size_t> previews, empty;
        for (size_t i = 0; i < 42; ++i) {
            if (isPreview(cal, i)) previews.push_back(i);
            else if (cellAt(cal, i)->cellIsEmpty()) empty.push_back(i);
        }
        EXPECT_EQ(previews, c.previews) << what;
        EXPECT_EQ(empty, c.empty) << what;
        if (c.previews.size() == 2) {
            // Previous month first, then next.
            auto first = ymd(cellAt(cal, c.previews[0])->date()), second = ymd(cellAt(cal, c.previews[1])->date());
            EXPECT_EQ(std::get<1>(first), c.month == 1 ? 12 : c.month - 1) << what;
            EXPECT_EQ(std::get<1>(second), c.month + 1) << what;
        }
    }
}

TEST_F(CalendarTest, FloatingPreviewsInAMonthOfSixRowsLeaveTheLastDaysShowing) {
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2010, 1, 1), {{"PreviewCellPositioning", ns("Floating")}});
    ASSERT_TRUE(cal);
    EXPECT_EQ(ymd(cellAt(cal, 35)->date()), std::make_tuple(2010, 1, 31));
    EXPECT_EQ(ymd(cellAt(cal, 36)->date()), std::make_tuple(2010, 2, 1));
    EXPECT_EQ(ymd(cellAt(cal, 37)->date()), std::make_tuple(2010, 2, 2));
    EXPECT_FALSE(cellAt(cal, 37)->cellIsEmpty());
    EXPECT_TRUE(cellAt(cal, 38)->cellIsEmpty());
}

TEST_F(CalendarTest, StoredCountsOutsideTheRangeReadAsTheMonthGridAndFloatingNeedsFortyTwoCells) {
    for (double rows : {0.0, -1.0, 2147483648.0, 1e30}) {
        auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1),
                            {{"NumberOfRows", num(rows)}, {"NumberOfColumns", num(rows)}});
        ASSERT_TRUE(cal) << rows;
        EXPECT_EQ(cal->numberOfColumns(), 7) << rows;
        EXPECT_EQ(cal->cellElements().size(), 42u) << rows;
    }
    // Five columns make 30 cells: floating previews fall back to the last two places.
    auto narrow = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1),
                           {{"NumberOfColumns", num(5)}, {"PreviewCellPositioning", ns("Floating")}});
    ASSERT_TRUE(narrow);
    ASSERT_EQ(narrow->cellElements().size(), 30u);
    EXPECT_TRUE(isPreview(narrow, 28));
    EXPECT_TRUE(isPreview(narrow, 29));
    for (size_t i = 0; i < 28; ++i) EXPECT_FALSE(cellAt(narrow, i)->cellIsEmpty()) << i;
}

TEST_F(CalendarTest, MonthComesFromTheProjectsFirstMonthAndThePlaceAmongItsCalendars) {
    page.base = PhotoDateFromYearMonthDay(2008, 11, 1);
    std::vector<Ref<KRCalendarElement>> made;
    for (int i = 0; i < 3; ++i) made.push_back(calendar(nullptr, kPhotoDateMissing));
    for (const auto &m : made) page.calendars.push_back(m.get());
    for (const auto &m : made) m->setParent(&page);
    EXPECT_EQ(ymd(made[0]->referenceDate()), std::make_tuple(2008, 11, 1));
    EXPECT_EQ(ymd(made[1]->referenceDate()), std::make_tuple(2008, 12, 1));
    EXPECT_EQ(ymd(made[2]->referenceDate()), std::make_tuple(2009, 1, 1));
    EXPECT_EQ(made[2]->cellElements().size(), 42u);
    // Not among them: as many months after the first as there are calendars.
    auto stray = calendar(&page, kPhotoDateMissing);
    EXPECT_EQ(ymd(stray->referenceDate()), std::make_tuple(2009, 2, 1));
    // A theme prototype keeps calendars without a month or cells.
    CalendarPage theme;
    theme.prototype = true;
    theme.base = page.base;
    auto kept = calendar(&theme, kPhotoDateMissing);
    EXPECT_EQ(kept->referenceDate(), kPhotoDateMissing);
    EXPECT_TRUE(kept->cellElements().empty());
}

TEST_F(CalendarTest, CopyShowsTheSameMonthWithoutTheCellsContents) {
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"PreviewCellPositioning", ns("Floating")}});
    cellAt(cal, 10)->dayContentTextElement()->replaceTextWithString("Party"_ns);
    auto copy = kr_cast<KRCalendarElement>(cal->copyElement());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->referenceDate(), cal->referenceDate());
    EXPECT_TRUE(isPreview(copy, 35));
    EXPECT_TRUE(isPreview(copy, 36));
    EXPECT_EQ(ymd(cellAt(copy, 10)->date()), std::make_tuple(2009, 3, 11));
    Ref<NSAttributedString> text = cellAt(copy, 10)->dayContentTextElement()->attributedString();
    EXPECT_TRUE(!text || text->string()->length() == 0);
}

TEST_F(CalendarTest, ChangingTheMonthSendsPhotosToTheScrapPageAndRefreshesMonthTitles) {
    auto cellProto = dict({{"Class", ns("KRCalendarElementCell")},
                           {"DropZonePrototype", dict({{"Class", ns("KRPageElement")}})}});
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1),
                        {{"CellPrototype", cellProto}, {"PreviewCellPositioning", ns("None")}});
    KRCalendarElementCell *cell = cellAt(cal, 12);
    cell->fillHole(ns("photo"));
    ASSERT_TRUE(cell->dropZoneElement());
    ASSERT_EQ(page.inserted.size(), 1u);
    EXPECT_EQ(page.inserted[0].second, 5);  // directly above the calendar
    KRPageElement *photo = cell->dropZoneElement();
    auto title = makeRef<KRTextElement>();
    title->setRawTextType("SmartText"_ns);
    page.texts = {title.get()};
    cal->changeReferenceDateToDate(PhotoDateFromYearMonthDay(2009, 4, 1));
    ASSERT_EQ(page.scrapped.size(), 1u);
    EXPECT_EQ(page.scrapped[0], photo);
    // 1 April 2009 is a Wednesday.
    EXPECT_EQ(ymd(cellAt(cal, 3)->date()), std::make_tuple(2009, 4, 1));
    for (size_t i = 0; i < cal->cellElements().size(); ++i) EXPECT_FALSE(cellAt(cal, i)->dropZoneElement()) << i;
}

TEST_F(CalendarTest, TakingOverAnotherCalendarKeepsTextsAndCaptions) {
    auto source = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"PreviewCellPositioning", ns("None")}});
    cellAt(source, 9)->dayContentTextElement()->replaceTextWithString("Dentist"_ns);
    cellAt(source, 9)->setContentIsExternal(true);
    cellAt(source, 20)->setCaptionTextQuiet("Lake"_ns);
    cellAt(source, 20)->setCaptionLocation(2, true);
    auto target = calendar(&page, PhotoDateFromYearMonthDay(2010, 1, 1));
    target->copyDataFromCalendarElement(source.get());
    EXPECT_EQ(target->referenceDate(), source->referenceDate());
    EXPECT_EQ(ymd(cellAt(target, 9)->date()), std::make_tuple(2009, 3, 10));
    EXPECT_TRUE(cellAt(target, 9)->contentIsExternal());
    EXPECT_TRUE(cellAt(target, 9)->dayContentTextElement()->attributedString()->string()->isEqualToString("Dentist"_ns));
    EXPECT_TRUE(cellAt(target, 20)->captionTextIsShowing());
    EXPECT_EQ(cellAt(target, 20)->captionDisplayCell(), cellAt(target, 27));
    EXPECT_TRUE(cellAt(target, 27)->dayContentTextElement()->rawTextType()->isEqualToString("Caption Below"_ns));
    // The target's own previews sit in the fixed places, dated around March.
    ASSERT_TRUE(isPreview(target, 40));
    EXPECT_EQ(std::get<1>(ymd(cellAt(target, 40)->date())), 2);
    EXPECT_EQ(std::get<1>(ymd(cellAt(target, 41)->date())), 4);
}

// ---- Drop zones --------------------------------------------------------------------------

TEST_F(CalendarTest, RotationsAreHandedOutInTurnAndTheTurnIsStored) {
    auto rotations = NSMutableArray::array();
    for (double r : {5.0, -3.0, 10.0}) rotations->addObject(num(r));
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"DropZoneRotations", rotations}});
    std::vector<double> given;
    for (int i = 0; i < 4; ++i) {
        auto photo = makeRef<KRPageElement>();
        cal->setRotationForDropZoneElement(photo.get());
        given.push_back(photo->rotation());
    }
    EXPECT_EQ(given, (std::vector<double>{5, -3, 10, 5}));
    auto stored = NSMutableDictionary::dictionary();
    cal->encodeWithDictionary(stored);
    EXPECT_EQ(kr::elements::intValue(stored, "LastDropZoneRotation"), 1);
    auto back = kr_cast<KRCalendarElement>(KRPageElement::loadElementFromDict(stored, &page, "Test Theme"_ns, nullptr));
    auto photo = makeRef<KRPageElement>();
    back->setRotationForDropZoneElement(photo.get());
    EXPECT_EQ(photo->rotation(), -3);
    // An empty list hands out nothing.
    auto none = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"DropZoneRotations", NSMutableArray::array()}});
    auto untouched = makeRef<KRPageElement>();
    untouched->setRotation(7);
    none->setRotationForDropZoneElement(untouched.get());
    EXPECT_EQ(untouched->rotation(), 7);
}

TEST_F(CalendarTest, OffsetsMoveTheElementFromItsFrame) {
    auto offsets = NSMutableArray::array();
    for (const char *o : {"10,-4", "nonsense"}) offsets->addObject(ns(o));
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"DropZoneOffsets", offsets}});
    auto photo = makeRef<KRPageElement>();
    photo->setSize({20, 20});
    photo->setLocation({100, 100});
    cal->setOffsetForDropZoneElement(photo.get());
    EXPECT_NEAR(photo->location().x, 110, 1e-3);
    EXPECT_NEAR(photo->location().y, 96, 1e-3);
    cal->setOffsetForDropZoneElement(photo.get());  // no comma: stays
    EXPECT_NEAR(photo->location().x, 110, 1e-3);
    EXPECT_EQ(cal->lastDropZoneOffsetIndex(), 2);
}

// ---- Day cells ---------------------------------------------------------------------------

TEST_F(CalendarTest, DayCellPlacesTheNumberAtTheTopAndTheContentBelow) {
    auto d = dict({{"Class", ns("KRCalendarElementCell")}, {"X", num(150)}, {"Y", num(240)}, {"Width", num(100)},
                   {"Height", num(80)}, {"CellPaddingLeft", num(4)}, {"CellPaddingRight", num(4)},
                   {"CellPaddingTop", num(3)}, {"CellPaddingBottom", num(2)}});
    auto cell = kr_cast<KRCalendarElementCell>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
    ASSERT_TRUE(cell);
    cell->setDate(PhotoDateFromYearMonthDay(2009, 3, 14));
    // The default style's sample height, h; with h = 12 the number is 92 x 12
    // at (x + 4, y + 65) and the content 92 x 61 at (x + 4, y + 2).
    const CGFloat h = KRTextElementStyle::defaultStyle()->cachedSampleHeight();
    ASSERT_GT(h, 0);
    KRTextElement *day = cell->dayTextElement(), *content = cell->dayContentTextElement();
    ASSERT_TRUE(day && content);
    EXPECT_NEAR(day->size().width, 92, 1e-3);
    EXPECT_NEAR(day->size().height, h, 1e-3);
    EXPECT_NEAR(day->location().x, 104, 1e-3);
    EXPECT_NEAR(day->location().y, 200 + 80 - h - 3, 1e-3);
    EXPECT_NEAR(content->size().width, 92, 1e-3);
    EXPECT_NEAR(content->size().height, 80 - 2 - h - 5, 1e-3);
    EXPECT_NEAR(content->location().y, 202, 1e-3);
    EXPECT_TRUE(day->attributedString()->string()->isEqualToString("14"_ns));
    cell->setLocation({0, 0});
    EXPECT_NEAR(day->location().x, 4, 1e-3);
    EXPECT_NEAR(content->location().y, 2, 1e-3);
}

TEST_F(CalendarTest, EventsFillTheContentAndLeaveTypedTextAlone) {
    page.events[20090310] = {"Dentist", "Anna's birthday"};
    page.birthdays = true;
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"PreviewCellPositioning", ns("None")}});
    KRCalendarElementCell *tenth = cellAt(cal, 9), *eleventh = cellAt(cal, 10);
    ASSERT_EQ(ymd(tenth->date()), std::make_tuple(2009, 3, 10));
    EXPECT_TRUE(page.lastBirthdaysAsked);
    EXPECT_TRUE(tenth->contentIsExternal());
    EXPECT_TRUE(tenth->dayContentTextElement()->attributedString()->string()->isEqualToString("Dentist\nAnna's birthday"_ns));
    eleventh->dayContentTextElement()->replaceTextWithString("typed"_ns);
    page.events.clear();
    const int before = page.modified;
    cal->populateCellsWithEventData();
    EXPECT_FALSE(tenth->contentIsExternal());
    Ref<NSAttributedString> emptied = tenth->dayContentTextElement()->attributedString();
    EXPECT_TRUE(!emptied || emptied->string()->length() == 0);
    EXPECT_GT(page.modified, before);
    EXPECT_TRUE(eleventh->dayContentTextElement()->attributedString()->string()->isEqualToString("typed"_ns));
}

TEST_F(CalendarTest, DaysOutsideTheMonthTakeTheirOwnStyle) {
    Ref<KRTextElementStyle> outside =
        KRTextElementStyle::styleWithString("Default,Helvetica,9,10,Black,Center,Top"_ns, "Outside"_ns, nullptr);
    page.textStyles["Outside"] = outside;
    auto prototype = dict({{"Class", ns("KRCalendarElementCell")}, {"PrevNextMonthTextStyle", ns("Outside")}});
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 5, 1),
                        {{"CellPrototype", prototype}, {"PreviewCellPositioning", ns("None")}});
    // 1 May 2009 is a Friday: cell 4 is 30 April.
    ASSERT_EQ(ymd(cellAt(cal, 4)->date()), std::make_tuple(2009, 4, 30));
    EXPECT_EQ(cellAt(cal, 4)->dayTextElement()->textStyle(), outside.get());
    EXPECT_NE(cellAt(cal, 5)->dayTextElement()->textStyle(), outside.get());
}

TEST_F(CalendarTest, CaptionsShowInTheNeighbourAndGiveItsTextBack) {
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"PreviewCellPositioning", ns("None")}});
    KRCalendarElementCell *cell = cellAt(cal, 10), *above = cellAt(cal, 3);
    above->dayContentTextElement()->replaceTextWithString("mine"_ns);
    cell->setCaptionTextQuiet("At the lake"_ns);
    cell->setCaptionLocation(1, true);
    KRTextElement *t = above->dayContentTextElement();
    EXPECT_TRUE(cell->captionTextIsShowing());
    EXPECT_TRUE(t->rawTextType()->isEqualToString("Caption Above"_ns));
    EXPECT_EQ(t->textStyle()->verticalAlignment(), KRTextElementStyle::kBottom);
    EXPECT_TRUE(above->contentIsCaption());
    EXPECT_EQ(cell->captionDisplayCell(), above);
    // The cell above now takes only this cell's own caption: the cell to its
    // left (top row) may go below or left only.
    EXPECT_EQ(cal->availableCaptionLocationsForCell(cellAt(cal, 2)), (std::vector<int>{2, 3}));
    EXPECT_EQ(cal->availableCaptionLocationsForCell(cell), (std::vector<int>{1, 2, 3, 4}));
    cell->showCaptionText(false);
    EXPECT_TRUE(t->rawTextType()->isEqualToString("Text"_ns));
    EXPECT_TRUE(t->attributedString()->string()->isEqualToString("mine"_ns));
    EXPECT_FALSE(above->contentIsCaption());
    // Right of the last column is refused.
    KRCalendarElementCell *last = cellAt(cal, 13);
    last->setCaptionTextQuiet("x"_ns);
    last->setCaptionLocation(4, true);
    EXPECT_FALSE(last->captionTextIsShowing());
    EXPECT_EQ(last->captionLocation(), 0);
}

TEST_F(CalendarTest, CaptionPlacesSkipEdgesAndEmptyNeighbours) {
    auto cal = calendar(&page, PhotoDateFromYearMonthDay(2009, 3, 1), {{"PreviewCellPositioning", ns("None")}});
    // Top row, not in the first column, right neighbour empty.
    cellAt(cal, 4)->setCellIsEmpty(true);
    EXPECT_EQ(cal->availableCaptionLocationsForCell(cellAt(cal, 3)), (std::vector<int>{2, 3}));
    EXPECT_TRUE(cal->cellIsAtRightEdge(cellAt(cal, 3)));
    EXPECT_FALSE(cal->cellIsAtRightEdge(cellAt(cal, 3), true));
}

TEST_F(CalendarTest, CellsWriteTheirStylesByNameButNeverTheEventDayStyle) {
    Ref<KRTextElementStyle> data =
        KRTextElementStyle::styleWithString("Default,Helvetica,9,10,Black,Left,Top"_ns, "Data"_ns, nullptr);
    Ref<KRTextElementStyle> event =
        KRTextElementStyle::styleWithString("Default,Helvetica,9,10,Black,Left,Top"_ns, "Event"_ns, nullptr);
    page.textStyles["Data"] = data;
    page.textStyles["Event"] = event;
    auto d = dict({{"Class", ns("KRCalendarElementCell")}, {"DataTextStyle", ns("Data")},
                   {"EventDayTextStyle", ns("Event")}, {"CellPadding", num(3)}});
    auto cell = kr_cast<KRCalendarElementCell>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->eventDayTextStyle(), event.get());
    EXPECT_EQ(cell->cellPaddingBottom(), 3);
    EXPECT_EQ(cell->captionTextStyle(), cell->userTextStyle());
    auto stored = NSMutableDictionary::dictionary();
    cell->encodeWithDictionary(stored);
    EXPECT_TRUE(kr::elements::stringValue(stored, "DataTextStyle")->isEqualToString("Data"_ns));
    EXPECT_FALSE(kr::elements::has(stored, "EventDayTextStyle"));
    EXPECT_FALSE(kr::elements::has(stored, "CellPadding"));
    EXPECT_EQ(kr::elements::floatValue(stored, "CellPaddingTop"), 3.0f);
}

TEST_F(CalendarTest, DropsNeedAPrototypeAndACellThatIsNotEmpty) {
    auto photoProto = dict({{"Class", ns("KRPageElement")}});
    auto plain = dict({{"Class", ns("KRCalendarElementCell")}});
    auto cell = kr_cast<KRCalendarElementCell>(KRPageElement::loadElementFromDict(plain, &page, "Test Theme"_ns, nullptr));
    id photo = NSString::stringWithUTF8String("photo");
    cell->fillHole(photo);
    EXPECT_FALSE(cell->dropZoneElement());
    cell->setDropZonePrototype(photoProto);
    cell->setCellIsEmpty(true);
    EXPECT_FALSE(cell->canCreateHole());
    cell->fillHole(photo);
    EXPECT_FALSE(cell->dropZoneElement());
    cell->setCellIsEmpty(false);
    EXPECT_TRUE(cell->hasEmptyHole());
    cell->setSize({50, 40});
    cell->fillHole(photo);
    ASSERT_TRUE(cell->dropZoneElement());
    EXPECT_EQ(cell->dropZoneElement()->size().width, 50);
    EXPECT_FALSE(cell->showDayText());
    cell->removeDropZoneElement();
    EXPECT_TRUE(cell->showDayText());
}

// ---- Month previews ----------------------------------------------------------------------

TEST_F(CalendarTest, PreviewRowsCutTheInnerHeightIntoEight) {
    auto preview = makeRef<KRCalendarPreviewElement>();
    preview->setSize({70, 80});
    EXPECT_NEAR(preview->headerHeight(), 10, 1e-4);
    EXPECT_NEAR(preview->cellSize().width, 10, 1e-4);
    EXPECT_NEAR(preview->cellSize().height, 10, 1e-4);
    preview->setCellPaddingLeft(7, 7, 4, 4);
    preview->setSize({84, 84});
    EXPECT_NEAR(preview->headerHeight(), 9.5, 1e-4);
    EXPECT_NEAR(preview->cellSize().width, 10, 1e-4);
    EXPECT_TRUE(preview->cellIsEmpty());
    EXPECT_TRUE(preview->isVectorElement());
}

}  // namespace

namespace {

// The hostile dictionary of the factory's fuzz corpus (rows outside the
// range, floating previews in 30 cells, unbounded turn positions, caption
// locations outside 1 to 4, non-finite numbers), made as each calendar and
// cell kind, written, read again and copied.
TEST(CalendarHostileTest, StoredValuesOutsideTheirRangesMakeSoundElements) {
    auto dictionary = NSDictionary::dictionaryWithContentsOfFile(
        ns(KR_TEST_DATA_DIR "/../corpus/fuzz_page_element/calendar.plist"));
    ASSERT_TRUE(dictionary);
    CalendarPage page;
    for (const char *kind :
         {"KRCalendarElement", "KRCalendarElementCell", "KRCalendarPreviewElement", "KRContactSheetElementCell"}) {
        auto keyed = dictionary->mutableCopy();
        keyed->setObject(ns(kind), ns("Class"));
        auto element = KRPageElement::loadElementFromDict(keyed, &page, "Test Theme"_ns, nullptr);
        ASSERT_TRUE(element) << kind;
        auto out = NSMutableDictionary::dictionary();
        element->encodeWithDictionary(out);
        EXPECT_TRUE(KRPageElement::loadElementFromDict(out, &page, "Test Theme"_ns, nullptr)) << kind;
        EXPECT_TRUE(element->copyElement()) << kind;
        if (auto cal = kr_cast<KRCalendarElement>(element)) {
            EXPECT_EQ(cal->cellElements().size(), 30u);
            auto photo = makeRef<KRPageElement>();
            for (int i = 0; i < 3; ++i) cal->setRotationForDropZoneElement(photo.get());
            EXPECT_EQ(photo->rotation(), 5);
            for (int i = 0; i < 3; ++i) cal->setOffsetForDropZoneElement(photo.get());
            EXPECT_TRUE(std::isfinite(photo->location().x) && std::isfinite(photo->location().y));
        }
    }
}

}  // namespace
