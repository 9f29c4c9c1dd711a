#include "ThumbnailLibraryFixture.h"
#include "images/ImageServices.h"
#include "images/KROnscreenImageMgr.h"
#include "platform/Foundation/NSRunLoop.h"

namespace {

struct Delegate : KROnscreenImageDelegate {
    void loadedImage(KRFileImage *image, KRPhotoInfo *) override { loaded += image->isAvailable(); }
    int loaded = 0;
};

TEST(KROnscreenImageMgrThreadTest, RecordsBySizeLoadAndRelease) {
    KRInstallImageServices();
    kr_test::ThumbnailLibrary library(std::vector<kr_test::Kind>(2, kr_test::Kind::Large));
    for (int i = 0; i < 2; ++i) {
        auto *thumbnail = dynamic_cast<KRFileImage *>(library.photo(i)->image(kKRImageThumbnail));
        library.photo(i)->storeImage(kKRImageCurrent, new KRFileImage(thumbnail->fileInfo()));
    }
    Delegate delegate;
    {
        auto manager = makeRef<KROnscreenImageMgr>();
        manager->setDelegate(&delegate);
        KRPhotoInfo *photo = library.photo(0);
        EXPECT_FALSE(manager->loadedImageOrStartLoadForPhoto(photo, 0, {100, 75}, false, false, false));
        manager->preloadPhoto(photo, {200, 150}, 1, false, false, false);
        manager->preloadPhoto(library.photo(1), {100, 75}, 1, false, false, false);
        EXPECT_EQ(manager->numberOfImagesInCache(), 3u);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return delegate.loaded == 3; }, 20.0, NSDefaultRunLoopMode));
        KRFileImage *image = manager->loadedImageOrStartLoadForPhoto(photo, 0, {100, 75}, false, false, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(manager->photoArray().front().photo, photo);  // moved to the front
        EXPECT_EQ(manager->photoArray().front().size.width, 100);
        manager->releaseLoadedImageForInfo(photo, {100, 75});
        EXPECT_FALSE(manager->hasLoadedImageForPhoto(photo, {100, 75}));
        EXPECT_TRUE(manager->loadedImageForPhoto(photo, {200, 150}));  // the other size stays
        manager->synchCache();  // the delegate needs nothing more
        EXPECT_EQ(manager->numberOfImagesInCache(), 0u);
    }
    KRImageServices::setShared(nullptr);
}

}  // namespace
