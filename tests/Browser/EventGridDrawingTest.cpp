// The events grid's painting, read back from a canvas: at 800 points and
// 128-point tiles (4 columns, outset 36, cells 200 x 190) tile 5 stands at
// (236, 208, 128, 128). Its cell image is drawn 15 points around the tile;
// the plain frame art (control-art's flat (0.20, 0.40, 0.80) ring) covers
// the 10 points around the tile and the tile's outer 2: x 226..237 and
// 362..373, y 198..209 and 334..345. A selected tile shows the ring's
// hairline one point inside the tile (x 237) and the inner band at
// 234..235. The background is 38/255 grey. The photos of these events have
// no thumbnail files, so the tiles show the background inside the art.
#include "EventGridTestSupport.h"

#include "tests/Browser/PhotoViewerTestSupport.h"

#include "Utils/StringUtil.h"
#include "model/KRRoll.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

using namespace evgrid;

namespace {

using Canvas = pvtest::FlippedCanvas<800, 478>;

int channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xff); }

void expectRGB(uint32_t rgb, int r, int g, int b, const std::string &what) {
    EXPECT_NEAR(channel(rgb, 16), r, 3) << what;
    EXPECT_NEAR(channel(rgb, 8), g, 3) << what;
    EXPECT_NEAR(channel(rgb, 0), b, 3) << what;
}

constexpr int kArt[3] = {51, 102, 204};  // (0.20, 0.40, 0.80)
constexpr int kGround = 38;

class EventGridDrawingTest : public EventGridTest {
protected:
    void SetUp() override {
        EventGridTest::SetUp();
        grid->setSizeIncrement(0);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("EventReflections"_ns);
        events(7);
    }
    void paint(Canvas &canvas) {
        (void)canvas;
        grid->drawRect(grid->bounds());
    }
};

}  // namespace

TEST_F(EventGridDrawingTest, APlainTileShowsItsFrameArtTenPointsAroundTheTileOnTheBackground) {
    Canvas canvas;
    paint(canvas);
    const int mid = 272;
    // The art (226..373 across) is a thin ring 9 points in from its edge.
    for (int x : {235, 237, 362, 364}) expectRGB(canvas.at(x, mid), kArt[0], kArt[1], kArt[2], "art at x " + std::to_string(x));
    for (int y : {207, 209, 334, 336}) expectRGB(canvas.at(245, y), kArt[0], kArt[1], kArt[2], "art at y " + std::to_string(y));
    // The art rings the tile; inside it the tile is the photo's, and these have none.
    for (int x : {238, 300, 361}) expectRGB(canvas.at(x, mid), kGround, kGround, kGround, "tile at x " + std::to_string(x));
    for (int x : {225, 226, 234, 365, 373, 374})
        expectRGB(canvas.at(x, mid), kGround, kGround, kGround, "background at x " + std::to_string(x));
    expectRGB(canvas.at(300, 197), kGround, kGround, kGround, "background above the art");
    expectRGB(canvas.at(300, 206), kGround, kGround, kGround, "background above the ring");
    // The first tile of the first row, (36, 18): its art starts at 26, its ring at 35.
    expectRGB(canvas.at(35, 80), kArt[0], kArt[1], kArt[2], "tile 0's art");
    expectRGB(canvas.at(34, 80), kGround, kGround, kGround, "left of tile 0's art");
}

TEST_F(EventGridDrawingTest, ASelectedTileShowsTheRingInsteadOfTheArt) {
    grid->selectCell(grid->cellAtIndex(5), true, false);
    Canvas canvas;
    paint(canvas);
    const int mid = 272;
    expectRGB(canvas.at(237, mid), 64, 64, 64, "hairline");
    // The inner band half way down the shading (y 203..341 of the view, as the
    // cell image is drawn flipped: yellow at the top).
    const double t = (mid + 0.5 - 203) / 138;
    const auto mix = [t](double a, double b) { return int(std::lround((a + t * (b - a)) * 255)); };
    expectRGB(canvas.at(234, mid), mix(0.98, 0.94), mix(0.86, 0.61), mix(0.38, 0.09), "inner band");
    expectRGB(canvas.at(226, mid), kGround, kGround, kGround, "no frame art around a selected tile");
    EXPECT_GT(channel(canvas.at(234, 215), 8), channel(canvas.at(234, 330), 8)) << "yellow at the top, orange below";
}

TEST_F(EventGridDrawingTest, BlackEventPaintsABlackBackground) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "black event"_ns);
    Canvas canvas;
    paint(canvas);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("black event"_ns);
    expectRGB(canvas.at(234, 272), 0, 0, 0, "black");
    expectRGB(canvas.at(235, 272), kArt[0], kArt[1], kArt[2], "the art stays");
}

TEST_F(EventGridDrawingTest, TheFrameImagesAreMadeOncePerTileSize) {
    Canvas canvas;
    paint(canvas);
    CGImageRef first = grid->unselectedFrameImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CGImageGetWidth(first), 158u);
    paint(canvas);
    EXPECT_EQ(grid->unselectedFrameImage(), first) << "kept while the size stays";
    grid->setSizeIncrement(100);
    grid->setFrame(NSMakeRect(0, 0, 800, 0));
    paint(canvas);
    ASSERT_NE(grid->unselectedFrameImage(), nullptr);
    EXPECT_EQ(CGImageGetWidth(grid->unselectedFrameImage()), 270u) << "made again at 240";
}

TEST_F(EventGridDrawingTest, CellImagesGoIntoTheRenderCacheByVariant) {
    Canvas canvas;
    paint(canvas);
    DayRange *cell = grid->cellAtIndex(5);
    ASSERT_TRUE(cell && cell->photos && cell->photos->count() > 0);
    const RenderCacheKey key = RenderCacheKey(cell->photos->photoAtIndex(cell->keyIndex)->key());
    CGImageRef image = nullptr;
    uint8_t low = 1;
    ASSERT_TRUE(grid->renderCache()->getImage(key, 0, &image, &low)) << "plain, filling the square: slot 0";
    EXPECT_EQ(low, 0);
    EXPECT_EQ(CGImageGetWidth(image), 158u);
    EXPECT_FALSE(grid->renderCache()->getImage(key, 2, &image, &low)) << "not drawn selected yet";
    grid->selectCell(cell, true, false);
    paint(canvas);
    EXPECT_TRUE(grid->renderCache()->getImage(key, 2, &image, &low)) << "selected: slot 2";
}

TEST_F(EventGridDrawingTest, ATileSizeChangeDrawsTheCellImagesAgainAtTheNewSize) {
    Canvas canvas;
    paint(canvas);
    DayRange *cell = grid->cellAtIndex(0);
    const RenderCacheKey key = RenderCacheKey(cell->photos->photoAtIndex(cell->keyIndex)->key());
    CGImageRef image = nullptr;
    uint8_t low = 1;
    ASSERT_TRUE(grid->renderCache()->getImage(key, 0, &image, &low));
    EXPECT_EQ(CGImageGetWidth(image), 158u);
    grid->setSizeIncrement(100);
    EXPECT_FALSE(grid->renderCache()->getImage(key, 0, &image, &low)) << "the old size is gone";
    grid->setFrame(NSMakeRect(0, 0, 800, 0));
    grid->scrollPoint(NSZeroPoint);  // the size change kept the middle cell in sight
    paint(canvas);
    ASSERT_TRUE(grid->renderCache()->getImage(key, 0, &image, &low));
    EXPECT_EQ(CGImageGetWidth(image), 270u) << "240 and 15 on each side";
}

TEST_F(EventGridDrawingTest, ScrollingDrawsLowResolutionAndOneFullFrameFollowsAQuarterSecondLater) {
    grid->setActiveScrolling(true);
    Canvas canvas;
    paint(canvas);
    EXPECT_TRUE(grid->backfillArmed());
    DayRange *cell = grid->cellAtIndex(0);
    const RenderCacheKey key = RenderCacheKey(cell->photos->photoAtIndex(cell->keyIndex)->key());
    CGImageRef image = nullptr;
    uint8_t low = 0;
    ASSERT_TRUE(grid->renderCache()->getImage(key, 0, &image, &low));
    EXPECT_EQ(low, 1) << "rendered in the low-resolution pass";
    NSRunLoop::runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(grid->hiresOverride()) << "not before a quarter second";
    EXPECT_TRUE(grid->backfillArmed());
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return grid->hiresOverride(); }, 5));
    EXPECT_FALSE(grid->backfillArmed());
    paint(canvas);
    EXPECT_FALSE(grid->hiresOverride()) << "the full frame ends the override";
    EXPECT_FALSE(grid->backfillArmed()) << "a full frame arms nothing";
    ASSERT_TRUE(grid->renderCache()->getImage(key, 0, &image, &low));
    EXPECT_EQ(low, 0) << "drawn again in full quality";
    grid->setActiveScrolling(false);
}

TEST_F(EventGridDrawingTest, CountBadgesByDigits) {
    const struct {
        int64_t count;
        const char *art;
    } cases[] = {{0, nullptr}, {1, nullptr}, {7, "countBadge1&2"}, {99, "countBadge1&2"}, {100, "countBadge3"},
                 {9999, "countBadge4"}, {12345, "countBadge5"}, {int64_t(1) << 40, "countBadge5"}};
    for (const auto &c : cases) {
        const char *art = KREventView::badgeArtForCount(c.count);
        EXPECT_EQ(std::string(art ? art : "(none)"), std::string(c.art ? c.art : "(none)")) << c.count;
    }
}

TEST_F(EventGridDrawingTest, ASelectedEventOfADefaultNameIsUntitledAndAnUnselectedOneShowsItsName) {
    DayRange *cell = grid->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    KRRoll *event = mStore->rollForKey(cell->key);
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(event->hasDefaultName());
    bool untitled = false;
    Ref<NSString> selected = grid->labelForDay(cell, false, true, &untitled);
    EXPECT_TRUE(untitled);
    EXPECT_EQ(std::string(selected->UTF8String()), "Untitled Event");
    Ref<NSString> plain = grid->labelForDay(cell, false, false, &untitled);
    EXPECT_FALSE(untitled);
    EXPECT_EQ(std::string(plain->UTF8String()), std::string(event->displayName(false, true)->UTF8String()));
    EXPECT_EQ(grid->labelForDay(nullptr, false, true, nullptr)->length(), 0u) << "no event: the empty date";
}

// The count bar's outline under tile 5 (photo rect (236, 208, 128, 128)):
// the text's size grown by 30 across and 6 down, centred in the count bar's
// rect, the bar drawn only while "MagnifyPref" is on.
TEST_F(EventGridDrawingTest, TheCountBarIsTheTextGrownBy15And3CentredInTheBarsRect) {
    const NSRect P = NSMakeRect(236, 208, 128, 128);
    auto text = NSAttributedString::attributedStringWithString("Show Photos"_ns, nullptr);
    const NSSize t = text->size();
    const NSRect D = grid->detailRectForPhotoRect(P);
    const NSRect bar = grid->bezierPathForPhotoRect(P, text)->bounds();
    EXPECT_NEAR(bar.size.width, t.width + 30, 0.01);
    EXPECT_NEAR(bar.size.height, t.height + 6, 0.01);
    EXPECT_NEAR(NSMidX(bar), NSMidX(D), 0.01);
    EXPECT_NEAR(NSMidY(bar), NSMidY(D), 0.01);
    // Selected, with the bar: the bar's middle is darkened over the tile's art.
    grid->selectCell(grid->cellAtIndex(5), true, false);
    Canvas plain;
    paint(plain);
    NSUserDefaults::standardUserDefaults()->setBool(true, "MagnifyPref"_ns);
    Canvas barred;
    paint(barred);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("MagnifyPref"_ns);
    const NSRect d = grid->detailRectForPhotoRect(P);
    const int x = int(NSMinX(d)) + 3, y = int(NSMidY(d));
    EXPECT_NE(plain.at(x, y), barred.at(x, y)) << "the bar is drawn only with MagnifyPref";
}

// The text under a tile stays laid out from frame to frame; what changes in
// between shows in the next frame all the same. Tile 5's text band (cell x
// 200..399, from the tile's bottom at 336 to the cell's at 380) is compared
// with what a new view, which has drawn nothing before, draws in the same
// state.
namespace {

using Band = std::vector<uint32_t>;

Band textBand(const Canvas &canvas) {
    Band band;
    for (int y = 336; y < 380; ++y)
        for (int x = 200; x < 400; ++x) band.push_back(canvas.at(x, y));
    return band;
}

class EventGridNextFrameTest : public EventGridDrawingTest {
protected:
    Band drawnBand() {
        Canvas canvas;
        paint(canvas);
        return textBand(canvas);
    }
    // Tile 5's band as a new view draws it, with tile 5 selected when asked.
    Band freshBand(bool selected) {
        auto fresh = makeRef<KREventView>(NSMakeRect(0, 0, 800, 478));
        scroll->setDocumentView(fresh);
        fresh->setSizeIncrement(0);
        fresh->_getCurrentPhotos();
        fresh->setFrame(NSMakeRect(0, 0, 800, 0));
        if (selected) fresh->selectCell(fresh->cellAtIndex(5), true, false);
        Canvas canvas;
        fresh->drawRect(fresh->bounds());
        Band band = textBand(canvas);
        scroll->setDocumentView(grid);
        return band;
    }
    KRRoll *eventOfTile5() { return mStore->rollForKey(grid->cellAtIndex(5)->key); }
};

}  // namespace

TEST_F(EventGridNextFrameTest, ANewTitleShowsInTheNextFrame) {
    const Band before = drawnBand();
    EXPECT_EQ(before, freshBand(false)) << "the same text with and without a frame before";
    mStore->beginWriteTransaction();
    eventOfTile5()->setName("Harbour walk"_ns);
    mStore->endTransaction();
    const Band after = drawnBand();
    EXPECT_NE(after, before) << "the new title is drawn";
    EXPECT_EQ(after, freshBand(false));
}

TEST_F(EventGridNextFrameTest, ANewDateShowsInTheNextFrame) {
    grid->selectCell(grid->cellAtIndex(5), true, false);
    const Band before = drawnBand();
    KRRoll *event = eventOfTile5();
    mStore->beginWriteTransaction();
    // Its photo, 150, dated day 150000: a day later, still between its neighbours.
    event->photoAtIndex(0)->setPhotoDate(150001 + 8.0 / 24, true);
    event->invalidateDateRange();
    mStore->endTransaction();
    const Band after = drawnBand();
    EXPECT_NE(after, before) << "the selected tile's date line shows the new date";
    EXPECT_EQ(after, freshBand(true));
}

TEST_F(EventGridNextFrameTest, ASelectionShowsInTheNextFrameAndSoDoesItsEnd) {
    const Band plain = drawnBand();
    grid->selectCell(grid->cellAtIndex(5), true, false);
    const Band selected = drawnBand();
    EXPECT_NE(selected, plain) << "untitled, dimmed, with the date line";
    EXPECT_EQ(selected, freshBand(true));
    grid->selectNone();
    EXPECT_EQ(drawnBand(), plain) << "the plain title again";
}

// An event of two photos (keys 300 and 301, the last tile, 7): the frame
// after a new key photo draws that photo's cell image.
TEST_F(EventGridNextFrameTest, ANewKeyPhotoShowsInTheNextFrame) {
    KRRoll *event = this->event(17, 300, 2);
    layOut();
    ASSERT_EQ(grid->cellAtIndex(7)->key, 17u);
    CGImageRef image = nullptr;
    uint8_t low = 0;
    drawnBand();
    EXPECT_TRUE(grid->renderCache()->getImage(RenderCacheKey(300), 0, &image, &low));
    EXPECT_FALSE(grid->renderCache()->getImage(RenderCacheKey(301), 0, &image, &low));
    mStore->beginWriteTransaction();
    event->setKeyPhotoKey(301);
    mStore->endTransaction();
    grid->_getCurrentPhotos();  // as the event's change message has it
    drawnBand();
    EXPECT_TRUE(grid->renderCache()->getImage(RenderCacheKey(301), 0, &image, &low)) << "the new key photo is drawn";
}

// 40 events in rows of 4, 190 points high: a frame over the first 478 points
// meets rows 0 to 2 and renders cells 0 to 11 only; scrolled to 760, rows 4
// to 6 (y 760 to 1330): cells 16 to 27.
TEST_F(EventGridNextFrameTest, OnlyTheRowsTheVisibleRectMeetsAreDrawn) {
    for (int k = 7; k < 40; ++k) event(10 + uint32_t(k), 100 + 10 * uint32_t(k), 1);
    layOut();
    ASSERT_EQ(grid->cellCount(), 40);
    const auto rendered = [&](int32_t i) {
        const DayRange *cell = grid->cellAtIndex(i);
        CGImageRef image = nullptr;
        uint8_t low = 0;
        return grid->renderCache()->getImage(RenderCacheKey(cell->photos->photoAtIndex(cell->keyIndex)->key()), 0,
                                             &image, &low);
    };
    drawnBand();
    for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(rendered(i), i < 12) << "cell " << i;
    grid->scrollPoint(NSMakePoint(0, 760));
    ASSERT_EQ(NSMinY(grid->visibleRect()), 760);
    Canvas canvas;
    grid->drawRect(grid->visibleRect());
    for (int32_t i = 12; i < 40; ++i) EXPECT_EQ(rendered(i), i >= 16 && i < 28) << "cell " << i;
}

// A frame lays the selected tile 5's cell image (its render cache copy,
// 158 x 158 at (221, 193)) pixel for pixel over the 38 grey ground, rows
// from the top as the tile shows them: each canvas pixel is the image's
// premultiplied pixel over the ground, computed here channel by channel.
// Rows 193..320 only: the title line reaches up over the tile's lower edge.
TEST_F(EventGridDrawingTest, TheCellImageLandsPixelForPixelTheRightWayUp) {
    DayRange *cell = grid->cellAtIndex(5);
    grid->selectCell(cell, true, false);
    Canvas canvas;
    paint(canvas);
    CGImageRef image = nullptr;
    uint8_t low = 0;
    ASSERT_TRUE(grid->renderCache()->getImage(RenderCacheKey(cell->photos->photoAtIndex(cell->keyIndex)->key()), 2,
                                              &image, &low));
    ASSERT_EQ(CGImageGetWidth(image), 158u);
    ASSERT_EQ(CGImageGetHeight(image), 158u);
    const std::vector<uint8_t> bytes = KRImageARGBPixels(image);
    ASSERT_EQ(bytes.size(), size_t(158 * 158 * 4));
    int worst = 0, opaque = 0;
    for (int y = 0; y < 321 - 193; ++y)
        for (int x = 0; x < 158; ++x) {
            uint32_t source = 0;
            std::memcpy(&source, &bytes[size_t(y * 158 + x) * 4], 4);
            const int a = channel(source, 24);
            opaque += a == 255;
            for (int shift : {16, 8, 0}) {
                const double want = channel(source, shift) + kGround * (255 - a) / 255.0;
                worst = std::max(worst, int(std::lround(std::fabs(channel(canvas.at(221 + x, 193 + y), shift) - want))));
            }
        }
    EXPECT_LE(worst, 1) << "largest difference of a channel from the image over the ground";
    EXPECT_GT(opaque, 1000) << "the ring and the tile cover the middle";
}

// The title under a tile is etched: drawn without font smoothing, so
// that each point is the background (38 grey, or the frame art above 346),
// the text's white, or the etch (white 0 at 0.3 over either: 27 grey, or
// (36, 71, 143) over the art); the etch stands one point under the text
// wherever the text does not cover it.
TEST_F(EventGridDrawingTest, TheTitleIsEtchedWithoutFontSmoothing) {
    Canvas canvas;
    paint(canvas);
    const NSRect R = grid->placardRectForPhotoRect(grid->_photoRectFromCellRect(grid->cellRectForIndex(5)));
    const auto near = [](uint32_t c, int r, int g, int b) {
        return std::abs(channel(c, 16) - r) <= 3 && std::abs(channel(c, 8) - g) <= 3 && std::abs(channel(c, 0) - b) <= 3;
    };
    const auto isWhite = [&](uint32_t c) { return near(c, 255, 255, 255); };
    const auto isEtch = [&](uint32_t c) { return near(c, 27, 27, 27) || near(c, 36, 71, 143); };
    int white = 0, etch = 0;
    for (int y = int(R.origin.y) - 1; y <= int(NSMaxY(R)) + 1; ++y)
        for (int x = int(R.origin.x); x < int(NSMaxX(R)); ++x) {
            const uint32_t c = canvas.at(x, y), under = canvas.at(x, y + 1);
            const bool ground = near(c, kGround, kGround, kGround) || near(c, kArt[0], kArt[1], kArt[2]);
            EXPECT_TRUE(isWhite(c) || isEtch(c) || ground) << x << "," << y << ": " << std::hex << c;
            white += isWhite(c);
            etch += isEtch(c);
            if (isWhite(c) && !isWhite(under)) {
                EXPECT_TRUE(isEtch(under)) << "under " << x << "," << y << ": " << std::hex << under;
            }
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(etch, 5);
}

// A selected tile's ring reaches 3 points under the tile (y 335..338 at this
// size, orange: far more red than blue, and alike along each row, as its
// shading runs from top to bottom); its title and date line stand under it,
// so the ring's rows under the tile are alike from end to end (the faint
// untitled text over them would not be), the title's ink starts after two clear rows under the ring (from
// y 341, not right against it), and the date line ends inside the cell
// (y 380).
TEST_F(EventGridDrawingTest, ASelectedTilesTitleAndDateLineStandUnderItsRing) {
    grid->selectCell(grid->cellAtIndex(5), true, false);
    Canvas canvas;
    paint(canvas);
    const auto greyish = [](uint32_t c) { return std::abs(channel(c, 16) - channel(c, 0)) < 40; };
    const auto ground = [&](uint32_t c) { return std::abs(channel(c, 16) - kGround) <= 3 && greyish(c); };
    for (int y = 335; y <= 338; ++y)
        for (int x = 248; x < 353; ++x) {
            const uint32_t c = canvas.at(x, y), ring = canvas.at(247, y);
            EXPECT_FALSE(greyish(c)) << "not the ring at " << x << "," << y;
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(channel(c, shift), channel(ring, shift), 3) << "text over the ring at " << x << "," << y;
        }
    int firstInk = -1, lastInk = -1;
    for (int y = 339; y < 400; ++y)
        for (int x = 240; x < 360; ++x)
            if (!ground(canvas.at(x, y))) {
                if (firstInk < 0) firstInk = y;
                lastInk = y;
            }
    EXPECT_GE(firstInk, 341) << "two clear rows between the ring and the title";
    EXPECT_LE(firstInk, 345) << "the title right under the ring";
    EXPECT_LT(lastInk, 380) << "the date line inside the cell";
}
