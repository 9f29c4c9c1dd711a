// The alignment overlay over a book view: its guides sit where the page
// view's origin plus the drawing scale times the hint falls (by hand from
// the page view's frame and scale), draw in opaque blue on the window's
// picture, mark only the old and new guides for redisplay and never take a
// click.
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "tests/Book/EditorTestSupport.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using booktest::Pixel;

class EditorOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookoverlay", NSMakeSize(1024, 768)));
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 0, 400, 300));
        mView->setBackgroundColor(NSColor::colorWithDeviceRed(1, 1, 1, 1).get());
        mWindow->contentView()->addSubview(mView);
        mView->installOverlayView();
        // The page view at (50, 40), two view points a page point.
        mPage = makeRef<KRPageView>(NSMakeRect(50, 40, 200, 100));
        mPage->setLocalDrawingScale(2);
        mView->addSubview(mPage);
        mView->setCurrentPageView(mPage.get());
        mWindow->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        mPage = nullptr;
        mView = nullptr;
        mWindow->close();
        mWindow = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    KRBookOverlayView *overlay() { return mView->overlayView(); }
    // The window's pixel at a window point (y up).
    Pixel pixel(int x, int y) { return booktest::windowPixel(mWindow.get(), x, y); }
    static std::string text(Pixel p) {
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
    }
    static KRPageElementEdges edges(CGFloat left, CGFloat right, CGFloat top, CGFloat bottom) {
        KRPageElementEdges e;
        e.left = left;
        e.right = right;
        e.top = top;
        e.bottom = bottom;
        return e;
    }

    fixtures::VirtualScreenSession mSession;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRPageView> mPage;
};

// x = 50 + 2 x hint for left and right; y = 40 + 2 x hint for top and bottom.
TEST_F(EditorOverlayTest, GuidesCrossTheWholeOverlayAtTheScaledHint)
{
    const struct {
        KRPageElementEdges hints;
        int x, y;  // a blue pixel of the guide, -1 for none
        int clearX, clearY;  // a pixel beside it that is not blue
    } rows[] = {
        {edges(10, 0, 0, 0), 70, 5, 71, 5},
        {edges(10, 0, 0, 0), 70, 295, 69, 295},
        {edges(0, 60, 0, 0), 170, 150, 171, 150},
        {edges(0, 0, 25, 0), 3, 90, 3, 91},
        {edges(0, 0, 0, 5.5), 390, 51, 390, 52},
    };
    for (const auto &r : rows) {
        overlay()->drawAlignmentHints(r.hints);
        EXPECT_EQ(text(pixel(r.x, r.y)), "0,0,255") << r.x << "," << r.y;
        EXPECT_EQ(text(pixel(r.clearX, r.clearY)), "255,255,255") << r.clearX << "," << r.clearY;
    }
    overlay()->clearAlignmentHints();
    EXPECT_EQ(text(pixel(51, 5)), "255,255,255");
    EXPECT_EQ(text(pixel(3, 51)), "255,255,255");
}

TEST_F(EditorOverlayTest, AZeroHintHidesItsEdgeOnly)
{
    overlay()->drawAlignmentHints(edges(10, 0, 25, 0));
    EXPECT_EQ(text(pixel(70, 200)), "0,0,255");
    EXPECT_EQ(text(pixel(300, 90)), "0,0,255");
    EXPECT_EQ(text(pixel(50, 200)), "255,255,255") << "no right guide at the page's origin";
    EXPECT_EQ(text(pixel(300, 40)), "255,255,255") << "no bottom guide at the page's origin";
}

// Guides left 10 (x 70) then top 25 (y 90): the marked area is their union.
TEST_F(EditorOverlayTest, OnlyTheOldAndNewGuidesDrawAgain)
{
    mWindow->display();
    overlay()->drawAlignmentHints(edges(10, 0, 0, 0));
    EXPECT_TRUE(NSEqualRects(overlay()->invalidRect(), NSMakeRect(70, 0, 1, 300)))
        << NSStringFromRect(overlay()->invalidRect())->UTF8String();
    mWindow->display();
    overlay()->drawAlignmentHints(edges(0, 0, 25, 0));
    EXPECT_TRUE(NSEqualRects(overlay()->invalidRect(), NSMakeRect(0, 0, 400, 300)));
    mWindow->display();
    overlay()->clearAlignmentHints();
    EXPECT_TRUE(NSEqualRects(overlay()->invalidRect(), NSMakeRect(0, 90, 400, 1)))
        << NSStringFromRect(overlay()->invalidRect())->UTF8String();
    mWindow->display();
    overlay()->drawAlignmentHints(edges(0, 0, 0, 0));
    EXPECT_FALSE(overlay()->needsDisplay()) << "no guide before, none after";
    const KRPageElementEdges now = overlay()->currentAlignmentHints();
    EXPECT_EQ(now.left + now.right + now.top + now.bottom, 0);
}

TEST_F(EditorOverlayTest, AClickOnAGuideReachesThePageBelow)
{
    overlay()->drawAlignmentHints(edges(10, 0, 0, 0));
    EXPECT_EQ(overlay()->hitTest(NSMakePoint(70, 60)), nullptr);
    EXPECT_EQ(mView->hitTest(NSMakePoint(70, 60)), mPage.get());
    EXPECT_FALSE(overlay()->isOpaque());
}

// Without a current page view there is nowhere to put a guide.
TEST_F(EditorOverlayTest, WithoutACurrentPageNothingDraws)
{
    mView->setCurrentPageView(nullptr);
    overlay()->drawAlignmentHints(edges(10, 20, 30, 40));
    EXPECT_EQ(text(pixel(70, 5)), "255,255,255");
    EXPECT_EQ(text(pixel(5, 100)), "255,255,255");
}

}  // namespace
