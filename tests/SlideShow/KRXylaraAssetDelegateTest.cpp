// Slide-source shows: pages drawn by the source over black into images of
// rows rounded up to 16 bytes, handed to the framework by asset key; a
// cancelled load; the instant show of given photos.
#include "SlideShow/KRXylaraAssetDelegate.h"

#include "XylaraShowSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace xylaratest;

// Paints a red square at (10, 10)-(20, 20) of each slide; counts renders.
class SquareSource : public KRXylaraSlideshowDelegate {
public:
    Ref<NSString> title() override { return S("Our Book"); }
    Ref<NSString> titleForSlideIndex(int index) override {
        return index == 1 ? S("Page two") : nullptr;
    }
    void renderSlideInContext(CGContextRef context, int) override {
        ++renders;
        CGContextSetRGBFillColor(context, 1, 0, 0, 1);
        CGContextFillRect(context, CGRectMake(10, 10, 10, 10));
    }
    int renders = 0;
};

class CancelAfter : public KRXylaraLoadProgress {
public:
    explicit CancelAfter(int n) : left(n) {}
    bool canceled() override { return left-- <= 0; }
    void setProgress(float fraction) override { fractions.push_back(fraction); }
    int left;
    std::vector<float> fractions;
};

class MapSettings : public KRAttributeProtocol {
public:
    KRLibraryStore *db() const override { return nullptr; }
    id attributeForKey(const Ref<NSString> &key) override { return values->objectForKey(key); }
    void setAttribute(const id &value, const Ref<NSString> &key) override { values->setObject(value, key); }
    Ref<NSMutableDictionary> values = NSMutableDictionary::dictionary();
};

using XylaraAssetDelegateTest = XylaraDocumentTest;

TEST_F(XylaraAssetDelegateTest, PageRowsRoundUpToSixteenBytes) {
    EXPECT_EQ(KRXylaraAssetDelegate::bytesPerRowForWidth(333), 1344u);
    EXPECT_EQ(KRXylaraAssetDelegate::bytesPerRowForWidth(320), 1280u);
    SquareSource source;
    auto delegate = KRXylaraAssetDelegate::initWithSlideshowDelegate(&source);
    CGImageRef page = delegate->bookPageImageForIndex(0, NSMakeSize(333.7, 40));
    ASSERT_TRUE(page);
    EXPECT_EQ(CGImageGetWidth(page), 333u);
    EXPECT_EQ(CGImageGetHeight(page), 40u);
    EXPECT_EQ(CGImageGetBytesPerRow(page), 1344u);
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(page, 100, 5, argb));
    EXPECT_EQ(argb[1] + argb[2] + argb[3], 0);  // black ground
    // The square: y 10-20 from the bottom is rows 20-30 from the top.
    ASSERT_TRUE(KRImageGetPixelARGB(page, 15, 25, argb));
    EXPECT_EQ(argb[1], 255);
    EXPECT_EQ(argb[2], 0);
    CGImageRelease(page);
}

TEST_F(XylaraAssetDelegateTest, SizesWithoutAPageGiveNoImage) {
    SquareSource source;
    auto delegate = KRXylaraAssetDelegate::initWithSlideshowDelegate(&source);
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    const NSSize bad[] = {{0, 10}, {10, 0.5}, {nan, 10}, {10, 1e30}, {2147483648.0, 2}, {-5, 10}};
    for (NSSize size : bad) EXPECT_EQ(delegate->bookPageImageForIndex(0, size), nullptr) << size.width << "x" << size.height;
    EXPECT_EQ(source.renders, 0);
    EXPECT_EQ(KRXylaraAssetDelegate::initWithDB(nullptr)->bookPageImageForIndex(0, NSMakeSize(10, 10)), nullptr);
}

TEST_F(XylaraAssetDelegateTest, ALoadedSourceShowHandsOutItsPages) {
    SquareSource source;
    MapSettings settings;
    auto show = makeRef<KRXylaraSlideshow>();
    show->initWithSlideshowDelegate(&source, 3, &settings, NSMakeSize(640, 480));
    EXPECT_TRUE(show->hasSlideshowDelegate());
    EXPECT_FALSE(show->loadImagesForDelegate(&source, 3, NSMakeSize(640, 480), true, nullptr));
    EXPECT_EQ(source.renders, 3);
    KRXylaraAssetDelegate *assets = show->assetDelegate();
    CGImageRef second = assets->cgImageForAssetKey(S("kestro://1"), NSZeroSize);
    ASSERT_TRUE(second);
    EXPECT_EQ(CGImageGetWidth(second), 1280u);
    EXPECT_EQ(CGImageGetHeight(second), 960u);
    EXPECT_EQ(assets->cgImageForAssetKey(S("kestro://3"), NSZeroSize), nullptr);
    EXPECT_EQ(assets->absolutePathForAssetKey(S("kestro://1")), nullptr);
    Ref<NSDictionary> page = show->xmDocument()->propertiesForMediaPath(S("kestro://1"));
    ASSERT_TRUE(page);
    EXPECT_EQ(Text(page->objectForKey(S("kXMMetaDataCaption"))), "Page two");
    EXPECT_EQ(Text(page->objectForKey(S("kXMMetaDataResolution"))), "{640, 480}");
    EXPECT_EQ(Text(show->xmDocument()->styleID()), "Classic");
    auto options = kr_cast<NSDictionary>(show->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions));
    EXPECT_EQ(Text(kr_cast<NSArray>(options->objectForKey(S("kXMAuthoringTitleStrings")))->objectAtIndex(0)), "Our Book");
    EXPECT_FALSE(kr_cast<NSNumber>(options->objectForKey(S("kXMAuthoringUseTitleEffect")))->boolValue());
}

TEST_F(XylaraAssetDelegateTest, ACancelledLoadKeepsThePagesMadeSoFar) {
    SquareSource source;
    MapSettings settings;
    auto show = makeRef<KRXylaraSlideshow>();
    show->initWithSlideshowDelegate(&source, 4, &settings, NSMakeSize(100, 100));
    CancelAfter progress(2);
    EXPECT_TRUE(show->loadImagesForDelegate(&source, 4, NSMakeSize(100, 100), true, &progress));
    EXPECT_EQ(progress.fractions, (std::vector<float>{0.0f, 0.25f}));
    EXPECT_EQ(show->assetDelegate()->bookPageCount(), 2u);
    EXPECT_EQ(show->xmDocument()->videoPaths()->count(), 4u);
    EXPECT_TRUE(show->xmDocument()->propertiesForMediaPath(S("kestro://1")));
    EXPECT_FALSE(show->xmDocument()->propertiesForMediaPath(S("kestro://2")));
    EXPECT_FALSE(show->xmDocument()->styleID());
}

TEST_F(XylaraAssetDelegateTest, AnInstantShowTakesItsTitleAndKnowsWhetherAStyleWasSet) {
    MapSettings settings;
    auto show = makeRef<KRXylaraSlideshow>();
    show->initWithExistingAlbum(album.get(), &settings, {}, S("Picked"));
    EXPECT_TRUE(show->isInstantSlideshow());
    EXPECT_FALSE(show->hadStyle());
    auto options = kr_cast<NSDictionary>(show->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions));
    EXPECT_EQ(Text(kr_cast<NSArray>(options->objectForKey(S("kXMAuthoringTitleStrings")))->objectAtIndex(0)), "Picked");
    EXPECT_FALSE(settings.values->objectForKey(S("XylaraStyle")));  // an instant show stores no style
    settings.values->setObject(S("KenBurns"), S("XylaraStyle"));
    auto second = makeRef<KRXylaraSlideshow>();
    second->initWithExistingAlbum(album.get(), &settings, {}, nullptr);
    EXPECT_TRUE(second->hadStyle());
    options = kr_cast<NSDictionary>(second->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions));
    EXPECT_EQ(Text(kr_cast<NSArray>(options->objectForKey(S("kXMAuthoringTitleStrings")))->objectAtIndex(0)), "Summer");
    EXPECT_EQ(Text(second->xmDocument()->styleID()), "KenBurns");
}

}  // namespace
