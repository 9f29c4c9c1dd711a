// Saving outside the databases: the delayed save runs once, 3 seconds after
// the last modifying transaction, only on the main thread's default run-loop
// mode; a quit without writing stores nothing.
#include "DBTestSupport.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <thread>

namespace {

class LibraryDocument : public DBDocument {
public:
    bool isApplicationLibraryDocument() const override { return true; }
};

class KeyedAlbum : public DBAlbum {
public:
    KeyedAlbum(ImageDB *db, uint32_t key) : mDB(db), mKey(key) {}
    uint32_t key() const override { return mKey; }
    KRLibraryStore *db() const override { return mDB; }

private:
    ImageDB *mDB;
    uint32_t mKey;
};

struct SavingFixture {
    SavingFixture() {
        NSUserDefaults::standardUserDefaults()->setBool(true, "BackUpMetadata"_ns);
        doc->_setRoot(dir.ns(), false);
        db = doc->db();
    }
    DBTempDir dir;
    Ref<LibraryDocument> doc = makeRef<LibraryDocument>();
    ImageDB *db = nullptr;
};

}  // namespace

TEST(SavingTest, OneDelayedSaveThreeSecondsAfterTheLastChange) {
    KRScopedFakeClock clock;
    SavingFixture f;
    auto loop = NSRunLoop::currentRunLoop();
    f.db->queueArchivingAsynch(true, true);
    clock.clock().advance(1.0);
    f.db->queueArchivingAsynch(true, true);  // re-arms: the save is now due at 4 s
    double start = clock.now();
    loop->runUntilDate(start + 2.9);
    EXPECT_EQ(f.db->timerSaveCount(), 0);
    loop->runMode(NSModalPanelRunLoopMode, start + 5.0);  // a modal run does not save
    EXPECT_EQ(f.db->timerSaveCount(), 0);
    loop->runUntilDate(clock.now() + 0.5);
    EXPECT_EQ(f.db->timerSaveCount(), 1);
    loop->runUntilDate(clock.now() + 10.0);
    EXPECT_EQ(f.db->timerSaveCount(), 1);
}

TEST(SavingTest, WorkersAndOtherDocumentsArmNothing) {
    SavingFixture f;
    std::thread worker([&] { f.db->queueArchivingAsynch(true, true); });
    worker.join();
    EXPECT_FALSE(f.db->isArchiveTimerArmed());
    f.db->setIsTemporary(true);
    f.db->queueArchivingAsynch(true, true);
    EXPECT_FALSE(f.db->isArchiveTimerArmed());
}

TEST(SavingTest, QuitWithoutWriteStoresNothing) {
    for (bool quit : {false, true}) {
        SavingFixture f;
        auto album = makeRef<KeyedAlbum>(f.db, 77);
        f.doc->setCurrentAlbum(album.get());
        if (quit) f.db->terminateWithoutWrite();
        f.db->saveBeforeTerminate();
        EXPECT_EQ(f.db->globals()->lastAlbum, quit ? 0u : 77u);
    }
}
