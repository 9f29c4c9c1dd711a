// The batch-change and adjust-date sheets on the virtual screen: the change
// types of the pop-ups, the explanation of a shift, the preview box, the
// switches a single photo turns off, the date-and-time title settings, and
// the adjust sheet shifting the photos' dates.
#include "Album/Views/BatchChangeSheets.h"

#include "Utils/PreferenceKeys.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class RowPhoto : public BatchChangePhoto {
public:
    Ref<NSString> title() const override { return mTitle; }
    void setTitle(const Ref<NSString> &t) override { mTitle = t; }
    double date() const override { return mDate; }
    void setDate(double d, bool) override { mDate = d; }
    Ref<NSString> comments() const override { return mComments; }
    void setComments(const Ref<NSString> &c) override { mComments = c; }
    int16_t rating() const override { return mRating; }
    void setRating(int16_t r) override { mRating = r; }

    Ref<NSString> mTitle = "old"_ns;
    double mDate = 0;
    Ref<NSString> mComments = ""_ns;
    int16_t mRating = 0;
};

class Document : public BatchChangeDocument {
public:
    NSUndoManager *undoManager() override { return mUndo.get(); }
    BatchChangeProgress *progress() override { return &mProgress; }
    Ref<NSImage> thumbnailForPhoto(BatchChangePhoto *) override { return thumbnail; }
    Ref<NSUndoManager> mUndo = makeRef<NSUndoManager>();
    BatchChangeProgress mProgress;
    Ref<NSImage> thumbnail;
};

class BatchChangeSheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("batch-sheets-test", NSMakeSize(1024, 768)));
        mScreen = mSession.screen;
        makeRef<PreferenceKeys>()->assureDefaults();  // the registered defaults, as the program has them
        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mWindow->makeKeyAndOrderFront(nullptr);
        for (int i = 0; i < 3; ++i) mRows[i].mDate = PhotoDateFromYearMonthDay(2009, 3, 3 + i) + 0.5;
    }
    void TearDown() override {
        mSheets = nullptr;
        mWindow = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    BatchChangeSelection selection(size_t n) {
        BatchChangeSelection s;
        for (size_t i = 0; i < n; ++i) s.push_back(&mRows[i]);
        return s;
    }
    void click(NSView *view, NSPoint local) {
        const NSPoint p = view->window()->convertBaseToScreen(view->convertPointToView(local, nullptr));
        mScreen->click(p);
        KRVirtualScreen::drain();
    }
    void clickCentre(NSView *view) {
        click(view, NSMakePoint(NSMidX(view->bounds()), NSMidY(view->bounds())));
    }
    void choose(int field, int value) {
        mSheets->mFieldPopup->selectItemWithTag(field);
        mSheets->mValuePopup->selectItemWithTag(value);
        mSheets->changeType(mSheets->mFieldPopup);
    }

    fixtures::VirtualScreenSession mSession;
    KRScopedFakeClock mClock;
    KRVirtualScreen *mScreen = nullptr;
    Ref<NSWindow> mWindow;
    Ref<BatchChangeSheets> mSheets = makeRef<BatchChangeSheets>();
    RowPhoto mRows[3];
    Document mDocument;
};

TEST(BatchChangeSheetsRules, ThePopUpsTagsChooseTheChangeType) {
    const struct {
        NSInteger field, value;
        int32_t type;
    } cases[] = {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {1, 4, 4}, {1, 5, 5}, {2, 3, 6},
                 {3, 1, 7}, {4, 1, 9}, {5, 2, 8}, {6, 1, 0}, {0, 1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(BatchChangeSheets::changeTypeForTags(c.field, c.value), c.type) << c.field << "/" << c.value;
}

TEST(BatchChangeSheetsRules, AShiftIsWholeSecondsAndBrokenDatesAreHeld) {
    const double s = 1.0 / 86400;
    const struct {
        double original, adjusted;
        int64_t seconds;
    } cases[] = {{100, 100 + 90061 * s, 90061},
                 {100, 100 - 3600 * s, -3600},
                 {100, 100 + 0.4 * s, 0},
                 {100, 100 + 0.6 * s, 1},
                 {0, 1e300, INT64_MAX},
                 {0, -1e300, -INT64_MAX},
                 {0, std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(BatchChangeSheets::shiftInSeconds(c.original, c.adjusted), c.seconds) << c.adjusted;
}

class ExplanationTest : public BatchChangeSheetsTest {};

TEST_F(ExplanationTest, TheExplanationNamesTheLargestUnitAndNotTheDirection) {
    const struct {
        int64_t d;
        uint64_t photos;
        const char *text;
    } cases[] = {
        {0, 3, ""},
        {90061, 3, "3 photos will move by 1 day, 1 hour, 1 minute and 1 second."},
        {3600, 1, "1 photo will move by 1 hour, 0 minutes and 0 seconds."},
        {-3600, 1, "1 photo will move by 1 hour, 0 minutes and 0 seconds."},
        {125, 2, "2 photos will move by 2 minutes and 5 seconds."},
        {59, 2, "2 photos will move by 59 seconds."},
        {-INT64_MAX, 2, "2 photos will move by 106751991167300 days, 15 hours, 30 minutes and 7 seconds."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatchChangeSheets::explanationForShift(c.d, c.photos)->UTF8String(), std::string(c.text)) << c.d;
}

TEST(BatchChangeSheetsRules, ThePreviewBoxFollowsTheThumbnailWithinItsMinimums) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double r;
        double w, h;
        bool bordered;
    } cases[] = {{1.5, 302, 202, true},  {1, 302, 302, true},    {0, 302, 302, true},  {nan, 302, 302, true},
                 {-2, 302, 302, true},   {0.1, 50, 302, false},  {4, 302, 200, false}, {1e-300, 50, 302, false},
                 {1e300, 302, 200, false}};
    for (const auto &c : cases) {
        bool bordered = !c.bordered;
        const NSSize s = BatchChangeSheets::previewBoxSize(NSMakeSize(300, 300), c.r, &bordered);
        EXPECT_EQ(s.width, c.w) << c.r;
        EXPECT_EQ(s.height, c.h) << c.r;
        EXPECT_EQ(bordered, c.bordered) << c.r;
    }
}

TEST_F(BatchChangeSheetsTest, AFirstUseSelectsTheFirstPropertyAndTitleSourceAndDropsTheFourthItem) {
    mSheets->runModalInWindow(mWindow.get(), &mDocument, selection(3));
    EXPECT_EQ(mSheets->mFieldPopup->selectedItem()->tag(), 1);
    EXPECT_EQ(mSheets->mValuePopup->selectedItem()->tag(), 1);
    EXPECT_EQ(mSheets->mFieldPopup->numberOfItems(), 5);
    for (NSInteger i = 0; i < 5; ++i) EXPECT_NE(mSheets->mFieldPopup->itemAtIndex(i)->tag(), 6);
    EXPECT_EQ(mSheets->currentChangeType(), 1);
    EXPECT_TRUE(mSheets->mBatchChangePanel->isVisible());
    // A date change hides the title source and shows the date settings.
    const CGFloat height = mSheets->mBatchChangePanel->frame().size.height;
    choose(2, 1);
    EXPECT_EQ(mSheets->currentChangeType(), 6);
    EXPECT_EQ(mSheets->mValuePopup->superview(), nullptr);
    EXPECT_EQ(mSheets->mDateTimeView->superview(), mSheets->mDetailView);
    EXPECT_EQ(mSheets->mBatchChangePanel->frame().size.height, height + 90);
    choose(1, 4);
    EXPECT_NE(mSheets->mValuePopup->superview(), nullptr);
    EXPECT_EQ(mSheets->mBatchChangePanel->frame().size.height, height);
}

TEST_F(BatchChangeSheetsTest, OnePhotoTurnsNumberingAndAddTimeOffAndKeepsTheirSettings) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "BatchTitleAddsNumber"_ns);
    NSUserDefaults::standardUserDefaults()->setBool(true, "BatchAddTimeSwitch"_ns);
    mSheets->runModalInWindow(mWindow.get(), &mDocument, selection(1));
    EXPECT_FALSE(mSheets->mTitleTextView->mAddNumberSwitch->isEnabled());
    EXPECT_EQ(mSheets->mTitleTextView->mAddNumberSwitch->state(), NSOffState);
    EXPECT_FALSE(mSheets->mDateTimeView->mAddTimeSwitch->isEnabled());
    EXPECT_EQ(mSheets->mDateTimeView->mAddTimeSwitch->state(), NSOffState);
    choose(1, 2);
    mSheets->mTitleTextView->titleText()->setStringValue("Beach"_ns);
    clickCentre(mSheets->mOKButton);
    EXPECT_FALSE(mSheets->mBatchChangePanel->isVisible());
    EXPECT_EQ(mRows[0].mTitle->UTF8String(), std::string("Beach")) << "no number";
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("BatchTitleAddsNumber"_ns));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("BatchAddTimeSwitch"_ns));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("BatchMainPopupTag"_ns), 1);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("BatchTitlePopupTag"_ns), 2);
    // With three photos the stored switch comes back on and numbers the titles.
    mSheets->runModalInWindow(mWindow.get(), &mDocument, selection(3));
    EXPECT_EQ(mSheets->mTitleTextView->mAddNumberSwitch->state(), NSOnState);
    clickCentre(mSheets->mOKButton);
    EXPECT_FALSE(mSheets->mBatchChangePanel->isVisible());
    EXPECT_EQ(mRows[2].mTitle->UTF8String(), std::string("Beach 3"));
}

TEST_F(BatchChangeSheetsTest, TheUnitsReadInSingularOrPluralWhenTheirPopUpOpens) {
    mSheets->runModalInWindow(mWindow.get(), &mDocument, selection(3));
    choose(2, 1);
    SetDateOptions *v = mSheets->mDateTimeView.get();
    EXPECT_TRUE(v->mAddTimeValue->isEnabled() == (v->mAddTimeSwitch->state() == NSOnState));
    const struct {
        int value;
        const char *minutes, *days;
    } cases[] = {{1, "minute", "day"}, {5, "minutes", "days"}, {0, "minutes", "days"}};
    for (const auto &c : cases) {
        v->mAddTimeValue->setIntValue(c.value);
        NSNotificationCenter::defaultCenter()->postNotificationName(NSPopUpButtonWillPopUpNotification,
                                                                    id(v->mAddTimeQuanta));
        EXPECT_EQ(v->mAddTimeQuanta->itemAtIndex(1)->title()->UTF8String(), std::string(c.minutes)) << c.value;
        EXPECT_EQ(v->mAddTimeQuanta->itemAtIndex(3)->title()->UTF8String(), std::string(c.days)) << c.value;
    }
}

TEST_F(BatchChangeSheetsTest, BothDateAndTimeOffDisableOkAndSayTheFormatIsNotSet) {
    mSheets->runModalInWindow(mWindow.get(), &mDocument, selection(3));
    choose(1, 5);
    TitleDateTime *v = mSheets->mDateTimeSettingsView.get();
    ASSERT_EQ(v->superview(), mSheets->mDetailView);
    EXPECT_TRUE(mSheets->mOKButton->isEnabled());
    clickCentre(v->mDateSwitch);
    EXPECT_FALSE(v->mDateFormatCluster->isEnabled());
    EXPECT_TRUE(mSheets->mOKButton->isEnabled()) << "the time is still on";
    clickCentre(v->mTimeSwitch);
    EXPECT_FALSE(mSheets->mOKButton->isEnabled());
    EXPECT_EQ(v->mExampleText->stringValue()->UTF8String(), std::string("Choose a date or a time"));
    clickCentre(v->mTimeSwitch);
    EXPECT_TRUE(mSheets->mOKButton->isEnabled());
    // 24-hour time with seconds, the date left out: the photos' times.
    v->mTimeFormatCluster->selectCellWithTag(1);
    v->mTimeSecondsSwitch->setState(NSOnState);
    v->changeFormat(nullptr);
    mRows[1].mDate = PhotoDateFromYearMonthDay(2009, 3, 4) + PhotoDateTimeOfDay(7, 8, 9);
    clickCentre(mSheets->mOKButton);
    EXPECT_EQ(mRows[1].mTitle->UTF8String(), std::string("07:08:09"));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("BatchTimeFormat"_ns), 3);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("BatchIncludeDate"_ns));
}

TEST_F(BatchChangeSheetsTest, TheAdjustSheetShiftsEveryPhotoByThePickedDifference) {
    mDocument.thumbnail = NSImage::imageWithSize(NSMakeSize(0, 0));  // a broken thumbnail: a square
    mSheets->runModalDateChangeInWindow(mWindow.get(), &mDocument, selection(3));
    ASSERT_TRUE(mSheets->mChangeDatePanel->isVisible());
    EXPECT_FALSE(mSheets->mAdjustButton->isEnabled());
    EXPECT_EQ(mSheets->mExplanationText->stringValue()->UTF8String(), std::string(""));
    EXPECT_FALSE(mSheets->mOriginalDate->isEnabled());
    // The loaded 150 x 150 box: 152 x 152, then the 200-point minimum height.
    EXPECT_EQ(mSheets->mBoxEnclosingImageView->frame().size.width, 152);
    EXPECT_EQ(mSheets->mBoxEnclosingImageView->frame().size.height, 200);
    EXPECT_EQ(mSheets->mBoxEnclosingImageView->borderType(), NSNoBorder);
    EXPECT_EQ(mSheets->mAdjustedDate->datePickerCell()->text()->UTF8String(), std::string("2009-03-03 12:00:00"));
    // The hour of the adjusted date, one up, by the keyboard.
    clickCentre(mSheets->mAdjustedDate);
    mSheets->mAdjustedDate->datePickerCell()->selectField(0);
    for (int i = 0; i < 3; ++i) mScreen->key("\uF703");
    mScreen->key("\uF700");
    KRVirtualScreen::drain();
    EXPECT_EQ(mSheets->mAdjustedDate->datePickerCell()->text()->UTF8String(), std::string("2009-03-03 13:00:00"));
    EXPECT_TRUE(mSheets->mAdjustButton->isEnabled());
    EXPECT_EQ(mSheets->mExplanationText->stringValue()->UTF8String(),
              std::string("3 photos will move by 1 hour, 0 minutes and 0 seconds."));
    clickCentre(mSheets->mAdjustButton);
    EXPECT_FALSE(mSheets->mChangeDatePanel->isVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(mRows[i].mDate, PhotoDateFromYearMonthDay(2009, 3, 3 + i) + 0.5 + 1.0 / 24, 1e-9) << i;
    // One undo puts every date back.
    mDocument.mUndo->undo();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(mRows[i].mDate, PhotoDateFromYearMonthDay(2009, 3, 3 + i) + 0.5, 1e-9);
}

TEST_F(BatchChangeSheetsTest, TypedCommentsAreAppendedAndAClickedRatingIsSet) {
    mRows[0].mComments = "sunny"_ns;
    mSheets->runModalInWindow(mWindow.get(), &mDocument, selection(2));
    choose(3, 1);
    SetCommentText *c = mSheets->mCommentTextView.get();
    EXPECT_EQ(c->mAppendSwitch->state(), NSOnState) << "appending is the registered default";
    clickCentre(c->commentText());
    for (const char *key : {"d", "a", "y"}) mScreen->key(key);
    KRVirtualScreen::drain();
    clickCentre(mSheets->mOKButton);
    EXPECT_EQ(mRows[0].mComments->UTF8String(), std::string("sunny day"));
    EXPECT_EQ(mRows[1].mComments->UTF8String(), std::string("day"));
    // The rating: a click 40 points in lands on the third star (one every 16).
    mSheets->runModalInWindow(mWindow.get(), &mDocument, selection(2));
    choose(5, 1);
    StarRatingControl *stars = mSheets->mRatingView->mRatingText;
    EXPECT_EQ(stars->rankingValue(), 5) << "five stars when nothing is stored";
    click(stars, NSMakePoint(40, 9));
    const int rating = 3;
    EXPECT_EQ(stars->rankingValue(), rating);
    clickCentre(mSheets->mOKButton);
    EXPECT_EQ(mRows[0].mRating, rating);
    EXPECT_EQ(mRows[1].mRating, rating);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("BatchRatingValue"_ns), rating);
}

TEST_F(BatchChangeSheetsTest, BrokenPhotoDatesLeaveTheAdjustSheetWithoutAShift) {
    for (double broken : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}) {
        mRows[0].mDate = broken;
        mSheets->runModalDateChangeInWindow(mWindow.get(), &mDocument, selection(2));
        EXPECT_FALSE(mSheets->mAdjustButton->isEnabled()) << broken;
        EXPECT_EQ(mSheets->mExplanationText->stringValue()->UTF8String(), std::string("")) << broken;
        mSheets->cancel(mSheets->mAdjustButton);
        EXPECT_FALSE(mSheets->mChangeDatePanel->isVisible());
    }
    EXPECT_EQ(mRows[1].mDate, PhotoDateFromYearMonthDay(2009, 3, 4) + 0.5);
}

TEST_F(BatchChangeSheetsTest, CancelChangesNothingAndAnEmptySelectionOpensNoSheet) {
    mSheets->runModalDateChangeInWindow(mWindow.get(), &mDocument, selection(0));
    EXPECT_FALSE(mSheets->mChangeDatePanel->isVisible());
    mSheets->runModalInWindow(mWindow.get(), &mDocument, selection(2));
    choose(5, 1);
    NSButton *cancel = nullptr;
    Ref<NSArray> views = mSheets->mBatchChangePanel->contentView()->subviews();
    for (const id &v : *views)
        if (auto *b = kr_cast<NSButton>(v.get()); b && b->action() == SEL("cancel:")) cancel = b;
    ASSERT_TRUE(cancel);
    clickCentre(cancel);
    EXPECT_FALSE(mSheets->mBatchChangePanel->isVisible());
    EXPECT_EQ(mRows[0].mRating, 0);
    EXPECT_FALSE(mDocument.mUndo->canUndo());
}

}  // namespace

// The adjust sheet's preview fills its box, which the 200-point minimum height
// makes taller than a square photo: the photo is drawn whole at its own
// shape in the middle, the box's colour above and below it.
TEST_F(BatchChangeSheetsTest, TheAdjustSheetShowsASquarePhotoWholeInTheMiddleOfItsTallerBox) {
    mDocument.thumbnail = NSImage::imageWithSize(NSMakeSize(8, 8));
    mDocument.thumbnail->lockFocus();
    NSColor::redColor()->set();
    NSRectFill(NSMakeRect(0, 0, 8, 8));
    mDocument.thumbnail->unlockFocus();
    mSheets->runModalDateChangeInWindow(mWindow.get(), &mDocument, selection(1));
    ASSERT_TRUE(mSheets->mChangeDatePanel->isVisible());
    NSBox *box = mSheets->mBoxEnclosingImageView;
    NSImageView *view = mSheets->mImageView;
    const NSRect boxRect = box->convertRectToView(box->bounds(), nullptr);
    const NSRect viewRect = view->convertRectToView(view->bounds(), nullptr);
    EXPECT_EQ(NSMidY(viewRect), NSMidY(boxRect)) << "the preview is in the middle of its box";
    EXPECT_GE(viewRect.size.height, 196) << "and fills the 200-point box";
    ASSERT_NE(view->image(), nullptr);
    auto rep = NSBitmapImageRep::imageRepWithCGImage(view->image()->cgImage());
    ASSERT_NE(rep, nullptr);
    const long w = rep->pixelsWide(), h = rep->pixelsHigh();
    auto red = [&](long x, long y) {
        Ref<NSColor> c = rep->colorAtX(x, y);
        return c->alphaComponent() > 0.5 && c->redComponent() > 0.5 && c->greenComponent() < 0.5;
    };
    EXPECT_TRUE(red(w / 2, h / 2)) << "the photo in the middle";
    EXPECT_FALSE(red(w / 2, 4)) << "nothing of it at the top";
    EXPECT_FALSE(red(w / 2, h - 5)) << "nor at the bottom";
    EXPECT_TRUE(red(4, h / 2)) << "its width the whole width";
}
