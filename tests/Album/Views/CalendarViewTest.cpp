// The date picker's calendar on the virtual screen: where it opens, the
// heights of its pages, its width, hit-testing against the layout worked out
// by hand, and selection by click, drag and the modifier keys.
#include "Album/Views/CalendarView.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

namespace {

class Changes : public NSObject {
    KR_DECLARE_CLASS(Changes, NSObject)
public:
    Changes() = default;
    void changed(const id &) { ++count; }
    int count = 0;
};
KR_DEFINE_CLASS(Changes, NSObject)
KR_METHODS(Changes) { cls.addMethod("changed:", &Changes::changed); }

PhotoDate day(int y, int m, int d) { return PhotoDateFromYearMonthDay(y, m, d); }

// The hand-worked layout of a 184 x 167 calendar without week tabs, with
// single-letter weekday names (so the width is the minimum, 161): cells 21
// wide from x = 18; the first row of days spans y 113..131 and each further
// row is 18 lower; the month title's band is y 154..167 around x 91.5. In the
// year view the month rows start at y 150, 18 high, left cells from 18, right
// cells from 91.5.
NSPoint dayPoint(int row, int column) { return NSMakePoint(18 + 21 * column + 10, 122 - 18 * row); }
NSPoint monthCellPoint(int month) {
    const int row = (month - 1) / 2;
    return NSMakePoint(month % 2 ? 50 : 120, 141 - 18 * row);
}

class CalendarViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("calendar-test", NSMakeSize(1024, 768)));
        mScreen = mSession.screen;
        Ref<NSUserDefaults> d = NSUserDefaults::standardUserDefaults();
        d->setBool(true, "CalendarSkipWeekTabs"_ns);
        d->setBool(true, "CalendarStartInMonthMode"_ns);
        d->setInteger(200903, "CalendarStartDate"_ns);
        // Month names narrow enough to leave the width at its minimum.
        auto names = NSMutableArray::array();
        for (int m = 1; m <= 12; ++m) names->addObject(NSString::stringWithFormat("M%d", m));
        CalendarInfoSharedDictionary()->setObject(names, "NSMonthNameArray"_ns);
        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 200), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                    false);
        mWindow->setReleasedWhenClosed(false);
        mWindow->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        mCalendar = nullptr;
        mWindow = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    CalendarView *make(NSRect frame = NSMakeRect(0, 0, 184, 167)) {
        mCalendar = makeRef<CalendarView>(frame);
        mCalendar->setShowPartialMonths(false);
        mCalendar->setTarget(mChanges.get());
        mCalendar->setAction(SEL("changed:"));
        mWindow->contentView()->addSubview(mCalendar);
        return mCalendar.get();
    }
    NSPoint screen(NSPoint local) {
        return mWindow->convertBaseToScreen(mCalendar->convertPointToView(local, nullptr));
    }
    void click(NSPoint local, unsigned long modifiers = 0, NSInteger count = 1) {
        mScreen->mouseDown(screen(local), modifiers, count);
        mScreen->mouseUp(screen(local), modifiers, count);
        KRVirtualScreen::drain();
    }
    void drag(std::initializer_list<NSPoint> points, unsigned long modifiers = 0) {
        auto it = points.begin();
        mScreen->mouseDown(screen(*it), modifiers);
        for (++it; it != points.end(); ++it) mScreen->mouseMove(screen(*it), true);
        mScreen->mouseUp(screen(*(points.end() - 1)), modifiers);
        KRVirtualScreen::drain();
    }
    static SetOfDays range(PhotoDate from, PhotoDate to) {
        SetOfDays s;
        for (PhotoDate d = from; d <= to; d += 1) s.insert(d);
        return s;
    }

    fixtures::VirtualScreenSession mSession;
    KRScopedFakeClock mClock;
    KRVirtualScreen *mScreen = nullptr;
    Ref<NSWindow> mWindow;
    Ref<CalendarView> mCalendar;
    Ref<Changes> mChanges = makeRef<Changes>();
};

TEST_F(CalendarViewTest, ItOpensOnTheSavedMonthOrOnToday) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const struct {
        NSInteger saved;
        int year, month;
    } cases[] = {{200912, 2009, 12},
                 {189912, utc.tm_year + 1900, utc.tm_mon + 1},
                 {210001, utc.tm_year + 1900, utc.tm_mon + 1},
                 {200913, utc.tm_year + 1900, utc.tm_mon + 1}};
    for (const auto &c : cases) {
        NSUserDefaults::standardUserDefaults()->setInteger(c.saved, "CalendarStartDate"_ns);
        CalendarView *v = make();
        EXPECT_EQ(v->year(), c.year) << c.saved;
        EXPECT_EQ(v->month(), c.month) << c.saved;
        EXPECT_TRUE(v->isShowingDays());
        mCalendar->removeFromSuperview();
    }
}

TEST_F(CalendarViewTest, PageHeightsFollowTheWeekRowsOfTheMonth) {
    CalendarView *v = make();
    ASSERT_EQ(v->weekStartOffset() % 7, 0) << "weeks start on Sunday in the C locale";
    // August 2009 starts on a Saturday and has 31 days: six rows.
    EXPECT_EQ(v->heightOfMonth(8, 2009), 167);
    // February 2009 starts on a Sunday: four rows.
    EXPECT_EQ(v->heightOfMonth(2, 2009), 131);
    EXPECT_EQ(v->heightOfYear(), 149);
}

TEST_F(CalendarViewTest, TheWidthIsTheLocalizedOneButAtLeastTheMinimum) {
    // A string table of its own for the localized width.
    const std::string resources = mSession.home + "/resources";
    ASSERT_TRUE(kr::fs::createDirectory(resources + "/en.lproj", true));
    const struct {
        const char *width;
        float expected;
    } cases[] = {{"150", 161}, {"300", 300}};
    for (const auto &c : cases) {
        const std::string table = std::string("\"CalInfoWidth\" = \"") + c.width + "\";\n";
        ASSERT_TRUE(kr::fs::writeFile(resources + "/en.lproj/Localizable.strings", table.data(), table.size()));
        NSBundle::setMainResourcesPath(NSSTR(resources.c_str()));
        CalendarView *v = make();
        NSBundle::setMainResourcesPath(nullptr);
        EXPECT_EQ(v->localizedWidth(), c.expected) << c.width;
        mCalendar->removeFromSuperview();
    }
    CalendarView *v = make();
    EXPECT_EQ(v->localizedWidth(), 161);
    EXPECT_EQ(v->cellWidth(), 21);  // ceil((161 - 24) / 7) + 1
    EXPECT_EQ(v->cellLeft(), 18);   // floor(184 / 2 - 7 x 21 / 2)
}

TEST_F(CalendarViewTest, APointFindsItsPartAndDate) {
    CalendarView *v = make();
    ASSERT_EQ(v->cellWidth(), 21);
    const struct {
        NSPoint point;
        CalendarPart part;
        PhotoDate date;
    } cases[] = {
        {NSMakePoint(91.5, 160), kCalendarMonth, day(2009, 3, 1)},    // the title
        {NSMakePoint(30, 140), kCalendarBefore, day(2009, 3, 1)},     // weekday headers
        {dayPoint(0, 0), kCalendarDay, day(2009, 3, 1)},              // Sunday the 1st
        {dayPoint(1, 6), kCalendarDay, day(2009, 3, 14)},             // Saturday of row 2
        {NSMakePoint(18, 122), kCalendarDay, day(2009, 3, 1)},        // a cell's left edge
        {NSMakePoint(10, 104), kCalendarBefore, day(2009, 3, 8)},     // left of row 2
        {NSMakePoint(170, 104), kCalendarAfter, day(2009, 3, 14)},    // right of row 2
        {dayPoint(4, 3), kCalendarAfter, day(2009, 3, 31)},           // right of the 31st (row 5)
        {NSMakePoint(60, 20), kCalendarAfter, day(2009, 3, 31)},      // below the month
    };
    for (const auto &c : cases) {
        CalendarPart part;
        PhotoDate date;
        v->findPoint(c.point, &part, &date);
        EXPECT_EQ(part, c.part) << c.point.x << "," << c.point.y;
        EXPECT_EQ(date, c.date) << c.point.x << "," << c.point.y;
    }
}

TEST_F(CalendarViewTest, AClickSelectsADayAndADragReportsEachNewDay) {
    make();
    click(dayPoint(0, 2));
    EXPECT_EQ(mCalendar->selectedDays(), SetOfDays{day(2009, 3, 3)});
    EXPECT_EQ(mChanges->count, 1);
    // From the 3rd over the 4th to the third day of the next row (the 10th).
    drag({dayPoint(0, 2), dayPoint(0, 3), dayPoint(1, 2)});
    EXPECT_EQ(mChanges->count, 4);
    EXPECT_EQ(mCalendar->selectedDays(), range(day(2009, 3, 3), day(2009, 3, 10)));
}

TEST_F(CalendarViewTest, CommandDragOverSelectedDaysRemovesThem) {
    make();
    drag({dayPoint(0, 2), dayPoint(1, 2)});  // 3rd to 10th
    drag({dayPoint(0, 4), dayPoint(0, 6)}, NSCommandKeyMask);  // 5th to 7th
    SetOfDays expected = range(day(2009, 3, 3), day(2009, 3, 10));
    for (int d = 5; d <= 7; ++d) expected.erase(day(2009, 3, d));
    EXPECT_EQ(mCalendar->selectedDays(), expected);
    // Command on a day not selected adds the dragged range.
    drag({dayPoint(2, 0), dayPoint(2, 1)}, NSCommandKeyMask);  // 15th, 16th
    expected.insert(day(2009, 3, 15));
    expected.insert(day(2009, 3, 16));
    EXPECT_EQ(mCalendar->selectedDays(), expected);
}

TEST_F(CalendarViewTest, ShiftBeforeTheSelectionExtendsFromItsLastDay) {
    make();
    drag({dayPoint(0, 4), dayPoint(0, 6)});  // 5th to 7th
    click(dayPoint(0, 1), NSShiftKeyMask);   // the 2nd
    EXPECT_EQ(mCalendar->selectedDays(), range(day(2009, 3, 2), day(2009, 3, 7)));
    click(dayPoint(1, 3), NSShiftKeyMask);  // the 11th: from the first day on
    EXPECT_EQ(mCalendar->selectedDays(), range(day(2009, 3, 2), day(2009, 3, 11)));
}

TEST_F(CalendarViewTest, OptionSelectsTheSameDayInAnyYear) {
    make();
    click(dayPoint(0, 2));
    click(dayPoint(0, 2), NSAlternateKeyMask);
    EXPECT_TRUE(mCalendar->clickThroughSelection());
    EXPECT_EQ(mCalendar->selectedDays(), SetOfDays{day(2004, 3, 3)}) << "the normal selection is gone";
    // Back without Option: the click-through days go.
    click(dayPoint(0, 4));
    EXPECT_FALSE(mCalendar->clickThroughSelection());
    EXPECT_EQ(mCalendar->selectedDays(), SetOfDays{day(2009, 3, 5)});
}

TEST_F(CalendarViewTest, AClickThroughFebruaryInTheYearViewTakesTheTwentyNinth) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "CalendarStartInMonthMode"_ns);
    make();
    ASSERT_FALSE(mCalendar->isShowingDays());
    ASSERT_EQ(mCalendar->year(), 2009);
    click(monthCellPoint(2), NSAlternateKeyMask);
    EXPECT_EQ(mCalendar->selectedDays(), range(day(2004, 2, 1), day(2004, 2, 29)));
    // Without Option, February 2009 has its 28 days.
    click(monthCellPoint(2));
    EXPECT_EQ(mCalendar->selectedDays(), range(day(2009, 2, 1), day(2009, 2, 28)));
}

TEST_F(CalendarViewTest, ADoubleClickSelectsTheWholeWeekRow) {
    NSUserDefaults::standardUserDefaults()->setInteger(200912, "CalendarStartDate"_ns);
    make();
    // December 1st 2009 is a Tuesday: its row starts on Sunday, November 29.
    click(dayPoint(0, 2));
    click(dayPoint(0, 2), 0, 2);
    EXPECT_EQ(mCalendar->selectedDays(), range(day(2009, 11, 29), day(2009, 12, 5)));
    // A triple click takes the whole month.
    click(dayPoint(0, 2), 0, 3);
    EXPECT_EQ(mCalendar->selectedDays(), range(day(2009, 12, 1), day(2009, 12, 31)));
}

TEST_F(CalendarViewTest, DoubleClicksSwitchBetweenTheMonthAndTheYear) {
    make();
    click(NSMakePoint(91.5, 160), 0, 1);
    click(NSMakePoint(91.5, 160), 0, 2);
    EXPECT_FALSE(mCalendar->isShowingDays());
    EXPECT_EQ(mCalendar->year(), 2009);
    click(monthCellPoint(6), 0, 1);
    click(monthCellPoint(6), 0, 2);
    EXPECT_TRUE(mCalendar->isShowingDays());
    EXPECT_EQ(mCalendar->year(), 2009);
    EXPECT_EQ(mCalendar->month(), 6);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("CalendarStartInMonthMode"_ns));
}

TEST_F(CalendarViewTest, AWheelEventFromBeforeTheLastPageChangeIsDropped) {
    CalendarView *v = make();
    auto wheel = [&](NSTimeInterval stamp) {
        v->scrollWheel(NSEvent::scrollWheelEventWithLocation(NSMakePoint(50, 50), 0, stamp, mWindow->windowNumber(),
                                                             -1, 0)
                           .get());
    };
    const NSTimeInterval start = mClock.now();
    wheel(start);  // pages forward; the slide lets 0.15 s of fake time pass
    EXPECT_EQ(v->month(), 4);
    EXPECT_GT(mClock.now(), start + 0.14);
    wheel(start - 1);  // stamped before the change was handled
    EXPECT_EQ(v->month(), 4);
    wheel(start + 0.05);  // stamped during the slide
    EXPECT_EQ(v->month(), 5);
    EXPECT_EQ(v->animationOffset(), 0);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("CalendarStartDate"_ns), 200905);
}

TEST_F(CalendarViewTest, AReasonableRangeShowsTheSelectionOrKeepsToThePhotos) {
    NSUserDefaults::standardUserDefaults()->setInteger(202612, "CalendarStartDate"_ns);
    CalendarView *v = make();
    // No photos: the pages keep to 1990 .. 2012.
    v->showReasonableRange();
    EXPECT_EQ(v->year(), 2012);
    EXPECT_EQ(v->month(), 12);
    // Photos from May 2004 to June 2006: the last page may not pass June 2006.
    v->setPictureDay(day(2004, 5, 10));
    v->setPictureDay(day(2006, 6, 1));
    v->showReasonableRange();
    EXPECT_EQ(v->year(), 2006);
    EXPECT_EQ(v->month(), 6);
    // A selection out of sight is shown.
    v->selectDate(day(2005, 2, 7));
    v->showReasonableRange();
    EXPECT_EQ(v->year(), 2005);
    EXPECT_EQ(v->month(), 2);
}

// Without week tabs a selected first cell of a row is rounded on its left:
// its bottom-left corner pixel lies outside the curve (radius 8, centred 7
// points in), while a cell further right fills its corner.
TEST_F(CalendarViewTest, WithoutWeekTabsTheFirstSelectedCellIsRoundedOnTheLeft) {
    CalendarView *v = make();
    ASSERT_EQ(v->weekTabWidth(), 0);
    auto grey = [&](int x, int y) {
        mWindow->display();
        CGImageRef image = mWindow->copyBackingImage();
        uint8_t argb[4] = {0, 0, 0, 0};
        const NSPoint base = v->convertPointToView(NSMakePoint(x, y), nullptr);
        KRImageGetPixelARGB(image, size_t(base.x), CGImageGetHeight(image) - 1 - size_t(base.y), argb);
        CGImageRelease(image);
        return int(argb[2]);
    };
    const int selected = 191;  // 0.75 grey
    v->selectDate(day(2009, 3, 2));  // column 1: cell from x 39, y 113
    EXPECT_NEAR(grey(39, 113), selected, 2);
    v->selectDate(day(2009, 3, 1));  // column 0: cell from x 18
    EXPECT_NEAR(grey(19, 121), selected, 2) << "inside the curve";
    EXPECT_GT(std::abs(grey(18, 113) - selected), 10) << "the corner is cut";
}

TEST_F(CalendarViewTest, TooltipsCountThePhotosOfADay) {
    CalendarView *v = make();
    EXPECT_EQ(v->view(v, 0, NSZeroPoint, reinterpret_cast<void *>(intptr_t(1)))->UTF8String(), std::string("1 photo"));
    EXPECT_EQ(v->view(v, 0, NSZeroPoint, reinterpret_cast<void *>(intptr_t(1234)))->UTF8String(),
              std::string("1,234 photos"));  // with thousands separators
}

TEST_F(CalendarViewTest, BrokenFramesAndDatesHitNothingAndChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (NSRect frame : {NSMakeRect(0, 0, 0, 0), NSMakeRect(0, 0, nan, nan), NSMakeRect(0, 0, 1e9, 1e9)}) {
        CalendarView *v = make(frame);
        CalendarPart part;
        PhotoDate date;
        v->findPoint(NSMakePoint(10, 10), &part, &date);
        if (frame.size.width != 1e9) {
            EXPECT_EQ(part, kCalendarNothing);
            EXPECT_EQ(date, kCalendarNoDate);
        }
        v->findPoint(NSMakePoint(nan, nan), &part, &date);
        EXPECT_EQ(part, kCalendarNothing);
        EXPECT_LE(v->monthsToShow(), 120);
        v->display();
        mCalendar->removeFromSuperview();
    }
    CalendarView *v = make();
    for (double d : {1e300, -1e300, nan}) {
        EXPECT_FALSE(v->setPictureDay(d));
        v->selectDate(d);
        EXPECT_FALSE(v->hasSelection());
        v->scrollIntoView(d, false, false);
        EXPECT_EQ(v->year(), 2009);
        EXPECT_EQ(v->month(), 3);
    }
    EXPECT_TRUE(v->pictureDays().empty());
    EXPECT_TRUE(v->setPictureDay(day(2009, 3, 3) + 0.5));
    EXPECT_EQ(v->photoCountOfMonth(2009, 3), 1);
}

}  // namespace

TEST_F(CalendarViewTest, RoundedShapesReachHalfTheHeightPastTheirEnds) {
    // A 40 x 12 shape at (10, 20): radius 6; the straight part starts at 15 with a
    // left curve and is 35 long, 4 less with a right curve (bounds worked out by hand).
    struct Case {
        bool left, right;
        NSRect bounds;
    } cases[] = {
        {false, false, NSMakeRect(10, 20, 40, 12)},
        {true, false, NSMakeRect(9, 20, 41, 12)},
        {false, true, NSMakeRect(10, 20, 42, 12)},
        {true, true, NSMakeRect(9, 20, 43, 12)},
    };
    for (const Case &c : cases) {
        const NSRect b = CalendarView::_pathForRectangle(NSMakeRect(10, 20, 40, 12), c.left, c.right)->bounds();
        EXPECT_NEAR(b.origin.x, c.bounds.origin.x, 1e-6) << c.left << c.right;
        EXPECT_NEAR(b.origin.y, c.bounds.origin.y, 1e-6) << c.left << c.right;
        EXPECT_NEAR(b.size.width, c.bounds.size.width, 1e-6) << c.left << c.right;
        EXPECT_NEAR(b.size.height, c.bounds.size.height, 1e-6) << c.left << c.right;
    }
}

TEST_F(CalendarViewTest, CellBackgroundsAndTextStylesFollowSelectionAndPhotos) {
    CalendarView *calendar = make();
    // A colour as its red, green and blue in hundredths.
    auto rgb = [](NSColor *c) {
        CGFloat r, g, b, a;
        c->getRed(&r, &g, &b, &a);
        return std::vector<long>{std::lround(r * 100), std::lround(g * 100), std::lround(b * 100)};
    };
    auto grey = [](long v) { return std::vector<long>{v, v, v}; };
    struct Case {
        bool selected, pictures;
        long background, text;
        const char *font;
    } cases[] = {
        {false, true, 35, 100, "Lucida Grande Bold"},
        {false, false, 35, 70, "Lucida Grande"},
        {true, true, 75, 0, "Lucida Grande Bold"},
        {true, false, 75, 20, "Lucida Grande"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rgb(calendar->_backgroundForSelected(c.selected, c.pictures)), grey(c.background))
            << c.selected << c.pictures;
        const Ref<NSDictionary> &attrs = calendar->_textAttrsForPictures(c.pictures, c.selected);
        auto *colour = kr_cast<NSColor>(attrs->objectForKey(NSForegroundColorAttributeName).get());
        auto *font = kr_cast<NSFont>(attrs->objectForKey(NSFontAttributeName).get());
        ASSERT_TRUE(colour && font);
        EXPECT_EQ(rgb(colour), grey(c.text)) << c.selected << c.pictures;
        EXPECT_EQ(font->fontName()->UTF8String(), std::string(c.font)) << c.selected << c.pictures;
        EXPECT_DOUBLE_EQ(font->pointSize(), 11);
    }
}
