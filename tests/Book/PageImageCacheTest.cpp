// The page image cache: the page drawn for one view into a layer, drawn in
// its place while the page's display changes, clipped to the product view.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRViewGeometry.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

namespace {

struct PageView : NSView, KRPageViewGeometry {
    using NSView::NSView;
    NSPoint offset{0, 0};
    NSPoint originOffset() const override { return offset; }
};

struct BookView : NSView, KRBookViewGeometry {
    using NSView::NSView;
    NSRect clip = CGRectNull;
    NSRect clipRect() const override { return clip; }
};

struct Bitmap {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 200, 200, 8, 800, space, kCGImageAlphaPremultipliedLast);
    Ref<NSGraphicsContext> ns = NSGraphicsContext::graphicsContextWithGraphicsPort(c, false);
    Bitmap() { NSGraphicsContext::setCurrentContext(ns); }
    ~Bitmap() {
        NSGraphicsContext::setCurrentContext(nullptr);
        CGContextRelease(c);
        CGColorSpaceRelease(space);
    }
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + ((199 - y) * 200 + x) * 4;
    }
};

class PageImageCache : public ::testing::Test {
protected:
    void SetUp() override {
        book->setProductTypeCode(1);
        page = KRPage::initWithDictionary(
            book_test::plistlibFixture(R"({"BackgroundColor": "255,0,0,1", "Width": 100.0, "Height": 100.0})",
                                       book_test::scratchFolder()),
            book.get());
        book->addPage(page);
    }
    Ref<KRBook> book = KRBook::init();
    Ref<KRPage> page;
};

TEST_F(PageImageCache, AViewOfNoSizeLeavesTheCacheAlone) {
    Bitmap b;
    auto none = makeRef<PageView>(NSRect{{0, 0}, {0, 0}});
    page->updatePageImageCacheForView(id(none), 0, 1, 1, false, 1);
    EXPECT_EQ(page->pageImageCache(), nullptr);
    auto view = makeRef<PageView>(NSRect{{0, 0}, {100, 100}});
    page->updatePageImageCacheForView(id(view), 0, 1, 1, false, 1);
    CGLayerRef made = page->pageImageCache();
    ASSERT_NE(made, nullptr);
    page->updatePageImageCacheForView(id(none), 0, 1, 1, false, 1);
    EXPECT_EQ(page->pageImageCache(), made);
    page->unloadCachedObjects();
    EXPECT_EQ(page->pageImageCache(), nullptr);
}

TEST_F(PageImageCache, WhileTheDisplayChangesTheCacheIsDrawnClippedToTheProductView) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "BookLiveResizeEnabled"_ns);
    auto book_view = makeRef<BookView>(NSRect{{0, 0}, {200, 200}});
    auto view = makeRef<PageView>(NSRect{{0, 0}, {100, 100}});
    book_view->addSubview(view);
    {
        Bitmap b;
        page->updatePageImageCacheForView(id(view), 0, 1, 1, false, 1);
    }
    // The page turns blue; the cache still holds it red.
    page->takeValuesFromDictionary(
        book_test::plistlibFixture(R"({"BackgroundColor": "0,0,255,1", "Width": 100.0, "Height": 100.0})",
                                   book_test::scratchFolder()));
    page->setDisplayIsChanging(true);
    book_view->clip = {{0, 0}, {50, 100}};
    {
        Bitmap b;
        page->fillPageContext(b.c, {{0, 0}, {100, 100}}, id(view), 0, 1, 1, false, 1);
        EXPECT_EQ(b.at(25, 50)[0], 255);  // from the cache
        EXPECT_EQ(b.at(75, 50)[3], 0);    // clipped away
    }
    {  // other output draws the page itself
        Bitmap b;
        page->fillPageContext(b.c, {{0, 0}, {100, 100}}, id(), 0, 1, 1, false, 3);
        EXPECT_EQ(b.at(75, 50)[2], 255);
    }
    page->setDisplayIsChanging(false);
    {
        Bitmap b;
        page->fillPageContext(b.c, {{0, 0}, {100, 100}}, id(view), 0, 1, 1, false, 1);
        EXPECT_EQ(b.at(25, 50)[2], 255);  // drawn afresh, still clipped
        EXPECT_EQ(b.at(75, 50)[3], 0);
    }
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("BookLiveResizeEnabled"_ns);
}

}  // namespace
