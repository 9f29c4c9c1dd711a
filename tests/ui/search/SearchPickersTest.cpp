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
    FakeCalendar *calendar() {
        DatePicker *p = DatePicker::globalDatePicker();
        return p ? dynamic_cast<FakeCalendar *>(p->calendarView()) : nullptr;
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
    mLibrary->addPhoto(PhotoDateFromYearMonthDay(2009, 3, 3) + 0.5);
    mLibrary->addPhoto(PhotoDateFromYearMonthDay(2009, 3, 9) + 0.25);
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    FakeCalendar *c = calendar();
    ASSERT_TRUE(c);
    // The photos' days, marked last to first.
    EXPECT_EQ(c->pictureDays, (std::vector<PhotoDate>{PhotoDateFromYearMonthDay(2009, 3, 9) + 0.25,
                                                      PhotoDateFromYearMonthDay(2009, 3, 3) + 0.5}));
    const PhotoDate third = PhotoDateFromYearMonthDay(2009, 3, 3);
    c->select({third + 0.7, third + 1, third + 2.2}, false);
    EXPECT_EQ(mTarget->changes, 1);
    EXPECT_EQ(mField->searchKind(), PopupSearchKindDate);
    auto *days = kr_cast<NSIndexSet>(mField->searchObject().get());
    ASSERT_TRUE(days);
    const NSUInteger first = NSUInteger(third) + 1073741823;
    EXPECT_TRUE(days->isEqual(NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(first, 3))));
    c->select({third, third + 1, third + 2}, true);
    EXPECT_EQ(mField->searchKind(), PopupSearchKindDateAnyYear);
    // A calendar without a day set changes nothing; an empty set gives nil.
    c->hasSelection = false;
    c->sendAction(c->action(), c->target());
    EXPECT_EQ(mTarget->changes, 2);
    c->select({}, false);
    EXPECT_EQ(objectText(), "(nil)");
    EXPECT_EQ(mTarget->changes, 3);
}

TEST_F(SearchPickersTest, AClickInADateSearchsTextReopensThePickerClearingOnlyAnEmptySearch) {
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    FakeCalendar *c = calendar();
    ASSERT_TRUE(c);
    const PhotoDate day = PhotoDateFromYearMonthDay(2009, 3, 3);
    c->select({day}, false);
    FloatingPickerWindow *w = DatePicker::globalDatePicker()->window();
    const int cancels = c->cancels;
    // The click takes the key status (the picker goes) and reaches the field
    // through the disabled text, which opens the picker again.
    clickView(mField->mTextField);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_EQ(c->cancels, cancels) << "a date search with days keeps the calendar's selection";
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    mWindow->makeKeyAndOrderFront(nullptr);
    const int before = c->cancels;
    clickView(mField->mTextField);
    EXPECT_EQ(c->cancels, before + 1) << "a date search without days clears it";
}

TEST_F(SearchPickersTest, TheDatePickersButtonsPageTheCalendar) {
    mField->_setSearchKind(PopupSearchKindDate, nullptr, kNone);
    DatePicker *p = DatePicker::globalDatePicker();
    FakeCalendar *c = calendar();
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->weekTab);
    EXPECT_FALSE(c->partialMonths);
    EXPECT_EQ(c->toggle, p->monthDayToggle());
    EXPECT_GE(c->syncs, 1);
    EXPECT_TRUE(NSEqualRects(c->frame(), NSMakeRect(8, 38, 184, 154)));
    EXPECT_TRUE(NSEqualRects(p->previousMonthButton()->frame(), NSMakeRect(152, 13, 11, 11)));
    EXPECT_TRUE(NSEqualRects(p->nextMonthButton()->frame(), NSMakeRect(165, 13, 11, 11)));
    const int next = c->nextMonths, previous = c->previousMonths, toggles = c->toggles;
    clickView(p->nextMonthButton());
    clickView(p->previousMonthButton());
    clickView(p->monthDayToggle());
    EXPECT_EQ(c->nextMonths, next + 1);
    EXPECT_EQ(c->previousMonths, previous + 1);
    EXPECT_EQ(c->toggles, toggles + 1);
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
