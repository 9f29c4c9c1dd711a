// Our client over our server on 127.0.0.1: the shared library loads into a
// temporary document of its own, the preload brings every shared photo's
// thumbnail (equal to the library's file), the photo without a thumbnail
// fails, a full image arrives equal to the original, the unload removes the
// temporary folder. The client works on a thread of its own while the main
// run loop serves.
#include "LibrarySharingFixture.h"
#include "tests/Sharing/Client/RemoteLibraryFixture.h"

#include <set>

namespace {

class ClientOverLibraryTest : public LibrarySharingTest {
protected:
    void SetUp() override {
        DBApplication::setDelegate(&stores);
        LibrarySharingTest::SetUp();
        KRSharingServices::setShared(&sharing);
        controller = std::make_unique<AppControllerDPAPClient>(&window);
    }
    void TearDown() override {
        if (service) {
            auto thumbs = service->itemDataRequestHandlerForType("dpap.thumb");
            NSRunLoop::runUntil([&] { return thumbs->isIdle(); }, 30);
        }
        NSRunLoop::runUntil([] { return false; }, 0.2);
        album = nullptr;
        if (service) {
            client([&] { service->unload(); });
            service->stop();
        }
        controller.reset();
        KRSharingServices::setShared(nullptr);
        LibrarySharingTest::TearDown();
        doc = nullptr;
        DBApplication::setDelegate(nullptr);
    }

    // Client work on another thread; the main run loop serves meanwhile.
    void client(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            work();
            done = true;
        });
        bool finished = NSRunLoop::runUntil([&] { return done.load(); }, 60);
        thread.join();
        EXPECT_TRUE(finished) << "the client did not finish in time";
    }

    KRPhotoInfo* remotePhoto(uint32_t key) { return album->imageDB()->photoForKey(key); }
    int32_t thumbState(uint32_t key) { return remotePhoto(key)->networkImage(kKRImageThumbnail)->state(); }

    remote::Stores stores;
    remote::Window window;
    remote::Owner owner;
    DPAPSharingServices sharing;
    std::unique_ptr<AppControllerDPAPClient> controller;
    std::shared_ptr<DMAPClientService> service;
    Ref<DPAPDatabaseAlbum> album;
};

TEST_F(ClientOverLibraryTest, LoadsTheSharedPhotosAndTheirImages) {
    startSharing();
    service = std::make_shared<DMAPClientService>("dpap", "Shared Test", &owner);
    service->setSocketAddress(client::FakeDiscovery::loopback(context.port));
    client([&] {
        album = makeRef<DPAPDatabaseAlbum>(service);
        album->albumWillBeSelected();
        album->photoViewerLoadHook();
    });
    ASSERT_TRUE(album->didLoad());
    std::set<uint32_t> shown;
    for (Key key : album->photoKeys()) shown.insert(key);
    std::set<uint32_t> expected;
    for (uint32_t key = 1; key <= kPhotoCount; ++key)
        if (key != kHidden && key != kMovie && key != kTrashed) expected.insert(key);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(album->visibleCount(), int32_t(expected.size()));
    EXPECT_EQ(std::string(remotePhoto(3)->caption(true)->UTF8String()),
              std::string(db->photoForKey(3)->caption(true)->UTF8String()));

    auto thumbs = service->itemDataRequestHandlerForType("dpap.thumb");
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return thumbs->isIdle(); }, 60));
    auto database = service->dpapDatabase();
    for (uint32_t key : expected) {
        if (key == kNoThumb) {
            EXPECT_EQ(thumbState(key), KRNetworkImage::kStateOne);  // listed as failed
            continue;
        }
        EXPECT_EQ(thumbState(key), KRNetworkImage::kArrived) << key;
        EXPECT_EQ(remote::Contents(database->thumbPath() + "/" + std::to_string(key) + ".jpg"),
                  remote::Contents(manifest[key].first))
            << key;
    }

    KRNetworkImage* full = remotePhoto(5)->networkImage(kKRImageCurrent);
    client([&] { full->requestData(); });  // blocking
    EXPECT_EQ(full->state(), KRNetworkImage::kArrived);
    Ref<NSString> path = full->fileInfo().path(kKRPathRaw);
    ASSERT_TRUE(path);
    EXPECT_EQ(remote::Contents(path->UTF8String()), remote::Contents(manifest[5].second));

    std::string folder = service->tempPath();
    EXPECT_TRUE(std::filesystem::exists(folder));
    album = nullptr;
    client([&] { service->unload(); });
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
