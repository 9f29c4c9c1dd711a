// The single inside page of an open book and the fade of its blank facing
// page. The view is 1000 x 700, the pages 400 x 300 of a book without a
// theme; by hand: the box 910 x 610 takes the page at its height, 813.333 x
// 610, s = 2.03333, the page at (93, 45); the boards reach a = 7s = 14.2333
// beyond it (b = 14s). A page that lays to the left has its blank page at
// x = 906.333, the fade clear at 916.333 and opaque from
// min(93 + 1.6 x 813.333, 1020) = 1020; one that lays to the right has it at
// -720.333, clear at 83 and opaque from max(93 - 488, -20) = -20.
// A calendar's page (the same fit, page views at 2.03333 view points a page
// point) has its blank page below when it is the upper page: fading from
// y = 0 to 35, the hole's centre 13.725 + 50.325 below the page's top at
// y = 618.4; the lower page's blank page lies above, fading from 700 to 665,
// the hole's centre at 45 + 22.875 + 13.725 = 81.6.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "tests/Book/EditorTestSupport.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string rectText(NSRect r) { return NSStringFromRect(r)->UTF8String(); }

// The editor background the view reads: a device colour of that red.
void storeBackground(CGFloat red) {
    auto colours = NSArray::arrayWithObject(NSColor::colorWithDeviceRed(red, 0.5, 0.75, 1));
    NSUserDefaults::standardUserDefaults()->setObject(NSArchiver::archivedDataWithRootObject(colours),
                                                      "BackgroundColors"_ns);
}

class EditorSimplexView : public ::testing::Test, protected booktest::ProductViewStage {
protected:
    void SetUp() override {
        openStage("krt-simplexview");
        storeBackground(0.25);
    }
    // Six pages in a view of the class, with its overlay.
    template <class View>
    View *stage(int code) {
        return ProductViewStage::stage<View>(code, 6, true);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->setObject(nullptr, "BackgroundColors"_ns);
        closeStage();
    }
    int redAt(int x, int y) { return booktest::windowPixel(mWindow.get(), x, y).r; }
};

// What a premultiplied pixel of the fade shows over white: grey g at alpha 1 - t.
int overWhite(double grey, double t) { return int(std::lround(255 * (grey * (1 - t) + t))); }

}  // namespace

TEST_F(EditorSimplexView, ItsFirstLayoutWithoutAProjectMakesItsPageView) {
    auto bare = makeRef<KRBookSimplexView>(NSMakeRect(0, 0, 1000, 700));
    bare->resizePageViews(false);
    EXPECT_EQ(bare->pageViews().size(), 1u);
    EXPECT_EQ(bare->edgeShading(), nullptr);
}

TEST_F(EditorSimplexView, TheBlankPageLiesOnTheOtherSideOfTheSpine) {
    KRBookSimplexView *view = stage<KRBookSimplexView>(7);
    const struct {
        NSInteger page;
        NSRect art, blank;
    } cases[] = {
        {2, NSMakeRect(78, 30, 1655.1333f, 624.23334f), NSMakeRect(906.33337f, 45, 813.33337f, 610)},
        {3, NSMakeRect(-735, 30, 1655.1333f, 624.23334f), NSMakeRect(-720.33337f, 45, 813.33337f, 610)},
    };
    for (const auto &c : cases) {
        select(c.page);
        SCOPED_TRACE(c.page);
        ASSERT_EQ(mView->pageViews().size(), 1u);
        EXPECT_EQ(mView->pageViews()[0]->page(), mBook->pageAtIndex(c.page));
        EXPECT_EQ(mView->currentPageView(), mView->pageViews()[0]);
        EXPECT_NEAR(mView->drawingScale(), 813.33333 / 400, 1e-5);
        EXPECT_EQ(rectText(mView->spreadRect()), rectText(NSMakeRect(93, 45, 813.33337f, 610)));
        EXPECT_EQ(rectText(mView->pageViews()[0]->frame()), rectText(mView->spreadRect()));
        EXPECT_NEAR(view->artRect().origin.x, c.art.origin.x, 1e-3);
        EXPECT_NEAR(view->artRect().origin.y, c.art.origin.y, 1e-3);
        EXPECT_NEAR(view->artRect().size.width, c.art.size.width, 1e-3);
        EXPECT_NEAR(view->artRect().size.height, c.art.size.height, 1e-3);
        EXPECT_EQ(rectText(view->blankPageRect()), rectText(c.blank));
        EXPECT_NE(view->edgeShading(), nullptr);
    }
}

// A secondary view keeps 6 points around the page: the box 994 x 694 takes it at
// its height, 925.333 x 694 at (37, 3).
TEST_F(EditorSimplexView, ASecondaryViewKeepsASmallMargin) {
    KRBookSimplexView *view = stage<KRBookSimplexView>(7);
    view->setIsSecondaryView(true);
    select(2);
    EXPECT_EQ(rectText(mView->spreadRect()), rectText(NSMakeRect(37, 3, 925.33337f, 694)));
}

// The blank page on the right, across the middle row: white but for the edge
// of the gutter (24 points wide at its own size, centred on the boards at
// 905.57, so reaching 917.57) up to the fade's clear end, then the background
// grey (red 0.25) coming in linearly until it is opaque at x = 1020, past the
// view's edge. On the left the gutter is centred at 92.57.
TEST_F(EditorSimplexView, TheBlankPageFadesIntoTheBackground) {
    stage<KRBookSimplexView>(7);
    select(2);
    const double start = 1020, end = 916.33333;
    auto t = [&](double x) { return (x - start) / (end - start); };
    EXPECT_GT(redAt(912, 350), 200) << "before the fade begins";
    for (int x : {930, 960, 990}) EXPECT_NEAR(redAt(x, 350), overWhite(0.25, t(x + 0.5)), 5) << x;
    // On the other side the fade runs from -20 (opaque) to 83 (clear), over the blank page on the left.
    select(3);
    auto t2 = [&](double x) { return (x - -20.0) / (83 - -20.0); };
    for (int x : {5, 40, 75}) EXPECT_NEAR(redAt(x, 350), overWhite(0.25, t2(x + 0.5)), 5) << x;
    EXPECT_GT(redAt(88, 350), 170);
}

TEST_F(EditorSimplexView, ANewBackgroundColourGivesTheFadeItsGrey) {
    stage<KRBookSimplexView>(7);
    select(2);
    storeBackground(0.75);
    mView->loadPreferences();
    const double t = (990.5 - 1020) / (916.33333 - 1020);
    EXPECT_NEAR(redAt(990, 350), overWhite(0.75, t), 5);
}

// Calendar pages 1 and 2 (page numbers 2 and 3): the upper and the lower page of a spread.
TEST_F(EditorSimplexView, ACalendarsBlankPageLiesBelowTheUpperPageAndAboveTheLower) {
    KRCalendarSimplexView *view = stage<KRCalendarSimplexView>(3);
    const struct {
        NSInteger page;
        bool below;
        NSRect blank;
        double opaqueY, clearY;
        int sampleY, holeY;
    } cases[] = {
        {1, true, NSMakeRect(93, -565, 813.33337f, 610), 0, 35, 5, 618},
        {2, false, NSMakeRect(93, 655, 813.33337f, 610), 700, 665, 694, 81},
    };
    for (const auto &c : cases) {
        select(c.page);
        SCOPED_TRACE(c.page);
        EXPECT_EQ(rectText(mView->spreadRect()), rectText(NSMakeRect(93, 45, 813.33337f, 610)));
        EXPECT_EQ(rectText(view->blankPageRect()), rectText(c.blank));
        EXPECT_EQ(view->pageLaysBelow(), c.below);
        const double t = (c.sampleY + 0.5 - c.opaqueY) / (c.clearY - c.opaqueY);
        EXPECT_NEAR(redAt(500, c.sampleY), overWhite(0.25, t), 5);
        // The punched hole shows the background (red 0.25) through the page.
        EXPECT_NEAR(redAt(499, c.holeY), 64, 3);
        EXPECT_GT(redAt(499, c.holeY + (c.below ? -30 : 30)), 100) << "the page around it";
    }
    // A secondary calendar view keeps the margin of 90.
    view->setIsSecondaryView(true);
    select(1);
    EXPECT_EQ(rectText(mView->spreadRect()), rectText(NSMakeRect(93, 45, 813.33337f, 610)));
}

// A hard cover's flaps (pages 1 and 4 of six) on the same fit: the flap is
// 342 x 2.03333 = 695.4 wide (404 x 2.03333 = 821.47 for the extra-large
// book, code 15) against the board's outer edge; the front flap counts as a
// page that lays to the left, its blank page on the right.
TEST_F(EditorSimplexView, AFlapLiesAgainstTheOuterEdgeOfItsBoard) {
    const struct {
        int code;
        NSInteger page;
        double flapX, flapWidth, blankX;
    } cases[] = {
        {6, 1, 93, 695.4, 906.333}, {6, 4, 210.933, 695.4, -720.333}, {15, 1, 93, 821.467, 906.333}};
    for (const auto &c : cases) {
        KRBookInsideCoverView *inside = stage<KRBookInsideCoverView>(c.code);
        select(c.page);
        SCOPED_TRACE(std::to_string(c.code) + " page " + std::to_string(c.page));
        EXPECT_EQ(rectText(mView->spreadRect()), rectText(NSMakeRect(93, 45, 813.33337f, 610)));
        EXPECT_NEAR(inside->flapRect().origin.x, c.flapX, 1e-2);
        EXPECT_NEAR(inside->flapRect().size.width, c.flapWidth, 1e-2);
        EXPECT_EQ(inside->flapRect().origin.y, 45);
        EXPECT_EQ(inside->flapRect().size.height, 610);
        ASSERT_EQ(inside->pageViews().size(), 1u);
        EXPECT_EQ(rectText(inside->pageViews()[0]->frame()), rectText(inside->flapRect()));
        // Scaled by its height: the flap's page is drawn at the page's scale.
        EXPECT_NEAR(inside->pageViews()[0]->localDrawingScale(), 610.0 / 300, 1e-4);
        EXPECT_NEAR(inside->blankPageRect().origin.x, c.blankX, 1e-2);
        EXPECT_NE(inside->edgeShading(), nullptr);
        mView->removeFromSuperview();
    }
}

// The function alone, drawn along 101 pixels of a bitmap: grey 0.4 at alpha
// 1 - t, premultiplied.
TEST(EdgeFadeFunction, GivesTheGreyAtAlphaOneMinusT) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGFunctionRef fade = CreateEdgeFadeFunction(space, 0.4);
    ASSERT_NE(fade, nullptr);
    std::vector<uint8_t> pixels(101 * 4, 0);
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 101, 1, 8, 101 * 4, space,
                                                 kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    ASSERT_NE(context, nullptr);
    CGShadingRef shading = CGShadingCreateAxial(space, CGPointMake(0, 0.5), CGPointMake(101, 0.5), fade, false, false);
    CGContextDrawShading(context, shading);
    for (int x : {0, 25, 50, 75, 100}) {
        const double t = (x + 0.5) / 101, alpha = 1 - t;
        SCOPED_TRACE(x);
        EXPECT_NEAR(pixels[x * 4 + 3], 255 * alpha, 5);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixels[x * 4 + c], 255 * 0.4 * alpha, 5);
    }
    CGShadingRelease(shading);
    CGContextRelease(context);
    CGFunctionRelease(fade);
    CGColorSpaceRelease(space);
}

// A spread of 1000 x 700 fits a 400 x 300 page into 455 x 610: 455 x
// 341.25, the spread (45, 179) 910 wide, 179 to 520.25 high. It lies on a
// white sheet that casts the book views' shadow (3 points down, blur 15):
// just beyond the sheet's edges the background is darker, far from it the
// background's own red.
TEST_F(EditorSimplexView, TheSpreadLiesOnAWhiteSheetWithItsShadow) {
    stage<KRBookSpreadView>(7);
    select(2);
    EXPECT_LT(redAt(500, 174), 62) << "the shadow beyond one edge";
    EXPECT_LT(redAt(500, 525), 62) << "and beyond the other";
    EXPECT_EQ(redAt(500, 20), 64) << "the background far from the sheet";
    EXPECT_EQ(redAt(270, 350), 255) << "the page";
}
