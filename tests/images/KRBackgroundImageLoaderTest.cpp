#include "ThumbnailLibraryFixture.h"
#include "images/ImageServices.h"
#include "images/KRBackgroundImageLoader.h"
#include "platform/Foundation/NSRunLoop.h"

namespace {

class Receiver : public NSObject {
    KR_DECLARE_CLASS(Receiver, NSObject)
public:
    Receiver() = default;
    void imageLoaded(const Ref<KRImageCapsule> &capsule) {
        photos.push_back(capsule->photoInfo());
        available += capsule->fileImage() && capsule->fileImage()->isAvailable();
    }
    std::vector<KRPhotoInfo *> photos;
    int available = 0;
};
KR_DEFINE_CLASS(Receiver, NSObject)
KR_METHODS(Receiver) { cls.addMethod("imageLoaded:", &Receiver::imageLoaded); }

TEST(KRBackgroundImageLoaderThreadTest, SlotsFollowTheProcessors) {
    const std::pair<int32_t, int32_t> cases[] = {{1, 5}, {2, 10}, {3, 11}, {4, 12}, {8, 16}, {12, 20}, {16, 20}};
    for (auto [processors, slots] : cases)
        EXPECT_EQ(KRBackgroundImageLoader::loaderCountForProcessors(processors), slots) << processors;
}

TEST(KRBackgroundImageLoaderThreadTest, LoadsArriveOnTheMainThreadAndThreadsEnd) {
    KRInstallImageServices();
    kr_test::ThumbnailLibrary library(std::vector<kr_test::Kind>(3, kr_test::Kind::Large));
    for (int i = 0; i < 3; ++i) {
        KRPhotoInfo *photo = library.photo(i);
        auto *thumbnail = dynamic_cast<KRFileImage *>(photo->image(kKRImageThumbnail));
        photo->storeImage(kKRImageCurrent, new KRFileImage(thumbnail->fileInfo()));
    }
    auto receiver = makeRef<Receiver>();
    auto loader = makeRef<KRBackgroundImageLoader>();
    loader->setDelegate(receiver.get(), SEL("imageLoaded:"));
    for (int i = 0; i < 3; ++i) {
        KRFileImage *image = nullptr;
        ASSERT_TRUE(loader->queuePhotoInfoForLoad(library.photo(i), &image, 0, NSSize{100, 75}, false, false, false));
        EXPECT_TRUE(image);
    }
    EXPECT_FALSE(loader->removeInfo(library.photo(0), NSSize{1, 1}));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return receiver->photos.size() == 3; }, 20.0, NSDefaultRunLoopMode));
    EXPECT_EQ(receiver->available, 3);
    loader->signalThreadsToDie();
    loader->waitForThreadsToDie();
    EXPECT_EQ(loader->runningThreadCount(), 0);
    KRImageServices::setShared(nullptr);
}

}  // namespace
