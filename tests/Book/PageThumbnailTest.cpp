// Page thumbnails: redrawn only when dirty or asked larger in both sides,
// handed out at once (without the callback) while a redraw runs on another
// thread, and left alone for sizes that give no picture.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "platform/Foundation/NSBundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The image's pixel at (x, y), y from the bottom.
std::array<uint8_t, 4> pixel(NSImage *image, int x, int y) {
    int w = static_cast<int>(image->size().width), h = static_cast<int>(image->size().height);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                           kCGImageAlphaPremultipliedLast);
    CGContextDrawImage(c, CGRectMake(0, 0, w, h), image->cgImage());
    auto *p = static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + ((h - 1 - y) * w + x) * 4;
    std::array<uint8_t, 4> out{p[0], p[1], p[2], p[3]};
    CGContextRelease(c);
    CGColorSpaceRelease(space);
    return out;
}

class PageThumbnail : public ::testing::Test {
protected:
    void SetUp() override {
        book->setProductTypeCode(1);
        page = KRPage::initWithDictionary(book_test::plistlibFixture(
                                              R"({"BackgroundColor": "255,0,0,1", "Width": 300.0, "Height": 400.0,
            "Elements": [{"Class": "KRPageElement", "X": 150.0, "Y": 300.0, "Width": 100.0, "Height": 100.0,
                          "FillColor": "0,0,255,1"}]})",
                                              book_test::scratchFolder()),
                                          book.get());
        book->addPage(page);
    }
    Ref<NSImage> ask(CGFloat w, CGFloat h) {
        return page->thumbnail({{0, 0}, {w, h}}, nullptr, [this](NSImage *) { ++callbacks; });
    }
    Ref<KRBook> book = KRBook::init();
    Ref<KRPage> page;
    int callbacks = 0;
};

TEST_F(PageThumbnail, RedrawnOnlyWhenDirtyOrLargerBothWays) {
    auto first = ask(180, 240);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size().width, 180);
    EXPECT_EQ(callbacks, 1);
    // At 0.6: the page red, the square blue around (90, 180).
    EXPECT_EQ(pixel(first.get(), 10, 10)[0], 255);
    EXPECT_EQ(pixel(first.get(), 90, 180)[2], 255);
    EXPECT_EQ(pixel(first.get(), 90, 180)[0], 0);
    struct Step {
        CGFloat w, h;
        bool redrawn;
        CGFloat width;  // of the answer
    } steps[] = {{90, 120, false, 180}, {200, 200, false, 180}, {180, 300, false, 180}, {200, 260, true, 200}};
    for (const auto &s : steps) {
        auto before = callbacks;
        auto got = ask(s.w, s.h);
        EXPECT_EQ(callbacks - before, s.redrawn ? 1 : 0) << s.w << " x " << s.h;
        EXPECT_EQ(got->size().width, s.width) << s.w << " x " << s.h;
    }
    page->invalidateThumbnail();
    EXPECT_TRUE(page->thumbnailIsDirty());
    auto small = ask(90, 120);
    EXPECT_EQ(small->size().width, 90);
    EXPECT_FALSE(page->thumbnailIsDirty());
    EXPECT_EQ(pixel(first.get(), 10, 10)[0], 255);  // an image handed out stays as it was
    EXPECT_EQ(first->size().width, 180);
}

TEST_F(PageThumbnail, ARequestDuringARedrawGetsTheOldImageAtOnce) {
    struct Slow : KRPageElement {
        std::promise<void> entered, letGo;
        std::shared_future<void> go = letGo.get_future().share();
        bool waited = false;
        void fillPageContext(CGContextRef, const id &, NSPoint, CGFloat, CGFloat, bool, int) override {
            if (waited) return;
            waited = true;
            entered.set_value();
            go.wait_for(10s);
        }
    };
    auto old = ask(90, 120);
    auto slow = makeRef<Slow>();
    slow->setSizeAndLocation({{0, 0}, {300, 400}});
    page->addElement(slow, false);
    page->invalidateThumbnail();
    auto redraw = std::async(std::launch::async, [this] { return ask(180, 240); });
    ASSERT_EQ(slow->entered.get_future().wait_for(10s), std::future_status::ready);
    int before = callbacks;
    auto during = page->thumbnail({{0, 0}, {500, 500}}, nullptr, [&](NSImage *) { ++callbacks; });
    EXPECT_EQ(during.get(), old.get());
    EXPECT_EQ(callbacks, before);
    slow->letGo.set_value();
    ASSERT_EQ(redraw.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(redraw.get()->size().width, 180);
    page->removeElement(slow, false);
}

TEST_F(PageThumbnail, SizesThatGiveNoPictureLeaveItAlone) {
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    EXPECT_FALSE(ask(0, 0));
    EXPECT_FALSE(ask(nan, 100));
    EXPECT_FALSE(ask(1e30f, 1e30f));
    EXPECT_EQ(callbacks, 3);  // answered, with nothing
    auto made = ask(90, 120);
    ASSERT_TRUE(made);
    page->setPageSize({0, 0});
    book->setBookSize({0, 0});
    page->invalidateThumbnail();
    EXPECT_EQ(ask(90, 120).get(), made.get());
    EXPECT_TRUE(page->thumbnailIsDirty());
}

}  // namespace

namespace {

TEST_F(PageThumbnail, ArchivesCarryTheThumbnailAsTIFF) {
    auto made = ask(90, 120);
    ASSERT_TRUE(made);
    for (bool archive : {false, true}) {
        auto d = NSMutableDictionary::dictionary();
        page->encodeWithDictionary(d, archive);
        auto data = kr_cast<NSData>(d->objectForKey("ThumbnailData"_ns));
        ASSERT_EQ(bool(data), archive);
        if (!data) continue;
        // What plistlib reads: bytes that open as a TIFF.
        std::string dumped = book_test::plistlibReading(d, book_test::scratchFolder(), "thumb.plist");
        EXPECT_TRUE(dumped.find(R"("ThumbnailData": "bytes:49492a00)") != std::string::npos ||
                    dumped.find(R"("ThumbnailData": "bytes:4d4d002a)") != std::string::npos)
            << dumped.substr(0, 200);
        auto read = KRPage::initWithDictionary(d, book.get());
        int redraws = 0;
        auto again = read->thumbnail({{0, 0}, {90, 120}}, nullptr, [&](NSImage *) { ++redraws; });
        ASSERT_TRUE(again);
        EXPECT_EQ(redraws, 0);
        EXPECT_EQ(again->size().width, 90);
        EXPECT_EQ(pixel(again.get(), 10, 10)[0], 255);
    }
}

// One colour over the whole image of the size.
Ref<NSImage> plain(CGFloat r, CGFloat g, CGFloat b, NSSize size) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, size_t(size.width), size_t(size.height), 8,
                                           size_t(size.width) * 4, space, kCGImageAlphaPremultipliedLast);
    CGContextSetRGBFillColor(c, r, g, b, 1);
    CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
    CGImageRef pixels = CGBitmapContextCreateImage(c);
    Ref<NSImage> image = NSImage::imageWithCGImage(pixels, size);
    CGImageRelease(pixels);
    CGContextRelease(c);
    CGColorSpaceRelease(space);
    return image;
}

// A hard cover's flaps: the thumbnail shows the inside of the cover board
// (green; the branded board blue on the back flap of a project showing the
// maker's logo) and, over the flap's 342 points at the thumbnail's scale,
// the page itself (red). At 200 x 100 of a 1000-point page the flap is
// 68.4 pixels wide, at the left for the front flap, at the right for the back.
TEST(PageThumbnailFlaps, TheInsideOfTheCoverLiesBesideTheFlap) {
    Ref<NSImage> inside = plain(0, 1, 0, {50, 25}), branded = plain(0, 0, 1, {50, 25});
    ASSERT_TRUE(inside->setName("book-hardcoverLarge_inside-thumb.tiff"_ns));
    ASSERT_TRUE(branded->setName("book-hardcoverLarge_inside_branded-thumb.tiff"_ns));
    struct Case {
        bool branding;
        size_t flapIndex;
        int pageX, boardX;  // a column inside the flap and one beside it
        int boardColour;    // 1 green, 2 blue
    } cases[] = {{false, 1, 30, 120, 1}, {false, 3, 170, 80, 1}, {true, 1, 30, 120, 1}, {true, 3, 170, 80, 2}};
    for (const auto &c : cases) {
        Ref<KRBook> book = KRBook::init();
        book->setProductTypeCode(6);
        book->setIncludeZentaBranding(c.branding);
        for (int i = 0; i < 5; ++i)
            book->addPage(KRPage::initWithDictionary(
                book_test::plistlibFixture(R"({"BackgroundColor": "255,0,0,1", "Width": 1000.0, "Height": 500.0})",
                                           book_test::scratchFolder()),
                book.get()));
        KRPage *flap = book->pageAtIndex(c.flapIndex);
        ASSERT_TRUE(flap->isFlapPage()) << c.flapIndex;
        Ref<NSImage> thumb = flap->thumbnail({{0, 0}, {200, 100}}, nullptr, [](NSImage *) {});
        ASSERT_TRUE(thumb);
        const auto onPage = pixel(thumb.get(), c.pageX, 50), onBoard = pixel(thumb.get(), c.boardX, 50);
        const std::string what = "flap " + std::to_string(c.flapIndex) + (c.branding ? " branded" : "");
        EXPECT_EQ(onPage[0], 255) << what;
        EXPECT_EQ(onPage[1], 0) << what;
        EXPECT_EQ(onBoard[0], 0) << what;
        EXPECT_EQ(onBoard[c.boardColour], 255) << what;
        EXPECT_EQ(onBoard[3 - c.boardColour], 0) << what;
    }
    inside->setName(nullptr);
    branded->setName(nullptr);
}

}  // namespace

namespace {

// The same flaps with the application's own art: beside the back flap the
// board's blue (0.18, 0.24, 0.42: 46, 61, 107), at its foot by the spine
// (8 to 24 across, 6 to 10 up on 200 x 100) the maker's mark (the board's
// blue 0.7 of the way to white: 192, 197, 211) only when the project shows
// the logo; the front flap shows the plain board beside it.
TEST(PageThumbnailFlaps, TheApplicationsBoardArtShowsBesideTheFlaps) {
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));
    const std::array<int, 3> board{46, 61, 107}, mark{192, 197, 211};
    struct Case {
        bool branding;
        size_t flapIndex;
        int x, y;
        std::array<int, 3> colour;
    } cases[] = {{true, 3, 16, 8, mark},  {false, 3, 16, 8, board}, {true, 3, 60, 50, board},
                 {true, 1, 120, 8, board}, {false, 1, 150, 50, board}};
    for (const auto &c : cases) {
        Ref<KRBook> book = KRBook::init();
        book->setProductTypeCode(6);
        book->setIncludeZentaBranding(c.branding);
        for (int i = 0; i < 5; ++i)
            book->addPage(KRPage::initWithDictionary(
                book_test::plistlibFixture(R"({"BackgroundColor": "255,0,0,1", "Width": 1000.0, "Height": 500.0})",
                                           book_test::scratchFolder()),
                book.get()));
        Ref<NSImage> thumb = book->pageAtIndex(c.flapIndex)->thumbnail({{0, 0}, {200, 100}}, nullptr, [](NSImage *) {});
        ASSERT_TRUE(thumb);
        const auto p = pixel(thumb.get(), c.x, c.y);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[size_t(k)], c.colour[size_t(k)], 2)
                << "flap " << c.flapIndex << (c.branding ? " branded" : "") << " at " << c.x << "," << c.y;
    }
    NSBundle::setMainResourcesPath(nullptr);
}

}  // namespace
