// Export and movie-info controls: the column switching its enabled buttons
// to its tag (Shift only adds), the dot's and row's colours by value,
// highlight and enabled state, clicks passing through dots and no-click
// views, the movie-info button's tracking and strip, the dimmable field.
#include "ui/hud/widgets/ExportControls.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

using namespace hudtest;

namespace {

class ExportControlsTest : public ScreenTest {
protected:
    static void SetUpTestSuite() {
        // "glyph-sizeinfo": 3 columns of 10 × 10, red 10, 20, 30.
        std::vector<uint32_t> words;
        for (int row = 0; row < 10; ++row)
            for (int col = 0; col < 30; ++col) words.push_back(argb(255, 10 * (col / 10 + 1), 0, 0));
        makeArt("glyph-sizeinfo", 30, 10, words);
    }
    Ref<NSWindow> windowWith(NSView *view) {
        auto w = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        w->contentView()->addSubview(view);
        w->orderFront(nullptr);
        return w;
    }
};

}  // namespace

TEST_F(ExportControlsTest, ColumnSetsItsEnabledButtonsToTheTagOrShiftAddsThem) {
    struct Case {
        unsigned long flags;
        bool secondDisabled;
        std::vector<NSInteger> before, after;  // states of bits 1, 2, 4, 8
    } cases[] = {
        {0, false, {0, 1, 0, 1}, {1, 0, 1, 0}},
        {NSShiftKeyMask, false, {0, 1, 0, 1}, {1, 1, 1, 1}},
        {NSShiftKeyMask, false, {0, 0, 0, 0}, {1, 0, 1, 0}},
        {0, true, {0, 1, 0, 1}, {1, 1, 1, 0}},  // a disabled button is never changed
    };
    for (const Case &c : cases) {
        auto column = makeRef<ExportColumn>(NSMakeRect(0, 0, 20, 80));
        column->setTag(5);  // bits 1 and 4
        std::vector<Ref<NSButton>> buttons;
        for (int i = 0; i < 4; ++i) {
            buttons.push_back(makeRef<NSButton>(NSMakeRect(0, 0, 10, 10)));
            buttons.back()->setButtonType(NSSwitchButton);
            buttons.back()->setState(c.before[size_t(i)]);
        }
        buttons[1]->setEnabled(!c.secondDisabled);
        column->setButtons(buttons[0].get(), buttons[1].get(), buttons[2].get(), buttons[3].get());
        Ref<NSWindow> w = windowWith(column.get());
        screen()->click(NSMakePoint(110, 140), c.flags);
        KRVirtualScreen::drain();
        std::vector<NSInteger> after;
        for (auto &b : buttons) after.push_back(b->state());
        EXPECT_EQ(after, c.after) << c.flags;
        w->close();
    }
}

TEST_F(ExportControlsTest, DotColourByValueAndEnabled) {
    struct Case {
        float value;
        bool enabled;
        int alpha, red;  // premultiplied centre pixel
    } cases[] = {
        {1, true, 255, 41}, {1, false, 128, 21}, {0, true, 51, 0}, {0, false, 51, 0},
    };
    for (const Case &c : cases) {
        auto cell = makeRef<ExportDotCell>();
        cell->setFloatValue(c.value);
        cell->setEnabled(c.enabled);
        Canvas canvas(20, 20);
        cell->drawWithFrame(NSMakeRect(0, 0, 20, 20), nullptr);
        // The 8 × 8 oval at (6, floor(12 / 2) + 1 = 7).
        EXPECT_NEAR(canvas.alpha(10, 11), c.alpha, 1) << c.value << c.enabled;
        EXPECT_NEAR(canvas.red(10, 11), c.red, 1) << c.value << c.enabled;
        EXPECT_EQ(canvas.alpha(10, 5), 0);
        EXPECT_EQ(canvas.alpha(10, 16), 0);
        EXPECT_EQ(canvas.alpha(4, 11), 0);
    }
}

TEST_F(ExportControlsTest, RowCapsuleColours) {
    struct Case {
        bool enabled;
        float value;
        bool highlighted;
        CGFloat r, g, b, a;
    } cases[] = {
        {true, 1, false, 64, 164, 255, 0.2}, {true, 1, true, 64, 164, 255, 0.4}, {true, 0, true, 0, 0, 0, 0.2},
        {true, 0, false, 0, 0, 0, 0.05},     {false, 1, true, 0, 0, 0, 0.05},    {false, 0, false, 0, 0, 0, 0.05},
    };
    for (const Case &c : cases) {
        auto cell = makeRef<ExportRowCell>();
        cell->setEnabled(c.enabled);
        cell->setFloatValue(c.value);
        cell->setHighlighted(c.highlighted);
        Ref<NSColor> colour = cell->capsuleColor();
        EXPECT_NEAR(colour->redComponent() * 255, c.r, 0.01);
        EXPECT_NEAR(colour->greenComponent() * 255, c.g, 0.01);
        EXPECT_NEAR(colour->blueComponent() * 255, c.b, 0.01);
        EXPECT_NEAR(colour->alphaComponent(), c.a, 1e-6);
    }
    auto cell = makeRef<ExportRowCell>();
    Canvas canvas(40, 10);
    cell->drawWithFrame(NSMakeRect(0, 0, 40, 10), nullptr);
    EXPECT_NEAR(canvas.alpha(20, 5), 13, 1);  // 0.05 × 255
    EXPECT_EQ(canvas.alpha(0, 0), 0);         // the capsule's round end
}

TEST_F(ExportControlsTest, ClicksPassThroughDotsAndNoClickViews) {
    auto target = makeRef<NSButton>(NSMakeRect(0, 0, 300, 200));
    Ref<NSWindow> w = windowWith(target.get());
    std::vector<Ref<NSView>> views = {makeRef<ExportDot>(NSMakeRect(10, 10, 20, 20)),
                                      makeRef<NoClickImageView>(NSMakeRect(10, 10, 20, 20)),
                                      makeRef<NoClickTextField>(NSMakeRect(10, 10, 20, 20))};
    for (auto &v : views) {
        w->contentView()->addSubview(v);
        EXPECT_EQ(w->contentView()->hitTest(NSMakePoint(15, 15)), target.get()) << v->className()->UTF8String();
        v->removeFromSuperview();
    }
    w->close();
}

TEST_F(ExportControlsTest, MovieInfoButtonTracksItsScreenFrameAndShowsTheStrip) {
    auto button = makeRef<MovieInfoButton>(NSMakeRect(20, 30, 16, 16));
    Ref<NSWindow> w = windowWith(button.get());
    EXPECT_TRUE(sameRect(button->globalFrame(), NSMakeRect(120, 146, 16, 16)));
    w->display();
    EXPECT_NE(button->trackingTag(), 0);
    EXPECT_TRUE(sameRect(button->trackedFrame(), NSMakeRect(120, 146, 16, 16)));
    button->removeTrackingRect();
    EXPECT_EQ(button->trackingTag(), 0);
    EXPECT_TRUE(sameRect(button->trackedFrame(), NSZeroRect));

    // An empty string: 0 + 12 + 18 = 30 wide, 18 high, at the glyph square
    // centred on the frame grown by 1.
    auto strip = MovieInfoStrip::stripWithFrame(NSMakeRect(120, 146, 16, 16), nullptr);
    ASSERT_NE(strip->stripWindow(), nullptr);
    EXPECT_TRUE(sameRect(strip->stripWindow()->frame(), NSMakeRect(119, 145, 30, 18)));
    EXPECT_TRUE(strip->stripWindow()->isVisible());
    NSWindow *stripWindow = strip->stripWindow();
    strip->mouseExited(nullptr);
    EXPECT_FALSE(stripWindow->isVisible());
    w->close();
}

TEST_F(ExportControlsTest, MovieInfoGlyphAndStripDrawing) {
    auto cell = makeRef<MovieInfoButtonCell>();
    Canvas canvas(10, 10);
    cell->drawWithFrame(NSMakeRect(0, 0, 10, 10), nullptr);
    EXPECT_EQ(canvas.red(5, 5), 10);  // column 0

    auto strip = MovieInfoStrip::stripWithFrame(NSMakeRect(120, 146, 16, 16), nullptr);
    Canvas drawn(30, 18);
    strip->drawRect(strip->bounds());
    EXPECT_EQ(drawn.red(9, 9), 20);  // column 1 over (0, 0, 18, 18)
    EXPECT_EQ(drawn.at(24, 9), argb(255, 245, 245, 191));
    EXPECT_EQ(drawn.alpha(29, 0), 0);  // the capsule's round end
    strip->mouseExited(nullptr);
}

TEST_F(ExportControlsTest, DisabledDimmableFieldDrawsGreyWithoutItsBezel) {
    auto field = makeRef<TextFieldDimmable>(NSMakeRect(0, 0, 80, 20));
    field->setBezeled(true);
    field->setStringValue("text"_ns);
    auto *cell = kr_cast<TextFieldDimmableCell>(field->cell());
    ASSERT_NE(cell, nullptr);
    field->setTextColor(NSColor::blackColor());
    EXPECT_TRUE(cell->textColor()->isEqual(NSColor::blackColor()));
    field->setEnabled(false);
    EXPECT_TRUE(cell->textColor()->isEqual(NSColor::grayColor()));
    Canvas canvas(80, 20);
    cell->drawWithFrame(field->bounds(), field.get());
    EXPECT_EQ(canvas.alpha(0, 10), 0);  // no bezel at the edge
    EXPECT_TRUE(field->stringValue()->isEqual("text"_ns));
    field->setEnabled(true);
    EXPECT_TRUE(cell->textColor()->isEqual(NSColor::blackColor()));  // the value and colour as before
}
