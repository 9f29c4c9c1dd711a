// The product views' art from the program's own resources: every image the
// views name is found at the size it was drawn at, and the views put it where
// their geometry says. The views are 1000 x 700 over pages of 400 x 300 on a
// background of (0.25, 0.5, 0.75); the positions below are worked out by hand
// in each test's comment.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "tests/Book/EditorTestSupport.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The window drawn once, read at window points (y up).
struct Snapshot {
    explicit Snapshot(NSWindow *window) {
        window->display();
        CGImageRef image = KRVirtualScreen::current()->copyWindowImage(window);
        pixels = KRImageARGBPixels(image);
        width = int(CGImageGetWidth(image));
        height = int(CGImageGetHeight(image));
        CGImageRelease(image);
    }
    booktest::Pixel at(int x, int y) const {
        const size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
        const uint32_t word = uint32_t(pixels[i]) | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]) << 16 |
                              uint32_t(pixels[i + 3]) << 24;
        return {int(word >> 16 & 255), int(word >> 8 & 255), int(word & 255)};
    }
    // Where along a row (or a column) from `from` to `to` the red is lowest.
    int darkestInRow(int y, int from, int to) const {
        int best = from;
        for (int x = from; x <= to; ++x)
            if (at(x, y).r < at(best, y).r) best = x;
        return best;
    }
    int darkestInColumn(int x, int from, int to) const {
        int best = from;
        for (int y = from; y <= to; ++y)
            if (at(x, y).r < at(x, best).r) best = y;
        return best;
    }
    // How many points of a row or column show the wire (dark and grey).
    int wireInRow(int y, int from, int to) const {
        int n = 0;
        for (int x = from; x <= to; ++x) n += wire(at(x, y));
        return n;
    }
    int wireInColumn(int x, int from, int to) const {
        int n = 0;
        for (int y = from; y <= to; ++y) n += wire(at(x, y));
        return n;
    }
    static bool wire(booktest::Pixel p) { return p.r < 120 && p.b < 140 && std::abs(p.r - p.b) < 30; }

    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

class EditorProductArt : public ::testing::Test, protected booktest::ProductViewStage {
protected:
    void SetUp() override {
        openStage("krt-productart");
        auto colours = NSArray::arrayWithObject(NSColor::colorWithDeviceRed(0.25, 0.5, 0.75, 1));
        NSUserDefaults::standardUserDefaults()->setObject(NSArchiver::archivedDataWithRootObject(colours),
                                                          "BackgroundColors"_ns);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->setObject(nullptr, "BackgroundColors"_ns);
        closeStage();
    }
    // Six pages of a project of the product in a view of the class, with its overlay.
    template <class View>
    View *stage(int code) {
        return ProductViewStage::stage<View>(code, 6, true);
    }
    // A project of the product that its stored form marks wire-bound.
    template <class View>
    View *stageWireBound(int code, int pages) {
        auto stored = NSMutableDictionary::dictionary();
        stored->setObject(NSNumber::numberWithBool(true), "WireBound"_ns);
        Ref<KRBook> book = KRBook::initWithDictionary(stored, false);
        return stageBook<View>(book, code, pages, true);
    }
};

}  // namespace

// Each name as a view asks for it, found in the resources at the size it was
// drawn at (the prompt's icon at the prompt's 64 x 64 icon frame).
TEST_F(EditorProductArt, EveryNamedImageIsFoundAtItsSize) {
    const struct {
        const char *name;
        CGFloat width, height;
    } rows[] = {
        {"book-gutterFill.tiff", 24, 8},
        {"wirebound-open.tiff", 24, 240},
        {"wirebound-closed.tiff", 16, 240},
        {"card-gutterFill.tiff", 8, 24},
        {"card-gutterFill-vertical.tiff", 24, 8},
        {"calendar-gutter-closed.tiff", 240, 12},
        {"calendar-gutterScale.tiff", 240, 12},
        {"calendar-edit-closed-bottom.tif", 240, 8},
        {"book-softcoverLarge_pages-closed.tiff", 410, 292},
        {"calendar-pages-open.pdf", 238, 332},
        {"book-hardcoverLarge_inside.tiff", 440, 330},
        {"book-hardcoverLarge_inside_branded.tiff", 440, 330},
        {"book-hardcoverLarge-thumbmask.tiff", 128, 96},
        {"NSApplicationIcon", 64, 64},
    };
    for (const auto &r : rows) {
        Ref<NSImage> image = NSImage::imageNamed(NSString::stringWithUTF8String(r.name));
        ASSERT_NE(image, nullptr) << r.name;
        EXPECT_EQ(image->size().width, r.width) << r.name;
        EXPECT_EQ(image->size().height, r.height) << r.name;
    }
}

// The large hard cover's thumbnail mask is opaque over the cover and clear in
// its rounded corners (radius 96 / 16 = 6).
TEST_F(EditorProductArt, TheThumbnailMaskShapesTheCover) {
    Ref<NSImage> mask = KRBookView::thumbnailCoverArtForProductType("HardcoverBook"_ns);
    ASSERT_NE(mask, nullptr);
    std::vector<uint8_t> p = KRImageARGBPixels(mask->cgImage());
    ASSERT_EQ(p.size(), size_t(128 * 96 * 4));
    auto alpha = [&](int x, int y) { return p[(size_t(y) * 128 + size_t(x)) * 4 + 3]; };
    for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 95}, {127, 95}})
        EXPECT_EQ(alpha(x, y), 0) << "corner " << x << "," << y;
    EXPECT_LT(alpha(1, 1), 64) << "the corner's curve";
    for (auto [x, y] : {std::pair{64, 48}, {64, 0}, {0, 48}, {127, 48}, {64, 95}})
        EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
}

// The open book, by hand: the simplex page at (93, 45), 813.333 x 610,
// s = 2.03333; the spine at x = 906.33 for a page that lays to the left
// (page 2), at x = 93 for one that lays to the right (page 3). The gutter
// (24 wide, darkest at its middle) straddles the spine 48.8 points wide. The
// spread: pages of 455 x 341.25 from x = 45, the spine at x = 500.
TEST_F(EditorProductArt, TheBookGutterIsDarkestAtTheFold) {
    stage<KRBookSimplexView>(7);
    const struct {
        NSInteger page;
        int spine;
    } cases[] = {{2, 906}, {3, 93}};
    for (const auto &c : cases) {
        select(c.page);
        Snapshot shot(mWindow.get());
        EXPECT_NEAR(shot.darkestInRow(350, c.spine - 40, c.spine + 40), c.spine, 1) << c.page;
        EXPECT_LT(shot.at(c.spine, 350).r, 200) << c.page;
        const int inside = c.spine + (c.page == 2 ? -12 : 12);
        EXPECT_LT(shot.at(c.spine, 350).r, shot.at(inside, 350).r) << "lighter away from the fold";
        EXPECT_LT(shot.at(inside, 350).r, 255) << c.page;
        EXPECT_EQ(shot.at(c.spine + (c.page == 2 ? -30 : 30), 350).r, 255) << "the page beyond the gutter";
    }
    mView->removeFromSuperview();
    stage<KRBookSpreadView>(7);
    select(2);
    Snapshot shot(mWindow.get());
    EXPECT_NEAR(shot.darkestInRow(350, 460, 540), 500, 1);
    EXPECT_LT(shot.at(500, 350).r, 200);
    EXPECT_EQ(shot.at(470, 350).r, 255);
}

// A wire-bound book: the open page's coil (24 x 240, rings every 12) straddles
// the spine at x = 906.33, 48.8 wide (881.9 to 930.7), its rings 30.5
// points apart down the page (45 to 655); the soft cover's coil (16 wide) straddles the cover's
// spine edge at x = 73 (the cover at (73, 30), 853.333 x 640, s = 2.13333),
// 34.1 wide (55.9 to 90.1).
TEST_F(EditorProductArt, AWireBoundBookShowsItsCoilAtTheSpine) {
    stageWireBound<KRBookSimplexView>(7, 6);
    ASSERT_TRUE(mBook->isWireBound());
    select(2);
    {
        Snapshot shot(mWindow.get());
        const int rings = shot.wireInColumn(903, 45, 655);  // just inside the spine
        EXPECT_GT(rings, 20) << "about 20 rings cross the fold";
        EXPECT_LT(rings, 400) << "with clear space between them";
        EXPECT_EQ(shot.wireInColumn(870, 45, 655), 0) << "beyond the coil";
    }
    mView->removeFromSuperview();
    stageWireBound<KRBookSoftCoverView>(7, 4);
    select(0);
    Snapshot shot(mWindow.get());
    const int rings = shot.wireInColumn(73, 31, 669);
    EXPECT_GT(rings, 20);
    EXPECT_LT(rings, 420);
    EXPECT_EQ(shot.wireInColumn(100, 31, 669), 0);
}

// The inside cover (code 6) on the simplex fit: P = (93, 45, 813.333, 610).
// The front flap (page 1) covers 695.4 from x = 93, leaving the board between
// 788.4 and 906.33; the back flap (page 4) covers from 210.93, leaving the
// board from 93, where the branded board's mark lies (x 0.04 to 0.12 and y
// 0.06 to 0.10 of P: 125.5 to 190.6 and 81.6 to 106).
TEST_F(EditorProductArt, TheInsideCoverShowsTheBoardBesideTheFlap) {
    stage<KRBookInsideCoverView>(6);
    select(1);
    {
        Snapshot shot(mWindow.get());
        const booktest::Pixel board = shot.at(860, 350);
        EXPECT_NEAR(board.r, 46, 6);
        EXPECT_NEAR(board.b, 107, 6);
    }
    select(4);
    {
        Snapshot shot(mWindow.get());
        EXPECT_NEAR(shot.at(110, 350).b, 107, 6) << "the board beside the back flap";
        EXPECT_GT(shot.at(158, 94).r, 170) << "the maker's mark of the branded board";
    }
    mBook->setIncludeZentaBranding(false);
    mView->setNeedsDisplay(true);
    Snapshot shot(mWindow.get());
    EXPECT_NEAR(shot.at(158, 94).r, 46, 6) << "no mark without the branding";
}

// The calendar cover (code 12): P = (73, 30, 853.333, 640). The binding
// (240 x 12) is stretched by k = 853.333 / 240 = 3.5556 and centred 8k =
// 28.44 below the top edge, at y = 641.6, 42.7 high; the closed pages show
// between x = 926.3 and 936.3; the base strip (240 x 8) lies under the page,
// 28.44 high from y = 1.6.
TEST_F(EditorProductArt, TheCalendarCoverShowsItsBindingPagesAndBase) {
    stage<KRCalendarCoverView>(12);
    select(0);
    Snapshot shot(mWindow.get());
    const int wire = shot.wireInRow(641, 73, 926);
    EXPECT_GT(wire, 20) << "rings across the top";
    EXPECT_LT(wire, 600);
    EXPECT_EQ(shot.wireInRow(600, 80, 920), 0) << "below the binding";
    const booktest::Pixel pages = shot.at(931, 350);
    EXPECT_GT(pages.r, 120) << "the paper of the closed pages";
    EXPECT_LT(pages.b + 3, pages.r) << "not the blue background";
    const booktest::Pixel base = shot.at(500, 15);
    EXPECT_NEAR(base.r, base.g, 8) << "a grey base, not the blue background";
    EXPECT_LT(base.r, 200);
}

// The calendar simplex view (code 3) on the book's fit: the upper page
// (page 1) at y = 45 has its binding (k = 813.333 / 240 = 3.389, 40.7 high)
// centred on its bottom edge, y = 45. The open calendar (code 12, by hand in
// the product view tests): pages of 440 x 330 at x = 280 meeting at y = 350,
// the picture from x = 238 to 761.6 behind them.
TEST_F(EditorProductArt, TheCalendarPagesShowTheirBindingAndTheOpenCalendar) {
    stage<KRCalendarSimplexView>(3);
    select(1);
    {
        Snapshot shot(mWindow.get());
        EXPECT_GT(shot.wireInRow(45, 93, 906), 20);
        EXPECT_EQ(shot.wireInRow(100, 100, 900), 0);
    }
    mView->removeFromSuperview();
    stage<KRCalendarSpreadView>(12);
    select(1);
    Snapshot shot(mWindow.get());
    EXPECT_GT(shot.wireInRow(350, 280, 720), 20) << "the binding where the pages meet";
    EXPECT_EQ(shot.wireInRow(500, 290, 710), 0);
    const booktest::Pixel board = shot.at(255, 350);
    EXPECT_NEAR(board.r, 102, 8) << "the open calendar beside the pages";
    EXPECT_NEAR(board.b, 112, 8);
}

// A folded card (code 4). Wide pages 400 x 300: the box 880 x 620 gives panel
// two 580.8 x 435.6; the panels together 911.2 wide from x = 44, the inside
// from 44 + 290.4 + 40 = 374.4 (floored 374), its fold down the middle at
// x = 664.4. Tall pages 300 x 400: the box 920 x 620 gives panel one 496.8 x
// 331.2 and panel two 425.93 x 567.9; together 962.7 wide from x = 18, y =
// 66; the inside from x = 554, its fold across the middle at y = 349.95.
TEST_F(EditorProductArt, AFoldedCardShowsItsFold) {
    KRCardThreePanelView *card = stage<KRCardThreePanelView>(4);
    select(1);
    {
        Snapshot shot(mWindow.get());
        EXPECT_NEAR(shot.darkestInRow(350, 620, 710), 664, 1);
        EXPECT_LT(shot.at(664, 350).r, 200);
        EXPECT_EQ(shot.at(620, 350).r, 255);
    }
    mBook->setBookSize(NSMakeSize(300, 400));
    card->resizePageViews(false);
    mView->setNeedsDisplay(true);
    Snapshot shot(mWindow.get());
    EXPECT_NEAR(shot.darkestInColumn(767, 300, 400), 350, 1);
    EXPECT_LT(shot.at(767, 350).r, 200);
    EXPECT_EQ(shot.at(767, 300).r, 255);
}
