// The keyword and date pickers and the search field's traffic with them:
// clicks (with their modifier keys) on the pickers' buttons on the virtual
// screen, and the calendar's selection.
#include "SearchFakes.h"
#include "SearchTestSupport.h"

#include "ui/search/DatePicker.h"
#include "ui/search/KeywordPicker.h"
#include "ui/search/PopupSearchField.h"

namespace searchtest {
namespace {

constexpr NSRange kNone = {NSNotFound, 0};

class SearchPickersTest : public SearchFieldTest {
protected:
    // The picker's button of a keyword.
    KeywordPickerButton *buttonOf(uint32_t key) {
        KeywordPicker *picker = KeywordPicker::globalKeywordPicker();
        if (!picker) return nullptr;
        Ref<NSArray> buttons = picker->window()->contentView()->subviews();
        for (const id &v : *buttons)
            if (auto *b = kr_cast<KeywordPickerButton>(v.get()); b && b->tag() == NSInteger(key)) return b;
        return nullptr;
    }
    static Ref<NSDictionary> keywords(std::initializer_list<std::pair<const char *, bool>> entries) {
        auto d = NSMutableDictionary::dictionary();
        for (auto &[name, include] : entries) d->setObject(NSNumber::numberWithBool(include), NSSTR(name));
        return d;
    }
    CalendarView *calendar() {
        DatePicker *p = DatePicker::globalDatePicker();
        return p ? p->calendar() : nullptr;
    }
    // The calendar opens on March 2009, showing its days.
    static void startOnMarch2009() {
        NSUserDefaults::standardUserDefaults()->setInteger(200903, "CalendarStartDate"_ns);
        NSUserDefaults::standardUserDefaults()->setBool(true, "CalendarStartInMonthMode"_ns);
    }
    // A point of the calendar that hits the day (found through its hit-test,
    // which the calendar's own tests check against the layout).
    static NSPoint pointOfDay(CalendarView *c, PhotoDate day) {
        for (CGFloat y = 1; y < c->bounds().size.height; y += 2)
            for (CGFloat x = 1; x < c->bounds().size.width; x += 2) {
                CalendarPart part;
                PhotoDate date;
                c->findPoint(NSMakePoint(x, y), &part, &date);
                if (part == kCalendarDay && date == day) return NSMakePoint(x, y);
            }
        ADD_FAILURE() << "no point shows day " << day;
        return NSMakePoint(-1, -1);
    }
    // Press on one day, drag to another and release, with the modifiers.
    void dragDays(CalendarView *c, PhotoDate from, PhotoDate to, unsigned long modifiers = 0) {
        const NSPoint a = screenPoint(c, pointOfDay(c, from)), b = screenPoint(c, pointOfDay(c, to));
        mScreen->mouseDown(a, modifiers);
        if (from != to) mScreen->mouseMove(b, true);
        mScreen->mouseUp(b, modifiers);
        drain();
    }
};

TEST_F(SearchPickersTest, AShiftClickOnSunsetMakesAnAnyKeywordSearchOfBeachAndSunset) {
    mLibrary->addKeyword("Beach");
    const uint32_t sunset = mLibrary->addKeyword("sunset");
    mField->_setSearchKind(PopupSearchKindKeywordAll, keywords({{"Beach", true}}), kNone);
    KeywordPickerButton *button = buttonOf(sunset);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->window()->isKeyWindow());
    clickView(button, NSShiftKeyMask);
    EXPECT_EQ(mTarget->changes, 1);
    EXPECT_EQ(mTarget->lastSender, id(mField));
    EXPECT_EQ(mField->searchKind(), PopupSearchKindKeywordAny);
    EXPECT_TRUE(mField->searchObject()->isEqual(keywords({{"Beach", true}, {"sunset", true}})));
    EXPECT_EQ(mField->stringValue()->UTF8String(), "Beach or sunset");
    // The picker shows again with the new selection, sunset pressed.
    KeywordPickerButton *again = buttonOf(sunset);
    ASSERT_TRUE(again);
    EXPECT_NE(again, button) << "rebuilt";
    EXPECT_EQ(again->intValue(), 1);
    EXPECT_TRUE(again->window()->isVisible());
}

TEST_F(SearchPickersTest, OptionAddsAnExclusionAndAnyClickOnASelectedKeywordRemovesIt) {
    const uint32_t beach = mLibrary->addKeyword("Beach");
    const uint32_t alps = mLibrary->addKeyword("alps");
    mField->_setSearchKind(PopupSearchKindKeywordAll, keywords({{"Beach", true}}), kNone);
    clickView(buttonOf(alps), NSAlternateKeyMask);
    EXPECT_TRUE(mField->searchObject()->isEqual(keywords({{"Beach", true}, {"alps", false}})));
    EXPECT_EQ(mField->searchKind(), PopupSearchKindKeywordAll);
    KeywordPickerButton *excluded = buttonOf(alps);
    EXPECT_EQ(excluded->intValue(), 1);
    EXPECT_TRUE(excluded->mark());
    EXPECT_EQ(excluded->stateLetter(), 'P') << "an excluded keyword shows pressed";
    EXPECT_EQ(mField->stringValue()->UTF8String(), "not alps and Beach");

    clickView(buttonOf(alps), NSAlternateKeyMask | NSShiftKeyMask);
    EXPECT_TRUE(mField->searchObject()->isEqual(keywords({{"Beach", true}})));
    EXPECT_EQ(mField->searchKind(), PopupSearchKindKeywordAny);
    // The last keyword gone: a nil object, kind 5 after a plain click, the
    // cancel button still shown and the picker still up.
    clickView(buttonOf(beach));
    EXPECT_EQ(objectText(), "(nil)");
    EXPECT_EQ(mField->searchKind(), PopupSearchKindKeywordAll);
    EXPECT_FALSE(mField->mCancelButton->isHidden());
    EXPECT_TRUE(KeywordPicker::globalKeywordPicker()->window()->isVisible());
    EXPECT_EQ(mTarget->changes, 3);
}

TEST_F(SearchPickersTest, AKeywordDeletedSinceThePickerWasBuiltLeavesTheSearchUnchanged) {
    mLibrary->addKeyword("Beach");
    const uint32_t sunset = mLibrary->addKeyword("sunset");
    mField->_setSearchKind(PopupSearchKindKeywordAll, keywords({{"Beach", true}}), kNone);
    KeywordPickerButton *button = buttonOf(sunset);
    ASSERT_TRUE(button);
    mLibrary->host.keywords->deleteKeyword(mLibrary->host.keywords->keywordWithKey(sunset));
    clickView(button);
    EXPECT_EQ(mTarget->changes, 0);
    EXPECT_EQ(mField->searchKind(), PopupSearchKindKeywordAll);
    EXPECT_TRUE(mField->searchObject()->isEqual(keywords({{"Beach", true}})));
}

TEST_F(SearchPickersTest, TheGridHasOneToFourColumnsAndItsSizeFollows) {
    // The favourite keyword is one of the library's keywords.
    const struct {
        int keywords;
        NSSize size;
    } cases[] = {{1, {138, 45}}, {5, {138, 121}}, {6, {248, 83}}, {12, {358, 102}}, {20, {468, 121}}};
    int made = 1;
    for (const auto &c : cases) {
        while (made < c.keywords) mLibrary->addKeyword(("k" + std::to_string(made++)).c_str());
        mField->_setSearchKind(PopupSearchKindKeywordAny, nullptr, kNone);
        FloatingPickerWindow *w = KeywordPicker::globalKeywordPicker()->window();
        const NSSize got = w->contentView()->frame().size;
        EXPECT_EQ(got.width, c.size.width) << c.keywords;
        EXPECT_EQ(got.height, c.size.height) << c.keywords;
        EXPECT_EQ(w->contentView()->subviews()->count(), NSUInteger(c.keywords));
    }
    EXPECT_EQ(KeywordPicker::contentSizeForCount(0).width, 138);
    EXPECT_EQ(KeywordPicker::contentSizeForCount(0).height, 26);
    // The tenth button of the four-column grid: row 2, column 1.
    Ref<KeywordPickerButton> b = kr_cast<KeywordPickerButton>(
        KeywordPicker::globalKeywordPicker()->window()->contentView()->subviews()->objectAtIndex(9));
    EXPECT_EQ(b->frame().origin.x, 110 + 15);
    EXPECT_EQ(b->frame().origin.y, 2 * 19 + 14);
    EXPECT_EQ(b->frame().size.width, 108);
}

TEST_F(SearchPickersTest, TooltipsCountTheShownPhotosAndALongTitleIsShortened) {
    const uint32_t beach = mLibrary->addKeyword("Beach");
    const uint32_t longName = mLibrary->addKeyword("Mediterranean coastline walks");
    const uint32_t unused = mLibrary->addKeyword("Snow");
    mLibrary->addPhoto(3000, {beach, longName});
    mLibrary->addPhoto(3001, {beach});
    mLibrary->addPhoto(3002, {beach, 999});  // a key no keyword has
    mField->_setSearchKind(PopupSearchKindKeywordAny, nullptr, kNone);
    EXPECT_EQ(buttonOf(beach)->toolTip()->UTF8String(), "3 photos shown");
    EXPECT_EQ(buttonOf(unused)->toolTip()->UTF8String(), "No photos shown");
    KeywordPickerButton *shortened = buttonOf(longName);
    EXPECT_TRUE(shortened->title()->hasSuffix("..."_ns)) << shortened->title()->UTF8String();
    EXPECT_EQ(shortened->toolTip()->UTF8String(), "Mediterranean coastline walks\r1 photo shown");
    EXPECT_EQ(KeywordPicker::globalKeywordPicker()->keywordCounts().at(999), 1);
    EXPECT_EQ(mLibrary->store->violations(), 0) << mLibrary->store->lastViolation();
}

TEST_F(SearchPickersTest, TheFavouriteShowsTheCheckMarkArtAndDraggingOutOfAButtonSendsNothing) {
    const uint32_t beach = mLibrary->addKeyword("Beach");
    mField->_setSearchKind(PopupSearchKindKeywordAny, nullptr, kNone);
    KeywordPickerButton *favourite = buttonOf(uint32_t(mLibrary->host.keywords->favoriteKeyword()->key()));
    ASSERT_TRUE(favourite);
    EXPECT_EQ(favourite->image(), NSImage::imageNamed("hud-filter_checkmark-N"_ns));
    EXPECT_EQ(favourite->alternateImage(), NSImage::imageNamed("hud-filter_checkmark-P"_ns));
    EXPECT_EQ(favourite->imagePosition(), NSImageOnly);

    KeywordPickerButton *button = buttonOf(beach);
    const NSPoint inside = centerOf(button);
    mScreen->mouseDown(inside);
    mScreen->mouseMove(NSMakePoint(inside.x, inside.y + 40), true);
    mScreen->mouseUp(NSMakePoint(inside.x, inside.y + 40));
    drain();
    EXPECT_EQ(mTarget->changes, 0);
    EXPECT_FALSE(button->isHighlightedByMouse());
    EXPECT_EQ(objectText(), "(nil)");
}

TEST_F(SearchPickersTest, ClickingAButtonLeavesThePickerWindowItsOwnFirstResponder) {
    const uint32_t beach = mLibrary->addKeyword("Beach");
    mField->_setSearchKind(PopupSearchKindKeywordAny, nullptr, kNone);
    FloatingPickerWindow *w = KeywordPicker::globalKeywordPicker()->window();
    KeywordPickerButton *button = buttonOf(beach);
    EXPECT_TRUE(w->makeFirstResponder(button));
    EXPECT_EQ(w->firstResponder(), w);
    clickView(button);
    EXPECT_EQ(KeywordPicker::globalKeywordPicker()->window()->firstResponder(),
              KeywordPicker::globalKeywordPicker()->window());
    // A click in the library window takes the key status: the picker goes at once.
    ASSERT_TRUE(w->isVisible());
    clickView(mWindow->contentView());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(SearchPickersTest, TheCalendarsDaysBecomeDayIndexesAndItsClickThroughTheAnyYearKind) {
    startOnMarch2009();
    mLibrary->addPhoto(PhotoDateFromYearMonthDay(2009, 3, 3) + 0.5);
    mLibrary->addPhoto(PhotoDateFromYearMonthDay(2009, 3, 9) + 0.25);
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    CalendarView *c = calendar();
    ASSERT_TRUE(c);
    const PhotoDate third = PhotoDateFromYearMonthDay(2009, 3, 3);
    // The photos' days, one photo each.
    EXPECT_EQ(c->pictureDays(), (MapOfDays{{third, 1}, {third + 6, 1}}));
    ASSERT_EQ(c->year(), 2009);
    ASSERT_EQ(c->month(), 3);
    // A drag over three days: the press and the step each report.
    dragDays(c, third, third + 2);
    EXPECT_EQ(mTarget->changes, 2);
    EXPECT_EQ(mField->searchKind(), PopupSearchKindDate);
    auto *days = kr_cast<NSIndexSet>(mField->searchObject().get());
    ASSERT_TRUE(days);
    const NSUInteger first = NSUInteger(third) + 1073741823;
    EXPECT_TRUE(days->isEqual(NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(first, 3))));
    // Option: the same day in any year.
    dragDays(c, third, third, NSAlternateKeyMask);
    EXPECT_EQ(mField->searchKind(), PopupSearchKindDateAnyYear);
    EXPECT_EQ(c->selectedDays(), (SetOfDays{PhotoDateFromYearMonthDay(2004, 3, 3)}));
    // A sender that is no calendar changes nothing; an empty selection gives nil.
    const int changes = mTarget->changes;
    mField->_datePickerItemSelected(mField);
    EXPECT_EQ(mTarget->changes, changes);
    c->chooseCancelSelection(nullptr);
    EXPECT_EQ(objectText(), "(nil)");
    EXPECT_EQ(mTarget->changes, changes + 1);
}

TEST_F(SearchPickersTest, AClickInADateSearchsTextReopensThePickerClearingOnlyAnEmptySearch) {
    startOnMarch2009();
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    CalendarView *c = calendar();
    ASSERT_TRUE(c);
    const PhotoDate day = PhotoDateFromYearMonthDay(2009, 3, 3);
    dragDays(c, day, day);
    ASSERT_EQ(c->selectedDays(), (SetOfDays{day}));
    FloatingPickerWindow *w = DatePicker::globalDatePicker()->window();
    // The click takes the key status (the picker goes) and reaches the field
    // through the disabled text, which opens the picker again.
    clickView(mField->mTextField);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_EQ(c->selectedDays(), (SetOfDays{day})) << "a date search with days keeps the calendar's selection";
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    mWindow->makeKeyAndOrderFront(nullptr);
    clickView(mField->mTextField);
    EXPECT_FALSE(c->hasSelection()) << "a date search without days clears it";
}

TEST_F(SearchPickersTest, TheDatePickersButtonsPageTheCalendar) {
    startOnMarch2009();
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    DatePicker *p = DatePicker::globalDatePicker();
    CalendarView *c = calendar();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->weekTabWidth(), 0);
    EXPECT_EQ(c->monthsToShow(), 1) << "no partial second month";
    EXPECT_EQ(p->monthDayToggle()->image(), NSImage::imageNamed("hud-dateSwitcher_left-N"_ns));
    EXPECT_TRUE(p->monthDayToggle()->image()) << "the art is drawn";
    EXPECT_TRUE(NSEqualRects(c->frame(), NSMakeRect(8, 38, 184, 154)));
    EXPECT_TRUE(NSEqualRects(p->previousMonthButton()->frame(), NSMakeRect(152, 13, 11, 11)));
    EXPECT_TRUE(NSEqualRects(p->nextMonthButton()->frame(), NSMakeRect(165, 13, 11, 11)));
    clickView(p->nextMonthButton());
    EXPECT_EQ(c->month(), 4);
    clickView(p->previousMonthButton());
    clickView(p->previousMonthButton());
    EXPECT_EQ(c->month(), 2);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("CalendarStartDate"_ns), 200902);
    clickView(p->monthDayToggle());
    EXPECT_FALSE(c->isShowingDays());
    EXPECT_EQ(p->monthDayToggle()->image(), NSImage::imageNamed("hud-dateSwitcher_right-N"_ns));
}

TEST_F(SearchPickersTest, ANewKindHidesTheOtherPickersAndAHiddenFieldShowsNone) {
    mLibrary->addKeyword("Beach");
    mField->_setSearchKind(PopupSearchKindKeywordAll, nullptr, kNone);
    ASSERT_TRUE(KeywordPicker::globalKeywordPicker()->window()->isVisible());
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    EXPECT_FALSE(KeywordPicker::globalKeywordPicker()->window()->isVisible());
    EXPECT_TRUE(DatePicker::globalDatePicker()->window()->isVisible());
    mField->_setSearchKind(PopupSearchKindAll, nullptr, kNone);
    EXPECT_FALSE(DatePicker::globalDatePicker()->window()->isVisible());
    mField->setHidden(true);
    mField->_setSearchKind(PopupSearchKindKeywordAny, nullptr, kNone);
    EXPECT_FALSE(KeywordPicker::globalKeywordPicker()->window()->isVisible());
}

TEST_F(SearchPickersTest, ASelectedButtonIsDrawnFromThePressedArt) {
    const uint32_t beach = mLibrary->addKeyword("Beach");
    const uint32_t snow = mLibrary->addKeyword("Snow");
    mField->_setSearchKind(PopupSearchKindKeywordAny, keywords({{"Beach", true}}), kNone);
    // The middle piece left of the title: pressed art grey 0.4, normal 0.7.
    auto middleGrey = [](KeywordPickerButton *b) { return greyAt(b, NSMakePoint(10, 8)); };
    EXPECT_NEAR(middleGrey(buttonOf(beach)), 102, 1);
    EXPECT_NEAR(middleGrey(buttonOf(snow)), 179, 1);
}

TEST_F(SearchPickersTest, ThePlacePickerTalksToTheFieldsTargetAndPointsAtTheText) {
    mField->_showLocationPicker();
    FakeSearchHost &host = mLibrary->host;
    EXPECT_EQ(host.locationShown, 1);
    EXPECT_EQ(host.locationTarget, mTarget.get());
    EXPECT_EQ(host.locationCancelTarget, mTarget.get());
    EXPECT_EQ(NSStringFromSelector(host.locationAction)->UTF8String(), std::string("changed:"));
    EXPECT_EQ(NSStringFromSelector(host.locationCancelAction)->UTF8String(), std::string("cancelFiltering:"));
    // The text field's bounds on the screen, inset by 3.
    const NSRect text = mField->mTextField->bounds();
    const NSPoint origin = screenPoint(mField->mTextField, text.origin);
    EXPECT_TRUE(NSEqualRects(host.locationRect, NSMakeRect(origin.x + 3, origin.y + 3, text.size.width - 6,
                                                           text.size.height - 6)));
    host.locationVisible = true;
    mField->_showLocationPicker();
    EXPECT_EQ(host.locationShown, 1) << "already up";
}

}  // namespace
}  // namespace searchtest
