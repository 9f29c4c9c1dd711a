// The scrolling overlay: its window over a view's rect, the dark rounded body,
// ellipsized lines, the favourite checkmark and the five rating symbols,
// drawn over an opaque white window and read back from the screen.
#include "ui/hud/windows/OverlayWindow.h"

#include "HUDTestSupport.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/Ellipsizer.h"

#include <gtest/gtest.h>

namespace {

// A flat test image in one colour.
Ref<NSImage> flatImage(NSSize size, const Ref<NSColor> &colour)
{
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->lockFocus();
    colour->setFill();
    NSBezierPath::fillRect(NSMakeRect(0, 0, size.width, size.height));
    image->unlockFocus();
    return image;
}

class CountingOverlayView : public OverlayView {
public:
    using OverlayView::OverlayView;
    void drawRect(NSRect dirty) override
    {
        ++draws;
        OverlayView::drawRect(dirty);
    }
    int draws = 0;
};

class OverlayWindowTest : public hudtest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        mStar = flatImage(NSMakeSize(24, 24), NSColor::redColor());
        mDot = flatImage(NSMakeSize(24, 24), NSColor::blueColor());
        mCheck = flatImage(NSMakeSize(40, 40), NSColor::greenColor());
        mStar->setName("slidectrl_star"_ns);
        mDot->setName("slidectrl_dot"_ns);
        mCheck->setName("HUD-Icon_Checkmark"_ns);
        mBackdrop = whiteBackdrop();
        mHost = makeRef<NSWindow>(NSMakeRect(200, 200, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mHost->setReleasedWhenClosed(false);
        mHost->setBackgroundColor(NSColor::whiteColor());
        mHost->orderFront(nullptr);
        mHost->display();
    }
    void TearDown() override
    {
        for (const Ref<NSImage> &image : {mStar, mDot, mCheck})
            image->setName(nullptr);
        ScreenTest::TearDown();
    }
    // An overlay of 200 x 100 at (300, 300) on the screen.
    Ref<OverlayWindow> overlay()
    {
        Ref<OverlayWindow> w = OverlayWindow::showForRect(NSMakeRect(100, 100, 200, 100), mHost->contentView());
        w->display();
        return w;
    }
    // The screen's pixel at a point of the overlay view (flipped: y from its top).
    hudtest::Pixel at(CGFloat x, CGFloat yFromTop) { return hudtest::screenPixel(int(300 + x), int(300 + 99 - yFromTop)); }

    Ref<NSImage> mStar, mDot, mCheck;
    Ref<NSWindow> mBackdrop, mHost;
};

TEST_F(OverlayWindowTest, FloatsOverTheViewsRectAtTheStatusLevelWithoutShadowOrKeyStatus)
{
    Ref<OverlayWindow> w = overlay();
    EXPECT_TRUE(NSEqualRects(w->frame(), NSMakeRect(300, 300, 200, 100)));
    EXPECT_EQ(w->level(), CGWindowLevelForKey(kCGStatusWindowLevelKey));
    EXPECT_FALSE(w->canBecomeKeyWindow());
    EXPECT_FALSE(w->canBecomeMainWindow());
    EXPECT_FALSE(w->hasShadow());
    EXPECT_FALSE(w->isOpaque());
    ASSERT_NE(w->overlayView(), nullptr);
    EXPECT_TRUE(NSEqualRects(w->overlayView()->frame(), NSMakeRect(0, 0, 200, 100)));
    w->close();
}

TEST_F(OverlayWindowTest, AnEmptyLabelShowsOnlyTheDarkRoundedBody)
{
    Ref<OverlayWindow> w = overlay();
    w->setLabel(NSArray::array());
    w->display();
    EXPECT_EQ(w->overlayView()->shownText()->length(), 0u);
    // Black at 0.75 over white: 255 x 0.25.
    hudtest::Pixel centre = at(100, 50);
    EXPECT_NEAR(centre.r, 64, 1);
    EXPECT_NEAR(centre.g, 64, 1);
    // The corner lies outside the 15-point rounding: the white window shows.
    EXPECT_EQ(at(0, 0).r, 255);
    EXPECT_NEAR(at(15, 1).r, 64, 1);
    w->close();
}

TEST_F(OverlayWindowTest, LinesAreEllipsizedToTheBodyLessItsMarginsAndTheFirstOfTwoIsSmaller)
{
    Ref<OverlayWindow> w = overlay();
    OverlayView *view = w->overlayView();
    Ref<NSString> longLine = "An event with a name far too long for the overlay"_ns;
    ASSERT_GT(OverlayView::largeStringWidth(longLine), 164);
    view->setLabel(longLine, nullptr);
    Ref<NSString> shown = view->shownText()->string();
    EXPECT_LT(shown->length(), longLine->length());
    EXPECT_LE(OverlayView::largeStringWidth(shown), 164 + 0.5);

    view->setLabel("June"_ns, "2007"_ns);
    EXPECT_TRUE(view->shownText()->string()->isEqualToString("June\n2007"_ns));
    auto fontAt = [&](NSUInteger i) {
        return kr_cast<NSFont>(view->shownText()->attributeAtIndex(NSFontAttributeName.str(), i, nullptr));
    };
    EXPECT_EQ(fontAt(0)->pointSize(), 24);
    EXPECT_EQ(fontAt(5)->pointSize(), 30);
    EXPECT_LT(OverlayView::smallStringWidth("June"_ns), OverlayView::largeStringWidth("June"_ns));
    w->close();
}

TEST_F(OverlayWindowTest, StarModeShowsTheRatingAsStarsThenDots)
{
    struct Case {
        const char *text;
        int stars;
    } cases[] = {{"3", 3}, {"0", 0}, {"no digits", 0}, {"7", 5}, {"rated 2 of 5", 2}};
    Ref<OverlayWindow> w = overlay();
    w->setStarMode(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        w->setLabel(NSSTR(c.text), nullptr);
        w->display();
        // Symbol i starts at 100 - 2.5 x 14 + (i - 1) x 14 - 5; the next covers
        // all but its first 14 points.
        for (int i = 1; i <= 5; ++i) {
            hudtest::Pixel p = at(65 + (i - 1) * 14 + 2, 50);
            if (i <= c.stars)
                EXPECT_TRUE(p.r == 255 && p.b == 0) << "symbol " << i;
            else
                EXPECT_TRUE(p.b == 255 && p.r == 0) << "symbol " << i;
        }
    }
    EXPECT_EQ(OverlayView::ratingOfText("none"_ns), -1);
    EXPECT_EQ(OverlayView::ratingOfText("-2"_ns), -2);
    w->close();
}

TEST_F(OverlayWindowTest, TheFavouriteKeywordAloneShowsTheCheckmark)
{
    Ref<OverlayWindow> w = overlay();
    w->setLabel("_Favorite_"_ns, nullptr);
    w->display();
    hudtest::Pixel centre = at(100, 50);
    EXPECT_TRUE(centre.g == 255 && centre.r == 0 && centre.b == 0);
    w->setLabel("_Favorite_"_ns, "2007"_ns);
    w->display();
    centre = at(100, 50);
    EXPECT_FALSE(centre.g == 255 && centre.r == 0 && centre.b == 0);
    w->close();
}

TEST_F(OverlayWindowTest, TheSameLinesAgainDoNotRedraw)
{
    auto view = makeRef<CountingOverlayView>(NSMakeRect(0, 0, 200, 100));
    mHost->contentView()->addSubview(view);
    view->setLabel("June"_ns, "2007"_ns);
    const int draws = view->draws;
    EXPECT_GT(draws, 0);
    view->setLabel(NSSTR("June"), NSSTR("2007"));
    EXPECT_EQ(view->draws, draws);
    view->setLabel("July"_ns, "2007"_ns);
    EXPECT_GT(view->draws, draws);
    EXPECT_GT(OverlayWindow::maxMonthWidth(), 0);
}

}  // namespace
