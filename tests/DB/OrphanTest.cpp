// Old photos whose event is not an event photo are dropped; their files and
// stray images go to the recovered-photos folder inside the library (only
// files no photo refers to); import dates group photos into events.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <filesystem>

TEST(OrphanTest, DroppedPhotosAndStrayImagesAreRecoveredInsideTheLibrary) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    lib.photos[2].eventKey = lib.photos[0].key;  // names a regular photo, not an event
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 9));
    ASSERT_TRUE(oldlib::writeTinyJPEG(d.file("Misc/IMG_0003.jpg"), 1, 2, 3));
    ASSERT_TRUE(oldlib::writeTinyJPEG(d.file("Misc/empty-dir-sibling.jpg"), 4, 5, 6));
    ASSERT_TRUE(kr::fs::writeFile(d.file("Misc/zero.jpg"), "", 0));
    ASSERT_TRUE(oldlib::writeTinyJPEG(d.file("Misc/Thumbs/99.jpg"), 7, 8, 9));  // a thumbnail no photo names
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false));
    ImageDB *db = doc->db();
    db->beginTransaction();
    EXPECT_FALSE(db->photoForKey(3));
    EXPECT_TRUE(db->photoForKey(4));
    db->endTransaction();
    std::set<std::string> recovered;
    for (auto &e : std::filesystem::directory_iterator(d.file("Recovered Photos")))
        recovered.insert(e.path().filename().string());
    EXPECT_EQ(recovered.size(), 3u);
    EXPECT_TRUE(recovered.count("IMG_0003.jpg"));
    EXPECT_TRUE(recovered.count("empty-dir-sibling.jpg"));
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"DBLibraryUpgradeRecoveredPhotosFolder"});
    EXPECT_TRUE(d.has(lib.photos[0].imagePath));   // referenced images stay
    EXPECT_TRUE(d.has(lib.photos[11].imagePath));
    EXPECT_TRUE(d.has("Misc/zero.jpg"));           // empty files outside the import folders stay
    // Old thumbnail folders go after the commit, but for one holding thumbnails
    // that photos name: the database keeps naming them.
    EXPECT_TRUE(d.has(lib.photos[0].thumbPath));
    EXPECT_FALSE(d.has("Misc/Thumbs"));
    EXPECT_FALSE(std::filesystem::exists(d.path + " Recovered Photos"));
}

// An open library's window asks for lost photos: files are recovered on the
// upgrade road only, so an open library answers no message and leaves
// stray, empty and moved files where they are, its photos all kept.
TEST(OrphanTest, AnOpenLibraryRecoversNoLostPhotosAndTouchesNoFile) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(4);
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 9));
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false));
    doc->db()->beginTransaction();
    const NSUInteger photos = doc->db()->count();
    doc->db()->endTransaction();
    doc = nullptr;
    alerts.shown.clear();

    ASSERT_TRUE(oldlib::writeTinyJPEG(d.file("Misc/Lost.jpg"), 1, 2, 3));
    ASSERT_TRUE(oldlib::writeTinyJPEG(d.file("Import/Stray.jpg"), 4, 5, 6));
    ASSERT_TRUE(kr::fs::writeFile(d.file("Misc/empty.jpg"), "", 0));
    const std::string moved = "Elsewhere/" + std::filesystem::path(lib.photos[1].imagePath).filename().string();
    ASSERT_TRUE(kr::fs::createDirectory(d.file("Elsewhere"), true));
    std::filesystem::rename(d.file(lib.photos[1].imagePath), d.file(moved));

    auto reopened = makeRef<DBDocument>();
    ASSERT_TRUE(reopened->setRoot(d.ns(), false));
    ImageDB *db = reopened->db();
    const auto before = snapshot(d.path);
    for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(db->recoverLostPhotos(), nullptr) << ask;
    EXPECT_EQ(snapshot(d.path), before);
    EXPECT_TRUE(alerts.shown.empty());
    for (const std::string &rel : {std::string("Misc/Lost.jpg"), std::string("Import/Stray.jpg"),
                                   std::string("Misc/empty.jpg"), moved})
        EXPECT_TRUE(d.has(rel)) << rel;
    EXPECT_FALSE(d.has(lib.photos[1].imagePath));
    EXPECT_FALSE(d.has("Recovered Photos/Lost.jpg"));
    db->beginTransaction();
    EXPECT_EQ(db->count(), photos);
    EXPECT_TRUE(db->photoForKey(lib.photos[1].key));
    db->endTransaction();
}

// Files and folders whose names are not UTF-8 have no path the library can
// keep: reading leaves them where they are.
TEST(OrphanTest, NamesThatAreNotUTF8StayWhereTheyAre) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 9));
    const std::string stray[] = {"Misc/IMG_\xff\xfe.jpg", "Misc \xff/IMG_0009.jpg", "Import/IMG_\xfe.jpg"};
    for (const std::string &rel : stray) ASSERT_TRUE(oldlib::writeTinyJPEG(d.file(rel), 7, 8, 9));
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false));
    for (const std::string &rel : stray) EXPECT_TRUE(d.has(rel)) << rel;
    EXPECT_TRUE(d.has(lib.photos[0].imagePath));
}

// A library in use deletes the empty files of its automatic-import folder at
// once; a top-level "Auto Import" that is a link is not the library's and its
// target's files stay.
TEST(OrphanTest, AutoImportEmptiesOnlyTheLibrarysOwnFolder) {
    DBTempDir d;
    DBTempDir outside;
    for (const std::string &dir : {outside.path, d.file("Auto Import")}) {
        ASSERT_TRUE(kr::fs::createDirectory(dir + "/sub", true));
        ASSERT_TRUE(kr::fs::writeFile(dir + "/empty.txt", "", 0));
        ASSERT_TRUE(kr::fs::writeFile(dir + "/sub/empty2.txt", "", 0));
    }
    const auto before = snapshot(outside.path);
    struct Case {
        const char *what;
        bool linked;
    } cases[] = {{"the library's own folder", false}, {"a link to a folder outside", true}};
    for (const Case &c : cases) {
        if (c.linked) {
            ASSERT_TRUE(kr::fs::removeItem(d.file("Auto Import")));
            ASSERT_TRUE(kr::fs::createSymbolicLink(d.file("Auto Import"), outside.path));
        }
        TestStore db;
        db->_setRoot(d.ns());
        db->setMoveToSQL(false);
        db->clearLoadingFlag();  // a library in use
        db->autoImportPhotosIfNecessary();
        if (!c.linked) {
            EXPECT_FALSE(d.has("Auto Import/empty.txt")) << c.what;
            EXPECT_FALSE(d.has("Auto Import/sub/empty2.txt")) << c.what;
        }
        EXPECT_EQ(snapshot(outside.path), before) << c.what;
    }
}

TEST(OrphanTest, ImportDatesMakeEvents) {
    DBTempDir d;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3, false);
    lib.rollKeysUpdated = false;
    lib.photos[2].archiveDate += 86400;
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 13));
    TestStore db;
    db->_setRoot(d.ns());
    ASSERT_TRUE(db->unarchive());
    db->beginTransaction();
    ASSERT_TRUE(db->photoForKey(1) && db->photoForKey(2) && db->photoForKey(3));
    EXPECT_EQ(db->photoForKey(1)->eventKey(), db->photoForKey(2)->eventKey());
    EXPECT_NE(db->photoForKey(2)->eventKey(), db->photoForKey(3)->eventKey());
    EXPECT_NE(db->photoForKey(1)->eventKey(), 0u);
    db->endTransaction();
    EXPECT_TRUE(db->globals()->rollKeysUpdated);
}

// A third-generation library with its images, read into the store.
static bool readSampleLibrary(const DBTempDir &d, const oldlib::OldLibrary &lib, TestStore &db) {
    if (!oldlib::writeImages(d.path, lib) || !oldlib::writeGeneration3(d.path, lib)) return false;
    db->_setRoot(d.ns());
    return db->unarchive();
}

TEST(LibraryCheckTest, ReportsEmptyAndMissingFilesOnly) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
    TestStore db;
    ASSERT_TRUE(readSampleLibrary(d, lib, db));
    EXPECT_FALSE(db->checkVerbose(false));
    ASSERT_TRUE(kr::fs::writeFile(d.file(lib.photos[1].imagePath), "", 0));
    EXPECT_TRUE(db->checkVerbose(true));
    TestStore empty;
    EXPECT_FALSE(empty->checkVerbose(false));
    EXPECT_EQ(alerts.shown.size(), 3u);
}

TEST(DuplicateTest, SameNameSizeAndDateIsTheLibraryPhoto) {
    DBTempDir d, outside;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
    TestStore db;
    ASSERT_TRUE(readSampleLibrary(d, lib, db));
    // Same bytes and dates, the name in other letter case and extension.
    std::string copy = outside.file("img_0001.JPEG");
    ASSERT_TRUE(kr::fs::copyItem(d.file(lib.photos[0].imagePath), copy));
    auto incoming = NSString::stringWithUTF8String(copy.c_str());
    auto pairs = NSArray::arrayWithObjects(id(NSNumber::numberWithInt(2)), id("IMG_0002.jpg"_ns),
                                           id(NSNumber::numberWithInt(1)), id("IMG_0001.jpg"_ns));
    EXPECT_EQ(db->photoAtPathIsDuplicate(incoming, pairs), db->photoForKey(1));
    EXPECT_EQ(db->photoAtPathIsDuplicate(incoming), db->photoForKey(1));
    // Another size is another photo.
    ASSERT_TRUE(oldlib::writeTinyJPEG(outside.file("IMG_0002.jpg"), 250, 1, 1));
    std::vector<uint8_t> bigger(5000, 1);
    ASSERT_TRUE(kr::fs::writeFile(outside.file("IMG_0003.jpg"), bigger.data(), bigger.size()));
    EXPECT_FALSE(db->photoAtPathIsDuplicate(NSString::stringWithUTF8String(outside.file("IMG_0003.jpg").c_str())));
}

TEST(DuplicateTest, NameAndOriginalDateWithinTwentySeconds) {
    TestStore db;
    const PhotoDate taken = PhotoDateFromYearMonthDay(2007, 3, 9) + PhotoDateTimeOfDay(12, 0, 0);
    struct Case {
        uint32_t key;
        const char *name;
        int32_t secondsEarlier;
        uint32_t eventKey;
        const char *hash;
        int32_t lookup;
    };
    const Case photos[] = {{1, "IMG_9.JPG", 21, 50, "aa.hash", 0},  // too early
                           {2, "img_9.jpg", 20, 0, "bb", 2},        // no event
                           {3, "IMG_9.jpeg", 0, 50, "cc", 2},       // another name
                           {4, "Img_9.Jpg", 20, 50, "AA", 1}};      // the twin
    db->beginWriteTransaction();
    for (const Case &c : photos) {
        KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(c.eventKey, db.get(), taken);
        photo->setKey(c.key, false);
        photo->setOriginalFilename(NSString::stringWithUTF8String(c.name), false);
        photo->setOriginalPhotoDate(PhotoDateAddSeconds(taken, -c.secondsEarlier), false);
        photo->setOriginalImageHash(NSString::stringWithUTF8String(c.hash), false);
        photo->setNeedsLocationLookup(c.lookup);
        db->_addPhotoInfo(photo);
        photo->release();
    }
    db->endTransaction();
    EXPECT_EQ(db->photoOfNameIsDuplicate("/camera/DCIM/IMG_9.JPG"_ns, taken), db->photoForKey(4));
    EXPECT_FALSE(db->photoOfNameIsDuplicate("/camera/DCIM/IMG_9.JPG"_ns, PhotoDateAddSeconds(taken, 1)));  // 21 s
    EXPECT_FALSE(db->photoOfNameIsDuplicate("/camera/DCIM/IMG_10.JPG"_ns, taken));
    EXPECT_EQ(db->photoWithHashIsDuplicate("aa"_ns), db->photoForKey(1));  // stored with an extension
    EXPECT_FALSE(db->photoWithHashIsDuplicate("dd"_ns));
    KRPhotoList *lookup = db->photosNeedingLocationLookup(2);
    ASSERT_EQ(KRPhotoListCount(lookup), 2);
    EXPECT_EQ(KRPhotoListPhotoAtIndex(lookup, 0)->key(), 2u);
    EXPECT_EQ(KRPhotoListPhotoAtIndex(lookup, 1)->key(), 3u);
    KRPhotoListDelete(lookup);
}

TEST(DuplicateTest, DateFolderUnderTheRoot) {
    DBTempDir d;
    TestStore db;
    db->_setRoot(d.ns());
    auto folder = db->ensureDateDir(PhotoDateFromYearMonthDay(2007, 3, 9) + 0.75);
    EXPECT_EQ(folder->stringByStandardizingPath()->UTF8String(), d.path + "/2007/03/09");
    EXPECT_TRUE(std::filesystem::is_directory(d.file("2007/03/09")));
}

namespace {
class RecordingImport : public DBImportManager {
public:
    RecordingImport() { DBSetImportManager(this); }
    ~RecordingImport() override { DBSetImportManager(nullptr); }
    void importFiles(const Ref<NSArray> &paths, ImageDB *, DBAlbum *, bool, bool, bool, int reference, bool) override {
        imported = paths;
        this->reference = reference;
    }
    Ref<NSArray> imported;
    int reference = 0;
};
}  // namespace

TEST(AutoImportTest, ImagesAreImportedAndEmptyFilesDeleted) {
    DBTempDir d;
    RecordingImport import;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(1, false);
    ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib));
    ASSERT_TRUE(oldlib::writeTinyJPEG(d.file("Auto Import/a.jpg"), 9, 9, 9));
    ASSERT_TRUE(kr::fs::writeFile(d.file("Auto Import/empty.jpg"), "", 0));
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false));
    ImageDB *db = doc->db();
    EXPECT_EQ(db->postUnarchiveImportReference(), 44);  // collected on the upgrade road, imported when it finishes
    EXPECT_FALSE(d.has("Auto Import/empty.jpg"));        // removed after the commit
    db->finishUpgrade();
    ASSERT_TRUE(import.imported);
    EXPECT_EQ(import.imported->count(), 1u);
    EXPECT_EQ(import.reference, 44);
    db->importFinished(44);
    EXPECT_FALSE(d.has("Auto Import/a.jpg"));
    // In a library in use, a new empty file goes at once.
    ASSERT_TRUE(kr::fs::writeFile(d.file("Auto Import/later.jpg"), "", 0));
    db->clearLoadingFlag();
    db->autoImportPhotosIfNecessary();
    EXPECT_FALSE(d.has("Auto Import/later.jpg"));
}
