#include "ThumbnailLibraryFixture.h"
#include "images/HiResManager.h"
#include "model/KRLibraryStore.h"

namespace {

constexpr int64_t kMiB = 1 << 20;

TEST(HiResManagerTest, BudgetFollowsMemory) {
    const std::pair<uint64_t, int64_t> cases[] = {
        {127, 22 * kMiB}, {128, 44 * kMiB}, {255, 44 * kMiB}, {256, 66 * kMiB}, {511, 66 * kMiB},
        {512, 76 * kMiB}, {1024, 153 * kMiB}, {24576, 3686 * kMiB},
    };
    for (auto [megabytes, budget] : cases) EXPECT_EQ(HiResManager::budgetForMegabytes(megabytes), budget) << megabytes;
}

// A photo whose other image (kind 7) holds a 100 x 100 picture: 40000 bytes counted.
void giveOtherImage(KRPhotoInfo *photo) {
    auto *image = new KRCacheImage;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 100, 100, 8, 400, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGImageRef pixels = CGBitmapContextCreateImage(context);
    image->setCGImage(pixels);
    CGImageRelease(pixels);
    CGContextRelease(context);
    photo->storeImage(7, image);
}

TEST(HiResManagerTest, EvictionOrder) {
    kr_test::ThumbnailLibrary library(std::vector<kr_test::Kind>(4, kr_test::Kind::Normal));
    auto manager = makeRef<HiResManager>();
    manager->setCacheLimit(1 << 30);
    for (int i = 0; i < 4; ++i) {
        giveOtherImage(library.photo(i));
        manager->addLoadedPhoto(library.photo(i));
    }
    EXPECT_EQ(manager->cacheSize(), 4 * 40000);
    // Locked images stay; the unloaded photo goes first, then the oldest.
    library.photo(0)->image(7)->lockPixels();
    manager->unloadPhoto(library.photo(2));
    manager->setCacheLimit(2 * 40000);
    manager->_unloadImages();
    EXPECT_EQ(manager->cacheSize(), 2 * 40000);
    EXPECT_EQ(manager->loadedPhotos(), (std::vector<KRPhotoInfo *>{library.photo(3), library.photo(0)}));
    EXPECT_FALSE(library.photo(1)->image(7)->isAvailable());
    EXPECT_FALSE(library.photo(2)->image(7)->isAvailable());
    // Everything locked: nothing goes and the order stays.
    library.photo(3)->image(7)->lockPixels();
    manager->setCacheLimit(0);
    manager->_unloadImages();
    EXPECT_EQ(manager->loadedPhotos(), (std::vector<KRPhotoInfo *>{library.photo(3), library.photo(0)}));
    manager->unloadPhotoNow(library.photo(3));
    EXPECT_EQ(manager->cacheSize(), 40000);
    library.photo(0)->image(7)->unlockPixels(false);
    manager->disableThreads();
}

TEST(HiResManagerTest, ClosingTheLibraryStopsLoading) {
    kr_test::ThumbnailLibrary library(std::vector<kr_test::Kind>(2, kr_test::Kind::Normal));
    auto manager = makeRef<HiResManager>();
    NSNotificationCenter::defaultCenter()->postNotificationName(kDBDocumentWillClose, nullptr);
    EXPECT_TRUE(manager->threadState() & HiResManager::kStateDisabled);
    manager->loadPhoto(library.photo(0));
    EXPECT_TRUE(manager->threadState() & HiResManager::kStateNoThread);
    EXPECT_FALSE(manager->isProcessing());
}

}  // namespace
