// The store's diagnostic and follow-up commands: the library scan runs the
// installed scanner between its two log lines; the automatic split after an
// upgrade asks the event view and applies its answer, unless the library is
// already shown by events.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"

#include <algorithm>

namespace {

struct FakeScanner : DBLibraryScanner {
    explicit FakeScanner(ImageDB *db) : db(db) {}
    void scanDB() override { std::printf("SCANNING %p\n", static_cast<void *>(db)); }
    ImageDB *db;
};

struct FakeAlbum : DBAlbum {
    int32_t sortOrder() const override { return order; }
    int32_t sortHonorRolls() const override { return honor; }
    bool containsPhoto(KRPhotoInfo *photo) const override {
        return std::find(photos.begin(), photos.end(), photo) != photos.end();
    }
    void add(KRPhotoInfo *photo) override { photos.push_back(photo); }
    void remove(KRPhotoInfo *photo) override { std::erase(photos, photo); }
    int32_t order = 0, honor = 0;
    std::vector<KRPhotoInfo *> photos;
};

struct FakeAlbumManager : DBAlbumManager {
    FakeAlbumManager(DBAlbum *library, DBAlbum *trash) : library(library), trash(trash) {}
    void readAlbums(bool) override {}
    std::vector<DBAlbum *> dbAlbums() override { return {}; }
    DBAlbum *archiveAlbum() override { return library; }
    DBAlbum *trashAlbum() override { return trash; }
    DBAlbum *library, *trash;
};

struct FakeEventView : DBEventView, DBMainWindowController {
    int upgradeSplitModePicker(KRPhotoList *photos) override {
        offered = KRPhotoListCount(photos);
        return mode;
    }
    void autoSplitPhotos(KRPhotoList *photos, bool selectResult, bool showResultInDetail, bool allowAutoNaming,
                         bool preflightOnly, int32_t moveAfterEvent) override {
        calls.push_back("split " + std::to_string(KRPhotoListCount(photos)) + " " +
                        std::to_string(selectResult + showResultInDetail + allowAutoNaming + preflightOnly) + " " +
                        std::to_string(moveAfterEvent));
    }
    void coalescePhotos(KRPhotoList *photos) override {
        calls.push_back("merge " + std::to_string(KRPhotoListCount(photos)));
    }
    bool showFilmRolls() override { return filmRolls; }
    DBEventView *eventView() override { return this; }
    int mode = 0;
    bool filmRolls = false;
    int32_t offered = -1;
    std::vector<std::string> calls;
};

// A converted sample library (six photos in a named event, six in an
// unnamed one) whose
// album manager answers the library album given.
struct ConvertedLibrary : ::testing::Test {
    void SetUp() override {
        DBSetAlbumManagerFactory([this](DBDocument *, bool, bool, bool) {
            return std::make_unique<FakeAlbumManager>(library.get(), trash.get());
        });
        DBSetMainWindowController(&view);
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
        ASSERT_EQ(lib.events.size(), 2u);
        lib.events[0].name = "Holiday";
        lib.events[1].name.clear();
        ASSERT_TRUE(oldlib::writeImages(dir.path, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(dir.path, lib));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(dir.ns(), false));
    }
    void TearDown() override {
        if (doc) doc->close();
        DBSetMainWindowController(nullptr);
        DBSetAlbumManagerFactory(nullptr);
    }
    DBTempDir dir;
    ScriptedAlerts alerts;
    Ref<FakeAlbum> library = makeRef<FakeAlbum>();
    Ref<FakeAlbum> trash = makeRef<FakeAlbum>();
    FakeEventView view;
    Ref<DBDocument> doc;
};

}  // namespace

TEST(ScanTest, RunsTheInstalledScannerBetweenItsLogLines) {
    DBTempDir d;
    TestStore db;
    db->_setRoot(d.ns());
    testing::internal::CaptureStdout();
    db->scan();  // no scanner installed: only the two lines
    DBSetLibraryScannerFactory([](ImageDB *store) { return std::make_unique<FakeScanner>(store); });
    db->scan();
    DBSetLibraryScannerFactory(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    char marker[64];
    std::snprintf(marker, sizeof marker, "SCANNING %p", static_cast<void *>(db.get()));
    const std::string start = "Library Scan\tLibrary Scan\t3\tStart library scan at " + d.path;
    size_t first = out.find(start), second = out.find(start, first + 1), scanned = out.find(marker),
           end = out.rfind("Library Scan\tLibrary Scan\t3\tEnd library scan");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(out.find("End library scan"), second);
    EXPECT_LT(second, scanned);
    EXPECT_LT(scanned, end);
    EXPECT_EQ(out.find(marker, scanned + 1), std::string::npos);  // one scanner, run once
}

TEST_F(ConvertedLibrary, TheEventViewAnswerIsApplied) {
    struct Case {
        int mode;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{1, {"split 6 0 -1"}}, {3, {"merge 6"}}, {0, {}}, {2, {}}};
    ImageDB *db = doc->db();
    for (const Case &c : cases) {
        view.mode = c.mode;
        view.calls.clear();
        db->_doUpgradeAutoSplit();
        EXPECT_EQ(view.offered, 6) << c.mode;  // the photos of the unnamed event
        EXPECT_EQ(view.calls, c.calls) << c.mode;
    }
}

TEST_F(ConvertedLibrary, NotWantedOnlyWhenTheLibraryIsShownByEvents) {
    struct Case {
        bool filmRolls;
        int32_t order, honor;
        bool wanted;
    };
    const Case cases[] = {{true, 1, 1, false}, {false, 1, 1, true}, {true, 2, 1, true}, {true, 1, 0, true}};
    for (const Case &c : cases) {
        view.filmRolls = c.filmRolls;
        library->order = c.order;
        library->honor = c.honor;
        EXPECT_EQ(doc->db()->upgradeAutoSplitWanted(), c.wanted) << c.filmRolls << c.order << c.honor;
    }
    DBSetMainWindowController(nullptr);  // no main window: nothing is shown by events
    EXPECT_TRUE(doc->db()->upgradeAutoSplitWanted());
    doc->db()->_doUpgradeAutoSplit();  // and no one to ask
}

TEST_F(ConvertedLibrary, TheSplitRunsOnceAndOnlyWhileStillNeeded) {
    struct Case {
        bool needed, shownByEvents;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{false, false, {}}, {true, false, {"split 6 0 -1"}}, {true, true, {}}};
    ImageDB *db = doc->db();
    view.mode = 1;
    library->order = library->honor = 1;
    for (const Case &c : cases) {
        view.filmRolls = c.shownByEvents;
        view.calls.clear();
        db->setNeedUpgradeAutoSplit(c.needed);
        db->doUpgradeAutoSplitIfNeeded();
        db->doUpgradeAutoSplitIfNeeded();  // settled: not asked again
        EXPECT_EQ(view.calls, c.calls) << c.needed << c.shownByEvents;
        EXPECT_FALSE(db->needUpgradeAutoSplit());
    }
}

TEST(LocalFilesTest, EveryEntryBelowAFolderMustExist) {
    DBTempDir d;
    ASSERT_TRUE(kr::fs::createDirectory(d.file("a/b"), true));
    ASSERT_TRUE(kr::fs::writeFile(d.file("a/b/photo.jpg"), "x", 1));
    auto path = [&](const char *rel) { return NSString::stringWithUTF8String(d.file(rel).c_str()); };
    EXPECT_TRUE(ImageDB::_checkForLocalFiles(path("a"), true));
    EXPECT_FALSE(ImageDB::_checkForLocalFiles(path("missing"), false));
    ASSERT_TRUE(kr::fs::createSymbolicLink(d.file("a/b/gone"), d.file("nowhere")));
    EXPECT_FALSE(ImageDB::_checkForLocalFiles(path("a"), true));  // a link to nothing, two levels down
    EXPECT_TRUE(ImageDB::_checkForLocalFiles(path("a"), false));   // the folder alone
}

TEST_F(ConvertedLibrary, TheCutListAndTheTrashAlbumFollowEachOther) {
    ImageDB *db = doc->db();
    KRPhotoInfo *one = db->photoForKey(1), *two = db->photoForKey(2), *three = db->photoForKey(3);
    KRPhotoList *pair = KRPhotoListNew();
    KRPhotoListAddPhoto(pair, two);
    KRPhotoListAddPhoto(pair, three);
    db->addPhotoToCutList(one);
    db->addPhotoListToCutList(pair);
    db->addPhotoToCutList(one);  // already there: once in each
    EXPECT_EQ(db->cutListCount(), 3);
    EXPECT_EQ(trash->photos, (std::vector<KRPhotoInfo *>{one, two, three}));
    EXPECT_TRUE(one->isCut() && two->isCut() && three->isCut());
    db->removePhotoListFromCutList(pair);
    EXPECT_EQ(trash->photos, std::vector<KRPhotoInfo *>{one});
    EXPECT_FALSE(two->isCut());
    db->clearCutList();
    EXPECT_EQ(db->cutListCount(), 0);
    EXPECT_TRUE(trash->photos.empty());
    EXPECT_FALSE(one->isCut());
    KRPhotoListDelete(pair);
}

namespace {
struct TouchRecorder : DBBackupHooks {
    TouchRecorder() { DBSetBackupHooks(this); }
    ~TouchRecorder() override { DBSetBackupHooks(nullptr); }
    void scheduleTouchPhotosWithEvent(ImageDB *, uint32_t key) override { touched.push_back(key); }
    std::vector<uint32_t> touched;
};
}  // namespace

TEST_F(ConvertedLibrary, AnEventWhosePlaceChangedHasItsPhotosTouched) {
    ImageDB *db = doc->db();
    ASSERT_GE(db->rollCount(), 2u);
    KRRoll *moved = db->rollsNoCopy().begin()->second, *renamed = std::next(db->rollsNoCopy().begin())->second;
    TouchRecorder touches;
    db->beginWriteTransaction();
    moved->setLocationLatitude(48.5);
    renamed->setName("Elsewhere"_ns);
    db->endTransaction();
    EXPECT_EQ(touches.touched, std::vector<uint32_t>{moved->key()});
}
