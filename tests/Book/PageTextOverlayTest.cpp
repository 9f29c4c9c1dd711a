// The page's text drawn over a picture of the page: inside each box at the
// scale and offset, placed by the vertical alignment, page numbers like text
// boxes, empty boxes not at all, a theme prototype's lines as grey bars
// repeated to the bottom of the box (headings as letters), from the main
// thread and from another one, and in the page's thumbnail.
#include "BookElementFakes.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using book_test::dict;
using book_test::ns;
using book_test::num;
using namespace std::chrono_literals;

// An image's pixels, row 0 at the top.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    explicit Pixels(NSImage *image) {
        w = static_cast<int>(image->size().width);
        h = static_cast<int>(image->size().height);
        rgba.assign(size_t(w) * size_t(h) * 4, 0);
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(rgba.data(), size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                               kCGImageAlphaPremultipliedLast);
        CGContextDrawImage(c, CGRectMake(0, 0, w, h), image->cgImage());
        CGContextRelease(c);
        CGColorSpaceRelease(space);
    }
    const uint8_t *at(int x, int row) const { return &rgba[(size_t(row) * size_t(w) + size_t(x)) * 4]; }
    bool dark(int x, int row) const {
        const uint8_t *p = at(x, row);
        return p[0] < 100 && p[1] < 100 && p[2] < 100;
    }
    // The bars' grey (0.5 of 255), exactly.
    bool bar(int x, int row) const {
        const uint8_t *p = at(x, row);
        return p[0] >= 127 && p[0] <= 128 && p[1] == p[0] && p[2] == p[0];
    }
};

// Where pixels of a kind lie: their bounding box in columns and rows (top down).
struct Extent {
    int count = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};

template <class Test>
Extent extent(const Pixels &p, Test test) {
    Extent e;
    for (int row = 0; row < p.h; ++row)
        for (int x = 0; x < p.w; ++x)
            if (test(p, x, row)) {
                ++e.count;
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
                e.top = std::min(e.top, row), e.bottom = std::max(e.bottom, row);
            }
    return e;
}

Extent darkExtent(const Pixels &p) { return extent(p, [](const Pixels &q, int x, int r) { return q.dark(x, r); }); }
Extent barExtent(const Pixels &p) { return extent(p, [](const Pixels &q, int x, int r) { return q.bar(x, r); }); }

Ref<NSImage> whiteImage(CGFloat w, CGFloat h) {
    auto image = NSImage::imageWithSize({w, h});
    image->lockFocus();
    CGContextRef c = KRCurrentGraphicsPort();
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    image->unlockFocus();
    return image;
}

// Large enough to leave dark ink at half size.
const char *kLarge = "Body,Helvetica,24,28,Black,Left,Top";

class PageTextOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        book->setProductTypeCode(1);
        page = KRPage::initWithDictionary(book_test::plistlibFixture(
                                              R"({"BackgroundColor": "255,255,255,1", "Width": 300.0, "Height": 400.0})",
                                              book_test::scratchFolder()),
                                          book.get());
        book->addPage(page);
    }
    // A box with its lower-left corner at (x, y), page points y up.
    Ref<KRTextElement> box(CGFloat x, CGFloat y, CGFloat w, CGFloat h, const char *text,
                           const char *style = "Body,Helvetica,12,14,Black,Left,Top") {
        auto d = dict({{"Class", ns("KRTextElement")}, {"X", num(x + w / 2)}, {"Y", num(y + h / 2)},
                       {"Width", num(w)}, {"Height", num(h)}, {"Text", ns(text)}});
        auto e = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, page.get(), "Test Theme"_ns, nullptr));
        e->setTextStyle(KRTextElementStyle::styleWithString(ns(style), "Body"_ns, nullptr).get());
        e->reconvertRawText();
        return e;
    }
    Ref<KRTextElement> add(Ref<KRTextElement> e) {
        page->addElement(e, false);
        return e;
    }
    Ref<KRBook> book = KRBook::init();
    Ref<KRPage> page;
};

TEST_F(PageTextOverlay, TextLiesInsideItsBoxAtTheScaleAndOffset) {
    add(box(20, 280, 160, 40, "Hello", kLarge));
    struct Case {
        CGFloat scale, w, h;
        NSPoint offset;
        int left, right, top, bottom;  // the box in the image, rows from the top
    } cases[] = {
        {1, 300, 400, {0, 0}, 20, 180, 80, 120},
        // 0.5: x 10 + 10 .. 10 + 90; y up 20 + 140 .. 20 + 160, i.e. rows 220 - 180 .. 220 - 160.
        {0.5, 170, 220, {10, 20}, 20, 100, 40, 60},
    };
    for (const auto &c : cases) {
        auto image = whiteImage(c.w, c.h);
        page->drawTextAtScale(c.scale, image.get(), c.offset);
        Extent e = darkExtent(Pixels(image.get()));
        ASSERT_GT(e.count, 20) << c.scale;
        SCOPED_TRACE(::testing::Message() << e.left << " " << e.right << " " << e.top << " " << e.bottom);
        EXPECT_GE(e.left, c.left) << c.scale;
        EXPECT_LE(e.right, c.right) << c.scale;
        EXPECT_GE(e.top, c.top) << c.scale;
        EXPECT_LE(e.bottom, c.bottom) << c.scale;
        EXPECT_LE(e.top, c.top + 6) << "top aligned " << c.scale;
        EXPECT_FALSE(image->isFlipped());
    }
}

TEST_F(PageTextOverlay, ATurnedBoxTurnsItsTextTheWayThePageTurnsIt) {
    // Turned a quarter anticlockwise about its centre (100, 300): columns 80 to
    // 120, rows 20 to 180; the line's start, at the box's left end, comes to the bottom.
    add(box(20, 280, 160, 40, "Hello", kLarge))->setRotation(90);
    auto image = whiteImage(300, 400);
    page->drawTextAtScale(1, image.get(), {0, 0});
    Extent e = darkExtent(Pixels(image.get()));
    ASSERT_GT(e.count, 20);
    EXPECT_GE(e.left, 80);
    EXPECT_LE(e.right, 120);
    EXPECT_GE(e.top, 100);
    EXPECT_LE(e.bottom, 180);
    EXPECT_GT(e.bottom - e.top, e.right - e.left) << "the line runs upwards";
}

TEST_F(PageTextOverlay, VerticalAlignmentPlacesTheLineInTheBox) {
    // The box covers rows 100 to 200 of the image; one 12-point line.
    struct Case {
        const char *style;
        int top, bottom;  // the band the ink must lie in
    } cases[] = {
        {"Body,Helvetica,12,14,Black,Left,Top", 100, 122},
        {"Body,Helvetica,12,14,Black,Left,Middle", 138, 162},
        {"Body,Helvetica,12,14,Black,Left,Bottom", 178, 200},
    };
    for (const auto &c : cases) {
        auto e = add(box(20, 200, 160, 100, "Hello", c.style));
        auto image = whiteImage(300, 400);
        page->drawTextAtScale(1, image.get(), {0, 0});
        Extent ink = darkExtent(Pixels(image.get()));
        ASSERT_GT(ink.count, 10) << c.style;
        EXPECT_GE(ink.top, c.top) << c.style;
        EXPECT_LE(ink.bottom, c.bottom) << c.style;
        page->removeElement(e, false);
    }
}

TEST_F(PageTextOverlay, EmptyBoxesDrawNothingAndPageNumbersDrawLikeText) {
    add(box(20, 280, 160, 40, ""));
    auto image = whiteImage(300, 400);
    page->drawTextAtScale(1, image.get(), {0, 0});
    Pixels blank(image.get());
    EXPECT_EQ(extent(blank, [](const Pixels &p, int x, int r) { return p.at(x, r)[0] != 255; }).count, 0);

    page->setPageNumberElements({box(130, 10, 40, 20, "17")});
    page->drawTextAtScale(1, image.get(), {0, 0});
    Extent e = darkExtent(Pixels(image.get()));
    ASSERT_GT(e.count, 5);
    EXPECT_GE(e.left, 130);
    EXPECT_LE(e.right, 170);
    EXPECT_GE(e.top, 370);
    EXPECT_LE(e.bottom, 390);
}

TEST_F(PageTextOverlay, PrototypesShowBodyLinesAsBarsDownToTheBottom) {
    book->setIsPrototype(true);
    // Rows 100 to 200 of the image, three 12-point lines of the same width.
    add(box(20, 200, 160, 100, "mmmmmmm\nmmmmmmm\nmmmmmmm"));
    auto image = whiteImage(300, 400);
    page->drawTextAtScale(1, image.get(), {0, 0});
    Pixels p(image.get());
    EXPECT_EQ(darkExtent(p).count, 0) << "no letters";
    Extent bars = barExtent(p);
    ASSERT_GT(bars.count, 100);
    EXPECT_EQ(bars.left, 20);
    EXPECT_GE(bars.top, 100);
    EXPECT_LE(bars.bottom, 199);
    EXPECT_GE(bars.bottom, 180) << "repeated down to the bottom edge";
    // The first bar's width, then the second's: three quarters of it.
    auto barWidth = [&](int row) {
        int w = 0;
        while (20 + w < p.w && p.bar(20 + w, row)) ++w;
        return w;
    };
    int first = barWidth(bars.top);
    int row = bars.top;
    while (row < 200 && barWidth(row) > 0) ++row;  // past the first bar
    while (row < 200 && barWidth(row) == 0) ++row;  // down to the second
    ASSERT_LT(row, 200);
    EXPECT_NEAR(barWidth(row), first * 0.75, 2);
}

TEST_F(PageTextOverlay, APrototypeBoxOfNoEndStopsItsBars) {
    book->setIsPrototype(true);
    add(box(20, 0, 160, 1e30f, "mmmmmmm\nmmmmmmm"));
    auto image = whiteImage(300, 400);
    page->drawTextAtScale(1, image.get(), {0, 0});
    Extent bars = barExtent(Pixels(image.get()));
    if (bars.count > 0) {
        EXPECT_GE(bars.left, 20);
        EXPECT_LE(bars.right, 180);
    }
}

TEST_F(PageTextOverlay, APrototypeHeadingIsDrawnAsLetters) {
    book->setIsPrototype(true);
    add(box(20, 200, 200, 60, "Heading", "Title,Helvetica,24,28,Black,Left,Top"));
    auto image = whiteImage(300, 400);
    page->drawTextAtScale(1, image.get(), {0, 0});
    Pixels p(image.get());
    EXPECT_GT(darkExtent(p).count, 50);
    EXPECT_LT(barExtent(p).count, 30) << "no bars";
}

TEST_F(PageTextOverlay, AnotherThreadGetsTheTextThroughTheMainThread) {
    add(box(20, 280, 160, 40, "Hello", kLarge));
    auto image = whiteImage(300, 400);
    auto drawn = std::async(std::launch::async, [&] { page->drawTextAtScale(1, image.get(), {0, 0}); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (drawn.wait_for(0ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
        NSRunLoop::mainRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.01).get());
    ASSERT_EQ(drawn.wait_for(0ms), std::future_status::ready);
    EXPECT_GT(darkExtent(Pixels(image.get())).count, 20);
}

TEST_F(PageTextOverlay, ThumbnailsShowTheBoxesText) {
    add(box(20, 280, 160, 40, "Hello", kLarge));
    auto thumb = page->thumbnail({{0, 0}, {150, 200}}, nullptr, nullptr);
    ASSERT_TRUE(thumb);
    // At 0.5 the box covers columns 10 to 90 and rows 40 to 60.
    Extent e = darkExtent(Pixels(thumb.get()));
    ASSERT_GT(e.count, 5);
    EXPECT_GE(e.left, 10);
    EXPECT_LE(e.right, 90);
    EXPECT_GE(e.top, 40);
    EXPECT_LE(e.bottom, 60);
}

}  // namespace
