// A published album and its web album let go on the main thread, as removing
// the album does, while a sync's transfer thread is inside a call of the
// album's contents: the facade stays with its sync until the sync's end
// message, the contents then answer nothing of the album that is gone, and
// the facade goes once the end has been handled.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Publish/WebAlbumFakes.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishAlbumServices.h"
#include "Publish/Albums/PublishWebAlbum.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class PublishWebAlbumReleaseThreadTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        AlbumSetPublishServices(&services);
        ASSERT_NO_FATAL_FAILURE(openLibrary(2));
        db->beginWriteTransaction();
        album = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setName("Harbour"_ns);
        album->setGroup(kPublishedGroup);
        album->setPublishServiceKey("vnd.test.Gallery"_ns);
        album->addWithArray(std::vector<uint32_t>{photos.front()});
        album->createPublishedAlbumAtLocation("harbour"_ns);
        db->endTransaction();
    }
    void TearDown() override {
        if (album) album->prepareForRelease();
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        AlbumSetPublishServices(nullptr);
    }
    // Waits on this thread (no run loop) until the flag is set, at most 20 s.
    static bool waitFor(const std::atomic<bool> &flag) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!flag.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load();
    }

    webfakes::FakeServices updates;  // the facades' queue and plug-ins
    PublishAlbumServices services;
    Ref<PublishedAlbum> album;
};

}  // namespace

TEST_F(PublishWebAlbumReleaseThreadTest, AnAlbumLetGoMidSyncLeavesItsFacadeWithTheSyncAndIsNotReadAgain) {
    auto *web = dynamic_cast<PublishWebAlbum *>(album->publishedAlbum().get());
    ASSERT_TRUE(web);
    Ref<TBPhotoAlbum> facade(web->facade());
    Ref<KRHArchivedPhotoDB> photoDB = facade->photoDB();  // what the sync's local side holds
    auto sync = makeRef<KRHUpdateOperation>(id(photoDB));
    facade->setUpdateOperation(sync);
    db->beginTransaction();
    Ref<NSString> uid = db->photoForKey(photos.front())->uid();
    db->endTransaction();

    std::atomic<bool> inside{false}, released{false}, done{false};
    Ref<NSDictionary> answer = NSDictionary::dictionary();
    std::thread transfer([&] {
        // As a transfer thread adding a downloaded photo: the contents in
        // hand, then asked for the new photo's values.
        KRHAlbumContentsDelegate *contents = photoDB->albumContentsDelegate();
        inside = true;
        if (contents && waitFor(released)) answer = contents->allPropertiesForPhotoWithUID(uid);
        done = true;
    });
    ASSERT_TRUE(waitFor(inside));

    KRWeak<TBPhotoAlbum> facadeLeft(facade.get());
    KRWeak<PublishedAlbum> albumLeft(album.get());
    facade = nullptr;
    album->prepareForRelease();
    album = nullptr;
    EXPECT_FALSE(albumLeft) << "the album is gone";
    released = true;
    const bool answered = NSRunLoop::runUntil([&] { return done.load(); }, 20);
    transfer.join();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(answer) << "an album let go is not read";
    EXPECT_TRUE(facadeLeft) << "the facade stays with its sync until the end";

    DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskEnded, sync->payload());
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return !facadeLeft; }, 20)) << "the facade goes once the end is handled";
}
