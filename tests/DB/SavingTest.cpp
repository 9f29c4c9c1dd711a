// Saving outside the databases: the delayed save runs once, 3 seconds after
// the last modifying transaction, only on the main thread's default run-loop
// mode; a quit without writing stores nothing.
#include "DBTestSupport.h"

#include "tests/fixtures/SqliteReader.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdio>
#include <fstream>
#include <mutex>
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

namespace {

using Texts = std::vector<std::string>;

// A library of schema 210 on disk, opened by a store and no longer loading.
struct OpenLibrary {
    OpenLibrary() {
        {
            SqDB created(dir.path);
            ok = created.create() && created.beginExclusiveTransaction() == 0;
            SqGlobals *g = SqGlobalsCreate();
            SqGlobalsSetPrimaryKey(g, 1);
            SqGlobalsSetCurrentVersion(g, 210);
            ok = ok && created.addGlobals(g) && created.endTransaction() == 0;
        }
        ok = ok && store->setRoot(dir.ns());
        store->clearLoadingFlag();
    }
    // Both files of the library (the auxiliary one attached as Aux).
    Texts globals(const std::string &sql) const {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(dir.file("KestroMain.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {"<open>"};
        }
        sqlite3_exec(db, ("ATTACH DATABASE '" + dir.file("KestroAux.db") + "' AS Aux").c_str(), nullptr, nullptr, nullptr);
        Texts out = kr_test::queryTexts(db, sql);
        sqlite3_close(db);
        return out;
    }
    DBTempDir dir;
    TestStore store;
    bool ok = false;
};

struct KeywordBackupCounter : DBBackupHooks {
    KeywordBackupCounter() { DBSetBackupHooks(this); }
    ~KeywordBackupCounter() override { DBSetBackupHooks(nullptr); }
    void keywordsNeedBackup(ImageDB *) override { ++told; }
    int told = 0;
};

struct PausingPanel : DBInfoPanel {
    PausingPanel() { DBSetInfoPanel(this); }
    ~PausingPanel() override { DBSetInfoPanel(nullptr); }
    void pauseUpdating() override { events.push_back("pause"); }
    void resumeUpdating() override { events.push_back("resume"); }
    std::vector<std::string> events;
};

}  // namespace

TEST(SavingTest, EveryKeywordChangeMarksTheKeywordsForTheNextBackup) {
    KeywordBackupCounter backup;
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    auto center = NSNotificationCenter::defaultCenter();
    int told = 0;
    for (const char *name : {"KKeywordChangedNotification", "KMKeywordListChanged", "KMKeywordDeletedNotification"}) {
        SCOPED_TRACE(name);
        lib.store->beginWriteTransaction();
        SqGlobalsSetKeywordsNeedBackup(lib.store->globals(), false);
        lib.store->endTransaction();
        ASSERT_EQ(lib.globals("SELECT keywordsNeedBackup FROM SqGlobals"), Texts{"0"});
        center->postNotificationName(NSString::stringWithUTF8String(name), nullptr);
        EXPECT_EQ(lib.globals("SELECT keywordsNeedBackup FROM SqGlobals"), Texts{"1"});
        EXPECT_EQ(backup.told, ++told);
    }
    // Keywords read while a library loads change nothing.
    TestStore loading;
    center->postNotificationName("KMKeywordListChanged"_ns, nullptr);
    EXPECT_EQ(backup.told, told + 1);  // the open library only
}

TEST(SavingTest, TheShareDictionaryAndTheFeedFlagAreStoredInTheGlobals) {
    PausingPanel panel;
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    auto share = NSDictionary::dictionaryWithObject("Harbour Share"_ns, "ShareName"_ns);
    lib.store->setPersistentDictionaryForShare(share, nullptr);
    EXPECT_EQ(panel.events, (std::vector<std::string>{"pause", "resume"}));
    EXPECT_EQ(lib.globals("SELECT instr(photoShareProperties, 'Harbour Share') > 0 FROM SqGlobalsShare"), Texts{"1"});
    EXPECT_TRUE(lib.store->persistentDictionaryForShare(nullptr)->isEqual(share));
    for (bool notified : {false, true, false}) {
        lib.store->setLumiflowNotified(notified);
        EXPECT_EQ(lib.globals("SELECT lumiflowNotified FROM SqGlobals"), Texts{notified ? "1" : "0"});
        EXPECT_EQ(lib.store->lumiflowNotified(), notified);
    }
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(lib.store->galleryName());
    defaults->setObject("My Gallery"_ns, "GalleryName"_ns);
    EXPECT_TRUE(kr_cast<NSString>(lib.store->galleryName())->isEqualToString("My Gallery"_ns));
    defaults->removeObjectForKey("GalleryName"_ns);
}

// The save-error alert shows when its title or message is there (3 characters or more).
TEST(SavingTest, TheSaveErrorAlertNeedsATitleOrAMessage) {
    struct Case {
        const char *title, *message;
        size_t shown;
    } cases[] = {{"", "", 0}, {"No", "Er", 0}, {"Not saved", "", 1}, {"", "The library could not be saved.", 1},
                 {"Not", "", 1}};
    TestStore store;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.title) + "|" + c.message);
        DBTempDir resources;
        std::filesystem::create_directories(resources.file("en.lproj"));
        {
            std::ofstream table(resources.file("en.lproj/Localizable.strings"));
            table << "\"SaveArchiveErrorTitle\" = \"" << c.title << "\";\n\"SaveArchiveError\" = \"" << c.message
                  << "\";\n\"OK\" = \"OK\";\n";
        }
        NSBundle::setMainResourcesPath(resources.ns());
        ScriptedAlerts alerts;
        store->_warnArchiveSavingError();
        NSBundle::setMainResourcesPath(nullptr);
        EXPECT_EQ(alerts.shown.size(), c.shown);
        if (c.shown) {
            EXPECT_EQ(alerts.shown[0], "SaveArchiveErrorTitle");
        }
    }
}

namespace {

class FeedAlbum : public DBAlbum {
public:
    explicit FeedAlbum(bool feed) : mFeed(feed) {}
    bool isLumiflowed() const override { return mFeed; }

private:
    bool mFeed;
};

// An album manager listing the given albums.
class ListedAlbums : public DBAlbumManager {
public:
    explicit ListedAlbums(std::vector<AlbumInterface *> albums) : mAlbums(std::move(albums)) {}
    void readAlbums(bool) override {}
    std::vector<DBAlbum *> dbAlbums() override { return {}; }
    void allAlbums(std::vector<AlbumInterface *> &albums) override { albums = mAlbums; }

private:
    std::vector<AlbumInterface *> mAlbums;
};

}  // namespace

TEST(SavingTest, ALibraryHasPhotoFeedsWhenOneOfItsAlbumsIsPublishedAsOne) {
    auto plain = makeRef<FeedAlbum>(false), feed = makeRef<FeedAlbum>(true);
    const std::vector<std::vector<AlbumInterface *>> lists = {{}, {plain.get()}, {plain.get(), feed.get()}};
    for (size_t i = 0; i < lists.size(); ++i) {
        DBSetAlbumManagerFactory([&](DBDocument *, bool, bool, bool) { return std::make_unique<ListedAlbums>(lists[i]); });
        SavingFixture f;
        f.doc->_makeAlbumMgr();
        EXPECT_EQ(f.db->hasLumiflowAlbums(), i == 2) << i;
    }
    DBSetAlbumManagerFactory(nullptr);
    SavingFixture none;
    EXPECT_FALSE(none.db->hasLumiflowAlbums());  // no album manager
}

namespace {

// A share whose persistence dictionary names it.
struct NamedShare : TBPhotoShare {
    Ref<NSDictionary> persistenceDictionary() override {
        return NSDictionary::dictionaryWithObject("Quay Share"_ns, "ShareName"_ns);
    }
};

}  // namespace

// The immediate save has the library's share hand its dictionary to its
// contents delegate, the store, which keeps it in the globals.
TEST(SavingTest, TheImmediateSaveStoresTheSharesDictionaryThroughItsContentsDelegate) {
    int made = 0;
    DBSetPhotoShareFactory([&](ImageDB *) {
        ++made;
        return std::make_unique<NamedShare>();
    });
    PausingPanel panel;
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    TBPhotoShare *share = lib.store->tbPhotoShare();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->contentsDelegate(), lib.store.get());
    EXPECT_EQ(lib.store->tbPhotoShare(), share);  // made once
    EXPECT_EQ(made, 1);
    EXPECT_EQ(lib.globals("SELECT instr(ifnull(photoShareProperties, ''), 'Quay Share') > 0 FROM SqGlobalsShare"),
              Texts{"0"});
    lib.store->queueArchivingAsynch(false, false);
    EXPECT_EQ(lib.globals("SELECT instr(photoShareProperties, 'Quay Share') > 0 FROM SqGlobalsShare"), Texts{"1"});
    EXPECT_EQ(panel.events, (std::vector<std::string>{"pause", "resume"}));
    DBSetPhotoShareFactory(nullptr);
    TBPhotoShare alone;
    alone.savePersistenceDictionary();  // no delegate: nothing
}

namespace {

// A share whose persistence dictionary is the one given (nil: none).
struct GivenShare : TBPhotoShare {
    Ref<NSDictionary> given;
    Ref<NSDictionary> persistenceDictionary() override { return given; }
};

}  // namespace

// A dictionary the library holds already is not handed over again, and no
// dictionary or an empty one stands for nothing stored: the library is
// written (its info panel paused around the write) only when the share's
// dictionary differs from the library's.
TEST(SavingTest, TheShareIsWrittenOnlyWhenItsDictionaryDiffersFromTheLibrarys) {
    PausingPanel panel;
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    GivenShare share;
    share.initWithContentsDelegate(lib.store.get());
    const Ref<NSDictionary> named = NSDictionary::dictionaryWithObject("Quay Share"_ns, "ShareName"_ns);
    struct Case {
        const char *what;
        Ref<NSDictionary> dictionary;
        bool written;
    } cases[] = {{"none, nothing stored", nullptr, false},
                 {"empty, nothing stored", NSDictionary::dictionary(), false},
                 {"named", named, true},
                 {"the same again", NSDictionary::dictionaryWithObject("Quay Share"_ns, "ShareName"_ns), false},
                 {"empty over the named", NSDictionary::dictionary(), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        panel.events.clear();
        share.given = c.dictionary;
        share.savePersistenceDictionary();
        EXPECT_EQ(panel.events, c.written ? (std::vector<std::string>{"pause", "resume"}) : std::vector<std::string>{});
    }
    EXPECT_EQ(lib.globals("SELECT instr(photoShareProperties, 'Quay Share') > 0 FROM SqGlobalsShare"), Texts{"0"});
}

TEST(SavingTest, TheDelayedCallArmsTheSaveTimer) {
    SavingFixture f;
    EXPECT_FALSE(f.db->isArchiveTimerArmed());
    f.db->_queueArchivingWithDelay(nullptr);
    EXPECT_TRUE(f.db->isArchiveTimerArmed());
}

// "LogPeriodicSaving", read when the store is made, switches the saving's
// log lines: the timer armed and re-armed, its firing, and the answer to a
// quit while the store writes.
TEST(SavingTest, TheSavingLogsWhatItDoesOnlyWhenAskedTo) {
    struct Case {
        bool logging;
        std::vector<std::string> expected;
    } cases[] = {
        {true,
         {"Queued DB timer to write after 3.00 seconds.", "Cancelled out-of-date DB write timer",
          "Queued DB timer to write after 0.00 seconds.", "DB timer event fired;  registering task",
          "DB is writing;  terminate later", "Started writing DB file."}},
        {false, {}},
    };
    for (const Case &c : cases) {
        NSUserDefaults::standardUserDefaults()->setBool(c.logging, "LogPeriodicSaving"_ns);
        std::mutex linesLock;
        std::vector<std::string> lines;
        {
            KRScopedFakeClock clock;
            SavingFixture f;
            kr::setLogSink([&](const std::string &line) {
                std::lock_guard<std::mutex> g(linesLock);
                lines.push_back(line);
            });
            f.db->queueArchivingAsynch(true, true);
            f.db->queueArchivingAsynch(true, false);  // re-armed, due at once
            NSRunLoop::currentRunLoop()->runUntilDate(clock.now() + 0.5);
            EXPECT_EQ(f.db->timerSaveCount(), 1) << c.logging;
            EXPECT_EQ(f.db->_canTerminate(), 2) << c.logging;
            f.db->beginTransaction(false);
            FILE *file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(f.db->writeToFile(file, false), 0) << c.logging;
            std::fclose(file);
            f.db->endTransaction();
            kr::setLogSink({});
        }
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("LogPeriodicSaving"_ns);
        std::vector<std::string> saving;
        for (const std::string &line : lines)
            for (const std::string &text : cases[0].expected)
                if (line.find(text) != std::string::npos) saving.push_back(text);
        EXPECT_EQ(saving, c.expected) << c.logging;
    }
}
