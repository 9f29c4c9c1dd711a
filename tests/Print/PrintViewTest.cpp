// The print view's geometry (printer margins, plug-in margins in inches or
// centimetres, the sample's scaled rects), its pages, and the sample's badges
// drawn into a screen-like bitmap; printing never badges.
#include "Print/PrintView.h"
#include "tests/Print/PrintCanvas.h"

#include "platform/AppKit/NSPrintInfo.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"
#include "tests/Print/PrintFakes.h"
#include "tests/Print/PrintTestSupport.h"

#include <cmath>

namespace {

using print_test::FakeHost;
using print_test::FakePlugin;
using print_test::Canvas;

// Letter with a printer margin of 0.3 inch (21.6 points) on every side.
constexpr NSSize kImageable{612 - 43.2, 792 - 43.2};

class PrintViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSPrintInfo::setSharedPrintInfo(makeRef<NSPrintInfo>());
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("ZentaMeasurementUnits"_ns);
        plugin.initWithPrintControllerObj(&host);
        printView = makeRef<PrintView>(NSMakeRect(0, 0, 10, 10));
        printView->setIsPrinting(true);
        printView->setPlugin(&plugin);
    }
    FakeHost host;
    FakePlugin plugin;
    Ref<PrintView> printView;
};

void expectSize(NSSize s, double w, double h) {
    EXPECT_NEAR(s.width, w, 1e-3);
    EXPECT_NEAR(s.height, h, 1e-3);
}

// Scaling the unit square divides the bounds; an empty or non-finite scale
// leaves them.
TEST_F(PrintViewTest, ScalingTheUnitSquareDividesTheBounds) {
    auto view = makeRef<PrintView>(NSMakeRect(0, 0, 100, 50));
    view->scaleUnitSquareToSize(NSMakeSize(2, 0.5));
    EXPECT_TRUE(NSEqualRects(view->bounds(), NSMakeRect(0, 0, 50, 100)));
    EXPECT_TRUE(NSEqualRects(view->frame(), NSMakeRect(0, 0, 100, 50)));
    for (NSSize bad : {NSMakeSize(0, 1), NSMakeSize(1, -2), NSMakeSize(NAN, 1), NSMakeSize(1, INFINITY)}) {
        view->scaleUnitSquareToSize(bad);
        EXPECT_TRUE(NSEqualRects(view->bounds(), NSMakeRect(0, 0, 50, 100)));
    }
}

TEST_F(PrintViewTest, PrintingViewTakesThePaperAndTheImageableArea) {
    printView->setImageableSize(kImageable);
    EXPECT_TRUE(NSEqualRects(printView->frame(), NSMakeRect(0, 0, 612, 792)));
    const NSRect r = printView->printRect();
    EXPECT_NEAR(r.origin.x, 21.6, 1e-3);
    EXPECT_NEAR(r.origin.y, 21.6, 1e-3);
    expectSize(r.size, kImageable.width, kImageable.height);
    EXPECT_TRUE(NSEqualRects(plugin.lastFrame, r));
    ASSERT_FALSE(plugin.pageQueries.empty());
    EXPECT_TRUE(NSEqualRects(plugin.pageQueries.back().first, r));
    EXPECT_FALSE(plugin.pageQueries.back().second);
}

// Margins from the paper's edge: m inches in all, the printer's own margin
// (hx, hy) taken off; none when m does not exceed it.
TEST_F(PrintViewTest, PluginMarginTable) {
    struct Case {
        float margin;
        const char *units;
        NSSize imageable;
        double w, h;
    } cases[] = {
        {0.25f, nullptr, kImageable, 0, 0},          // 18 < 21.6
        {0.3f, nullptr, kImageable, 0, 0},           // 21.6 = 21.6
        {0.5f, nullptr, kImageable, 36 - 21.6, 36 - 21.6},
        {0.5f, nullptr, {568.8, 756}, 36 - 21.6, 36 - 18},
        {1.0f, "Centimeters", kImageable, 0.3937 * 72 - 21.6, 0.3937 * 72 - 21.6},
        {1.0f, "Inches", kImageable, 72 - 21.6, 72 - 21.6},
    };
    for (const auto &c : cases) {
        if (c.units)
            NSUserDefaults::standardUserDefaults()->setObject(NSString::stringWithUTF8String(c.units),
                                                              "ZentaMeasurementUnits"_ns);
        else
            NSUserDefaults::standardUserDefaults()->removeObjectForKey("ZentaMeasurementUnits"_ns);
        plugin.margin = c.margin;
        printView->setImageableSize(c.imageable);
        EXPECT_NEAR(printView->marginSize().width, c.w, 1e-3) << c.margin << (c.units ? c.units : "");
        EXPECT_NEAR(printView->marginSize().height, c.h, 1e-3) << c.margin << (c.units ? c.units : "");
    }
}

// A sample a quarter of the paper: rects scaled by 0.25, margins from the
// plug-in's inches at that scale, drawing in paper points.
TEST_F(PrintViewTest, SampleMirrorsThePrintViewAtItsScale) {
    plugin.margin = 0.5f;
    printView->setImageableSize(kImageable);
    auto sample = makeRef<PrintView>(NSMakeRect(0, 0, 153, 198));
    sample->setPrintView(printView.get());
    sample->setPlugin(&plugin);
    sample->calcMarginSize();
    const NSRect d = sample->displayRect();
    EXPECT_NEAR(d.origin.x, 5.4, 1e-3);
    EXPECT_NEAR(d.origin.y, 5.4, 1e-3);
    expectSize(d.size, 153 - 10.8, 198 - 10.8);
    EXPECT_TRUE(NSEqualRects(plugin.lastFrame, d));
    expectSize(sample->marginSize(), 9, 9);
    EXPECT_TRUE(NSEqualRects(sample->bounds(), NSMakeRect(0, 0, 612, 792)));
    EXPECT_TRUE(NSEqualRects(sample->printRect(), printView->printRect()));
}

// A print view or sample of no width, or a page rect eaten by its margins,
// gives no NaN and draws nothing.
TEST_F(PrintViewTest, EmptyAndNonFiniteRectsDrawNothing) {
    auto empty = makeRef<PrintView>(NSMakeRect(0, 0, 0, 0));
    auto sample = makeRef<PrintView>(NSMakeRect(0, 0, 153, 198));
    sample->setPrintView(empty.get());
    sample->setPlugin(&plugin);
    plugin.margin = 0.5f;
    sample->calcMarginSize();
    EXPECT_TRUE(NSEqualRects(sample->displayRect(), NSZeroRect));
    EXPECT_TRUE(NSEqualSizes(sample->marginSize(), NSZeroSize));
    for (NSSize imageable : {NSMakeSize(0, 748.8), NSMakeSize(NAN, 748.8), NSMakeSize(1e30, 1e30)}) {
        plugin.drawn.clear();
        plugin.margin = 0;
        printView->setImageableSize(imageable);
        printView->setMarginSize(NSMakeSize(1e30, 0));
        printView->drawRect(printView->bounds());
        EXPECT_TRUE(plugin.drawn.empty()) << imageable.width;
    }
}

TEST_F(PrintViewTest, PagesRunFromOne) {
    plugin.pages = 2;
    printView->setImageableSize(kImageable);
    NSRange range{};
    EXPECT_TRUE(printView->knowsPageRange(&range));
    EXPECT_EQ(range.location, 1u);
    EXPECT_EQ(range.length, 2u);
    EXPECT_TRUE(NSEqualRects(printView->rectForPage(2), printView->frame()));
    EXPECT_EQ(printView->currentPageNumber(), 1u);
    EXPECT_TRUE(NSEqualRects(printView->rectForPage(3), NSZeroRect));
    EXPECT_EQ(printView->currentPageNumber(), 2u);
}

class BadgeTest : public PrintViewTest {
protected:
    void SetUp() override {
        PrintViewTest::SetUp();
        printView->setImageableSize(kImageable);
        sample = makeRef<PrintView>(NSMakeRect(0, 0, 612, 792));
        sample->setPrintView(printView.get());
        sample->setPlugin(&plugin);
        sample->calcMarginSize();
        auto lq = NSImage::imageWithSize(NSMakeSize(8, 8));
        lq->lockFocus();
        NSColor::blueColor()->setFill();
        NSRectFill(NSMakeRect(0, 0, 8, 8));
        lq->unlockFocus();
        lq->setName("lq"_ns);
    }
    void TearDown() override { NSImage::imageNamed("lq"_ns)->setName(nullptr); }
    Ref<PrintView> sample;
};

// Black drawn by the plug-in; white at 0.7 over it gives 178 or 179.
TEST_F(BadgeTest, BadgeTable) {
    struct Case {
        bool unavailable, incompatible, lowResolution, screen;
        int centre;  // grey at the page's centre
        bool text, blueCorner;
    } cases[] = {
        {false, false, false, true, 0, false, false},
        {true, false, false, true, 178, true, false},
        {false, true, false, true, 178, true, false},
        {true, true, true, true, 178, true, true},  // one text badge only
        {false, false, true, true, 0, false, true},
        {true, true, true, false, 0, false, false},  // printing: none
    };
    for (const auto &c : cases) {
        host.unavailable = c.unavailable;
        plugin.incompatible = c.incompatible;
        plugin.lowResolution = c.lowResolution;
        Canvas canvas(c.screen);
        sample->drawRect(sample->bounds());
        EXPECT_NEAR(canvas.at(306, 396)[0], c.centre, 1) << c.unavailable << c.incompatible << c.screen;
        EXPECT_EQ(canvas.reddish() > 0, c.text) << c.unavailable << c.incompatible << c.screen;
        const auto corner = canvas.at(612 - 32 + 4, 792 - 32 + 4);
        EXPECT_EQ(corner[2] > 200 && corner[0] < 50, c.blueCorner) << c.lowResolution << c.screen;
    }
}

TEST_F(BadgeTest, ScreenIsWhereWindowsDraw) {
    EXPECT_FALSE(NSGraphicsContext::currentContextDrawingToScreen());
    {
        Canvas canvas(true);
        EXPECT_TRUE(NSGraphicsContext::currentContextDrawingToScreen());
        EXPECT_FALSE(sample->isPrinting());
    }
    Canvas page(false);
    EXPECT_TRUE(sample->isPrinting());
}

}  // namespace
