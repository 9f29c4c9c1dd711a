// The colour-filled view, the disc-space gauge, the focus-ring scroll view,
// the separator bar, the divided table and the about view.
#include "ui/controls/SmallViews.h"
#include "ui/controls/TextEntryHelpers.h"

#include "ControlsSharedFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

using namespace controlsshared;

namespace {
Ref<NSImage> solidImage(NSSize size, const Ref<NSColor> &color) {
    auto image = NSImage::imageWithSize(size);
    image->lockFocus();
    color->setFill();
    NSRectFill(NSMakeRect(0, 0, size.width, size.height));
    image->unlockFocus();
    return image;
}

class GaugeTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // The gauge's art, made here: white empty disc, blue bar, red full.
        solidImage(NSMakeSize(40, 40), NSColor::whiteColor())->setName("cdwell_empty"_ns);
        solidImage(NSMakeSize(40, 40), NSColor::blueColor())->setName("cdwell_bar"_ns);
        solidImage(NSMakeSize(40, 40), NSColor::redColor())->setName("cdwell_full"_ns);
    }
    // Ticks until the gauge's animations end (at most 20 s of fake time).
    void settle(DiscSpaceGaugeView *gauge) {
        for (int i = 0; i < 2000 && (gauge->isAnimating() || gauge->isFading()); ++i) wait(0.015);
        ASSERT_FALSE(gauge->isAnimating() || gauge->isFading()) << "the animations end";
    }
};
}  // namespace

TEST_F(GaugeTest, UnanimatedValuesShowFullOnlyAtTheMaximum) {
    auto gauge = makeRef<DiscSpaceGaugeView>(NSMakeRect(0, 0, 60, 60));
    gauge->setDoubleValue(100, false);
    EXPECT_EQ(gauge->fullImageAlpha(), 1);
    EXPECT_FALSE(gauge->isAnimating());
    gauge->setDoubleValue(40, false);
    EXPECT_EQ(gauge->fullImageAlpha(), 0);
    EXPECT_EQ(gauge->doubleValue(), 40);
}

TEST_F(GaugeTest, AnimatedChangeToTheMaximumEndsWithAHalfSecondFadeIn) {
    auto gauge = makeRef<DiscSpaceGaugeView>(NSMakeRect(0, 0, 60, 60));
    gauge->setDoubleValue(100);
    EXPECT_TRUE(gauge->isAnimating());
    for (int i = 0; i < 200 && gauge->isAnimating(); ++i) wait(0.03);
    EXPECT_EQ(gauge->doubleValue(), 100);
    ASSERT_TRUE(gauge->isFading());
    EXPECT_DOUBLE_EQ(gauge->fullFadeDuration(), 0.5);  // |1 - 0| x 0.5
    settle(gauge.get());
    EXPECT_EQ(gauge->fullImageAlpha(), 1);
    gauge->setDoubleValue(50);  // leaving the maximum fades the full look out
    EXPECT_TRUE(gauge->isFading());
    settle(gauge.get());
    EXPECT_EQ(gauge->fullImageAlpha(), 0);
    EXPECT_EQ(gauge->doubleValue(), 50);
}

TEST_F(GaugeTest, AfterAStallTheGaugeMovesAtMostThreeHundredthsPerTick) {
    auto gauge = makeRef<DiscSpaceGaugeView>(NSMakeRect(0, 0, 60, 60));
    gauge->setDoubleValue(100);  // span 1, duration 0.7 s
    mClock.clock().advance(0.5);  // the run loop stalls
    wait(0.03);
    EXPECT_NEAR(gauge->animationProgress(), 0.03, 1e-6);
    EXPECT_NEAR(gauge->doubleValue(), 100 * (0.5 - 0.5 * std::cos(0.03 * M_PI)), 1e-3);
    wait(0.03);
    EXPECT_NEAR(gauge->animationProgress(), 0.06, 1e-6);
}

TEST_F(GaugeTest, MaximumOfZeroShowsAnEmptyGaugeWithoutNaN) {
    auto window = makeWindow(NSMakeRect(100, 100, 60, 60));
    auto gauge = makeRef<DiscSpaceGaugeView>(NSMakeRect(0, 0, 60, 60));
    window->contentView()->addSubview(gauge);
    gauge->setMaxValue(0);
    gauge->setDoubleValue(50);
    settle(gauge.get());
    EXPECT_EQ(gauge->fraction(), 0);
    EXPECT_FALSE(std::isnan(gauge->doubleValue()));
    EXPECT_FALSE(std::isnan(gauge->fullImageAlpha()));
    gauge->setDoubleValue(0, false);
    gauge->setDoubleValue(0.0 / 1.0 + 7, false);
    EXPECT_EQ(gauge->fullImageAlpha(), 0);
    auto p = pixel(window.get(), NSMakePoint(30, 35));  // only the empty (white) disc
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[3], 255);
}

TEST_F(GaugeTest, ValueZeroShowsOnlyTheEmptyImageAndHalfShowsTheBar) {
    auto window = makeWindow(NSMakeRect(100, 100, 60, 60));
    auto gauge = makeRef<DiscSpaceGaugeView>(NSMakeRect(0, 0, 60, 60));
    window->contentView()->addSubview(gauge);
    auto p = pixel(window.get(), NSMakePoint(40, 40));
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[3], 255) << "value 0: white";
    gauge->setDoubleValue(50, false);  // clockwise from the top: the right half is the wedge
    p = pixel(window.get(), NSMakePoint(40, 30));
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 255) << "bar (blue) in the wedge";
    p = pixel(window.get(), NSMakePoint(20, 30));
    EXPECT_EQ(p[1], 255) << "empty (white) outside it";
    gauge->setDoubleValue(100, false);
    p = pixel(window.get(), NSMakePoint(20, 30));
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[3], 0) << "full (red) everywhere";
}

using BackgroundColorViewTest = ControlsTest;

TEST_F(BackgroundColorViewTest, InsetRectFillsTwoPointsInFromEveryEdge) {
    auto window = makeWindow(NSMakeRect(100, 100, 40, 30));
    window->setBackgroundColor(NSColor::whiteColor());
    auto view = makeRef<BackgroundColorView>(NSMakeRect(0, 0, 40, 30));
    view->setBackgroundColor(NSColor::blackColor());
    view->setInsetRect(NSMakeRect(2, 2, -2, -2));
    window->contentView()->addSubview(view);
    EXPECT_TRUE(NSEqualRects(view->fillRectForDirtyRect(view->bounds()), NSMakeRect(2, 2, 36, 26)));
    struct Case { NSPoint at; int red; } cases[] = {{{1, 1}, 255}, {{2, 2}, 0}, {{37, 27}, 0}, {{38, 28}, 255}, {{20, 29}, 255}};
    for (const auto &c : cases) EXPECT_EQ(pixel(window.get(), c.at)[1], c.red) << c.at.x << "," << c.at.y;
}

using ExtendedScrollViewTest = ControlsTest;

TEST_F(ExtendedScrollViewTest, SizesLeaveFourPointsForTheFocusRing) {
    NSSize base = NSScrollView::frameSizeForContentSize(NSMakeSize(100, 80), false, true, NSBezelBorder);
    NSSize ours = ExtendedScrollView::frameSizeForContentSize(NSMakeSize(100, 80), false, true, NSBezelBorder);
    EXPECT_EQ(ours.width, base.width + 4);
    EXPECT_EQ(ours.height, base.height + 4);
    NSSize content = ExtendedScrollView::contentSizeForFrameSize(ours, false, true, NSBezelBorder);
    EXPECT_EQ(content.width, 100 - 0);
    auto scroll = makeRef<ExtendedScrollView>(NSMakeRect(0, 0, 200, 150));
    scroll->tile();
    NSRect clip = scroll->contentView()->frame();
    auto plain = makeRef<NSScrollView>(NSMakeRect(0, 0, 200, 150));
    plain->tile();
    EXPECT_TRUE(NSEqualRects(clip, NSInsetRect(plain->contentView()->frame(), 2, 2)));
}

using SeparatorBarTest = ControlsTest;

TEST_F(SeparatorBarTest, DarkLineOnTopLightLineAtTheBottom) {
    auto window = makeWindow(NSMakeRect(100, 100, 50, 10));
    window->setBackgroundColor(NSColor::redColor());
    auto bar = makeRef<SeparatorBar>(NSMakeRect(0, 2, 50, 5));
    window->contentView()->addSubview(bar);
    struct Case { CGFloat y; int red, green; } cases[] = {
        {6, 102, 102}, {5, 255, 0}, {2, 239, 239}, {1, 255, 0},  // 0.3984375 -> 102, 0.9375 -> 239
    };
    for (const auto &c : cases) {
        auto p = pixel(window.get(), NSMakePoint(25, c.y));
        EXPECT_NEAR(p[1], c.red, 1) << c.y;
        EXPECT_NEAR(p[2], c.green, 1) << c.y;
    }
}

namespace {
class Rows : public NSObject, public NSTableViewDataSource {
public:
    NSInteger numberOfRowsInTableView(NSTableView *) override { return 10; }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) override {
        return NSString::stringWithFormat("row %ld", static_cast<long>(row));
    }
};
}  // namespace

using DividedTableViewTest = ControlsTest;

TEST_F(DividedTableViewTest, RowsAfterTheDividerMoveDownByTheGap) {
    auto rows = makeRef<Rows>();
    auto table = makeRef<DividedTableView>(NSMakeRect(0, 0, 200, 300));
    table->addTableColumn(makeRef<NSTableColumn>("c"_ns));
    table->setDataSource(rows.get());
    table->reloadData();
    NSRect base3 = table->NSTableView::rectOfRow(3);
    table->setDividerLocationAfterRow(2);
    table->setSpacingAboveLine(4, 1, 5, 0);
    EXPECT_EQ(table->dividerHeight(), 10);
    EXPECT_EQ(table->rectOfRow(3).origin.y, base3.origin.y + 10);
    EXPECT_EQ(table->rectOfRow(2).origin.y, table->NSTableView::rectOfRow(2).origin.y);
    NSRect r2 = table->rectOfRow(2);
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(5, NSMaxY(r2) + 3)), 2) << "a point in the gap";
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(5, NSMidY(table->rectOfRow(3)))), 3);
    EXPECT_EQ(table->rowAtPoint(NSMakePoint(5, NSMidY(r2))), 2);
    table->setTitle(NSAttributedString::attributedStringWithString("Title"_ns), 2, 6, 4);
    NSRect bar = table->dividerBarRect();
    EXPECT_EQ(bar.origin.y, NSMaxY(r2) + 4);
    EXPECT_EQ(bar.size.height, 1);
    EXPECT_GT(bar.origin.x, 10);
}

// The darkest or lightest pixel of a row against the row's commonest
// colour (its ground), as the luminance contrast ratio of the two
// ((L1 + 0.05) / (L2 + 0.05), sRGB channels made linear).
double luminance(const std::array<int, 4> &argb) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        const double c = argb[size_t(i) + 1] / 255.0;
        sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double strongestContrast(NSWindow *window, NSRect row) {
    window->display();
    CGImageRef image = window->copyBackingImage();
    const size_t h = CGImageGetHeight(image);
    std::map<std::array<int, 4>, int> counts;
    std::vector<std::array<int, 4>> pixels;
    for (int y = int(row.origin.y) + 1; y < int(NSMaxY(row)) - 1; ++y)
        for (int x = int(row.origin.x) + 1; x < int(NSMaxX(row)) - 1; ++x) {
            uint8_t argb[4] = {0, 0, 0, 0};
            KRImageGetPixelARGB(image, size_t(x), h - 1 - size_t(y), argb);
            pixels.push_back({argb[0], argb[1], argb[2], argb[3]});
            ++counts[pixels.back()];
        }
    CGImageRelease(image);
    const auto ground = std::max_element(counts.begin(), counts.end(),
                                         [](const auto &a, const auto &b) { return a.second < b.second; })->first;
    double best = 1;
    for (const auto &p : pixels) {
        const double a = luminance(p), b = luminance(ground);
        best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
    }
    return best;
}

// A theme list: the divided table with its names in the vertically centred
// cell, its first row selected in a key window. The selected name must read
// on the selection (contrast of at least 4.5 to 1), as the unselected ones do.
TEST_F(DividedTableViewTest, ASelectedThemeNameReadsOnTheSelection) {
    auto window = makeWindow(NSMakeRect(100, 100, 240, 300));
    auto rows = makeRef<Rows>();
    auto table = makeRef<DividedTableView>(NSMakeRect(0, 0, 240, 300));
    auto column = makeRef<NSTableColumn>("name"_ns);
    column->setWidth(230);
    auto cell = makeRef<VAlignedTextFieldCell>();
    cell->setFont(NSFont::fontWithName("Lucida Grande"_ns, 13));
    column->setDataCell(cell);
    table->addTableColumn(column);
    table->setRowHeight(20);
    table->setDataSource(rows.get());
    window->contentView()->addSubview(table);
    table->reloadData();
    table->selectRow(0, false);
    window->makeFirstResponder(table.get());
    const NSRect selected = table->convertRectToView(table->rectOfRow(0), nullptr);
    const NSRect plain = table->convertRectToView(table->rectOfRow(1), nullptr);
    EXPECT_GE(strongestContrast(window.get(), plain), 4.5) << "an unselected name";
    EXPECT_GE(strongestContrast(window.get(), selected), 4.5) << "the selected name";
}

using AboutViewTest = ControlsTest;

TEST_F(AboutViewTest, AClickEndsTheModalLoopAndTheVersionIsShown) {
    auto window = makeWindow(NSMakeRect(100, 100, 200, 100));
    auto about = makeRef<AboutView>(NSMakeRect(0, 0, 200, 100));
    auto version = makeRef<NSTextField>(NSMakeRect(0, 0, 100, 20));
    about->addSubview(version);
    about->mVersionText = version.get();
    window->contentView()->addSubview(about);
    about->awakeFromNib();
    EXPECT_TRUE(version->stringValue());
    about->appSwitchOut(nullptr);  // no modal loop: nothing happens
    screen()->scriptClick([&] { return static_cast<NSView *>(about.get()); }, "the about view");
    NSInteger code = NSApplication::sharedApplication()->runModalForWindow(window.get());
    EXPECT_EQ(code, NSModalResponseAbort);
    EXPECT_EQ(screen()->scriptFailure(), "");
}
