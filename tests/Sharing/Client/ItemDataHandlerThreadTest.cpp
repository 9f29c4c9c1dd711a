// The item-data handlers under load from several threads: a batch of 200
// thumbnails in the background, blocking full-image requests from four
// threads at once, and a cancel midway. Every full image arrives equal to
// what was sent, no thumbnail stays requested, no thread is left running.
#include "RemoteLibraryFixture.h"

#include <thread>

namespace {

using namespace remote;

class ItemDataHandlerThreadTest : public RemoteLibraryTest {};

TEST_F(ItemDataHandlerThreadTest, BatchBlockingRequestsAndCancelFromSeveralThreads) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "DPAPDatabaseAlbum.shouldPreloadThumbs"_ns);
    ASSERT_TRUE(startPython("many"));
    ASSERT_TRUE(load());
    std::vector<KRNetworkImage*> full;
    for (uint32_t key = 1; key <= 40; ++key) full.push_back(photo(key)->networkImage(kKRImageCurrent));
    std::unique_ptr<KRPhotoList> all(album->visiblePhotos());
    ASSERT_EQ(all->count(), 200);

    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 40; i += 4) full[size_t(i)]->requestData();  // blocking
            ++finished;
        });
    controller->willRequireDataForDPAPPhotos(all.get(), "dpap.thumb");
    auto arrived = [&] {
        int count = 0;
        for (uint32_t key = 1; key <= 200; ++key) count += state(key) == KRNetworkImage::kArrived;
        return count;
    };
    NSRunLoop::runUntil([&] { return arrived() >= 20; }, 30);
    album->albumDeselected();  // cancels what is still pending
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return finished == 4 && thumbs()->isIdle(); }, 60));
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(waitIdle(service->itemDataRequestHandlerForType("dpap.hires")));

    auto database = service->dpapDatabase();
    for (uint32_t key = 1; key <= 40; ++key) {
        EXPECT_EQ(full[key - 1]->state(), KRNetworkImage::kArrived) << key;
        EXPECT_EQ(Contents(database->hiResPath() + "/" + std::to_string(key) + "/IMG_" +
                           (key < 10 ? "000" : "00") + std::to_string(key) + ".JPG"),
                  FileData(int(key), 2000 + key))
            << key;
    }
    for (uint32_t key = 1; key <= 200; ++key) {
        EXPECT_NE(state(key), KRNetworkImage::kRequested) << key;
        if (state(key) == KRNetworkImage::kArrived) {
            EXPECT_EQ(Contents(thumbFile(key)), FileData(int(key), 300 + key)) << key;
        }
    }
    EXPECT_GE(arrived(), 20);
}

}  // namespace
