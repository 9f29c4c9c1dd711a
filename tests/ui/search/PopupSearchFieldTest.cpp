// The search field: kinds, typing delay, texts, the cancel button and the
// kind menu, driven by clicks and keys on the virtual screen.
#include "SearchFakes.h"
#include "SearchTestSupport.h"

#include "ui/search/DatePicker.h"
#include "ui/search/KeywordPicker.h"
#include "ui/search/PopupSearchField.h"

#include "Utils/PhotoDate.h"

namespace searchtest {
namespace {

NSUInteger dayIndex(int year, int month, int day) {
    return NSUInteger(int64_t(PhotoDateFromYearMonthDay(year, month, day)) + int64_t(kSearchDayIndexOffset));
}

using PopupSearchFieldTest = SearchFieldTest;

TEST_F(PopupSearchFieldTest, TypingSendsOneActionPerPauseAndClearingHidesTheCancelButton) {
    mField->cancelSearch();
    EXPECT_EQ(mField->searchKind(), PopupSearchKindAll);
    EXPECT_FALSE(mField->isShowingCancel());
    clickView(mField->mTextField);
    ASSERT_EQ(mWindow->firstResponder(), mField->mTextField);
    for (const char *key : {"a", "b", "c"}) {
        mScreen->type(key);
        drain();
        wait(0.3);  // each key within the delay of the one before
    }
    EXPECT_EQ(mTarget->changes, 0);
    EXPECT_EQ(objectText(), "abc");
    wait(0.19);
    EXPECT_EQ(mTarget->changes, 0);
    wait(0.02);
    EXPECT_EQ(mTarget->changes, 1);
    EXPECT_EQ(mTarget->lastSender, id(mField));
    EXPECT_EQ(objectText(), "abc");
    EXPECT_TRUE(mField->isShowingCancel());
    EXPECT_FALSE(mField->mCancelButton->isHidden());

    for (int i = 0; i < 3; ++i) mScreen->key("\x7f", KRKeyCodeDelete);
    drain();
    wait(0.6);
    EXPECT_EQ(mTarget->changes, 2);
    EXPECT_EQ(objectText(), "(nil)");
    EXPECT_FALSE(mField->isShowingCancel());
    EXPECT_TRUE(mField->mCancelButton->isHidden());
}

TEST_F(PopupSearchFieldTest, TheLocationKindWaitsFourTimesTheDelay) {
    NSUserDefaults::standardUserDefaults()->setFloat(0.5f, "TextSearchDelay"_ns);
    mField->_setSearchKind(PopupSearchKindLocation, nullptr, {NSNotFound, 0});
    clickView(mField->mTextField);
    mScreen->type("Rome");
    drain();
    wait(1.99);
    EXPECT_EQ(mTarget->changes, 0);
    wait(0.02);
    EXPECT_EQ(mTarget->changes, 1);
    EXPECT_EQ(objectText(), "Rome");
    // cancelSearch keeps the location kind, empties it and sends nothing.
    mField->cancelSearch();
    EXPECT_EQ(mField->searchKind(), PopupSearchKindLocation);
    EXPECT_EQ(objectText(), "(nil)");
    EXPECT_EQ(mField->stringValue()->UTF8String(), std::string());
    EXPECT_EQ(mTarget->changes, 1);
}

TEST_F(PopupSearchFieldTest, TheCancelButtonResetsToAnEmptyTextSearchAndSendsTheCancelAction) {
    mField->_setSearchKind(PopupSearchKindAll, "sea"_ns, {NSNotFound, 0});
    ASSERT_FALSE(mField->mCancelButton->isHidden());
    clickView(mField->mCancelButton);
    EXPECT_EQ(mTarget->cancels, 1);
    EXPECT_EQ(mTarget->changes, 0);
    EXPECT_EQ(mField->searchKind(), PopupSearchKindAll);
    EXPECT_EQ(objectText(), "(nil)");
    EXPECT_TRUE(mField->mCancelButton->isHidden());
}

TEST_F(PopupSearchFieldTest, StarsSetTheRatingKindAndZeroStarsKeepTheCancelButton) {
    mField->_setSearchKind(PopupSearchKindRating, nullptr, {NSNotFound, 0});
    StarRatingControl *stars = mField->mRatingControl;
    ASSERT_FALSE(stars->isHidden());
    EXPECT_TRUE(mField->mTextField->isHidden());
    // The third star: two star widths and a half from the left.
    const NSPoint third = NSMakePoint(stars->starPitch() * 2.5, NSMidY(stars->bounds()));
    mScreen->click(screenPoint(stars, third));
    drain();
    EXPECT_EQ(mTarget->changes, 1);
    EXPECT_EQ(objectText(), "3");
    // At the left edge, before the first star: no stars, a nil object, the
    // cancel button stays.
    mScreen->click(screenPoint(stars, NSMakePoint(0, NSMidY(stars->bounds()))));
    drain();
    EXPECT_EQ(mTarget->changes, 2);
    EXPECT_EQ(stars->rankingValue(), 0);
    EXPECT_EQ(objectText(), "(nil)");
    EXPECT_EQ(mField->searchKind(), PopupSearchKindRating);
    EXPECT_FALSE(mField->mCancelButton->isHidden());
}

TEST_F(PopupSearchFieldTest, KeywordTextsAreSortedJoinedNegatedAndTheFavouriteIsACheckMark) {
    Ref<NSString> favourite = mLibrary->host.keywords->favoriteKeywordString();
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithBool(true), "sunset"_ns);
    d->setObject(NSNumber::numberWithBool(true), "Beach"_ns);
    EXPECT_EQ(KRSearchKeywordText(d.get(), PopupSearchKindKeywordAll, favourite)->UTF8String(), "Beach and sunset");
    d->setObject(NSNumber::numberWithBool(false), "alps"_ns);
    d->setObject(NSNumber::numberWithBool(true), favourite);
    EXPECT_EQ(KRSearchKeywordText(d.get(), PopupSearchKindKeywordAny, favourite)->UTF8String(),
              "\u2714 or not alps or Beach or sunset");
}

TEST_F(PopupSearchFieldTest, ThreeConsecutiveDaysAreARangeAndTwoAreTwoDates) {
    auto days = NSMutableIndexSet::indexSet();
    for (int d : {3, 4, 5, 7}) days->addIndex(dayIndex(2009, 3, d));
    EXPECT_EQ(KRSearchDateText(days.get(), "%m/%d/%y"_ns)->UTF8String(), "03/03/09 - 03/05/09, 03/07/09");
    auto two = NSMutableIndexSet::indexSet();
    for (int d : {3, 4}) two->addIndex(dayIndex(2009, 3, d));
    EXPECT_EQ(KRSearchDateText(two.get(), "%m/%d/%y"_ns)->UTF8String(), "03/03/09, 03/04/09");
    // A day before 2000 keeps a non-negative index.
    auto old = NSIndexSet::indexSetWithIndex(dayIndex(1969, 7, 20));
    EXPECT_EQ(KRSearchDateText(old.get(), "%d.%m.%Y"_ns)->UTF8String(), "20.07.1969");

    // Shown by the field in the user's short date format, the text disabled.
    NSUserDefaults::standardUserDefaults()->setObject("%m/%d/%y"_ns, "NSShortDateFormatString"_ns);
    mField->_setSearchKind(PopupSearchKindDate, days, {NSNotFound, 0});
    EXPECT_FALSE(mField->mTextField->isEnabled());
    EXPECT_EQ(mField->stringValue()->UTF8String(), "03/03/09 - 03/05/09, 03/07/09");
    // An empty set shows like nil.
    mField->_setSearchKind(PopupSearchKindDate, NSIndexSet::indexSet(), {NSNotFound, 0});
    EXPECT_EQ(mField->stringValue()->UTF8String(), std::string());
}

TEST_F(PopupSearchFieldTest, TheDayMonthFormatDropsTheYear) {
    const struct {
        const char *format, *dayMonth;
    } cases[] = {
        {"%d.%m.%Y", "%d.%m"}, {"%Y/%m/%d", "%m/%d"}, {"%Y-%m-%d", "%m-%d"},
        {"%m/%d/%y", "%m/%d"}, {"%d/%m", "%d/%m"},    {"%e.%m.%Y", "%e.%m"},
        {"%m %Y %d", "%m %Y %d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KRShortDayMonthFormat(NSSTR(c.format))->UTF8String(), c.dayMonth) << c.format;
}

TEST_F(PopupSearchFieldTest, AKeywordTextTooWideIsShortenedWithTheFullTextAsTooltip) {
    auto wide = NSMutableDictionary::dictionary();
    for (const char *k : {"Amsterdam", "Barcelona", "Copenhagen", "Dubrovnik", "Edinburgh", "Florence"})
        wide->setObject(NSNumber::numberWithBool(true), NSSTR(k));
    mField->_setSearchKind(PopupSearchKindKeywordAll, wide, {NSNotFound, 0});
    Ref<NSString> full = KRSearchKeywordText(wide.get(), PopupSearchKindKeywordAll, nullptr);
    Ref<NSString> shown = mField->stringValue();
    EXPECT_LT(shown->length(), full->length());
    EXPECT_TRUE(shown->hasSuffix("..."_ns)) << shown->UTF8String();
    ASSERT_TRUE(mField->mTextField->toolTip());
    EXPECT_TRUE(mField->mTextField->toolTip()->isEqualToString(full));

    auto narrow = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(true), "Oslo"_ns);
    mField->_setSearchKind(PopupSearchKindKeywordAll, narrow, {NSNotFound, 0});
    EXPECT_EQ(mField->stringValue()->UTF8String(), "Oslo");
    EXPECT_FALSE(mField->mTextField->toolTip());
}

TEST_F(PopupSearchFieldTest, KindsOutsideTheRangeChangeNothingAndAWrongObjectClearsOnlyTheDisplay) {
    mField->_setSearchKind(PopupSearchKindAll, "lake"_ns, {NSNotFound, 0});
    for (int kind : {0, 9, -1}) {
        mField->_setSearchKind(kind, "x"_ns, {NSNotFound, 0});
        EXPECT_EQ(mField->searchKind(), PopupSearchKindAll);
        EXPECT_EQ(objectText(), "lake");
    }
    // A string for the rating kind: stored, kind set, display cleared, the
    // text field left as it was (not hidden, no rating control).
    mField->_setSearchKind(PopupSearchKindRating, "five"_ns, {NSNotFound, 0});
    EXPECT_EQ(mField->searchKind(), PopupSearchKindRating);
    EXPECT_EQ(objectText(), "five");
    EXPECT_EQ(mField->stringValue()->UTF8String(), std::string());
    EXPECT_FALSE(mField->mTextField->isHidden());
    EXPECT_TRUE(mField->mRatingControl->isHidden());
}

TEST_F(PopupSearchFieldTest, TheKindMenuListsFourKindsAndChecksTheCurrentOne) {
    auto titles = [](NSMenu *menu) {
        std::vector<std::string> out;
        for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
            NSMenuItem *item = menu->itemAtIndex(i);
            out.push_back(std::to_string(item->tag()) + (item->state() == NSOnState ? "*" : ""));
        }
        return out;
    };
    mField->_setSearchKind(PopupSearchKindKeywordAll, nullptr, {NSNotFound, 0});
    EXPECT_EQ(titles(mField->_popupMenu().get()), (std::vector<std::string>{"1", "2", "4*", "6"}));
    for (int kind : {PopupSearchKindLocation, PopupSearchKindPerson}) {
        mField->_setSearchKind(kind, nullptr, {NSNotFound, 0});
        EXPECT_EQ(titles(mField->_popupMenu().get()), (std::vector<std::string>{"1", "2", "4", "6"}));
    }
    EXPECT_EQ(mField->_popupMenu()->itemAtIndex(0)->title()->UTF8String(), "All");
}

TEST_F(PopupSearchFieldTest, DownDownReturnInTheKindMenuChoosesTheSecondKind) {
    mField->cancelSearch();
    // The menu opens over the field on the click of the pop-up button and
    // takes the keys queued behind it: the first Down highlights "All".
    mScreen->click(centerOf(mField->mPopupButton));
    mScreen->key("\xEF\x9C\x81", KRKeyCodeDownArrow);
    mScreen->key("\xEF\x9C\x81", KRKeyCodeDownArrow);
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(mTarget->changes, 1);
    EXPECT_EQ(mTarget->lastSender, id(mField));
    EXPECT_EQ(mField->searchKind(), PopupSearchKindDate);
    EXPECT_FALSE(mField->mTextField->isEnabled());
    EXPECT_EQ(mScreen->orderedWindows().back(), DatePicker::globalDatePicker()->window()) << "the date picker is up";
    // Escape leaves the menu and the kind alone.
    mWindow->makeKeyAndOrderFront(nullptr);
    mScreen->click(centerOf(mField->mPopupButton));
    mScreen->key("\xEF\x9C\x81", KRKeyCodeDownArrow);
    mScreen->key("\x1b", KRKeyCodeEscape);
    drain();
    EXPECT_EQ(mTarget->changes, 1);
    EXPECT_EQ(mField->searchKind(), PopupSearchKindDate);
}

TEST_F(PopupSearchFieldTest, PersonCompletionsFollowThePartBeingEditedAndASelectionPastTheTextIsClamped) {
    mLibrary->host.names = {"Anna", "Annika", "Bert"};
    KRPhotoInfo *p = mLibrary->addPhoto(3000);
    const NSRange cases[] = {{NSNotFound, 0}, {2, 0}, {400, 0}};
    const char *expected[] = {"An", "Bert", "An"};
    for (size_t i = 0; i < 3; ++i) {
        mLibrary->host.queriedNames.clear();
        mField->_setSearchKind(PopupSearchKindPerson, "Bert, An"_ns, cases[i]);
        ASSERT_EQ(mLibrary->host.queriedNames.size(), 1u);
        EXPECT_EQ(mLibrary->host.queriedNames[0], expected[i]) << i;
    }
    EXPECT_EQ(mLibrary->host.countedKeys, (std::vector<uint32_t>{p->key()}));
    EXPECT_GT(mLibrary->host.peopleShown, 0);
    EXPECT_TRUE(mField->mTextField->isEnabled());

    // The person picker's choice becomes the person search; other senders are ignored.
    auto picker = makeRef<FakePeoplePicker>();
    picker->name = "Annika"_ns;
    NSApp->sendAction(mLibrary->host.peopleAction, mLibrary->host.peopleTarget, picker);
    EXPECT_EQ(objectText(), "Annika");
    EXPECT_EQ(mTarget->changes, 1);
    mField->_peoplePickerItemSelected(makeRef<NSObject>());
    EXPECT_EQ(mTarget->changes, 1);
}

TEST_F(PopupSearchFieldTest, MakeActiveFocusesTheTextWithTheInsertionPointAtTheEnd) {
    mField->_setSearchKind(PopupSearchKindAll, "tree"_ns, {NSNotFound, 0});
    mWindow->makeFirstResponder(nullptr);
    mField->makeActive();
    EXPECT_EQ(mWindow->firstResponder(), mField->mTextField);
    EXPECT_TRUE(mField->mTextField->isEditing());
    EXPECT_EQ(mField->mTextField->selectedRange().location, 4u);
    EXPECT_EQ(mField->mTextField->selectedRange().length, 0u);
    // Not for the rating kind.
    mField->_setSearchKind(PopupSearchKindRating, nullptr, {NSNotFound, 0});
    mWindow->makeFirstResponder(nullptr);
    mField->makeActive();
    EXPECT_NE(mWindow->firstResponder(), mField->mTextField);
}

TEST_F(PopupSearchFieldTest, ADisabledFieldPassesItsStateOnAndItsPopUpDoesNothing) {
    mField->setEnabled(false);
    EXPECT_FALSE(mField->mTextField->isEnabled());
    EXPECT_FALSE(mField->mRatingControl->isEnabled());
    EXPECT_FALSE(mField->mCancelButton->isEnabled());
    EXPECT_TRUE(mField->mPopupButton->isEnabled());
    clickView(mField->mPopupButton);
    EXPECT_EQ(mTarget->changes, 0);
    EXPECT_TRUE(mScreen->scriptFinished());
}

TEST_F(PopupSearchFieldTest, TheMiddleArtFadesToThreeQuartersWhenTheFieldIsDisabled) {
    auto grey = [&](NSPoint local) { return greyAt(mField.get(), local); };
    const NSPoint middle = NSMakePoint(100, 1);  // below the text field
    const int background = grey(NSMakePoint(100, -10));
    EXPECT_NEAR(grey(middle), 179, 1) << "the middle art (grey 0.7) at full strength";
    mField->setEnabled(false);
    EXPECT_NEAR(grey(middle), 0.75 * 179 + 0.25 * background, 2);
    // The right cap stays at full strength.
    EXPECT_NEAR(grey(NSMakePoint(356, 1)), 179, 1);
}

}  // namespace
}  // namespace searchtest
