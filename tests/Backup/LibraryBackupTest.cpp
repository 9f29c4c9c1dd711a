// The metadata backup: file layout and content (read back by python's own
// property-list reader), the out-of-date sets and their stored form, the
// driver's runs, and the rebuild of a library from the folder.
#include "Backup/LibraryBackup.h"
#include "tests/Backup/ChildProcess.h"

#include "SqDB/SqBackup.h"
#include "SqDB/SqRecordOps.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>
#include <sqlite3.h>

namespace {

class Scratch {
public:
    Scratch()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kr-backup-test-XXXXXX";
        path = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// The store's stand-in.
class TestHost : public BackupHost {
public:
    SqDB *sqDB() override { return db; }
    Ref<NSString> root() override { return NSSTR(rootPath); }
    bool highPriorityWaiting() override { return highPriority; }
    Ref<NSData> metaDataForKey(const Ref<NSString> &key) override { return touchData; }
    void setMetaData(const Ref<NSData> &value, const Ref<NSString> &key) override { touchData = value; }
    void queueDelayedSave() override { ++delayedSaves; }
    void setLaunchSucceeded() override { ++launchReports; }
    Ref<NSString> applicationVersion() override { return "8.0"_ns; }
    BackupFaceEngine *faceEngine() override { return faces; }
    Ref<NSString> libraryRoot() override { return libraryPath.empty() ? root() : NSSTR(libraryPath); }

    SqDB *db = nullptr;
    BackupFaceEngine *faces = nullptr;
    std::string rootPath;
    std::string libraryPath;  // empty: the root
    bool highPriority = false;
    Ref<NSData> touchData;
    int delayedSaves = 0;
    int launchReports = 0;
};

std::string run(const std::string &command) { return upgrade_test::commandOutput(command); }

std::string summary(const std::string &root)
{
    return run("LC_ALL=C.UTF-8 TZ=UTC python3 " KR_TEST_DATA_DIR "/summarize_backup.py '" + root + "' 2>&1");
}

class LibraryBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHost.rootPath = mRoot.path;
        mDB = std::make_unique<SqDB>(mRoot.path);
        ASSERT_TRUE(mDB->create());
        mHost.db = mDB.get();
        ASSERT_EQ(mDB->beginExclusiveTransaction(), 0);
        SqGlobals *g = SqGlobalsCreate();
        g->primaryKey = 1;
        ASSERT_TRUE(mDB->addGlobals(g));
        SqKeyword *alps = keyword(2, "alps"), *beach = keyword(1, "beach");
        keyword(3, nullptr);
        SqEvent *event = SqEventCreate();
        event->primaryKey = 50;
        ASSERT_TRUE(mDB->addEvent(event, false));
        for (uint32_t key : {7u, 123456u, 1234567u})
            photo(key);
        SqPhotoInfoAddKeyword(mDB->photoInfoForKey(7), beach);
        SqPhotoInfoAddKeyword(mDB->photoInfoForKey(7), alps);
        fileImage(7, 70);
        fileImage(123456, 71);
        fileImage(1234567, 72);
        SqAlbum *album = SqAlbumCreate();
        album->primaryKey = 2000;
        ASSERT_TRUE(mDB->addAlbum(album));
        SqAlbumInsertPhotoAfter(album, mDB->photoInfoForKey(7), kSqAlbumPlaceLast);
        SqAlbumInsertPhotoAfter(album, mDB->photoInfoForKey(123456), kSqAlbumPlaceLast);
        SqPublishedAlbum *published = SqPublishedAlbumCreate();
        published->primaryKey = 2000;
        published->publishPassword = "secret"_ns;
        ASSERT_TRUE(mDB->addPublishedAlbum(published));
        addPlacesTrackAndAction(event);
        ASSERT_EQ(mDB->endTransaction(), 0);
    }
    // A place with two names, a user place, a GPS track of the event and an
    // action on photo 123456.
    void addPlacesTrackAndAction(SqEvent *event)
    {
        SqPlace *place = SqPlaceCreate();
        place->primaryKey = 80;
        ASSERT_TRUE(mDB->addPlace(place, false));
        for (auto [key, language, text] : {std::tuple{81u, "en", "Lake"}, std::tuple{82u, "fr", "Lac"}}) {
            SqPlaceName *name = SqPlaceNameCreate();
            name->primaryKey = key;
            name->place = 80;
            name->language = NSSTR(language);
            name->string = NSSTR(text);
            ASSERT_TRUE(mDB->addPlaceName(name, false));
        }
        SqUserPlace *home = SqUserPlaceCreate();
        home->primaryKey = 90;
        home->name = "Home"_ns;
        ASSERT_TRUE(mDB->addUserPlace(home, false));
        SqGpsTrack *track = SqGpsTrackCreate();
        track->primaryKey = 60;
        track->name = "Walk"_ns;
        ASSERT_TRUE(mDB->addGpsTrack(track));
        ASSERT_TRUE(SqEventAddGpsTrack(event, track));
        SqPhotoAction *action = SqPhotoActionCreate();
        action->primaryKey = 95;
        action->photo = 123456;
        action->other = "rotated"_ns;
        ASSERT_TRUE(mDB->addPhotoAction(action, false));
    }
    SqKeyword *keyword(uint32_t key, const char *title)
    {
        SqKeyword *k = SqKeywordCreate();
        k->primaryKey = key;
        if (title)
            k->title = NSSTR(title);
        EXPECT_TRUE(mDB->addKeyword(k, false));
        return k;
    }
    void photo(uint32_t key)
    {
        SqPhotoInfo *p = SqPhotoInfoCreate();
        p->primaryKey = key;
        p->event = 50;
        p->caption = NSSTR("photo " + std::to_string(key));
        ASSERT_TRUE(mDB->addPhotoInfo(p, false));
    }
    void fileImage(uint32_t photoKey, uint32_t fileKey)
    {
        SqFileInfo *info = SqFileInfoCreate();
        info->primaryKey = fileKey;
        ASSERT_TRUE(mDB->addFileInfo(info));
        SqFileImage *image = SqFileImageCreate();
        image->photoKey = int32_t(photoKey);
        image->sqFileInfo = fileKey;
        ASSERT_TRUE(mDB->addFileImage(image, false));
    }
    void completeBackup(bool mustFinish)
    {
        ASSERT_EQ(mDB->beginTransaction(), 0);
        mBackup.createBackupDirectoriesIfNeeded();
        mBackup.archive(mustFinish);
        ASSERT_EQ(mDB->endTransaction(), 0);
    }
    std::string backupPath(const std::string &rel) { return mRoot.path + "/Metadata Backup/" + rel; }
    // A complete backup with a file standing where the folder rel must go.
    void backUpAllWithAFileAt(const std::string &rel)
    {
        std::filesystem::create_directories(std::filesystem::path(backupPath(rel)).parent_path());
        std::ofstream(backupPath(rel)) << "in the way";
        ASSERT_EQ(mDB->beginTransaction(), 0);
        mBackup.scheduleCompleteBackup();
        ASSERT_EQ(mDB->endTransaction(), 0);
        completeBackup(true);
    }

    // Links planted in place of backup folders, each to a folder of mOutside
    // (outside the library) holding a file of its own at the name given; the
    // files below mOutside with their bytes, before any run.
    std::map<std::string, std::string> plantLinksToOutside(const std::vector<std::pair<std::string, std::string>> &links)
    {
        for (const auto &[rel, name] : links) {
            const std::filesystem::path target = mOutside.path + "/" + rel;
            std::filesystem::create_directories((target / name).parent_path());
            std::ofstream(target / name) << "mine";
            std::filesystem::create_directories(std::filesystem::path(backupPath(rel)).parent_path());
            std::filesystem::create_directory_symlink(target, backupPath(rel));
        }
        return filesBelow(mOutside.path);
    }
    void scheduleCompleteBackup()
    {
        ASSERT_EQ(mDB->beginTransaction(), 0);
        mBackup.scheduleCompleteBackup();
        ASSERT_EQ(mDB->endTransaction(), 0);
    }
    // The regular files below folder (links not followed) with their bytes.
    static std::map<std::string, std::string> filesBelow(const std::string &folder)
    {
        std::map<std::string, std::string> files;
        for (auto &e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file() && !e.is_symlink()) {
                std::ifstream in(e.path(), std::ios::binary);
                files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        return files;
    }

    Scratch mRoot, mOutside;
    std::unique_ptr<SqDB> mDB;
    TestHost mHost;
    LibraryBackup mBackup{&mHost};
};

// The summary lines of the event, GPS track, place and user place files and
// of the photo with an action: every kind's file holds its own records.
const char *const kOtherKindLines[] = {
    "Events/Event.50.krmeta key=50 tracks=60\n",
    "GPS Tracks/GPSTrack.60.krmeta key=60 name=Walk\n",
    ("Photos/12/1234/Photo.123456.krmeta key=123456 entries=SqFileImages,SqFileInfos,SqPhotoActions,SqPhotoInfo "
     "keywords= images=1 action=95:123456:rotated\n"),
    "Places/Place.80.krmeta key=80 entries=SqPlace,SqPlaceNames names=en:Lake|fr:Lac\n",
    "User Places/UserPlace.90.krmeta key=90 name=Home\n"};

const char kCompleteMessage[] = "Initial metadata backup is complete.  This library may be restored from metadata by "
                                "holding option and command keys while Kestro is launching.";

TEST(LibraryBackupPathTest, PhotoFilesSpreadOverTwoFolderLevels)
{
    EXPECT_EQ(LibraryBackup::relativePathForPhoto(7), "Photos/00/0000/Photo.000007.krmeta");
    EXPECT_EQ(LibraryBackup::relativePathForPhoto(123456), "Photos/12/1234/Photo.123456.krmeta");
    EXPECT_EQ(LibraryBackup::relativePathForPhoto(1234567), "Photos/123/12345/Photo.1234567.krmeta");
    EXPECT_EQ(LibraryBackup::oldPathForPhotoBackup2("/a/IMG_0001.JPG", 42)->UTF8String(), "/a/IMG_0001.JPG.photo.42.krmeta");
}

TEST(LibraryBackupPathTest, KeySetsAreStoredLittleEndian)
{
    Ref<NSData> packed = LibraryBackup::packKeys({0x01020304u, 1u});
    ASSERT_EQ(packed->length(), 8u);
    const uint8_t expected[] = {1, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(packed->bytes(), expected, 8), 0);
    const uint8_t ten[] = {5, 0, 0, 0, 9, 0, 0, 0, 0xff, 0xff};
    BackupKeySet keys;
    LibraryBackup::unpackKeys(NSData::dataWithBytes(ten, sizeof ten), keys);
    EXPECT_EQ(keys, (BackupKeySet{5, 9}));
}

TEST_F(LibraryBackupTest, CompleteBackupWritesEveryFileAndReportsComplete)
{
    completeBackup(true);
    EXPECT_EQ(summary(mRoot.path),
              "Albums/Album.2000.krmeta photos=7,123456 kinds=SqAlbum,SqPublishedAlbum password=False\n"
              "BackupStatus.krmeta complete=True message=" + std::string(kCompleteMessage) + "\n"
              "Events/Event.50.krmeta key=50 tracks=60\n"
              "GPS Tracks/GPSTrack.60.krmeta key=60 name=Walk\n"
              "Globals.krmeta state=[] backupComplete=True\n"
              "Keywords.krmeta 1:beach,2:alps,3:@\n"
              "Photos/00/0000/Photo.000007.krmeta key=7 entries=Keywords,SqFileImages,SqFileInfos,SqPhotoInfo "
              "keywords=beach|alps images=1\n"
              "Photos/12/1234/Photo.123456.krmeta key=123456 entries=SqFileImages,SqFileInfos,SqPhotoActions,"
              "SqPhotoInfo keywords= images=1 action=95:123456:rotated\n"
              "Photos/123/12345/Photo.1234567.krmeta key=1234567 entries=SqFileImages,SqFileInfos,SqPhotoInfo keywords= "
              "images=1\n"
              "Places/Place.80.krmeta key=80 entries=SqPlace,SqPlaceNames names=en:Lake|fr:Lac\n"
              "Schema.krmeta version=210\n"
              "User Places/UserPlace.90.krmeta key=90 name=Home\n");
    for (size_t i = 0; i < kBackupKindCount; ++i)
        EXPECT_TRUE(mBackup.needing(BackupKind(i)).empty());
    EXPECT_TRUE(mBackup.touching().empty());
    EXPECT_EQ(mHost.launchReports, 1);
    EXPECT_EQ(mHost.delayedSaves, 0);
}

// A run of a few files, written one by one, has no pool to wait for: the
// caller's work is left to the caller, and the run is complete.
TEST_F(LibraryBackupTest, ARunWithoutAPoolLeavesTheCallersWorkToIt)
{
    int runs = 0;
    std::function<void()> work = [&] { ++runs; };
    ASSERT_EQ(mDB->beginTransaction(), 0);
    mBackup.createBackupDirectoriesIfNeeded();
    mBackup.archive(true, work);
    ASSERT_EQ(mDB->endTransaction(), 0);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(bool(work));
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=True"), std::string::npos);
}

// The library's folder removed while the library is open (its databases
// still open): a complete run makes neither the folder nor anything in it
// again at its place.
TEST_F(LibraryBackupTest, ALibraryFolderRemovedWhileOpenIsNotMadeAgain)
{
    std::filesystem::remove_all(mRoot.path);
    ASSERT_FALSE(std::filesystem::exists(mRoot.path));
    (void)mDB->beginTransaction();
    mBackup.scheduleCompleteBackup();
    mBackup.createBackupDirectoriesIfNeeded();
    mBackup.archive(true);
    (void)mDB->endTransaction();
    EXPECT_FALSE(std::filesystem::exists(mRoot.path)) << run("find '" + mRoot.path + "' | head -n 5");
}

// A backup built beside new databases, before their commit: its status file
// is flushed by the commit. Once the databases are in the library, a run with
// nothing to write leaves that file as it stands; a run that writes a file
// writes the status again, as does every run before the commit.
TEST_F(LibraryBackupTest, OnceCommittedARunWithNothingToWriteLeavesTheStatus)
{
    const std::string library = mRoot.path + "/Library";
    std::filesystem::create_directory(library);
    mHost.libraryPath = library;
    const std::string status = backupPath("BackupStatus.krmeta");
    // The status file is replaced by a mark: a run that writes it again
    // takes the mark away.
    auto markStatus = [&] { std::ofstream(status, std::ios::binary | std::ios::trunc) << "mark"; };
    auto statusMarked = [&] {
        std::ifstream in(status, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {}) == "mark";
    };
    scheduleCompleteBackup();
    completeBackup(true);
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=True"), std::string::npos);
    markStatus();
    completeBackup(true);  // still beside the databases
    EXPECT_FALSE(statusMarked());

    ASSERT_TRUE(mDB->moveToPath(library.c_str(), true));  // the commit
    markStatus();
    completeBackup(true);
    EXPECT_TRUE(statusMarked());

    mBackup.mark(BackupKind::kPhoto, 7);
    completeBackup(true);
    EXPECT_FALSE(statusMarked());
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=True"), std::string::npos);
    markStatus();
    completeBackup(true);  // the last run wrote: this one writes the status too
    EXPECT_FALSE(statusMarked());
}

TEST_F(LibraryBackupTest, FailedFileStaysMarkedAndTheBackupIsNotComplete)
{
    backUpAllWithAFileAt("Photos/12");  // photo 123456's folder
    EXPECT_EQ(mBackup.needing(BackupKind::kPhoto), (BackupKeySet{123456}));
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=False"), std::string::npos);
    // The stored set says the same.
    BackupKeySet stored;
    LibraryBackup::unpackKeys(mDB->globalsForKey(1)->photosNeedingBackup, stored);
    EXPECT_EQ(stored, (BackupKeySet{123456}));

    std::filesystem::remove(backupPath("Photos/12"));
    completeBackup(true);
    EXPECT_TRUE(mBackup.needing(BackupKind::kPhoto).empty());
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=True"), std::string::npos);
}

TEST_F(LibraryBackupTest, BackgroundRunGivesWayAndTheDelayedSaveFinishes)
{
    mHost.highPriority = true;
    completeBackup(false);
    EXPECT_EQ(mBackup.needing(BackupKind::kPhoto), (BackupKeySet{123456, 1234567}));  // one file written
    EXPECT_EQ(mHost.delayedSaves, 1);
    EXPECT_EQ(mHost.launchReports, 0);
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=False"), std::string::npos);
    BackupKeySet stored;
    LibraryBackup::unpackKeys(mDB->globalsForKey(1)->photosNeedingBackup, stored);
    EXPECT_EQ(stored, (BackupKeySet{123456, 1234567}));

    // A new store object reloads what is left and finishes it.
    LibraryBackup reloaded(&mHost);
    reloaded.restoreBackupRuntimeFromDatabase();
    EXPECT_EQ(reloaded.needing(BackupKind::kPhoto), (BackupKeySet{123456, 1234567}));
    // The photo whose file was written needs no touching any more.
    EXPECT_EQ(reloaded.touching(), (BackupKeySet{123456, 1234567}));
    mHost.highPriority = false;
    ASSERT_EQ(mDB->beginTransaction(), 0);
    reloaded.archive(false);
    ASSERT_EQ(mDB->endTransaction(), 0);
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=True"), std::string::npos);
}

TEST_F(LibraryBackupTest, WritingAGoneObjectRemovesItsFile)
{
    completeBackup(true);
    ASSERT_TRUE(std::filesystem::exists(backupPath("Events/Event.50.krmeta")));
    ASSERT_EQ(mDB->beginTransaction(), 0);
    EXPECT_TRUE(mBackup.writeBackup(BackupKind::kEvent, 51));  // never existed: nothing made
    EXPECT_FALSE(std::filesystem::exists(backupPath("Events/Event.51.krmeta")));
    ASSERT_EQ(mDB->endTransaction(), 0);
}

// Each kind's own writer, remover and path: the file of the layout's table
// appears at the path named for it, and each remover takes away its own file
// and no other.
TEST_F(LibraryBackupTest, EachKindsNamedWriterAndRemoverTouchOnlyItsOwnFile)
{
    using Path = Ref<NSString> (LibraryBackup::*)(uint32_t) const;
    using Write = bool (LibraryBackup::*)(uint32_t);
    using Remove = void (LibraryBackup::*)(uint32_t);
    struct Row {
        Path path;
        Write write;
        Remove remove;
        uint32_t key;
        const char *file;
    };
    const Row rows[] = {
        {&LibraryBackup::pathForPhotoBackup, &LibraryBackup::writePhotoBackup, &LibraryBackup::removePhotoBackup, 123456,
         "Photos/12/1234/Photo.123456.krmeta"},
        {&LibraryBackup::pathForEventBackup, &LibraryBackup::writeEventBackup, &LibraryBackup::removeEventBackup, 50,
         "Events/Event.50.krmeta"},
        {&LibraryBackup::pathForAlbumBackup, &LibraryBackup::writeAlbumBackup, &LibraryBackup::removeAlbumBackup, 2000,
         "Albums/Album.2000.krmeta"},
        {&LibraryBackup::pathForPlaceBackup, &LibraryBackup::writePlaceBackup, &LibraryBackup::removePlaceBackup, 80,
         "Places/Place.80.krmeta"},
        {&LibraryBackup::pathForUserPlaceBackup, &LibraryBackup::writeUserPlaceBackup,
         &LibraryBackup::removeUserPlaceBackup, 90, "User Places/UserPlace.90.krmeta"},
        {&LibraryBackup::pathForGpsTrackBackup, &LibraryBackup::writeGpsTrackBackup, &LibraryBackup::removeGpsTrackBackup,
         60, "GPS Tracks/GPSTrack.60.krmeta"},
    };
    ASSERT_EQ(mDB->beginTransaction(), 0);
    mBackup.createBackupDirectoriesIfNeeded();
    for (const Row &row : rows) {
        EXPECT_EQ((mBackup.*row.path)(row.key)->UTF8String(), backupPath(row.file));
        EXPECT_TRUE((mBackup.*row.write)(row.key)) << row.file;
        EXPECT_TRUE(std::filesystem::is_regular_file(backupPath(row.file))) << row.file;
    }
    for (size_t gone = 0; gone < std::size(rows); ++gone) {
        (mBackup.*rows[gone].remove)(rows[gone].key);
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(std::filesystem::exists(backupPath(rows[i].file)), i > gone) << rows[gone].file << " " << rows[i].file;
    }
    ASSERT_EQ(mDB->endTransaction(), 0);
}

// Each kind's own store writer puts its marked keys into its own globals
// column (4 little-endian bytes a key) and leaves the other columns alone.
TEST_F(LibraryBackupTest, EachKindsNeedingWriterStoresOnlyItsOwnColumn)
{
    using Store = void (LibraryBackup::*)();
    using Column = Ref<NSData> SqGlobals::*;
    const std::tuple<BackupKind, Store, Column> rows[] = {
        {BackupKind::kAlbum, &LibraryBackup::writeAlbumsNeedingBackupToDatabase, &SqGlobals::albumsNeedingBackup},
        {BackupKind::kEvent, &LibraryBackup::writeEventsNeedingBackupToDatabase, &SqGlobals::eventsNeedingBackup},
        {BackupKind::kPlace, &LibraryBackup::writePlacesNeedingBackupToDatabase, &SqGlobals::placesNeedingBackup},
        {BackupKind::kUserPlace, &LibraryBackup::writeUserPlacesNeedingBackupToDatabase,
         &SqGlobals::userPlacesNeedingBackup},
        {BackupKind::kPhoto, &LibraryBackup::writePhotosNeedingBackupToDatabase, &SqGlobals::photosNeedingBackup},
        {BackupKind::kGpsTrack, &LibraryBackup::writeGpsTracksNeedingBackupToDatabase,
         &SqGlobals::gpsTracksNeedingBackup},
    };
    SqGlobals *globals = mDB->globalsForKey(1);
    ASSERT_EQ(mDB->beginTransaction(), 0);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto &[kind, store, column] = rows[i];
        mBackup.mark(kind, uint32_t(0x01020300 + i));
        (mBackup.*store)();
        for (size_t j = 0; j < std::size(rows); ++j) {
            const Ref<NSData> &stored = globals->*std::get<2>(rows[j]);
            if (j > i) {
                EXPECT_TRUE(!stored || stored->length() == 0) << i << " " << j;
                continue;
            }
            ASSERT_TRUE(stored) << i << " " << j;
            const unsigned char expected[] = {(unsigned char)j, 0x03, 0x02, 0x01};
            EXPECT_EQ(std::string((const char *)stored->bytes(), stored->length()),
                      std::string((const char *)expected, 4)) << i << " " << j;
        }
    }
    ASSERT_EQ(mDB->endTransaction(), 0);
}

// Links in place of backup folders, to folders outside the library, at a
// file's own folder and above it: the one-by-one writer writes and removes
// nothing through them; the files below them stay marked.
TEST_F(LibraryBackupTest, TheOneByOneWriterNeverGoesThroughALinkedFolder)
{
    const auto outside = plantLinksToOutside({{"Photos/12", "1234/Photo.123456.krmeta"},
                                              {"Photos/123/12345", "Photo.1234567.krmeta"},
                                              {"Events", "Event.51.krmeta"}});
    scheduleCompleteBackup();
    completeBackup(true);
    EXPECT_EQ(mBackup.needing(BackupKind::kPhoto), (BackupKeySet{123456, 1234567}));
    EXPECT_EQ(mBackup.needing(BackupKind::kEvent), (BackupKeySet{50}));
    ASSERT_EQ(mDB->beginTransaction(), 0);
    EXPECT_FALSE(mBackup.writeBackup(BackupKind::kEvent, 51));  // gone: its file would be removed
    ASSERT_EQ(mDB->endTransaction(), 0);
    EXPECT_EQ(filesBelow(mOutside.path), outside);
    const std::string facts = summary(mRoot.path);
    EXPECT_NE(facts.find("Photos/00/0000/Photo.000007.krmeta key=7 "), std::string::npos) << facts;
    EXPECT_NE(facts.find("BackupStatus.krmeta complete=False"), std::string::npos) << facts;
}

// The backup folder itself a link out of the library: the whole library's
// files (keywords, globals, schema, status) are written nowhere through it.
TEST_F(LibraryBackupTest, TheLibraryFilesNeverGoThroughALinkedBackupFolder)
{
    const std::string target = mOutside.path + "/backup";
    std::filesystem::create_directories(target);
    for (const char *name : {"Keywords.krmeta", "Globals.krmeta", "Schema.krmeta", "BackupStatus.krmeta"})
        std::ofstream(target + "/" + name) << "mine";
    std::filesystem::create_directory_symlink(target, mRoot.path + "/Metadata Backup");
    const auto outside = filesBelow(mOutside.path);
    scheduleCompleteBackup();
    completeBackup(true);
    EXPECT_TRUE(filesBelow(mOutside.path) == outside) << "a file outside the library was written";
    EXPECT_FALSE(mBackup.needing(BackupKind::kPhoto).empty());

    // Once the link gives way to a real folder, the files are written there.
    std::filesystem::remove(mRoot.path + "/Metadata Backup");
    completeBackup(true);
    const std::string facts = summary(mRoot.path);
    for (const char *line : {"Keywords.krmeta 1:beach,2:alps,3:@\n", "Schema.krmeta version=210\n",
                             "BackupStatus.krmeta complete=True"})
        EXPECT_NE(facts.find(line), std::string::npos) << line << "\n" << facts;
}

// ---- Many files: written by a pool of threads while the driver reads the database

class LibraryBackupThreadTest : public LibraryBackupTest {
protected:
    // Photos 100..299 in the event, each with its file image.
    void SetUp() override
    {
        LibraryBackupTest::SetUp();
        ASSERT_EQ(mDB->beginExclusiveTransaction(), 0);
        for (uint32_t key = 100; key < 300; ++key) {
            photo(key);
            fileImage(key, 1000 + key);
        }
        ASSERT_EQ(mDB->endTransaction(), 0);
    }
    // Photo keys whose files python's reader finds whole, each with only its
    // own file images (a file with another photo's images reads as 0).
    BackupKeySet photosOnDisk()
    {
        const std::string out = run("LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import os,plistlib,sys\n"
                                    "for d,_,fs in os.walk(sys.argv[1]):\n"
                                    "  for f in fs:\n"
                                    "    v=plistlib.load(open(os.path.join(d,f),'rb'))\n"
                                    "    k=v['SqPhotoInfo']['primaryKey']\n"
                                    "    ok=all(i['photoKey']==k for i in v.get('SqFileImages',[]))\n"
                                    "    print(k if ok else 0)\" '" +
                                    backupPath("Photos") + "'");
        BackupKeySet keys;
        std::istringstream lines(out);
        for (uint32_t key; lines >> key;)
            keys.insert(key);
        return keys;
    }
    // The bytes of the record kinds' files (those in the folder's subfolders).
    std::map<std::string, std::string> recordFiles()
    {
        std::map<std::string, std::string> files;
        for (auto &e : std::filesystem::recursive_directory_iterator(backupPath("")))
            if (e.is_regular_file() && e.path().parent_path() != std::filesystem::path(backupPath("")).parent_path()) {
                std::ifstream in(e.path(), std::ios::binary);
                files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        return files;
    }
};

// The threads that used the database.
class ThreadRecorder : public SqDBDelegate {
public:
    void requireTransaction() override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mThreads.insert(std::this_thread::get_id());
    }
    std::set<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mThreads;
    }

private:
    std::mutex mLock;
    std::set<std::thread::id> mThreads;
};

// A face engine with image records to back up, one file each, that notes
// the threads it is called on.
class TestFaceEngine : public BackupFaceEngine {
public:
    TestFaceEngine(std::string folder, int pending) : mFolder(std::move(folder)), mPending(pending) {}
    int imagesNeedingBackup() override { return mPending; }
    int writeAnImageBackup() override
    {
        threads.insert(std::this_thread::get_id());
        if (mPending == 0)
            return 0;
        std::filesystem::create_directories(mFolder);
        std::ofstream(mFolder + "/Image." + std::to_string(mPending--)) << "image";
        return 1;
    }
    std::set<std::thread::id> threads;

private:
    std::string mFolder;
    int mPending;
};

// The paths whose bytes differ (or that only one side has).
std::vector<std::string> differing(const std::map<std::string, std::string> &a,
                                   const std::map<std::string, std::string> &b)
{
    std::vector<std::string> out;
    for (const auto &[path, bytes] : a)
        if (auto it = b.find(path); it == b.end() || it->second != bytes)
            out.push_back(path);
    for (const auto &[path, bytes] : b)
        if (!a.count(path))
            out.push_back(path);
    return out;
}

TEST_F(LibraryBackupThreadTest, EveryFileIsWrittenOnceAndTheBackupIsComplete)
{
    completeBackup(true);
    BackupKeySet all{7, 123456, 1234567};
    for (uint32_t key = 100; key < 300; ++key)
        all.insert(key);
    EXPECT_EQ(photosOnDisk(), all);
    EXPECT_TRUE(mBackup.needing(BackupKind::kPhoto).empty());
    EXPECT_TRUE(mBackup.touching().empty());
    const std::string facts = summary(mRoot.path);
    EXPECT_NE(facts.find("BackupStatus.krmeta complete=True"), std::string::npos);
    // Each file holds its own photo's rows.
    for (const char *line : {"Photos/00/0000/Photo.000007.krmeta key=7 entries=Keywords,SqFileImages,SqFileInfos,"
                             "SqPhotoInfo keywords=beach|alps images=1\n",
                             "Photos/00/0001/Photo.000100.krmeta key=100 entries=SqFileImages,SqFileInfos,SqPhotoInfo "
                             "keywords= images=1\n",
                             "Photos/00/0002/Photo.000299.krmeta key=299 entries=SqFileImages,SqFileInfos,SqPhotoInfo "
                             "keywords= images=1\n"})
        EXPECT_NE(facts.find(line), std::string::npos) << line;
    for (const char *line : kOtherKindLines)
        EXPECT_NE(facts.find(line), std::string::npos) << line;
    // No temporary file is left beside the files.
    for (auto &e : std::filesystem::recursive_directory_iterator(backupPath("")))
        EXPECT_EQ(e.path().string().find(".krtmp"), std::string::npos) << e.path();
}

// The pool makes files from rows read in bulk; the one-by-one writer reads
// each item's rows itself; a reopened library reads its records back from
// the database, their sections on demand, on the driver's thread only (pool
// threads read no database). All three make the same bytes.
TEST_F(LibraryBackupThreadTest, ThePoolTheOneByOneWriterAndAReopenedLibraryMakeTheSameBytes)
{
    completeBackup(true);
    const auto byPool = recordFiles();
    ASSERT_EQ(byPool.size(), 203u + 5u);  // photos, event, place, user place, track, album

    ASSERT_EQ(mDB->beginTransaction(), 0);
    for (auto [kind, key] : {std::pair{BackupKind::kPhoto, 7u}, {BackupKind::kPhoto, 123456u}, {BackupKind::kEvent, 50u},
                             {BackupKind::kPlace, 80u}, {BackupKind::kUserPlace, 90u}, {BackupKind::kGpsTrack, 60u},
                             {BackupKind::kAlbum, 2000u}})
        EXPECT_TRUE(mBackup.writeBackup(kind, key)) << int(kind) << " " << key;
    ASSERT_EQ(mDB->endTransaction(), 0);
    EXPECT_EQ(differing(recordFiles(), byPool), std::vector<std::string>{});

    std::filesystem::remove_all(backupPath(""));
    mDB = std::make_unique<SqDB>(mRoot.path);
    ASSERT_TRUE(mDB->open(true));
    mHost.db = mDB.get();
    LibraryBackup reopened(&mHost);
    ThreadRecorder recorder;
    mDB->mDelegate = &recorder;
    ASSERT_EQ(mDB->beginTransaction(), 0);
    reopened.createBackupDirectoriesIfNeeded();
    reopened.archive(true);
    ASSERT_EQ(mDB->endTransaction(), 0);
    mDB->mDelegate = nullptr;
    EXPECT_EQ(recorder.threads(), std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_TRUE(reopened.needing(BackupKind::kPlace).empty());
    EXPECT_EQ(differing(recordFiles(), byPool), std::vector<std::string>{});
}

// The items still waiting for their files.
size_t itemsNeeding(const LibraryBackup &backup)
{
    size_t n = 0;
    for (size_t kind = 0; kind < kBackupKindCount; ++kind)
        n += backup.needing(BackupKind(kind)).size();
    return n;
}

// The caller's work runs once, on the driver's thread, while the pool still
// has files in hand (the run's last batch is settled only after it, and the
// status file says complete only at the end); the run is then complete with the files it
// writes without such work.
TEST_F(LibraryBackupThreadTest, TheCallersWorkRunsOnceWhileThePoolWrites)
{
    int runs = 0;
    size_t needingMeanwhile = 0;
    bool statusMeanwhile = true;
    std::thread::id thread;
    std::function<void()> work = [&] {
        ++runs;
        thread = std::this_thread::get_id();
        needingMeanwhile = itemsNeeding(mBackup);
        statusMeanwhile = summary(mRoot.path).find("BackupStatus.krmeta complete=True") != std::string::npos;
    };
    ASSERT_EQ(mDB->beginTransaction(), 0);
    mBackup.createBackupDirectoriesIfNeeded();
    mBackup.archive(true, work);
    ASSERT_EQ(mDB->endTransaction(), 0);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(work);  // taken by the run
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_GT(needingMeanwhile, 0u);
    EXPECT_FALSE(statusMeanwhile);
    EXPECT_EQ(itemsNeeding(mBackup), 0u);
    EXPECT_EQ(photosOnDisk().size(), 203u);
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=True"), std::string::npos);
    const auto withWork = recordFiles();

    std::filesystem::remove_all(backupPath(""));
    scheduleCompleteBackup();
    completeBackup(true);
    EXPECT_EQ(differing(recordFiles(), withWork), std::vector<std::string>{});
}

// The face engine writes its files on the driver's thread while the pool
// writes the sets' files; the run is complete once both are done.
TEST_F(LibraryBackupThreadTest, TheFaceEngineIsCalledOnTheDriversThreadOnly)
{
    TestFaceEngine faces(backupPath("Faces"), 150);
    mHost.faces = &faces;
    completeBackup(true);
    mHost.faces = nullptr;
    EXPECT_EQ(faces.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(faces.imagesNeedingBackup(), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backupPath("Faces")), {}), 150);
    EXPECT_EQ(photosOnDisk().size(), 203u);
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=True"), std::string::npos);
}

TEST_F(LibraryBackupThreadTest, FilesOfAFolderThatCannotBeMadeStayMarked)
{
    backUpAllWithAFileAt("Photos/00/0002");  // the folder of photos 200..299
    BackupKeySet blocked;
    for (uint32_t key = 200; key < 300; ++key)
        blocked.insert(key);
    EXPECT_EQ(mBackup.needing(BackupKind::kPhoto), blocked);
    BackupKeySet stored;
    LibraryBackup::unpackKeys(mDB->globalsForKey(1)->photosNeedingBackup, stored);
    EXPECT_EQ(stored, blocked);
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=False"), std::string::npos);

    std::filesystem::remove(backupPath("Photos/00/0002"));
    completeBackup(true);
    EXPECT_TRUE(mBackup.needing(BackupKind::kPhoto).empty());
    EXPECT_EQ(photosOnDisk().size(), 203u);
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=True"), std::string::npos);
}

// The pool's files, byte for byte as an independent writer lays them out from
// what python's reader reads in them: a photo with a caption outside ASCII, a
// single-precision column, and more keywords than one-byte references reach.
TEST_F(LibraryBackupThreadTest, ThePoolsFilesAreTheBytesOfAnIndependentWriter)
{
    ASSERT_EQ(mDB->beginExclusiveTransaction(), 0);
    SqPhotoInfo *p = SqPhotoInfoCreate();
    p->primaryKey = 300;
    p->event = 50;
    p->caption = NSSTR("\xc3\x89t\xc3\xa9 \xc3\xa0 Lyon \xe2\x98\x80 \xf0\x9f\x98\x80");
    p->comments = NSSTR(std::string(300, 'c'));
    p->faceDetectionRotationFromOriginal = 90.5f;
    ASSERT_TRUE(mDB->addPhotoInfo(p, false));
    for (uint32_t key = 1000; key < 1300; ++key)
        SqPhotoInfoAddKeyword(p, keyword(key, ("keyword " + std::to_string(key)).c_str()));
    ASSERT_EQ(mDB->endTransaction(), 0);
    completeBackup(true);

    size_t files = 0;
    for (auto &e : std::filesystem::recursive_directory_iterator(backupPath("")))
        files += e.path().extension() == ".krmeta";
    EXPECT_EQ(run("python3 " KR_TEST_DATA_DIR "/backup_bytes.py " KR_SOURCE_DIR "/SqDB/Schema/tables.json '" +
                  backupPath("") + "' 2>&1"),
              "OK " + std::to_string(files) + "\n");
    EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"import plistlib,sys\n"
                  "v=plistlib.load(open(sys.argv[1],'rb'))\n"
                  "i=v['SqPhotoInfo']\n"
                  "print(i['caption'],len(i['comments']),i['faceDetectionRotationFromOriginal'],len(v['Keywords']))\" '" +
                  backupPath("Photos/00/0003/Photo.000300.krmeta") + "'"),
              "\xc3\x89t\xc3\xa9 \xc3\xa0 Lyon \xe2\x98\x80 \xf0\x9f\x98\x80 300 90.5 300\n");
}

// Inside a batch's folder: a gone photo's file is removed, a link standing at
// a file's name is replaced, not written through; nothing is written through
// a link standing in place of a folder (its files stay marked).
TEST_F(LibraryBackupThreadTest, ThePoolNeverWritesThroughALink)
{
    const std::string outside = mRoot.path + "/outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/mine.txt") << "mine";
    std::filesystem::create_directories(backupPath("Photos/00/0001"));
    std::filesystem::create_directories(backupPath("Photos/00/0003"));
    std::filesystem::create_symlink(outside + "/mine.txt", backupPath("Photos/00/0001/Photo.000150.krmeta"));
    std::filesystem::create_directory_symlink(outside, backupPath("Photos/00/0002"));
    std::ofstream(backupPath("Photos/00/0003/Photo.000399.krmeta")) << "stale";
    ASSERT_EQ(mDB->beginTransaction(), 0);
    mBackup.scheduleCompleteBackup();
    ASSERT_EQ(mDB->endTransaction(), 0);
    mBackup.mark(BackupKind::kPhoto, 399);
    completeBackup(true);

    BackupKeySet blocked;
    for (uint32_t key = 200; key < 300; ++key)
        blocked.insert(key);
    EXPECT_EQ(mBackup.needing(BackupKind::kPhoto), blocked);
    std::vector<std::string> outsideNames;
    for (auto &e : std::filesystem::directory_iterator(outside))
        outsideNames.push_back(e.path().filename().string());
    EXPECT_EQ(outsideNames, std::vector<std::string>{"mine.txt"});
    std::ifstream mine(outside + "/mine.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(backupPath("Photos/00/0001/Photo.000150.krmeta"))));
    EXPECT_TRUE(photosOnDisk().count(150));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(backupPath("Photos/00/0003/Photo.000399.krmeta"))));
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=False"), std::string::npos);
}

// The same above a batch's folder: nothing written or removed through a link
// in place of a folder further up, or of a kind's folder.
TEST_F(LibraryBackupThreadTest, ThePoolNeverGoesThroughALinkedUpperFolder)
{
    const auto outside = plantLinksToOutside({{"Photos/00", "0003/Photo.000399.krmeta"}, {"Places", "Place.80.krmeta"}});
    scheduleCompleteBackup();
    mBackup.mark(BackupKind::kPhoto, 399);  // gone: its file would be removed
    completeBackup(true);

    BackupKeySet blocked{7, 399};
    for (uint32_t key = 100; key < 300; ++key)
        blocked.insert(key);
    EXPECT_EQ(mBackup.needing(BackupKind::kPhoto), blocked);
    EXPECT_EQ(mBackup.needing(BackupKind::kPlace), (BackupKeySet{80}));
    EXPECT_EQ(filesBelow(mOutside.path), outside);
    EXPECT_EQ(photosOnDisk(), (BackupKeySet{123456, 1234567}));
    EXPECT_NE(summary(mRoot.path).find("BackupStatus.krmeta complete=False"), std::string::npos);
}

TEST_F(LibraryBackupThreadTest, AGivingWayRunStopsAfterItsFilesInFlight)
{
    mHost.highPriority = true;
    completeBackup(false);
    // The run gives way after its first item; what was handed out is settled.
    EXPECT_EQ(mBackup.needing(BackupKind::kPhoto).size(), 202u);
    EXPECT_EQ(photosOnDisk(), (BackupKeySet{7}));
    EXPECT_EQ(mHost.delayedSaves, 1);
    mHost.highPriority = false;
    completeBackup(false);
    EXPECT_TRUE(mBackup.needing(BackupKind::kPhoto).empty());
    EXPECT_EQ(photosOnDisk().size(), 203u);
}

// ---- Restore

std::vector<std::string> rows(const std::string &folder, const std::string &sql)
{
    sqlite3 *db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2((folder + "/KestroMain.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"<no database>"};
    }
    sqlite3_exec(db, ("ATTACH DATABASE '" + folder + "/KestroAux.db' AS Aux").c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char *t = sqlite3_column_text(stmt, i);
                row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char *>(t) : "NULL");
            }
            out.push_back(row);
        }
    else
        out.push_back(std::string("<error> ") + sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

void writePlist(const std::string &path, const id &plist)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(SqWritePropertyList(plist, NSSTR(path).get()));
}

TEST_F(LibraryBackupTest, RebuildIntoAnEmptyFolderGivesTheSameRows)
{
    completeBackup(true);
    Scratch target;
    ASSERT_TRUE(RestoreLibraryFromBackup(NSSTR(target.path), NSSTR(mRoot.path), nullptr, nullptr, nullptr));
    for (const char *sql : {"select primaryKey, caption, event from SqPhotoInfo order by 1",
                            "select primaryKey, title from SqKeyword order by 1",
                            "select * from KeywordsPhotosJoin order by 1, 2",
                            "select * from AlbumsPhotosJoin order by 1, 2",
                            "select primaryKey, photoKey, sqFileInfo from SqFileImage order by 1",
                            "select primaryKey from SqEvent order by 1"})
        EXPECT_EQ(rows(target.path, sql), rows(mRoot.path, sql)) << sql;
    EXPECT_EQ(rows(target.path, "select backupComplete, globalsNeedBackup from SqGlobals"),
              std::vector<std::string>{"1|0"});
    EXPECT_FALSE(std::filesystem::exists(target.path + "/restore temp"));
}

TEST_F(LibraryBackupTest, RebuildReadsAlbumListsAndSkipsIncompletePhotos)
{
    completeBackup(true);
    writePlist(backupPath("Albums/Album.3000.krmeta"),
               NSDictionary::dictionaryWithObjectsAndKeys(
                   NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(3000), "primaryKey"_ns), "SqAlbum"_ns,
                   "5,0,9"_ns, "photos"_ns));
    // A photo file without "SqFileInfos" is not restored.
    writePlist(backupPath("Photos/00/0000/Photo.000008.krmeta"),
               NSDictionary::dictionaryWithObjectsAndKeys(
                   NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(8), "primaryKey"_ns), "SqPhotoInfo"_ns,
                   NSArray::array(), "SqFileImages"_ns));
    Scratch target;
    ASSERT_TRUE(RestoreLibraryFromBackup(NSSTR(target.path), NSSTR(mRoot.path), nullptr, nullptr, nullptr));
    EXPECT_EQ(rows(target.path, "select sqAlbum, sqPhotoInfo, photosOrder from AlbumsPhotosJoin where sqAlbum = 3000 order by 3"),
              (std::vector<std::string>{"3000|5|32", "3000|9|96"}));
    EXPECT_EQ(rows(target.path, "select count(*) from SqPhotoInfo where primaryKey = 8"),
              std::vector<std::string>{"0"});
}

TEST_F(LibraryBackupTest, DamagedBackupIsRefusedAndLeavesNoDatabase)
{
    EXPECT_FALSE(LibraryBackup::mightBeAbleToRestoreAtRoot(NSSTR(mRoot.path)));  // no folder
    std::filesystem::create_directories(backupPath(""));
    EXPECT_TRUE(LibraryBackup::mightBeAbleToRestoreAtRoot(NSSTR(mRoot.path)));   // no status file
    struct Case {
        id status;
        bool answer;
    } cases[] = {
        {NSDictionary::dictionary(), false},
        {NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(false), "Initial Backup Complete"_ns), false},
        {NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true), "Initial Backup Complete"_ns), true},
    };
    for (const Case &c : cases) {
        writePlist(backupPath("BackupStatus.krmeta"), c.status);
        EXPECT_EQ(LibraryBackup::mightBeAbleToRestoreAtRoot(NSSTR(mRoot.path)), c.answer);
    }
    std::ofstream(backupPath("BackupStatus.krmeta")) << "not a property list";
    EXPECT_FALSE(LibraryBackup::mightBeAbleToRestoreAtRoot(NSSTR(mRoot.path)));

    completeBackup(true);
    for (const char *damage : {"missing", "garbage"}) {
        SCOPED_TRACE(damage);
        std::filesystem::remove(backupPath("Globals.krmeta"));
        if (std::string(damage) == "garbage")
            std::ofstream(backupPath("Globals.krmeta")) << "bplist00 cut short";
        Scratch target;
        EXPECT_FALSE(RestoreLibraryFromBackup(NSSTR(target.path), NSSTR(mRoot.path), nullptr, nullptr, nullptr));
        EXPECT_TRUE(std::filesystem::is_empty(target.path));
    }
}

}  // namespace
