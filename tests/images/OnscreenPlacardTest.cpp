// The on-screen manager's drawing: when a load starts, the loading placard's
// geometry (thumbnail, label area, spinner), the placard's spinner in the
// view and its removal, and a placard whose view goes away mid-load.
#include "ThumbnailLibraryFixture.h"
#include "Utils/StringUtil.h"
#include "images/ImageServices.h"
#include "images/KROnscreenImageMgr.h"
#include "model/KRImage.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSView.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "tests/fixtures/SolidFileImage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct CountingDelegate : KRImageMgrDelegate {
    void loadedImage(KRFileImage *image, KRPhotoInfo *) override { loaded += image->isAvailable(); }
    bool stillNeed(KRPhotoInfo *, NSSize) override { return true; }
    int loaded = 0;
};

// A thumbnail of its own pixels (no file, no record).
KRFileImage *pixelThumbnail(size_t width, size_t height) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                                                 kCGImageAlphaPremultipliedLast);
    CGImageRef pixels = CGBitmapContextCreateImage(context);
    auto *image = new KRFileImage();
    image->setCGImage(pixels);
    CGImageRelease(pixels);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
    return image;
}

// The spinners the manager put into the view.
std::vector<NSProgressIndicator *> spinnersIn(NSView *view) {
    std::vector<NSProgressIndicator *> out;
    Ref<NSArray> subviews = view->subviews();
    for (NSUInteger i = 0; subviews && i < subviews->count(); ++i)
        if (auto *s = kr_cast<NSProgressIndicator>(subviews->objectAtIndex(i).get())) out.push_back(s);
    return out;
}

class OnscreenPlacardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        KRInstallImageServices();
        mLibrary = std::make_unique<kr_test::ThumbnailLibrary>(std::vector<kr_test::Kind>(2, kr_test::Kind::Large));
        for (int i = 0; i < 2; ++i) {
            KRPhotoInfo *photo = mLibrary->photo(i);
            auto *large = dynamic_cast<KRFileImage *>(photo->image(kKRImageThumbnail));
            photo->storeImage(kKRImageCurrent, new KRFileImage(large->fileInfo()));
            photo->storeImage(kKRImageThumbnail, pixelThumbnail(160, 120));
        }
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        mBitmap = CGBitmapContextCreate(nullptr, 400, 300, 8, 1600, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(mBitmap, false));
        mManager = makeRef<KROnscreenImageMgr>();
        mView = makeRef<NSView>(NSMakeRect(0, 0, 400, 300));
        // The label as the kit measures it: the string table's text in the
        // bold system font of 14 points.
        auto attributes = NSDictionary::dictionaryWithObject(NSFont::boldSystemFontOfSize(14), NSFontAttributeName);
        mLabel = NSAttributedString::attributedStringWithString(StringUtil::localizedString("LoadingPhoto"_ns),
                                                                attributes)
                     ->size();
    }
    void TearDown() override {
        mManager = nullptr;
        mView = nullptr;
        NSGraphicsContext::setCurrentContext(nullptr);
        CGContextRelease(mBitmap);
        mLibrary.reset();
        KRImageServices::setShared(nullptr);
        NSBundle::setMainResourcesPath(nullptr);
    }
    KRPhotoInfo *photo(int i) const { return mLibrary->photo(i); }
    NSRect placard(int i, NSRect rect, bool stretch, NSView *view = nullptr) {
        return mManager->drawLoadingThumbForInfo(photo(i), rect, view ? view : mView.get(), nullptr, stretch, false,
                                                 false, nullptr);
    }

    std::unique_ptr<kr_test::ThumbnailLibrary> mLibrary;
    CGContextRef mBitmap = nullptr;
    Ref<KROnscreenImageMgr> mManager;
    Ref<NSView> mView;
    NSSize mLabel{0, 0};
};

// Thumbnail 160 x 120, label width w: the thumbnail centred, the spinner at
// (floor(mid x + w/2 + 4.5), floor(mid y - m/2 - 25)) with m the larger side
// of the drawn thumbnail, the label area (spinner x - w - 25, spinner y,
// w + 25, 16); the label and spinner only when they fit and nothing stretches.
TEST_F(OnscreenPlacardTest, ThePlacardsGeometryAndWhenItsLabelAndSpinnerShow) {
    const CGFloat w = mLabel.width;
    ASSERT_GT(w, 0);
    ASSERT_GT(w + 15, 40.0);  // the narrow row's premise
    struct Case {
        NSRect rect;
        bool stretch;
        NSRect thumbnail;
        NSPoint spinner;
        bool shows;
    } cases[] = {
        {{{0, 0}, {400, 300}}, false, {{120, 90}, {160, 120}}, {CGFloat(std::floor(204.5 + w / 2)), 45}, true},
        {{{0, 0}, {400, 300}}, true, {{120, 90}, {160, 120}}, {CGFloat(std::floor(204.5 + w / 2)), 45}, false},
        // Narrower than the thumbnail: 40 x 30, centred at y 135; m = 40.
        {{{0, 0}, {40, 300}}, false, {{0, 135}, {40, 30}}, {CGFloat(std::floor(20 + w / 2 + 4.5)), 105}, false},
    };
    for (const Case &c : cases) {
        mManager->releaseLoadingThumbForInfo(photo(0));
        const NSRect result = placard(0, c.rect, c.stretch);
        const NSRect spinner{c.spinner, {16, 16}};
        const NSRect label{{c.spinner.x - w - 25, c.spinner.y}, {w + 25, 16}};
        const NSRect expected = NSUnionRect(NSUnionRect(c.thumbnail, spinner), label);
        EXPECT_EQ(result, expected) << c.rect.size.width << " stretch " << c.stretch;
        std::vector<NSProgressIndicator *> shown = spinnersIn(mView.get());
        ASSERT_EQ(shown.size(), c.shows ? 1u : 0u) << c.rect.size.width << " stretch " << c.stretch;
        if (!c.shows) continue;
        EXPECT_EQ(shown[0]->frame(), spinner);
        EXPECT_EQ(shown[0]->style(), NSProgressIndicatorSpinningStyle);
        EXPECT_FALSE(shown[0]->isBezeled());
        EXPECT_EQ(shown[0]->controlSize(), 1);
        EXPECT_EQ(shown[0]->controlTint(), 6);
        EXPECT_TRUE(shown[0]->isAnimating());
    }
    // The spinner's label centres the group on the thumbnail's mid x.
    mManager->releaseLoadingThumbForInfo(photo(0));
    EXPECT_TRUE(spinnersIn(mView.get()).empty());
    EXPECT_TRUE(mManager->thumbArray().empty());
}

TEST_F(OnscreenPlacardTest, SmallRectsNeverLoadLargeOnesLoadAndTheArrivingImageTakesThePlacardsPlace) {
    CountingDelegate delegate;
    mManager->initializeBackgroundImageLoader(1);
    mManager->setDelegate(&delegate);
    EXPECT_FALSE(mManager->drawImageForInfo(photo(0), NSMakeRect(0, 0, 300, 200), mView.get(), nullptr, false, false,
                                            false, false, false, nullptr, false));
    EXPECT_EQ(mManager->numberOfImagesInCache(), 0u);  // drawn from the thumbnail, no load
    EXPECT_EQ(mManager->thumbArray().size(), 1u);
    // 100 + 60 + the label's height + 25 is more than 200: no label, no spinner.
    EXPECT_TRUE(spinnersIn(mView.get()).empty());

    const NSRect large = NSMakeRect(0, 0, 400, 300);
    EXPECT_FALSE(
        mManager->drawImageForInfo(photo(0), large, mView.get(), nullptr, false, false, false, false, false, nullptr, false));
    ASSERT_EQ(mManager->numberOfImagesInCache(), 1u);
    EXPECT_EQ(mManager->photoArray()[0].size, large.size);
    EXPECT_EQ(spinnersIn(mView.get()).size(), 1u);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return delegate.loaded == 1; }, 20.0, NSDefaultRunLoopMode));

    Ref<NSProgressIndicator> spinner(spinnersIn(mView.get())[0]);
    EXPECT_TRUE(
        mManager->drawImageForInfo(photo(0), large, mView.get(), nullptr, false, false, false, false, false, nullptr, false));
    EXPECT_TRUE(spinnersIn(mView.get()).empty());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(spinner->superview(), nullptr);
    EXPECT_TRUE(mManager->thumbArray().empty());
    mManager->setDelegate(nullptr);
}

TEST_F(OnscreenPlacardTest, AnotherPhotosPlacardInTheViewTakesThePlaceOfTheFirst) {
    const NSRect rect = NSMakeRect(0, 0, 400, 300);
    placard(0, rect, false);
    ASSERT_EQ(spinnersIn(mView.get()).size(), 1u);
    Ref<NSView> other = makeRef<NSView>(rect);
    placard(1, rect, false, other.get());  // another view: both stay
    EXPECT_EQ(mManager->thumbArray().size(), 2u);
    EXPECT_EQ(spinnersIn(mView.get()).size(), 1u);
    mManager->releaseLoadingThumbForInfo(photo(1));
    EXPECT_TRUE(spinnersIn(other.get()).empty());
    Ref<NSProgressIndicator> first(spinnersIn(mView.get())[0]);
    placard(1, rect, false);  // photo 1 in photo 0's view
    EXPECT_EQ(mManager->indexOfThumbWithInfo(photo(0)), -1);
    ASSERT_EQ(spinnersIn(mView.get()).size(), 1u);
    EXPECT_NE(spinnersIn(mView.get())[0], first.get());
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_FALSE(first->isAnimating());
    EXPECT_EQ(mManager->thumbArray().size(), 1u);
}

// Nothing loaded: the thumbnail (160 x 40, ratio 4) fitted into 400 x 300
// covers the band 400 x 100 centred on the rect, rows 100 to 199.
TEST_F(OnscreenPlacardTest, TheBestPossibleDrawingFitsTheThumbnailByItsRatio) {
    photo(1)->storeImage(kKRImageThumbnail, krtest::solidFileImage(160, 40, 1, 0, 0));
    Ref<CIContext> context = CIContext::contextWithCGContext(mBitmap, nullptr);
    const NSRect rect = NSMakeRect(0, 0, 400, 300);
    EXPECT_FALSE(mManager->drawBestPossibleForPhotoInfo(nullptr, rect, context));
    EXPECT_FALSE(mManager->drawBestPossibleForPhotoInfo(photo(1), rect, nullptr));
    ASSERT_TRUE(mManager->drawBestPossibleForPhotoInfo(photo(1), rect, context));
    const auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(mBitmap));
    struct Case {
        int x, y;
        uint8_t red, alpha;
    } cases[] = {{200, 150, 255, 255}, {5, 105, 255, 255}, {395, 195, 255, 255},
                 {200, 95, 0, 0},      {200, 205, 0, 0},    {200, 10, 0, 0}};
    for (const Case &c : cases) {
        const uint8_t *pixel = bytes + size_t(c.y) * 1600 + size_t(c.x) * 4;
        EXPECT_EQ(pixel[0], c.red) << c.x << "," << c.y;
        EXPECT_EQ(pixel[3], c.alpha) << c.x << "," << c.y;
    }
    EXPECT_EQ(mManager->thumbArray().size(), 1u);  // the thumbnail's record, no spinner
    EXPECT_TRUE(spinnersIn(mView.get()).empty());
}

// The view of a placard goes while the photo is still loading: the placard
// goes with it and nothing of the view is touched afterwards.
TEST_F(OnscreenPlacardTest, APlacardWhoseViewIsFreedMidLoadIsDropped) {
    const NSRect rect = NSMakeRect(0, 0, 400, 300);
    CountingDelegate delegate;
    mManager->initializeBackgroundImageLoader(1);
    mManager->setDelegate(&delegate);
    {
        Ref<NSView> doomed = makeRef<NSView>(rect);
        mManager->drawImageForInfo(photo(0), rect, doomed.get(), nullptr, false, false, false, false, false, nullptr,
                                   false);
        ASSERT_EQ(spinnersIn(doomed.get()).size(), 1u);
    }
    placard(1, rect, false);  // a new view, perhaps at the freed one's address
    EXPECT_EQ(mManager->indexOfThumbWithInfo(photo(0)), -1);
    mManager->releaseThumbForView(mView.get(), nullptr);
    EXPECT_TRUE(mManager->thumbArray().empty());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return delegate.loaded == 1; }, 20.0, NSDefaultRunLoopMode));
    EXPECT_TRUE(
        mManager->drawImageForInfo(photo(0), rect, mView.get(), nullptr, false, false, false, false, false, nullptr, false));
    mManager->setDelegate(nullptr);
}

}  // namespace

namespace {

// The colour at a pixel of the test's 400 x 300 bitmap (rows from the top).
std::array<int, 4> pixelAt(CGContextRef bitmap, int x, int y) {
    const auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(bitmap));
    const uint8_t *p = bytes + size_t(y) * 1600 + size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void clearBitmap(CGContextRef bitmap) { CGContextClearRect(bitmap, CGRectMake(0, 0, 400, 300)); }

// Photo 1's full-size file is 400 x 300 of (57, 111, 20) ((20 + 37) and
// (20 + 91) from the library's colours); decoded on the spot it fills the
// rectangle and nothing else, with or without a context of the caller.
TEST_F(OnscreenPlacardTest, ADrawingThatCannotWaitDecodesTheFullSizeFileOnTheSpot) {
    const NSRect rect = NSMakeRect(100, 100, 200, 100);  // rows 100 to 199 of the bitmap
    struct Case {
        const char *what;
        int32_t editState;
        bool withContext;
        bool drawn;
    } cases[] = {
        {"stored edit state 0, the caller's context", 0, true, true},
        {"stored edit state 0, the current context", 0, false, true},
        {"edit state 3: an edit in progress", 3, true, false},
        {"edit state 5", 5, false, false},
        {"edit state 2 still decodes", 2, true, true},
    };
    const std::array<int, 4> filled{57, 111, 20, 255}, empty{0, 0, 0, 0};
    for (const Case &c : cases) {
        clearBitmap(mBitmap);
        photo(1)->setEditState(c.editState, false);
        ASSERT_EQ(photo(1)->editState(), c.editState) << c.what;
        EXPECT_EQ(mManager->immediatelyDrawImageForInfo(photo(1), rect, c.withContext ? mBitmap : nullptr, nullptr,
                                                        false, false),
                  c.drawn)
            << c.what;
        const std::array<int, 4> inside = pixelAt(mBitmap, 200, 150);
        const std::array<int, 4> want = c.drawn ? filled : empty;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(inside[size_t(k)], want[size_t(k)], 4) << c.what << " channel " << k;
        for (auto [x, y] : {std::pair{50, 150}, {350, 150}, {200, 50}, {200, 250}})
            EXPECT_EQ(pixelAt(mBitmap, x, y), empty) << c.what << " at " << x << "," << y;
        // Nothing stays behind: no placard, no load of the manager.
        EXPECT_TRUE(mManager->thumbArray().empty()) << c.what;
        EXPECT_EQ(mManager->numberOfImagesInCache(), 0u) << c.what;
    }
    photo(1)->setEditState(0, false);

    // No photo, no full-size image, a full-size file that is gone: nothing
    // is decoded.
    EXPECT_FALSE(mManager->immediatelyDrawImageForInfo(nullptr, rect, mBitmap, nullptr, false, false));
    photo(0)->storeImage(kKRImageCurrent, nullptr);
    EXPECT_FALSE(mManager->immediatelyDrawImageForInfo(photo(0), rect, mBitmap, nullptr, false, false));
    photo(0)->storeImage(kKRImageCurrent,
                         new KRFileImage(KRFileInfo(mLibrary->folder().path(), "Thumbs/gone.jpg"_ns,
                                                    FourCC("JPEG"))));
    // The gone file shows the missing-image placeholder (grey 0.608 of 255,
    // that is 155) over the rectangle and nowhere else.
    for (bool withContext : {true, false}) {
        clearBitmap(mBitmap);
        EXPECT_FALSE(mManager->immediatelyDrawImageForInfo(photo(0), rect, withContext ? mBitmap : nullptr, nullptr,
                                                           false, false));
        int grey = 0, outside = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const std::array<int, 4> p = pixelAt(mBitmap, x, y);
                const bool in = x >= 100 && x < 300 && y >= 100 && y < 200;
                if (in && p == std::array<int, 4>{155, 155, 155, 255}) ++grey;
                if (!in && p[3] != 0) ++outside;
            }
        EXPECT_GE(grey, 200 * 100 / 4) << withContext;
        EXPECT_EQ(outside, 0) << withContext;
    }
}

}  // namespace

namespace {

// Red pixels of the test's bitmap in a band of rows (the band is symmetric
// about the middle row, so the flip of the rows does not matter) at column x.
int redRowsAt(CGContextRef bitmap, int x) {
    int rows = 0;
    for (int y = 0; y < 300; ++y) rows += pixelAt(bitmap, x, y) == std::array<int, 4>{255, 0, 0, 255};
    return rows;
}

// The placard without a message: the thumbnail alone, no spinner, and the
// placards of other photos in any view stay; a live resize never starts a
// load, whatever the size, and the placard stands in.
TEST_F(OnscreenPlacardTest, ThePlacardWithoutMessageAndTheLiveResizeStartNoLoadAndNoSpinner) {
    placard(1, NSMakeRect(0, 0, 400, 300), false);
    ASSERT_EQ(spinnersIn(mView.get()).size(), 1u);
    struct Case {
        NSRect rect;
        NSRect thumbnail;
        int x, redRows;
    } cases[] = {
        {{{0, 0}, {400, 300}}, {{120, 90}, {160, 120}}, 200, 120},
        // Narrower than the thumbnail: 80 x 60 centred on (40, 150).
        {{{0, 0}, {80, 300}}, {{0, 120}, {80, 60}}, 40, 60},
    };
    for (const Case &c : cases) {
        clearBitmap(mBitmap);
        // Released, a thumbnail without a file has given up its pixels: a fresh one.
        mManager->releaseLoadingThumbForInfo(photo(0));
        photo(0)->storeImage(kKRImageThumbnail, krtest::solidFileImage(160, 120, 1, 0, 0));
        EXPECT_EQ(mManager->drawLoadingThumbNoMessageForInfo(photo(0), c.rect, false, false, false, nullptr),
                  c.thumbnail)
            << c.rect.size.width;
        EXPECT_EQ(redRowsAt(mBitmap, c.x), c.redRows) << c.rect.size.width;
        EXPECT_EQ(redRowsAt(mBitmap, int(c.thumbnail.origin.x + c.thumbnail.size.width) + 2), 0);
        EXPECT_EQ(spinnersIn(mView.get()).size(), 1u);  // photo 1's, untouched
        EXPECT_GE(mManager->indexOfThumbWithInfo(photo(1)), 0);
    }
    EXPECT_EQ(mManager->drawLoadingThumbNoMessageForInfo(photo(0), NSMakeRect(0, 0, 400, 300), false, false, false,
                                                         nullptr),
              (NSRect{{120, 90}, {160, 120}}));
    mManager->releaseLoadingThumbForInfo(photo(0));
    photo(0)->storeImage(kKRImageThumbnail, nullptr);
    EXPECT_EQ(mManager->drawLoadingThumbNoMessageForInfo(photo(0), NSMakeRect(0, 0, 400, 300), false, false, false,
                                                         nullptr),
              NSZeroRect);
    photo(0)->storeImage(kKRImageThumbnail, krtest::solidFileImage(160, 120, 1, 0, 0));

    // Live resize of a large rectangle, with and without the best fit: no load.
    CountingDelegate delegate;
    mManager->initializeBackgroundImageLoader(1);
    mManager->setDelegate(&delegate);
    mManager->releaseLoadingThumbForInfo(photo(1));
    for (bool bestFit : {false, true}) {
        EXPECT_FALSE(mManager->drawImageForInfo(photo(0), NSMakeRect(0, 0, 400, 300), mView.get(), nullptr, false,
                                                false, false, true, bestFit, nullptr, false))
            << bestFit;
        EXPECT_EQ(mManager->numberOfImagesInCache(), 0u) << bestFit;
        EXPECT_EQ(spinnersIn(mView.get()).size(), 1u) << bestFit;
    }
    // Nothing loaded and the best fit asked for outside a live resize: the
    // placard too, while the load starts.
    mManager->releaseLoadingThumbForInfo(photo(0));
    EXPECT_FALSE(mManager->drawImageForInfo(photo(0), NSMakeRect(0, 0, 300, 200), mView.get(), nullptr, false, false,
                                            false, false, true, nullptr, false));
    EXPECT_EQ(mManager->numberOfImagesInCache(), 0u);
    EXPECT_EQ(mManager->thumbArray().size(), 1u);
    mManager->setDelegate(nullptr);
}

}  // namespace

namespace {

// A loaded image drawn into the current context is never enlarged beyond the
// photo's full-size image (400 x 300) unless zoom is allowed: in an
// 800 x 600 rectangle at the origin it covers only the 400 x 300 centred on
// (400, 300), that is the bitmap's quarter above and right of (200, 150).
TEST_F(OnscreenPlacardTest, ALoadedImageIsEnlargedOnlyWhenZoomIsAllowed) {
    CountingDelegate delegate;
    mManager->initializeBackgroundImageLoader(1);
    mManager->setDelegate(&delegate);
    // The photo's record knows its full-size image's size.
    photo(1)->fileImage(kKRImageCurrent)->setSize(CGSizeMake(400, 300));
    ASSERT_EQ(photo(1)->imageSize(kKRImageCurrent, true), CGSizeMake(400, 300));
    const NSRect big = NSMakeRect(0, 0, 800, 600);
    EXPECT_FALSE(
        mManager->drawImageForInfo(photo(1), big, mView.get(), nullptr, false, false, false, false, false, nullptr, false));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return delegate.loaded == 1; }, 20.0, NSDefaultRunLoopMode));
    const std::array<int, 4> empty{0, 0, 0, 0};
    struct Case {
        bool zoom;
        bool lowerLeftFilled;
    } cases[] = {{false, false}, {true, true}};
    for (const Case &c : cases) {
        clearBitmap(mBitmap);
        EXPECT_TRUE(mManager->drawImageForInfo(photo(1), big, mView.get(), nullptr, false, false, false, false, false,
                                               nullptr, c.zoom))
            << c.zoom;
        // Rows of the bitmap run from the top: user y 75 is row 225, y 225 row 75.
        const std::array<int, 4> upperRight = pixelAt(mBitmap, 300, 75), lowerLeft = pixelAt(mBitmap, 100, 225);
        EXPECT_NEAR(upperRight[0], 57, 4) << c.zoom;
        EXPECT_NEAR(upperRight[1], 111, 4) << c.zoom;
        EXPECT_EQ(upperRight[3], 255) << c.zoom;
        if (c.lowerLeftFilled) EXPECT_EQ(lowerLeft[3], 255) << c.zoom;
        else EXPECT_EQ(lowerLeft, empty) << c.zoom;
    }
    mManager->setDelegate(nullptr);
}

}  // namespace
