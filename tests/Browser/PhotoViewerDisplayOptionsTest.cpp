// The grid's display options: the colours derived from the background, the
// shadow caches over them, the scrolling settings, the text attribute sets,
// the switches of the view-state word and the thumbnail types a size and
// motion draw from.
#include "Browser/grid/PhotoViewer.h"
#include "Browser/grid/RenderCache.h"
#include "Browser/grid/ShadowCache.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include "Import/ImportAlbum.h"
#include "ui/controls/Ellipsizer.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

class PhotoViewerDisplayOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("pvdisplay", NSMakeSize(800, 600)));
        view = makeRef<PhotoViewer>(NSMakeRect(0, 0, 600, 400));
    }
    void TearDown() override {
        view = nullptr;
        session.finish(nullptr);
    }
    NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }
    void setBackground(const Ref<NSColor> &colour) {
        defaults()->setObject(NSArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects(colour)),
                              "BackgroundColors"_ns);
    }
    fixtures::VirtualScreenSession session;
    Ref<PhotoViewer> view;
};

struct RGB {
    float r, g, b;
};

void expectRGB(const Ref<NSColor> &c, RGB want, const char *what) {
    ASSERT_TRUE(c) << what;
    CGFloat r, g, b, a;
    c->getRed(&r, &g, &b, &a);
    EXPECT_NEAR(r, want.r, 1e-6) << what;
    EXPECT_NEAR(g, want.g, 1e-6) << what;
    EXPECT_NEAR(b, want.b, 1e-6) << what;
}

Ref<NSColor> colourOf(NSDictionary *attrs) {
    return attrs ? kr_cast<NSColor>(attrs->objectForKey(NSForegroundColorAttributeName)) : nullptr;
}

struct BackgroundCase {
    const char *name;
    int kind;  // 0 a colour, 1 no value, 2 bytes that are no archive, 3 an array of a string
    RGB background;
    // Expected by hand from the colour rules.
    RGB stack, stroke;
    float year, month, day;
    int scrollerStyle;
    bool whiteCaptions, whiteRollTitles;
};

const BackgroundCase kBackgrounds[] = {
    {"default grey", 0, {0.328125f, 0.328125f, 0.328125f}, {0.24609375f, 0.24609375f, 0.24609375f},
     {0.08203125f, 0.08203125f, 0.08203125f}, 0.528125f, 0.478125f, 0.428125f, 1, true, true},
    {"no value", 1, {1, 1, 1}, {0.75f, 0.75f, 0.75f}, {0.25f, 0.25f, 0.25f}, 0.8f, 0.85f, 0.9f, 2, false, false},
    {"not an archive", 2, {1, 1, 1}, {0.75f, 0.75f, 0.75f}, {0.25f, 0.25f, 0.25f}, 0.8f, 0.85f, 0.9f, 2, false, false},
    {"no colour inside", 3, {1, 1, 1}, {0.75f, 0.75f, 0.75f}, {0.25f, 0.25f, 0.25f}, 0.8f, 0.85f, 0.9f, 2, false,
     false},
    {"blue exactly 0.5", 0, {0.2f, 0.4f, 0.5f}, {0.15f, 0.3f, 0.375f}, {0.05f, 0.1f, 0.125f}, 0.6f, 0.55f, 0.5f, 1,
     true, false},
    {"blue exactly 0.25", 0, {0.1f, 0.2f, 0.25f}, {0.35f, 0.45f, 0.5f}, {0.85f, 0.95f, 1.0f}, 0.4f, 0.35f, 0.3f, 1,
     true, true},
    {"light green", 0, {0.6f, 0.9f, 0.7f}, {0.45f, 0.675f, 0.525f}, {0.15f, 0.225f, 0.175f}, 0.7f, 0.75f, 0.8f, 2,
     false, false},
};

TEST_F(PhotoViewerDisplayOptionsTest, BackgroundGivesStackHeaderAndTextColours) {
    for (const BackgroundCase &c : kBackgrounds) {
        SCOPED_TRACE(c.name);
        switch (c.kind) {
        case 0:
            if (c.background.r == c.background.g && c.background.g == c.background.b)
                setBackground(NSColor::colorWithCalibratedWhite(c.background.r, 1));
            else setBackground(NSColor::colorWithCalibratedRed(c.background.r, c.background.g, c.background.b, 1));
            break;
        case 1: defaults()->removeObjectForKey("BackgroundColors"_ns); break;
        case 2: {
            const char junk[] = "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01\x40\x84\x84\x84\xff\xff";
            defaults()->setObject(NSData::dataWithBytes(junk, sizeof junk), "BackgroundColors"_ns);
            break;
        }
        default:
            defaults()->setObject(NSArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects("red"_ns)),
                                  "BackgroundColors"_ns);
        }
        view->loadPreferences(nullptr);
        expectRGB(view->msBackgroundColor, c.background, "background");
        expectRGB(view->backgroundColorForCell(nullptr), c.background, "cell background");
        expectRGB(view->mStackBackgroundColor, c.stack, "stack backdrop");
        expectRGB(view->mStackStrokeColor, c.stroke, "stack outline");
        expectRGB(view->msYearBackgroundColor, {c.year, c.year, c.year}, "year");
        expectRGB(view->msMonthBackgroundColor, {c.month, c.month, c.month}, "month");
        expectRGB(view->msDayBackgroundColor, {c.day, c.day, c.day}, "day");
        EXPECT_EQ(view->scrollerStyleForBackground(), c.scrollerStyle);
        const RGB text = c.whiteCaptions ? RGB{1, 1, 1} : RGB{0, 0, 0};
        expectRGB(colourOf(view->msCaptionAttrs), text, "captions");
        expectRGB(colourOf(view->msKeywordAttrs), text, "keywords");
        expectRGB(colourOf(view->msRankAttrs), text, "ratings");
        const RGB title = c.whiteRollTitles ? RGB{1, 1, 1} : RGB{0, 0, 0};
        expectRGB(colourOf(view->msMainTextRollAttrs.get()), title, "event titles");
        EXPECT_EQ(view->msRollStroke, c.whiteRollTitles ? 1.0f : 0.0f);
        // The shadow caches are rendered over the background and the backdrop.
        ASSERT_NE(view->msShadowCache, nullptr);
        ASSERT_NE(view->msStackShadowCache, nullptr);
        EXPECT_NEAR(view->msShadowCache->blue, c.background.b, 1e-6);
        EXPECT_NEAR(view->msStackShadowCache->blue, c.stack.b, 1e-6);
        EXPECT_EQ(view->msShadowCache->topExtent, 2);
        EXPECT_EQ(view->msShadowCache->bottomExtent, 5);
    }
}

TEST_F(PhotoViewerDisplayOptionsTest, SpeedsAndFrameRateBelowOrAtZeroTakeTheirDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float set;
        float line, page, rate;
    } cases[] = {{45, 45, 45, 45}, {0, 30, 60, 60}, {-2, 30, 60, 60}, {nan, 30, 60, 60}, {0.5f, 0.5f, 0.5f, 0.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        for (const char *key : {"LineSpeedAnimationFactor", "PageSpeedAnimationFactor", "ScrollAnimationFrameRate"})
            defaults()->setFloat(c.set, NSString::stringWithUTF8String(key));
        view->loadPreferences(nullptr);
        EXPECT_EQ(view->mLineSpeedFactor, c.line);
        EXPECT_EQ(view->mPageSpeedFactor, c.page);
        EXPECT_EQ(view->mAnimationFrameRate, c.rate);
    }
    for (const char *key : {"LineSpeedAnimationFactor", "PageSpeedAnimationFactor", "ScrollAnimationFrameRate"})
        defaults()->removeObjectForKey(NSString::stringWithUTF8String(key));
}

TEST_F(PhotoViewerDisplayOptionsTest, SwitchesOfLoadedPreferencesAndTheRenderCache) {
    defaults()->setBool(false, "ImageBorder"_ns);
    defaults()->setBool(true, "ImageDropShadow"_ns);
    defaults()->setBool(true, "CountInAlbumNames"_ns);
    view->loadPreferences(nullptr);
    const uint32_t state = view->viewState();
    EXPECT_EQ(state & kPVDrawFrame, 0u);
    EXPECT_EQ(state & kPVDrawShadow, kPVDrawShadow);
    EXPECT_EQ(state & kPVDrawCount, kPVDrawCount);
    EXPECT_EQ(state & kPVFrameClosedStacks, kPVFrameClosedStacks);
    EXPECT_EQ(state & kPVAlignToGrid, kPVAlignToGrid);
}

// A 1 x 1 rendering to put into the view's render cache.
CGImageRef tinyImage() {
    uint32_t pixel = 0xff808080;
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(&pixel, 1, 1, 8, 4, rgb, kCGImageAlphaPremultipliedFirst);
    CGImageRef image = CGBitmapContextCreateImage(ctx);
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);
    return image;
}

TEST_F(PhotoViewerDisplayOptionsTest, ClearingFrameShadowOrClosedStackFrameEmptiesTheRenderCache) {
    struct Case {
        const char *name;
        void (PhotoViewer::*set)(bool, bool);
        bool empties;
    } cases[] = {{"frame", &PhotoViewer::setDrawFrame, true},
                 {"shadow", &PhotoViewer::setDrawShadow, true},
                 {"closed stacks", &PhotoViewer::setDrawFrameOnClosedStacks, true},
                 {"count", &PhotoViewer::setDrawCount, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->mRenderCache->setImage(7, 0, tinyImage(), 0);
        (view.get()->*c.set)(true, false);
        EXPECT_EQ(view->mRenderCache->count(), 1);
        (view.get()->*c.set)(false, false);
        EXPECT_EQ(view->mRenderCache->count(), c.empties ? 0 : 1);
        view->mRenderCache->clear();
    }
    view->mRenderCache->setImage(7, 0, tinyImage(), 0);
    view->loadPreferences(nullptr);
    EXPECT_EQ(view->mRenderCache->count(), 0);
}

TEST_F(PhotoViewerDisplayOptionsTest, FontSizesFollowTheThumbnailWidth) {
    struct Case {
        float width;
        CGFloat text, rating;
    } cases[] = {{63.5f, 9, 12}, {64, 10, 14}, {180, 10, 14}, {0, 9, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        view->mThumbWidth = c.width;
        view->resetAttributes();
        auto size = [](NSDictionary *a) {
            auto f = kr_cast<NSFont>(a->objectForKey(NSFontAttributeName));
            return f ? f->pointSize() : -1;
        };
        EXPECT_EQ(size(view->msCaptionAttrs), c.text);
        EXPECT_EQ(size(view->msKeywordAttrs), c.text);
        EXPECT_EQ(size(view->msRankAttrs), c.rating);
        EXPECT_GT(view->msCaptionHeight, 0);
        EXPECT_GT(view->mStarSize, 0);
        EXPECT_NEAR(view->msStarSize[5], 5 * view->mStarSize, 0.5);
    }
}

TEST_F(PhotoViewerDisplayOptionsTest, CaptionEllipsizerIsKeptWhenOnlyTheColourChanges) {
    view->mThumbWidth = 120;
    setBackground(NSColor::colorWithCalibratedWhite(0.2f, 1));
    view->loadPreferences(nullptr);
    Ellipsizer *before = view->msCaptionEllipsizer.get();
    setBackground(NSColor::colorWithCalibratedWhite(0.9f, 1));
    view->loadPreferences(nullptr);
    EXPECT_EQ(view->msCaptionEllipsizer.get(), before);
    // Below 64 points the captions take the 9-point bold face: the ellipsizer
    // made again measures with it.
    auto sizeOf = [](Ellipsizer *e) {
        auto font = e ? kr_cast<NSFont>(e->attributes()->objectForKey(NSFontAttributeName)) : nullptr;
        return font ? font->pointSize() : -1;
    };
    EXPECT_EQ(sizeOf(before), 10);
    view->mThumbWidth = 50;
    view->resetAttributes();
    Ellipsizer *after = view->msCaptionEllipsizer.get();
    EXPECT_NE(after, before);
    EXPECT_EQ(sizeOf(after), 9);
    auto dots = makeRef<NSMutableDictionary>();
    dots->setObject(NSFont::boldSystemFontOfSize(9), NSFontAttributeName);
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->ellipsisWidth(), KRStringSizeWithAttributes("..."_ns, dots.get()).width, 0.01);
}

TEST_F(PhotoViewerDisplayOptionsTest, ContentSwitchesDoNothingWhenTheWordIsUnchanged) {
    view->mNeedsRebuild = false;
    view->setRollsVisible(view->rollsVisible(), true);
    EXPECT_FALSE(view->mNeedsRebuild);
    view->setRollsVisible(!view->rollsVisible(), false);
    EXPECT_TRUE(view->mNeedsRebuild);
    EXPECT_TRUE(view->rollsVisible());
    // Hiding imported photos clears their bit; showing them sets it.
    view->setHideImportPhotos(true, false);
    EXPECT_EQ(view->viewState() & kPVShowImported, 0u);
    view->setHideImportPhotos(false, false);
    EXPECT_EQ(view->viewState() & kPVShowImported, kPVShowImported);
    view->setDatesVisible(true, false);
    EXPECT_EQ(view->viewState() & kPVShowDates, kPVShowDates);
    view->setHiddenPhotosVisible(true, false);
    EXPECT_TRUE(view->userHiddenVisible());
}

TEST_F(PhotoViewerDisplayOptionsTest, TextLineSwitchWithoutRebuildOnlyChangesTheFlag) {
    view->setCaptionsVisible(true, false);
    view->_lastToolTipConfigureRect = NSMakeRect(1, 2, 3, 4);
    view->setNeedsDisplay(false);
    view->setCaptionsVisible(false, false);
    EXPECT_EQ(view->viewState() & kPVShowCaptions, 0u);
    EXPECT_EQ(view->_lastToolTipConfigureRect, NSZeroRect);
    EXPECT_FALSE(view->needsDisplay());
    // Ratings leave the tooltip rectangle alone.
    view->_lastToolTipConfigureRect = NSMakeRect(1, 2, 3, 4);
    view->setRankingsVisible(true, false);
    EXPECT_EQ(view->viewState() & kPVShowRatings, kPVShowRatings);
    EXPECT_EQ(view->_lastToolTipConfigureRect, NSMakeRect(1, 2, 3, 4));
    view->setKeywordsVisible(true, false);
    EXPECT_EQ(view->viewState() & kPVShowKeywords, kPVShowKeywords);
    EXPECT_EQ(view->_lastToolTipConfigureRect, NSZeroRect);
}

TEST_F(PhotoViewerDisplayOptionsTest, ImageInterpolationTakesOnlyTheFourKnownValues) {
    uint32_t pixel = 0;
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef port = CGBitmapContextCreate(&pixel, 1, 1, 8, 4, rgb, kCGImageAlphaPremultipliedFirst);
    auto ctx = NSGraphicsContext::graphicsContextWithGraphicsPort(port, false);
    NSGraphicsContext::setCurrentContext(ctx);
    struct Case {
        int given;
        NSImageInterpolation after;
    } cases[] = {{3, NSImageInterpolationHigh}, {4, NSImageInterpolationHigh}, {-1, NSImageInterpolationHigh},
                 {1, NSImageInterpolationNone}, {2, NSImageInterpolationLow}, {0, NSImageInterpolationDefault}};
    for (const Case &c : cases) {
        view->setNSImageInterpolationFromCGInterpolation(c.given);
        EXPECT_EQ(ctx->imageInterpolation(), c.after) << c.given;
    }
    NSGraphicsContext::setCurrentContext(nullptr);
    CGContextRelease(port);
    CGColorSpaceRelease(rgb);
}

TEST_F(PhotoViewerDisplayOptionsTest, DefaultsChangedFromAnotherThreadArrivesOnTheMainThread) {
    EXPECT_TRUE(view->calendarFormattingLocale());
    EXPECT_EQ(view->calendarFormattingLocale().get(), view->mCalendarFormattingLocaleX.get());
    defaults()->setBool(false, "ScrollOverlay"_ns);
    std::thread([v = view] { v->defaultsChanged(nullptr); }).join();
    EXPECT_TRUE(view->mUseScrollOverlay);  // not yet: it waits for the main thread
    const NSTimeInterval deadline = NSDate::timeIntervalSinceReferenceDateNow() + 10;
    while (!view->mMediumDateFormatter && NSDate::timeIntervalSinceReferenceDateNow() < deadline)
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.05);
    ASSERT_TRUE(view->mMediumDateFormatter);
    EXPECT_FALSE(view->mUseScrollOverlay);
    EXPECT_EQ(view->mMediumDateFormatter->dateStyle(), NSDateFormatterMediumStyle);
    EXPECT_EQ(view->mLongDateFormatter->dateStyle(), NSDateFormatterLongStyle);
    EXPECT_EQ(view->mLongDateFormatter->timeStyle(), NSDateFormatterNoStyle);
    EXPECT_FALSE(view->mCalendarFormattingLocaleX);
}

// ---- Thumbnail types for a size

struct TypeCase {
    float size;
    bool moving, cachedOnly;
    int draw, cache, final;
    bool lowRes;
    int interpolation;
};

TEST_F(PhotoViewerDisplayOptionsTest, ThumbnailTypesFollowSizeAndMotion) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TypeCase cases[] = {
        {64, false, false, 2, 2, 2, false, 2},   {64, true, false, 2, 2, 2, false, 2},
        {99, true, false, 2, 2, 3, true, 1},     {99, false, false, 3, 2, 3, false, 2},
        {100, true, false, 3, 2, 3, false, 2},   {128, false, false, 3, 2, 3, false, 2},
        {199, true, false, 3, 3, 4, true, 1},    {199, false, false, 4, 3, 4, false, 2},
        {199, false, true, 3, 3, 3, false, 2},   {200, true, false, 4, 3, 4, false, 2},
        {360, false, false, 4, 3, 4, false, 2},  {361, false, false, 5, 3, 5, false, 3},
        {361, false, true, 3, 3, 3, false, 3},   {nan, true, false, 2, 2, 2, false, 2},
        {-1, false, false, 2, 2, 2, false, 2},   {1e30f, false, false, 5, 3, 5, false, 3},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.moving ? " moving" : " resting")
                                        << (c.cachedOnly ? " cached only" : ""));
        view->mgViewState = c.moving ? (view->mgViewState | kPVScrolling) : (view->mgViewState & ~kPVMotionMask);
        int draw = -1, cache = -1, fin = -1;
        bool low = true;
        view->mgInterpolation = -1;
        KRThumbnailTypesForThumbSize(c.size, c.cachedOnly, false, &draw, &cache, &fin, &low, view.get());
        EXPECT_EQ(draw, c.draw);
        EXPECT_EQ(cache, c.cache);
        EXPECT_EQ(fin, c.final);
        EXPECT_EQ(low, c.lowRes);
        EXPECT_EQ(view->mgInterpolation, c.interpolation);
    }
    // Live resize and a pending backfill count as motion; the no-low-res
    // argument overrides it.
    for (uint32_t bit : {kPVLiveResize, kPVBackfillPending}) {
        view->mgViewState = bit;
        int draw = 0;
        KRThumbnailTypesForThumbSize(99, false, false, &draw, nullptr, nullptr, nullptr, view.get());
        EXPECT_EQ(draw, 2);
        KRThumbnailTypesForThumbSize(99, false, true, &draw, nullptr, nullptr, nullptr, view.get());
        EXPECT_EQ(draw, 3);
    }
    int draw = 0;
    KRThumbnailTypesForThumbSize(361, false, false, &draw, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(draw, 5);
    // Above 360 an import album stays with the cached JPEG.
    view->mgViewState = 0;
    view->mCurrentAlbum = makeRef<ImportAlbum>();
    int cache = 0, fin = 0;
    KRThumbnailTypesForThumbSize(361, false, false, &draw, &cache, &fin, nullptr, view.get());
    EXPECT_EQ(draw, 3);
    EXPECT_EQ(cache, 3);
    EXPECT_EQ(fin, 3);
    KRThumbnailTypesForThumbSize(360, false, false, &draw, nullptr, nullptr, nullptr, view.get());
    EXPECT_EQ(draw, 4);
    view->mCurrentAlbum = nullptr;
}

TEST_F(PhotoViewerDisplayOptionsTest, ImageTypeNames) {
    const std::pair<int32_t, const char *> names[] = {
        {2, "XLKestro64"}, {3, "XLKestroEightKJPG"}, {4, "XLKestroItemNormal"}, {5, "XLKestroHiRes"}, {1, "?"}, {6, "?"}, {-1, "?"}};
    for (auto [type, name] : names) EXPECT_EQ(PhotoViewer::_stringForImageType(type)->UTF8String(), name) << type;
}

}  // namespace

namespace {

TEST_F(PhotoViewerDisplayOptionsTest, RenderCacheOfTheViewKeepsThreeHundredKeys) {
    // No run of these tests sets "PhotoViewer.cacheSize": the default holds.
    EXPECT_EQ(PhotoViewer::_cacheSize(), 300);
    RenderCache *cache = view->mRenderCache;
    ASSERT_NE(cache, nullptr);
    for (RenderCacheKey k = 1; k <= 301; ++k) cache->setImage(k, 0, tinyImage(), 0);
    EXPECT_EQ(cache->count(), 300);
    EXPECT_FALSE(cache->getImage(1, 0, nullptr, nullptr));
    view->emptyRenderCache();
    EXPECT_EQ(cache->count(), 0);
}

}  // namespace

namespace {

TEST_F(PhotoViewerDisplayOptionsTest, HeaderTrianglesFollowTheBackground) {
    const struct {
        float grey;
        const char *open, *closed, *openNormal;
    } cases[] = {{0.328125f, "TriangleDownWH", "TriangleRightWH", "TriangleDownWN"},
                 {0.9f, "TriangleDownH", "TriangleRightH", "TriangleDownN"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.grey);
        setBackground(NSColor::colorWithCalibratedWhite(c.grey, 1));
        view->loadPreferences(nullptr);
        ASSERT_TRUE(view->msDisclosureOpenH);
        EXPECT_EQ(view->msDisclosureOpenH.get(), NSImage::imageNamed(NSString::stringWithUTF8String(c.open)).get());
        EXPECT_EQ(view->msDisclosureClosedH.get(), NSImage::imageNamed(NSString::stringWithUTF8String(c.closed)).get());
        EXPECT_EQ(view->msDisclosureOpenN.get(), NSImage::imageNamed(NSString::stringWithUTF8String(c.openNormal)).get());
        // The white set is the white art whatever the background.
        EXPECT_EQ(view->msDisclosureWhiteOpenH.get(), NSImage::imageNamed("TriangleDownWH"_ns).get());
        EXPECT_EQ(view->msDisclosureWhiteClosedN.get(), NSImage::imageNamed("TriangleRightWN"_ns).get());
        EXPECT_EQ(view->msDiclosureWidth, 9);
        EXPECT_EQ(view->msDiclosureHeight, 9);
        EXPECT_GT(view->msTextHeight, 0);
    }
}

}  // namespace
