// A subscribed photo's image: it asks its album for the photo's full image
// until the file is there (unless the subscription takes previews only),
// its pixels count only once loaded, and a load takes the loaded pixel size.
#include "tests/model/ModelTestSupport.h"

#include "model/KRImage.h"
#include "platform/Graphics/CoreGraphics.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// An album that notes what its images ask for.
class NotingAlbum : public NSObject, public KRSubscribedImageAlbum {
public:
    void updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) override {
        asked.emplace_back(uid ? uid->UTF8String() : "(nil)", previewOnly);
    }
    std::vector<std::pair<std::string, bool>> asked;
};

CGImageRef greyPixels(size_t width, size_t height) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    return image;
}

TEST_F(ModelTest, ASubscribedImageAsksItsAlbumUntilItsFileIsThere) {
    KRPhotoInfo *photo = addPhoto(1, 100);
    mStore->beginWriteTransaction();
    photo->setUid("7C1D0E2A-SUBSCRIBED"_ns);
    mStore->endTransaction();
    auto album = makeRef<NotingAlbum>();
    KRSubscribedImage image(KRFileInfo(mStore->root(), "s.jpg"_ns, kKRFormatJPEG), photo, id(album), false);
    EXPECT_EQ(image.state(), KRSubscribedImage::kStateNone);
    EXPECT_EQ(image.photo(), photo);
    EXPECT_EQ(image.album().get(), album.get());
    image.requestData();
    EXPECT_EQ(image.state(), KRSubscribedImage::kStateRequested);
    image.requestData();  // still not there: asked again
    const std::pair<std::string, bool> full{"7C1D0E2A-SUBSCRIBED", false};
    EXPECT_EQ(album->asked, (std::vector<std::pair<std::string, bool>>{full, full}));

    // Pixels without the file count for nothing; once loaded, they do, and nothing more is asked.
    CGImageRef pixels = greyPixels(4, 3);
    image.setCGImage(pixels);
    CGImageRelease(pixels);
    EXPECT_FALSE(image.isAvailable());
    image.setStateLoaded();
    EXPECT_TRUE(image.isAvailable());
    image.requestData();
    EXPECT_EQ(album->asked.size(), 2u);

    // Previews only: the full image is never asked for.
    KRSubscribedImage preview(KRFileInfo(mStore->root(), "p.jpg"_ns, kKRFormatJPEG), photo, id(album), true);
    preview.requestData();
    EXPECT_EQ(preview.state(), KRSubscribedImage::kStateNone);
    EXPECT_EQ(album->asked.size(), 2u);
    // Without an album that can fetch, nothing is asked either.
    KRSubscribedImage orphan(KRFileInfo(mStore->root(), "o.jpg"_ns, kKRFormatJPEG), photo, makeRef<NSObject>(), false);
    orphan.requestData();
    EXPECT_EQ(orphan.state(), KRSubscribedImage::kStateNone);
}

// A decoder that answers 5 x 2 pixels and keeps the request it was given.
class FiveByTwoDecoder : public KRImageServices {
public:
    bool importImage(const KRImageImportRequest &request, KRImageImportResult &result) override {
        seen = request;
        ++calls;
        result.image = greyPixels(5, 2);
        result.size = CGSizeMake(5, 2);
        return true;
    }
    KRImageImportRequest seen;
    int calls = 0;
};

// The load is a file image's: turned upright, not as RAW, from the cache;
// the image takes the pixel size it got.
TEST_F(ModelTest, LoadingASubscribedImageTakesTheLoadedPixelSize) {
    FiveByTwoDecoder decoder;
    KRImageServices::setShared(&decoder);
    std::ofstream(std::string(mStore->root()->UTF8String()) + "/five.png") << "stand-in bytes";
    KRPhotoInfo *photo = addPhoto(2, 100);
    KRSubscribedImage image(KRFileInfo(mStore->root(), "five.png"_ns, kKRFormatPNG), photo, nullptr, false);
    image.setSize(CGSizeMake(640, 480));  // what the feed said
    CGSize loaded = CGSizeMake(-1, -1);
    image.loadSubscribedImage(CGSizeMake(0, 0), &loaded);
    KRImageServices::setShared(nullptr);
    ASSERT_EQ(decoder.calls, 1);
    EXPECT_TRUE(decoder.seen.autoRotate);
    EXPECT_FALSE(decoder.seen.isRAW);
    EXPECT_FALSE(decoder.seen.noCache);
    EXPECT_EQ(loaded.width, 5);
    EXPECT_EQ(loaded.height, 2);
    EXPECT_EQ(image.size(false).width, 5);
    EXPECT_EQ(image.size(false).height, 2);
}

}  // namespace
