// A photo element drawn on its page: the photo's own pixels (a red JPEG for
// the full-size image, a blue thumbnail) where the frame is, filled or
// fitted; the empty-hole placeholder by output code; the adjustments'
// offscreen pass; the failure of a full-size draw for output; the
// low-quality flag against the "BookWarningImageDPI" setting; and the pan's
// limits, all against rectangles and sizes worked out by hand.
#include "BookProjectSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRCompoundElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "images/ImageServices.h"
#include "images/KRJPEGCodec.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/SolidFileImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>

namespace {

struct Bitmap {
    int w, h;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c;
    Bitmap(int width, int height) : w(width), h(height) {
        c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                  kCGImageAlphaPremultipliedLast);
    }
    ~Bitmap() {
        CGContextRelease(c);
        CGColorSpaceRelease(space);
    }
    // The pixel at (x, y), y from the bottom: r, g, b, a.
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + ((h - 1 - y) * w + x) * 4;
    }
    bool is(int x, int y, int r, int g, int b, int tolerance = 8) const {
        const uint8_t *p = at(x, y);
        return p[3] > 250 && std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
               std::abs(p[2] - b) <= tolerance;
    }
    std::string describe(int x, int y) const {
        const uint8_t *p = at(x, y);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
               std::to_string(p[3]);
    }
};

// A solid picture of the colour, as its own JPEG file (the encoder takes B, G, R, A bytes).
void writeJPEG(const std::string &path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 255);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = b, pixels[i + 1] = g, pixels[i + 2] = r;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(KREncodeJPEG({pixels.data(), w, h, size_t(w) * 4}, 95, {}, jpeg));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
}

class ImageElementDrawing : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        KRInstallImageServices();
        openLibrary("image-drawing");
        book->setProductTypeCode(7);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("BookWarningImageDPI"_ns);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("BookWarningImageDPIUpdated"_ns);
    }
    void TearDown() override {
        KRBookController::secondaryImageMgr()->clearAllLoadedPhotos();
        KRImageServices::setShared(nullptr);
        NSBundle::setMainResourcesPath(nullptr);
    }
    // A photo of that size whose full-size image is a red JPEG (or a missing
    // file) and whose thumbnail is blue.
    KRPhotoInfo *photo(uint32_t key, int w, int h, bool fileThere = true) {
        KRPhotoInfo *p = addPhoto(key, float(w), float(h));
        const std::string name = "photo" + std::to_string(key) + ".jpg";
        if (fileThere) writeJPEG(folder + "/" + name, w, h, 255, 0, 0);
        p->storeImage(kKRImageCurrent, new KRFileImage(KRFileInfo(NSSTR(folder), NSSTR(name), FourCC("JPEG"))));
        p->storeImage(kKRImageThumbnail, krtest::solidFileImage(size_t(w / 10), size_t(h / 10), 0, 0, 1));
        store->beginWriteTransaction();  // the new image records keep the photo's size
        p->setImageSize(kKRImageCurrent, float(w), float(h), false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        return p;
    }
    // A page of 200 x 150 holding one photo element centred at (100, 75).
    Ref<KRImageElement> element(const std::string &keys, CGFloat w = 120, CGFloat h = 80) {
        page = KRPage::initWithDictionary(book_test::plistlibFixture(R"({"Width": 200.0, "Height": 150.0, "Elements": [
            {"Class": "KRImageElement", "X": 100.0, "Y": 75.0, "Width": )" + std::to_string(w) + R"(, "Height": )" +
                                                                          std::to_string(h) + keys + "}]}",
                                                                      folder),
                                          book.get());
        book->addPage(page);
        return kr_cast<KRImageElement>(page->elements().front());
    }
    void draw(Bitmap &b, int code) { page->fillPageContext(b.c, {{0, 0}, {200, 150}}, nullptr, 0, 1, 1, false, code); }

    Ref<KRPage> page;
};

// Frame 120 x 80 centred at (100, 75): x 40..160, y 35..115.
TEST_F(ImageElementDrawing, ThePhotoFillsOrFitsItsFrame) {
    photo(42, 300, 200);
    photo(43, 200, 200);
    struct Case {
        const char *keys;
        int code;
        int r, g, b;       // inside, near the frame's centre
        int marginX;       // a point left of the photo but inside the frame: the page's white in fit mode
    } cases[] = {
        {R"(, "Image": 42)", 2, 255, 0, 0, -1},  // same shape: the photo covers the frame
        {R"(, "Image": 43)", 2, 255, 0, 0, -1},  // square, filled: cut to the frame
        {R"(, "Image": 43, "FitToSize": true)", 2, 255, 0, 0, 50},  // square, fitted: 80 x 80 at x 60..140
        {R"(, "Image": 42)", 0, 0, 0, 255, -1},  // previews draw the thumbnail
        {R"(, "Image": 42)", 3, 255, 0, 0, -1},  // printing: the full-size image
    };
    for (const auto &c : cases) {
        element(c.keys);
        Bitmap b(200, 150);
        draw(b, c.code);
        EXPECT_TRUE(b.is(100, 75, c.r, c.g, c.b)) << c.keys << " code " << c.code << ": " << b.describe(100, 75);
        if (c.marginX < 0) {
            EXPECT_TRUE(b.is(42, 37, c.r, c.g, c.b)) << c.keys << " " << b.describe(42, 37);
        }
        // The page without a background colour is white.
        for (auto [x, y] : {std::pair{38, 75}, {162, 75}, {100, 33}, {100, 117}})
            EXPECT_TRUE(b.is(x, y, 255, 255, 255, 0)) << c.keys << " outside the frame at " << x << "," << y << ": "
                                                      << b.describe(x, y);
        if (c.marginX >= 0) {
            EXPECT_TRUE(b.is(c.marginX, 75, 255, 255, 255, 0)) << c.keys << " " << b.describe(c.marginX, 75);
            EXPECT_TRUE(b.is(62, 75, c.r, c.g, c.b)) << c.keys << " " << b.describe(62, 75);
        }
        book->removeAllPages();
    }
}

TEST_F(ImageElementDrawing, AnEmptyHoleIsAGreyBoxOnScreenAndInPreviewsOnly) {
    const int grey = 155;  // 0.608 of 255
    struct Case {
        int code;
        bool prototype;
        bool drawn;
        bool border;
    } cases[] = {{1, false, true, true}, {0, false, true, true}, {1, true, true, false},
                 {2, false, false, false}, {3, false, false, false}};
    for (const auto &c : cases) {
        book->setIsPrototype(c.prototype);
        element("");
        Bitmap b(200, 150);
        draw(b, c.code);
        if (!c.drawn) {
            EXPECT_TRUE(b.is(100, 75, 255, 255, 255, 0)) << c.code;
            EXPECT_TRUE(b.is(40, 75, 255, 255, 255, 0)) << c.code;
        } else {
            EXPECT_TRUE(b.is(100, 75, grey, grey, grey, 2)) << c.code << " " << b.describe(100, 75);
            // The white line of 1.5 is centred on the frame's edge; its inner 0.75 lies in the frame's first column.
            const uint8_t *edge = b.at(40, 75);
            if (c.border)
                EXPECT_GT(edge[0], 215) << c.code << " " << b.describe(40, 75);
            else
                EXPECT_TRUE(b.is(40, 75, grey, grey, grey, 2)) << c.code << " " << b.describe(40, 75);
        }
        book->removeAllPages();
    }
    book->setIsPrototype(false);
}

TEST_F(ImageElementDrawing, AdjustmentsGoThroughTheOffscreenPassUnlessThePhotoIsDragged) {
    photo(42, 300, 200);
    auto e = element(R"(, "Image": 42, "BlackAndWhite": true)");
    EXPECT_TRUE(e->hasImageFilters());
    Bitmap b(200, 150);
    draw(b, 2);
    const uint8_t *p = b.at(100, 75);
    // Red in black and white: one grey, clearly neither red nor black nor white.
    EXPECT_LE(std::abs(p[0] - p[1]), 3) << b.describe(100, 75);
    EXPECT_LE(std::abs(p[1] - p[2]), 3) << b.describe(100, 75);
    EXPECT_GT(p[0], 20);
    EXPECT_LT(p[0], 235);
    EXPECT_EQ(p[3], 255);
    EXPECT_TRUE(b.is(38, 75, 255, 255, 255, 0)) << b.describe(38, 75);

    // While the photo is dragged out of its frame, the frame shows the placeholder, unfiltered.
    book->setDragSource(e.get());
    Bitmap dragged(200, 150);
    draw(dragged, 1);
    EXPECT_TRUE(dragged.is(100, 75, 155, 155, 155, 2)) << dragged.describe(100, 75);
    book->setDragSource(nullptr);

    auto plain = element(R"(, "Image": 42)");
    EXPECT_FALSE(plain->hasImageFilters());
    auto hole = element(R"(, "Sepia": true)");
    EXPECT_FALSE(hole->hasImageFilters());  // an empty hole has nothing to filter
}

TEST_F(ImageElementDrawing, SepiaWinsOverBlackAndWhiteAndBloomAloneChangesNothing) {
    photo(42, 300, 200);
    auto both = element(R"(, "Image": 42, "BlackAndWhite": true, "Sepia": true)");
    Bitmap toned(200, 150);
    draw(toned, 2);
    const uint8_t *p = toned.at(100, 75);
    // Sepia keeps a warm tone where black and white would give one grey.
    EXPECT_GT(std::abs(p[0] - p[2]), 15) << toned.describe(100, 75);
    book->removeAllPages();

    auto plain = element(R"(, "Image": 42)");
    Bitmap unfiltered(200, 150);
    draw(unfiltered, 2);
    book->removeAllPages();
    auto bloom = element(R"(, "Image": 42, "BloomIntensity": 1)");
    EXPECT_TRUE(bloom->hasImageFilters());
    Bitmap bloomed(200, 150);
    draw(bloomed, 2);
    const uint8_t *u = unfiltered.at(100, 75);
    EXPECT_TRUE(bloomed.is(100, 75, u[0], u[1], u[2], 2)) << bloomed.describe(100, 75);
}

TEST_F(ImageElementDrawing, AMissingFullSizeImageFailsTheOutputWithThePhotosName) {
    photo(44, 300, 200, false);
    auto e = element(R"(, "Image": 44)");
    Bitmap b(200, 150);
    const CGAffineTransform before = CGContextGetCTM(b.c);
    std::string reason;
    try {
        // The element alone, as the page hands it over: centred, its frame's corner at (-60, -40).
        CGContextSaveGState(b.c);
        CGContextTranslateCTM(b.c, 100, 75);
        e->fillPageContext(b.c, nullptr, {-60, -40}, 1, 1, false, 2);
        ADD_FAILURE() << "no exception";
    } catch (const NSExceptionError &error) {
        EXPECT_EQ(error.exception()->name()->UTF8String(), "KRImageElement_FullResDrawFailed");
        reason = error.exception()->reason()->UTF8String();
    }
    CGContextRestoreGState(b.c);
    // The photo has no imported name: the localized "unknown" stands in.
    EXPECT_NE(reason.find("Unknown"), std::string::npos) << reason;
    EXPECT_NE(reason.find("book"), std::string::npos) << reason;
    // Every state the drawing saved is restored: no clip or turn is left behind.
    const CGAffineTransform after = CGContextGetCTM(b.c);
    EXPECT_TRUE(CGAffineTransformEqualToTransform(before, after));
    CGContextSetRGBFillColor(b.c, 0, 1, 0, 1);
    CGContextFillRect(b.c, CGRectMake(0, 0, 200, 150));
    EXPECT_TRUE(b.is(2, 2, 0, 255, 0)) << b.describe(2, 2);
    EXPECT_TRUE(b.is(197, 147, 0, 255, 0)) << b.describe(197, 147);
}

TEST_F(ImageElementDrawing, CalendarsAndCardsNameTheirProductInTheFailure) {
    struct Case {
        int product;
        const char *word;
    } cases[] = {{3, "calendar"}, {4, "card"}, {7, "book"}};
    photo(44, 300, 200, false);
    for (const auto &c : cases) {
        book->setProductTypeCode(c.product);
        element(R"(, "Image": 44)");
        Bitmap b(200, 150);
        try {
            draw(b, 2);
            ADD_FAILURE() << c.product;
        } catch (const NSExceptionError &error) {
            std::string reason = error.exception()->reason()->UTF8String();
            EXPECT_NE(reason.find(c.word), std::string::npos) << c.product << ": " << reason;
        }
        book->removeAllPages();
    }
}

// 110 dpi is 110/72 pixels per point: a 3000-pixel side fills 1963 points
// (2999.03 pixels) but not 1964 (3000.56).
TEST_F(ImageElementDrawing, LowQualityWhenThePrintedSizeNeedsMorePixelsThanThePhotoHas) {
    photo(50, 3000, 3000, false);
    struct Case {
        CGFloat w, h, zoom;
        int product;
        bool low;
    } cases[] = {
        {1963, 100, 1, 7, false}, {1964, 100, 1, 7, true},   {100, 1963, 1, 7, false},
        {100, 1964, 1, 7, true},  {981, 100, 2, 7, false},   {982, 100, 2, 7, true},
        {1510, 100, 1, 3, false}, {1511, 100, 1, 3, true},   // a calendar needs 1.3 times: 1510 x 1.3 = 1963
        {1964, 100, 1, 1, false},                             // cut sheets are never low quality
    };
    for (const auto &c : cases) {
        book->setProductTypeCode(c.product);
        auto e = element(R"(, "Image": 50)", c.w, c.h);
        if (c.zoom != 1) e->setZoom(c.zoom);
        EXPECT_EQ(e->isLowQuality(true), c.low) << c.w << " x " << c.h << " zoom " << c.zoom << " product "
                                                << c.product;
        book->removeAllPages();
    }
    book->setProductTypeCode(7);
    EXPECT_FALSE(element("", 1964, 1964)->isLowQuality(true));  // an empty hole
}

TEST_F(ImageElementDrawing, AnOldSettingOf180BecomesTheDefaultOnce) {
    photo(50, 3000, 3000);
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(180, "BookWarningImageDPI"_ns);
    auto e = element(R"(, "Image": 50)", 1964, 100);
    EXPECT_TRUE(e->isLowQuality(true));  // checked at 110, not 180
    EXPECT_EQ(defaults->integerForKey("BookWarningImageDPI"_ns), 110);
    EXPECT_TRUE(defaults->boolForKey("BookWarningImageDPIUpdated"_ns));
    defaults->setInteger(180, "BookWarningImageDPI"_ns);  // the user's own choice now
    e->setSizeAndLocation({{0, 0}, {1300, 100}});  // 1300 x 180 / 72 = 3250 pixels
    EXPECT_TRUE(e->isLowQuality(true));
    EXPECT_EQ(defaults->integerForKey("BookWarningImageDPI"_ns), 180);
    e->setSizeAndLocation({{0, 0}, {1200, 100}});  // 3000 pixels: exactly enough
    EXPECT_FALSE(e->isLowQuality(true));
}

// On screen a low-quality photo registers its warning tool tip in the page
// view; once the frame is small enough the tool tip goes again.
TEST_F(ImageElementDrawing, OnScreenTheWarningToolTipFollowsTheQuality) {
    photo(50, 3000, 3000, false);
    auto e = element(R"(, "Image": 50)", 1964, 100);
    auto bookView = makeRef<KRBookView>();
    auto pageView = makeRef<NSView>(NSMakeRect(0, 0, 200, 150));
    bookView->addSubview(pageView);
    Bitmap b(200, 150);
    auto drawOnScreen = [&] {
        const NSSize size = e->drawingRect(1).size;
        e->fillPageContext(b.c, pageView, {-size.width / 2, -size.height / 2}, 1, 1, false, 1);
    };
    drawOnScreen();
    EXPECT_TRUE(e->isLowQuality());
    EXPECT_NE(e->warningToolTipTag(), 0);
    EXPECT_EQ(pageView->toolTipRectCount(), 1u);
    EXPECT_FALSE(e->drewCorrectResolution());  // only the thumbnail was at hand
    e->setSizeAndLocation({e->drawingRect(1).origin, {1963, 100}});
    drawOnScreen();
    EXPECT_FALSE(e->isLowQuality());
    EXPECT_EQ(e->warningToolTipTag(), 0);
    EXPECT_EQ(pageView->toolTipRectCount(), 0u);
    // Output never shows the warning.
    e->setSizeAndLocation({e->drawingRect(1).origin, {1964, 100}});
    e->fillPageContext(b.c, pageView, {-982, -50}, 1, 1, false, 0);
    EXPECT_EQ(pageView->toolTipRectCount(), 0u);
}

// Zooms that are no usable factor draw the photo unzoomed; a huge one makes
// no offscreen buffer (it cannot be made) and draws straight into the page.
TEST_F(ImageElementDrawing, UnusableZoomsDrawWithoutScaling) {
    photo(42, 300, 200);
    struct Case {
        CGFloat zoom;
        bool unzoomed;
    } cases[] = {{0, true}, {std::nanf(""), true}, {-2, true}, {1e30f, false}};
    for (const auto &c : cases) {
        for (const char *keys : {R"(, "Image": 42)", R"(, "Image": 42, "Sepia": true)"}) {
            auto e = element(keys);
            e->KRPageElement::setZoom(c.zoom);  // stored as given
            const NSRect r = e->imageDrawRectAtScale(1, {0, 0});
            EXPECT_TRUE(std::isfinite(r.size.width) && std::isfinite(r.size.height)) << c.zoom;
            if (c.unzoomed) {
                EXPECT_EQ(r.size, (NSSize{120, 80})) << c.zoom;
            }
            for (int code : {0, 2}) {
                Bitmap b(200, 150);
                draw(b, code);
                EXPECT_TRUE(b.is(38, 75, 255, 255, 255, 0)) << c.zoom << " code " << code << " " << keys;
                EXPECT_EQ(b.at(100, 75)[3], 255) << c.zoom << " code " << code << " " << keys;
            }
            book->removeAllPages();
        }
    }
}

// Half-transparent red over a black page: (128, 0, 0) on the page, but over
// opaque white inside a compound element, whose pixels keep some green and blue.
TEST_F(ImageElementDrawing, AHalfTransparentPhotoInACompoundIsDrawnOverWhite) {
    photo(42, 300, 200);
    auto loose = element(R"(, "Image": 42, "Alpha": 0.5)");
    page->setBackgroundColor(NSColor::colorWithDeviceRed(0, 0, 0, 1));
    Bitmap plain(200, 150);
    draw(plain, 2);
    const uint8_t *p = plain.at(100, 75);
    EXPECT_NEAR(p[0], 128, 4) << plain.describe(100, 75);
    EXPECT_LE(p[1], 4) << plain.describe(100, 75);

    Ref<KRCompoundElement> compound = KRCompoundElement::compoundWithElement(loose.get(), nullptr, nullptr);
    ASSERT_TRUE(compound);
    page->removeAllElements();
    page->addElement(compound, false);
    Bitmap inside(200, 150);
    draw(inside, 2);
    const uint8_t *q = inside.at(100, 75);
    EXPECT_GT(q[0], 200) << inside.describe(100, 75);
    EXPECT_GT(q[1], 40) << inside.describe(100, 75);  // the white below shows through
    EXPECT_NEAR(q[1], q[2], 4) << inside.describe(100, 75);
}

// A landscape photo, left half red and right half blue, in a portrait frame
// of 80 x 120 (x 60..140, y 15..135). Turned to fit, it is drawn 120 x 80 and
// turned a quarter turn counter-clockwise about the frame's centre: its left
// half lands in the frame's lower half. Unturned, the frame shows the photo's
// left 80 of 180 points: red all over.
TEST_F(ImageElementDrawing, RotateToFitTurnsThePhotoAQuarterTurn) {
    photo(80, 300, 200);  // its file written again below, in two halves
    std::vector<uint8_t> pixels(300 * 200 * 4, 255), jpeg;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const bool left = (i / 4) % 300 < 150;
        pixels[i] = left ? 0 : 255, pixels[i + 1] = 0, pixels[i + 2] = left ? 255 : 0;  // B, G, R
    }
    ASSERT_TRUE(KREncodeJPEG({pixels.data(), 300, 200, 300 * 4}, 95, {}, jpeg));
    std::ofstream(folder + "/photo80.jpg", std::ios::binary)
        .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
    struct Case {
        bool turned;
        int lowR, lowB, highR, highB;  // at (100, 40) and (100, 110)
    } cases[] = {{true, 255, 0, 0, 255}, {false, 255, 0, 255, 0}};
    for (const auto &c : cases) {
        element(c.turned ? R"(, "Image": 80, "RotateToFit": true)" : R"(, "Image": 80)", 80, 120);
        Bitmap b(200, 150);
        draw(b, 2);
        EXPECT_TRUE(b.is(100, 40, c.lowR, 0, c.lowB, 12)) << c.turned << " " << b.describe(100, 40);
        EXPECT_TRUE(b.is(100, 110, c.highR, 0, c.highB, 12)) << c.turned << " " << b.describe(100, 110);
        EXPECT_TRUE(b.is(58, 75, 255, 255, 255, 0)) << c.turned << " " << b.describe(58, 75);
        book->removeAllPages();
    }
}

// Thumbnails and output are drawn off the main thread too: the image
// manager is asked on the main thread while the drawing thread waits.
TEST_F(ImageElementDrawing, AnotherThreadDrawsThroughTheMainThread) {
    using namespace std::chrono_literals;
    photo(42, 300, 200);
    element(R"(, "Image": 42)");
    for (int code : {0, 2}) {
        Bitmap b(200, 150);
        auto drawn = std::async(std::launch::async, [&] { draw(b, code); });
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (drawn.wait_for(0ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
            NSRunLoop::mainRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.01).get());
        ASSERT_EQ(drawn.wait_for(0ms), std::future_status::ready) << code;
        drawn.get();
        EXPECT_TRUE(b.is(100, 75, code == 0 ? 0 : 255, 0, code == 0 ? 255 : 0)) << code << " " << b.describe(100, 75);
    }
}

// Frame 80 x 50 and a photo of the same shape (1600 x 1000), filled: the
// source size at zoom 1.5 is 120 x 75 and the crop the frame, so the pan
// reaches (120 - 80, 75 - 50) = (40, 25).
TEST_F(ImageElementDrawing, PanStaysInsideTheOverhang) {
    KRPhotoInfo *p = photo(60, 1600, 1000);
    auto e = element(R"(, "Image": 60)", 80, 50);
    e->createHole();
    e->fillHole(KRPhotoInfoObject(p));
    EXPECT_EQ(e->maxPan(), (NSPoint{0, 0}));  // zoom 1: no overhang
    e->setZoom(1.5);
    EXPECT_EQ(e->maxPan(), (NSPoint{40, 25}));
    struct Case {
        NSPoint asked, stored;
    } cases[] = {{{-5, 10000}, {0, 25}}, {{40, 25}, {40, 25}}, {{12.5, 3}, {12.5, 3}}, {{41, -1}, {40, 0}}};
    for (const auto &c : cases) {
        e->setPan(c.asked);
        EXPECT_EQ(e->pan(), c.stored) << c.asked.x << "," << c.asked.y;
    }
    e->setPan({10, 10});
    EXPECT_FALSE(e->shouldPanX(-10));  // to 0 exactly: refused
    EXPECT_TRUE(e->shouldPanX(30));    // to the maximum: allowed
    EXPECT_FALSE(e->shouldPanX(31));
    e->createHole();
    EXPECT_EQ(e->maxPan(), (NSPoint{0, 0}));
    e->setPan({5, 5});
    EXPECT_EQ(e->pan(), (NSPoint{0, 0}));
    EXPECT_FALSE(e->shouldPanX(1));
}

// A filled hole shows its photo's middle: a photo of 400 x 200 (or 200 x
// 400) in three bands along its length, the first and last quarters blue and
// green and the middle half red, put in a square frame of 100 x 100 (x 50..150,
// y 25..125). Its source size is 200 x 100 (100 x 200), the crop the frame, so
// the pan is half the overhang, (200 - 100) / 2 = 50 on the long axis, and the
// frame shows the red half from edge to edge; at pan 0 it showed the first
// quarter's blue over its left (lower) half.
TEST_F(ImageElementDrawing, AFilledHoleShowsThePhotosMiddle) {
    struct Case {
        uint32_t key;
        int w, h;
        NSPoint pan;
    } cases[] = {{81, 400, 200, {50, 0}}, {82, 200, 400, {0, 50}}};
    for (const auto &c : cases) {
        KRPhotoInfo *p = photo(c.key, c.w, c.h);
        std::vector<uint8_t> pixels(size_t(c.w) * size_t(c.h) * 4, 255), jpeg;
        const int length = std::max(c.w, c.h);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            const int x = int(i / 4) % c.w, y = c.h - 1 - int(i / 4) / c.w;  // y from the bottom
            const int along = c.w > c.h ? x : y;
            const int band = along < length / 4 ? 0 : along < length * 3 / 4 ? 1 : 2;
            pixels[i] = band == 0 ? 255 : 0, pixels[i + 1] = band == 2 ? 255 : 0, pixels[i + 2] = band == 1 ? 255 : 0;
        }
        ASSERT_TRUE(KREncodeJPEG({pixels.data(), c.w, c.h, size_t(c.w) * 4}, 95, {}, jpeg));
        std::ofstream(folder + "/photo" + std::to_string(c.key) + ".jpg", std::ios::binary)
            .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
        auto e = element("", 100, 100);
        e->fillHole(KRPhotoInfoObject(p));
        EXPECT_NEAR(e->pan().x, c.pan.x, 1e-3) << c.w << " x " << c.h;
        EXPECT_NEAR(e->pan().y, c.pan.y, 1e-3) << c.w << " x " << c.h;
        Bitmap b(200, 150);
        draw(b, 2);
        for (auto [x, y] : {std::pair{53, 75}, {147, 75}, {100, 28}, {100, 122}, {100, 75}})
            EXPECT_TRUE(b.is(x, y, 255, 0, 0, 40)) << c.w << " x " << c.h << " at " << x << "," << y << ": "
                                                  << b.describe(x, y);
        book->removeAllPages();
    }
}

// Narrowing the frame pans by the width it lost, while the pan stays within
// the overhang the photo had (40 x 25 at zoom 1.5 in an 80 x 50 frame).
TEST_F(ImageElementDrawing, ResizingTheFrameKeepsThePhotoInPlace) {
    KRPhotoInfo *p = photo(60, 1600, 1000);
    auto e = element(R"(, "Image": 60)", 80, 50);
    e->createHole();
    e->fillHole(KRPhotoInfoObject(p));
    e->setZoom(1.5);
    e->setPan({30, 20});
    struct Case {
        NSSize size;
        NSPoint pan;
    } cases[] = {{{70, 50}, {40, 20}},   // 10 narrower: pan x 30 + 10
                 {{60, 50}, {40, 20}},   // 10 more would pass the limit 40: refused
                 {{60, 45}, {40, 25}},   // 5 lower: pan y 20 + 5
                 {{70, 55}, {30, 15}}};  // wider and taller: back by 10 and 10
    for (const auto &c : cases) {
        e->setSize(c.size);
        EXPECT_EQ(e->drawingRect(1).size, c.size);
        EXPECT_EQ(e->pan(), c.pan) << c.size.width << " x " << c.size.height;
    }
}

// Zooming keeps the photo's point at the frame's centre: at zoom 1 a filled
// photo of 1600 x 1000 in an 80 x 50 frame shows its centre (800, 500).
TEST_F(ImageElementDrawing, ZoomKeepsTheCentre) {
    KRPhotoInfo *p = photo(60, 1600, 1000);
    auto e = element(R"(, "Image": 60)", 80, 50);
    e->createHole();
    e->fillHole(KRPhotoInfoObject(p));
    // Source 80 x 50, crop (0, 0, 80, 50), k = 80 / 1600: ((40 + 0) / 0.05, (25 + 0) / 0.05).
    EXPECT_NEAR(e->center().x, 800, 1e-3);
    EXPECT_NEAR(e->center().y, 500, 1e-3);
    e->setZoom(2);
    // Source 160 x 100, k = 0.1: the pan (800 x 0.1 - 40, 500 x 0.1 - 25) keeps the centre.
    EXPECT_NEAR(e->pan().x, 40, 1e-3);
    EXPECT_NEAR(e->pan().y, 25, 1e-3);
    EXPECT_NEAR(e->center().x, 800, 1e-3);
    EXPECT_NEAR(e->center().y, 500, 1e-3);
    EXPECT_NEAR(e->imageDrawRectAtScale(1, {0, 0}).size.width, 160, 1e-3);
    EXPECT_NEAR(e->imageDrawRectAtScale(1, {0, 0}).size.height, 100, 1e-3);
    // Drawn: the photo shifted left by the pan, its red still over the whole frame.
    Bitmap b(200, 150);
    draw(b, 2);
    EXPECT_TRUE(b.is(61, 51, 255, 0, 0)) << b.describe(61, 51);
    EXPECT_TRUE(b.is(139, 99, 255, 0, 0)) << b.describe(139, 99);
    EXPECT_TRUE(b.is(58, 75, 255, 255, 255, 0));
}

}  // namespace
