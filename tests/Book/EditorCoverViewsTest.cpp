// A book's cover views in a 1000 x 700 view with pages of 400 x 300: by hand
// the box 940 x 640 takes the page at its height, 853.333 x 640, s = 2.13333,
// at (73, 30). The hard cover's dust-jacket spine edge (art 6 wide, red) lies
// along the page's left edge over 12.8 points and its flap edge (8 wide,
// blue) from 853.333 - 6s = 840.53 on, both mirrored on the back cover; the
// soft cover's spine edge (8 wide, green) takes half its width, 8.53 points.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "tests/Book/EditorTestSupport.h"

#include "platform/AppKit/NSWindow.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string rectText(NSRect r) { return NSStringFromRect(r)->UTF8String(); }

class EditorCoverViews : public ::testing::Test, protected booktest::ProductViewStage {
protected:
    void SetUp() override { openStage("krt-coverviews"); }
    void TearDown() override { closeStage(); }
    // Four pages in a view of the class.
    template <class View>
    View *stage(int code) {
        return ProductViewStage::stage<View>(code, 4, false);
    }
    booktest::Pixel at(int x) { return booktest::windowPixel(mWindow.get(), x, 350); }
    static bool red(booktest::Pixel p) { return p.r > 150 && p.g < 80 && p.b < 80; }
    static bool blue(booktest::Pixel p) { return p.b > 150 && p.r < 80 && p.g < 80; }
    static bool green(booktest::Pixel p) { return p.g > 100 && p.r < 80 && p.b < 80; }
};

}  // namespace

TEST_F(EditorCoverViews, TheCoverIsFittedWithSixtyPointsAround) {
    for (int code : {6, 7}) {
        KRBookView *view = code == 6 ? static_cast<KRBookView *>(stage<KRBookHardCoverView>(code))
                                     : stage<KRBookSoftCoverView>(code);
        select(0);
        SCOPED_TRACE(code);
        ASSERT_EQ(view->pageViews().size(), 1u);
        EXPECT_EQ(view->pageViews()[0]->page(), mBook->pageAtIndex(0));
        EXPECT_EQ(rectText(view->spreadRect()), rectText(NSMakeRect(73, 30, 853.33337f, 640)));
        EXPECT_EQ(rectText(view->pageViews()[0]->frame()), rectText(view->spreadRect()));
        EXPECT_NEAR(view->drawingScale(), 853.33333 / 400, 1e-5);
        view->removeFromSuperview();
    }
}

TEST_F(EditorCoverViews, TheHardCoverDrawsTheJacketsEdgesMirroredOnTheBack) {
    stage<KRBookHardCoverView>(6);
    select(0);
    EXPECT_TRUE(red(at(76))) << "the spine edge along the front's left edge";
    EXPECT_FALSE(red(at(90)));
    EXPECT_TRUE(blue(at(920))) << "the flap edge along its right edge";
    EXPECT_FALSE(blue(at(905)));
    select(3);
    EXPECT_TRUE(red(at(922))) << "the back cover's spine edge on its right";
    EXPECT_TRUE(blue(at(78))) << "and its flap edge on its left";
    EXPECT_FALSE(red(at(76)));
}

// Without a theme there is no dust jacket: the page shows the board only,
// 495 x 459 page units centred on the 400 x 300 page.
TEST_F(EditorCoverViews, AHardCoverWithoutADustJacketClipsItsPageToTheBoard) {
    KRBookHardCoverView *hard = stage<KRBookHardCoverView>(6);
    const CGRect clip = hard->clipRect();
    EXPECT_FLOAT_EQ(clip.origin.x, -47.5f);
    EXPECT_FLOAT_EQ(clip.origin.y, -79.5f);
    EXPECT_FLOAT_EQ(clip.size.width, 495);
    EXPECT_FLOAT_EQ(clip.size.height, 459);
    hard->removeFromSuperview();
    KRBookPhotowrapCoverView *wrap = stage<KRBookPhotowrapCoverView>(6);
    EXPECT_TRUE(CGRectIsNull(wrap->clipRect()));
}

// The extra-large book's cover sized for its sheet keeps the sheet's ratio:
// the box 940 x 640 at 1.2861558 takes 823.14 x 640, s = 823.14 / 928.764.
TEST_F(EditorCoverViews, TheExtraLargeCoverSheetKeepsItsOwnRatio) {
    KRBookPhotowrapCoverView *wrap = stage<KRBookPhotowrapCoverView>(15);
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(NSNumber::numberWithBool(true), "SizedForCover"_ns);
    Ref<KRPage> sheet = KRPage::initWithDictionary(stored, mBook.get());
    ASSERT_TRUE(sheet->sizedForCover());
    mBook->addPage(sheet, 0);
    select(0);
    const double width = 640 * 1.2861558;
    EXPECT_NEAR(wrap->spreadRect().size.width, width, 1e-2);
    EXPECT_NEAR(wrap->spreadRect().size.height, 640, 1e-3);
    EXPECT_NEAR(wrap->drawingScale(), width / 928.764, 1e-5);
    // Not sized for the cover: the project's own page.
    select(1);
    EXPECT_EQ(rectText(wrap->spreadRect()), rectText(NSMakeRect(73, 30, 853.33337f, 640)));
}

TEST_F(EditorCoverViews, TheSoftCoverShowsHalfItsSpineEdge) {
    stage<KRBookSoftCoverView>(7);
    select(0);
    EXPECT_TRUE(green(at(77)));
    EXPECT_FALSE(green(at(84)));
    select(3);
    EXPECT_TRUE(green(at(922)));
    EXPECT_FALSE(green(at(77)));
}
