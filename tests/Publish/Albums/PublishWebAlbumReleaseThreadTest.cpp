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
#include <functional>
#include <thread>

namespace {

class PublishWebAlbumReleaseThreadTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        AlbumSetPublishServices(&services);
        ASSERT_NO_FATAL_FAILURE(openLibrary(2));
    }
    void TearDown() override {
        if (album) album->prepareForRelease();
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        AlbumSetPublishServices(nullptr);
    }
    // A published album of the library's first photo with its web album.
    void publishAlbum() {
        db->beginWriteTransaction();
        album = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setName("Harbour"_ns);
        album->setGroup(kPublishedGroup);
        album->setPublishServiceKey("vnd.test.Gallery"_ns);
        album->addWithArray(std::vector<uint32_t>{photos.front()});
        album->createPublishedAlbumAtLocation("harbour"_ns);
        db->endTransaction();
    }
    size_t photoCount() {
        db->beginTransaction();
        const size_t count = db->allKeys()->count();
        db->endTransaction();
        return count;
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

// What a transfer thread asks once the album is gone, through the contents it
// holds or through the photo database alone, and whether the answer is the
// one of an album that is not there.
struct LateCall {
    const char *what;
    std::function<bool(KRHArchivedPhotoDB &db, KRHAlbumContentsDelegate &contents, const id &record)> answersNothing;
};

const LateCall kLateCalls[] = {
    {"a new photo's values",
     [](KRHArchivedPhotoDB &, KRHAlbumContentsDelegate &contents, const id &record) {
         return !contents.allPropertiesForPhotoWithUID(kr_cast<KRHPhotoObjectImpl>(record)->UID());
     }},
    {"a downloaded photo",
     [](KRHArchivedPhotoDB &, KRHAlbumContentsDelegate &contents, const id &) {
         return !contents.createNewPhotoWithInitialProperties(
             NSDictionary::dictionaryWithObjectsAndKeys("IMG_0042"_ns, "KRHPublishPhotoUploadPath"_ns));
     }},
    {"the folder downloads go to",
     [](KRHArchivedPhotoDB &, KRHAlbumContentsDelegate &contents, const id &) { return !contents.libraryFolder(); }},
    {"a photo's size, through the database",
     [](KRHArchivedPhotoDB &db, KRHAlbumContentsDelegate &, const id &record) {
         const NSSize size = db.sizeOfPhoto(record);
         return size.width == 0 && size.height == 0;
     }},
    {"the scrub sprite, through the database",
     [](KRHArchivedPhotoDB &db, KRHAlbumContentsDelegate &, const id &record) {
         return !db.prepareSpriteForPhotos(NSArray::arrayWithObject(record), 0.8f, 640);
     }},
};

}  // namespace

TEST_F(PublishWebAlbumReleaseThreadTest, AnAlbumLetGoMidSyncLeavesItsFacadeWithTheSyncAndIsNotReadAgain) {
    const size_t photosBefore = photoCount();
    for (const LateCall &call : kLateCalls) {
        SCOPED_TRACE(call.what);
        publishAlbum();
        auto *web = dynamic_cast<PublishWebAlbum *>(album->publishedAlbum().get());
        ASSERT_TRUE(web);
        Ref<TBPhotoAlbum> facade(web->facade());
        Ref<KRHArchivedPhotoDB> photoDB = facade->photoDB();  // what the sync's local side holds
        ASSERT_EQ(photoDB->photoCount(), 1u);
        id record = photoDB->photoAtIndex(0);
        auto sync = makeRef<KRHUpdateOperation>(id(photoDB));
        facade->setUpdateOperation(sync);

        std::atomic<bool> inside{false}, released{false}, done{false}, nothing{false};
        std::thread transfer([&] {
            // The contents in hand, as a transfer thread between two calls.
            KRHAlbumContentsDelegate *contents = photoDB->albumContentsDelegate();
            inside = true;
            if (contents && waitFor(released)) nothing = call.answersNothing(*photoDB, *contents, record);
            done = true;
        });
        ASSERT_TRUE(waitFor(inside));

        KRWeak<TBPhotoAlbum> facadeLeft(facade.get());
        KRWeak<PublishedAlbum> albumLeft(album.get());
        facade = nullptr;
        album = nullptr;  // gone from the library too
        EXPECT_FALSE(albumLeft) << "the album is gone";
        released = true;
        const bool answered = NSRunLoop::runUntil([&] { return done.load(); }, 20);
        transfer.join();
        ASSERT_TRUE(answered);
        EXPECT_TRUE(nothing) << "an album let go is not read";
        EXPECT_EQ(photoCount(), photosBefore) << "nor changed";
        EXPECT_TRUE(facadeLeft) << "the facade stays with its sync until the end";

        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskEnded,
                                           sync->payload());
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return !facadeLeft; }, 20)) << "the facade goes once the end is handled";
    }
}
