// The face store over a real library store: a generation-3 library read by
// the store (its new databases in "upgrade temp"), the face detector made by
// the installed factory on the upgrade road, its backup below the library
// folder, the model's face services and the adapter's answers.
#include "FaceTestSupport.h"

#include "DB/DBAlert.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/FaceRecognitionInfo.h"
#include "images/ImageServices.h"
#include "model/KRImageServices.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace face_test;

namespace {

// Answers every alert with its default button.
class DefaultAlerts : public DBAlertBackend {
public:
    DefaultAlerts() { DBSetAlertBackend(this); }
    ~DefaultAlerts() override { DBSetAlertBackend(nullptr); }
    int runAlert(const DBAlertRequest &) override { return 0; }
};

// Records the terminate queue.
class RecordingApplication : public DBApplicationDelegate {
public:
    uint32_t addDB(ImageDB *) override { return ++mNextKey; }
    void removeDB(ImageDB *) override {}
    ImageDB *dbWithKey(uint32_t) override { return nullptr; }
    void addToTerminateQueue(NSObject *object, SEL selector) override
    {
        queue.emplace_back(object, selector);
        ++adds;
    }
    void removeFromTerminateQueue(NSObject *object) override
    {
        std::erase_if(queue, [object](const auto &entry) { return entry.first == object; });
    }
    std::vector<std::pair<NSObject *, SEL>> queue;
    int adds = 0;

private:
    uint32_t mNextKey = 0;
};

// An album of the store with a fixed key and fixed members.
class KeyedAlbum : public DBAlbum {
public:
    KeyedAlbum(uint32_t key, std::set<uint32_t> members) : mKey(key), mMembers(std::move(members)) {}
    uint32_t key() const override { return mKey; }
    bool containsPhoto(KRPhotoInfo *photo) const override { return photo && mMembers.count(photo->key()); }

private:
    uint32_t mKey;
    std::set<uint32_t> mMembers;
};

// Column 0 of every row, as text, read with SQLite directly.
std::vector<std::string> rows(const std::string &file, const std::string &sql)
{
    std::vector<std::string> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"<open>"};
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(stmt, 0);
            out.push_back(text ? reinterpret_cast<const char *>(text) : "<null>");
        }
    else
        out.push_back("<sql>");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

bool execute(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Every regular file below a folder: bytes and modification time.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> snapshot(const std::string &folder)
{
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (auto &e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().string()] = {fileBytes(e.path().string()), e.last_write_time()};
    return files;
}

// python3's plistlib reading a backup file.
// The "synchronous" setting of each file of a store's connection (0 off, 2 full).
std::vector<int> syncSettings(sqlite3 *db)
{
    std::vector<int> out;
    for (const char *sql : {"PRAGMA main.synchronous", "PRAGMA aux.synchronous"}) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out.push_back(sqlite3_column_int(stmt, 0));
        sqlite3_finalize(stmt);
    }
    return out;
}

std::string backupRows(const std::string &path) { return runHelper("backup-rows '" + path + "'"); }

} // namespace

// A generation-3 library of photos 5, 9 and 12 read by a real store: its new
// databases wait in "upgrade temp", as on the upgrade road before the commit.
class FaceDetectionInstallTest : public FaceStoreTest {
protected:
    static void SetUpTestSuite()
    {
        sHome = KRCreatePrivateTemporaryDirectory("face-home-"_ns);
        if (const char *home = std::getenv("HOME"))
            sOldHome = home;
        setenv("HOME", sHome->UTF8String().c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    static void TearDownTestSuite()
    {
        setenv("HOME", sOldHome.c_str(), 1);
        NSFileManager::defaultManager()->removeItemAtPath(sHome);
    }
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        FaceDetectionInstall();
        DBApplication::setDelegate(&mApplication);
        mRoot = mFolder / "Library";
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
        std::erase_if(lib.photos, [](const oldlib::Photo &p) { return !kPhotos.count(p.key); });
        for (auto &event : lib.events)
            std::erase_if(event.photoKeys, [](uint32_t key) { return !kPhotos.count(key); });
        for (auto &album : lib.albums)
            std::erase_if(album.photoKeys, [](uint32_t key) { return !kPhotos.count(key); });
        lib.nextKey = 100;
        ASSERT_TRUE(oldlib::writeImages(mRoot, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(mRoot, lib));
        mDB = makeRef<ImageDB>();
        ASSERT_TRUE(mDB->setRoot(NSString::stringWithUTF8String(mRoot.c_str())));
        mTemp = mRoot + "/upgrade temp";
        ASSERT_TRUE(std::filesystem::exists(mTemp + "/KestroMain.db"));
    }
    void TearDown() override
    {
        if (mDB)
            mDB->prepareForRelease();
        mDB = nullptr;
        DBApplication::setDelegate(nullptr);
        DBSetFaceDetectorFactory(nullptr);
        KRFaceServices::setShared(nullptr);
        FaceStoreTest::TearDown();
    }
    Ref<NSString> ns(const std::string &path) { return NSString::stringWithUTF8String(path.c_str()); }
    KRPhotoInfo *photo(uint32_t key)
    {
        mDB->beginTransaction();
        KRPhotoInfo *p = mDB->photoForKey(key);
        mDB->endTransaction();
        return p;
    }

    static inline const std::set<uint32_t> kPhotos{5, 9, 12};
    static inline Ref<NSString> sHome;
    static inline std::string sOldHome;
    RecordingApplication mApplication;
    DefaultAlerts mAlerts;
    std::string mRoot, mTemp;
    Ref<ImageDB> mDB;
};

TEST_F(FaceDetectionInstallTest, RoadCreatesPrimedFaceDatabaseAndItsBackupInUpgradeTemp)
{
    ImageDBFaceDetector *faces = FaceDetectorOfStore(mDB.get());
    ASSERT_TRUE(faces);
    ASSERT_TRUE(faces->detector()->isOpen());
    EXPECT_TRUE(faces->isOnUpgradeRoad());
    EXPECT_TRUE(faces->detector()->wasCreated());
    EXPECT_EQ(FaceDetectorOfStore(mDB.get()), faces);  // made once per store
    // Built beside the new databases: the commit flushes both face files.
    EXPECT_EQ(syncSettings(faces->detector()->database()), (std::vector<int>{0, 0}));

    const std::string faceDB = mTemp + "/face.db";
    EXPECT_TRUE(std::filesystem::exists(mTemp + "/face_blob.db"));
    EXPECT_FALSE(std::filesystem::exists(mRoot + "/face.db"));
    EXPECT_EQ(rows(faceDB, "select version from schema_version"), std::vector<std::string>{"109"});
    EXPECT_EQ(rows(faceDB, "select image_key || ',' || state from upgrade_detect order by image_key"),
              (std::vector<std::string>{"5,0", "9,0", "12,0"}));
    // No worker was started (a worker joins the terminate queue): the rows
    // wait for the next open.
    EXPECT_TRUE(faces->detector()->waitForDetectOnUpgradeWorker(5.0));
    EXPECT_EQ(mApplication.adds, 0);

    // The metadata backup writes the faces backup through the store's engine.
    BackupFaceEngine *engine = FaceBackupEngineOfStore(mDB.get());
    ASSERT_EQ(engine, static_cast<BackupFaceEngine *>(faces));
    engine->scheduleCompleteBackup();
    EXPECT_EQ(engine->imagesNeedingBackup(), 3);
    int written = 0;
    while (engine->writeAnImageBackup() > 0)
        ++written;
    EXPECT_EQ(written, 3);
    EXPECT_EQ(engine->imagesNeedingBackup(), 0);
    // The face backup is built with the metadata backup in "upgrade temp":
    // nothing is written into the library before the commit.
    const std::string backup = mTemp + "/Metadata Backup/Faces";
    EXPECT_EQ(backupRows(backup + "/FaceVersion.krmeta"), "{version: 109}\n");
    // Photos without faces have no file of their own.
    EXPECT_FALSE(std::filesystem::exists(backup + "/PhotoFaces"));
    EXPECT_FALSE(std::filesystem::exists(mRoot + "/Metadata Backup"));
    EXPECT_EQ(rows(faceDB, "select count(*) from upgrade_detect where state = 0"), std::vector<std::string>{"3"});
}

TEST_F(FaceDetectionInstallTest, SecondCreationWritesNothing)
{
    ASSERT_TRUE(FaceDetectorOfStore(mDB.get()));
    auto before = snapshot(mRoot);
    auto second = DBMakeFaceDetector(mDB.get(), ns(mTemp));
    auto *faces = dynamic_cast<ImageDBFaceDetector *>(second.get());
    ASSERT_TRUE(faces);
    EXPECT_TRUE(faces->detector()->isOpen());
    EXPECT_FALSE(faces->detector()->wasCreated());
    // The store's people know their store and the library they belong to.
    EXPECT_EQ(faces->detector()->personCache()->faceDetector(), faces->detector());
    EXPECT_EQ(faces->detector()->personCache()->db(), mDB.get());
    second.reset();
    EXPECT_EQ(snapshot(mRoot), before);
}

TEST_F(FaceDetectionInstallTest, UpgradingStoreStartsNoWorkerOnlyAnOpenedLibraryDoes)
{
    // After the commit the databases lie in the library folder: the store is still upgrading.
    auto upgrading = DBMakeFaceDetector(mDB.get(), ns(mRoot + "/"));
    auto *faces = dynamic_cast<ImageDBFaceDetector *>(upgrading.get());
    ASSERT_TRUE(faces);
    EXPECT_TRUE(faces->isOnUpgradeRoad());
    // In the library folder its writes are synced as they are made.
    EXPECT_EQ(syncSettings(faces->detector()->database()), (std::vector<int>{2, 2}));
    EXPECT_TRUE(faces->detector()->waitForDetectOnUpgradeWorker(5.0));
    EXPECT_EQ(mApplication.adds, 0);
    EXPECT_EQ(rows(mRoot + "/face.db", "select count(*) from upgrade_detect where state = 0"),
              std::vector<std::string>{"3"});
    upgrading.reset();

    // A library that was not upgraded has its face files in its own folder.
    NSUserDefaults::standardUserDefaults()->setBool(false, "DEBUG_DETECT_ON_LAUNCH"_ns);
    auto current = makeRef<ImageDB>();
    current->_setRoot(ns(mFolder / "Current"));
    auto opened = DBMakeFaceDetector(current.get(), ns(mFolder / "Current"));
    faces = dynamic_cast<ImageDBFaceDetector *>(opened.get());
    ASSERT_TRUE(faces);
    EXPECT_FALSE(faces->isOnUpgradeRoad());
    EXPECT_TRUE(std::filesystem::exists(mFolder / "Current/face.db"));
    opened.reset();
    current->prepareForRelease();
}

TEST_F(FaceDetectionInstallTest, ModelFaceServicesAnswerFromTheStoreAndRemovedPhotosLoseTheirFaces)
{
    // A face database of the library with a face on photo 9 before the store opens it.
    DBMakeFaceDetector(mDB.get(), ns(mTemp)).reset();
    const std::string faceDB = mTemp + "/face.db";
    ASSERT_TRUE(execute(faceDB, "insert into detected_face (image_key, face_index, face_key, bottomLeftX, bottomLeftY, "
                                "topLeftX, topLeftY, bottomRightX, bottomRightY, topRightX, topRightY) values "
                                "(9, 0, 3, 0.25, 0.5, 0.25, 0.75, 0.375, 0.5, 0.375, 0.75)"));

    KRFaceServices &services = KRFaceServices::shared();
    auto xml = services.faceXMLForImageKey(mDB.get(), 9);
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->UTF8String(),
              "<key>Faces</key>\n<array>\n<dict><key>face key</key><string>3</string><key>rectangle</key><string>{{0.25, "
              "0.5}, {0.125, 0.25}}</string><key>face index</key><integer>0</integer></dict>\n</array>\n");
    EXPECT_FALSE(services.faceXMLForImageKey(mDB.get(), 5));
    EXPECT_EQ(services.faceKeyForPhotoKey(mDB.get(), 9, 0), 3u);
    auto indices = services.faceIndicesForImageKey(mDB.get(), 9, true);
    ASSERT_TRUE(indices);
    EXPECT_EQ(indices->count(), 1u);
    EXPECT_FALSE(FaceDetectorOfStore(mDB.get())->detector()->wasCreated());

    // The metadata backup writes the photo's faces beside the new databases.
    BackupFaceEngine *engine = FaceBackupEngineOfStore(mDB.get());
    engine->scheduleCompleteBackup();
    while (engine->writeAnImageBackup() > 0) {
    }
    EXPECT_EQ(backupRows(mTemp + "/Metadata Backup/Faces/PhotoFaces/00/0000/PhotoFaces.000009.krmeta"),
              "{detected_face: [{bottomLeftX: 0.25, bottomLeftY: 0.5, bottomRightX: 0.375, bottomRightY: 0.5, "
              "dateCreated: 0.0, exposureValue: 0.0, faceCount: 0, face_angle: 0.0, face_direction_angle: 0.0, "
              "face_flags: 0, face_index: 0, face_key: 3, face_skin_score: 0.0, ignore: 0, image_key: 9, "
              "initial_face_key: 0, rejected: 0, sharpness: 0.0, tile_face_position: 0, topLeftX: 0.25, topLeftY: "
              "0.75, topRightX: 0.375, topRightY: 0.75}]}\n");

    // The store names the removed photo by its object in its message.
    mDB->beginUpdate(false);
    mDB->beginWriteTransaction();
    mDB->removeImageWithKey(9, true);
    mDB->endTransaction();
    mDB->endUpdate();
    EXPECT_EQ(rows(faceDB, "select count(*) from detected_face where image_key = 9"), std::vector<std::string>{"0"});
    EXPECT_FALSE(services.faceXMLForImageKey(mDB.get(), 9));
}

TEST_F(FaceDetectionInstallTest, LibraryAdapterAnswersFromTheStoreAndItsAlbums)
{
    ImageDBFaceLibrary library(mDB.get());
    EXPECT_EQ(library.allPhotoKeys(), (std::vector<uint32_t>{5, 9, 12}));
    EXPECT_TRUE(library.photoExists(9));
    EXPECT_FALSE(library.photoExists(7));
    EXPECT_EQ(library.root()->UTF8String(), mTemp);  // where the metadata backup is built
    EXPECT_EQ(library.messageSender(), mDB->messageSender());
    EXPECT_EQ(library.photoKeyOfMessageData(uintptr_t(photo(12))), 12u);
    EXPECT_EQ(library.photoEditState(9), 0);
    EXPECT_FALSE(library.photoOriginalFilename(7));
    CGAffineTransform t = library.originalToCurrentTransform(9);  // an unedited photo
    EXPECT_TRUE(CGAffineTransformIsIdentity(t));

    // The tile of face 2 lies beside the photo's thumbnail, "_face2" before the extension.
    auto tile = library.faceImagePath(9, 2);
    ASSERT_TRUE(tile);
    auto thumbnail = photo(9)->thumbnailPathOrDefault(kKRPathResolveWithUI, true);
    ASSERT_TRUE(thumbnail);
    std::string expected = thumbnail->UTF8String();
    expected.insert(expected.rfind('.'), "_face2");
    EXPECT_EQ(tile->UTF8String(), expected);
    EXPECT_FALSE(library.faceImagePath(7, 0));
    // Detection reads the photo's original file, which the old library wrote below its root.
    auto original = library.photoImagePathForFaces(9);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->UTF8String().rfind(mRoot + "/", 0), 0u) << original->UTF8String();
    EXPECT_TRUE(std::filesystem::is_regular_file(original->UTF8String()));
    EXPECT_FALSE(library.photoImagePathForFaces(7));

    // The detection image: a decoded copy of the photo's current file, held by the token.
    KRInstallImageServices();
    id token;
    FaceLibrary::FaceImageOutcome outcome = FaceLibrary::kFaceImageNotDecoded;
    Ref<NSString> name;
    CGImageRef image = library.beginFaceDetectionImage(9, &token, &outcome, &name);
    EXPECT_EQ(outcome, FaceLibrary::kFaceImageDecoded);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(CGImageGetWidth(image), 0u);
    EXPECT_TRUE(token);
    EXPECT_TRUE(name);
    library.endFaceDetectionImage(9, &token);
    EXPECT_FALSE(token);
    EXPECT_EQ(library.beginFaceDetectionImage(7, &token, &outcome, &name), nullptr);
    EXPECT_EQ(outcome, FaceLibrary::kFaceImageNoFileNoPath);
    KRImageServices::setShared(nullptr);
    // An unturned photo: only the turn of the y axis upward, both ways.
    for (bool inverse : {false, true}) {
        CGPoint p = CGPointApplyAffineTransform(CGPointMake(0.25, 0.2), library.faceDetectionTransform(9, inverse));
        EXPECT_NEAR(p.x, 0.25, 1e-6);
        EXPECT_NEAR(p.y, 0.8, 1e-6);
    }

    // Hidden photos and photos in the trash album; the People album.
    EXPECT_EQ(library.hiddenOrDeletedPhotoKeys()->count(), 0u);
    EXPECT_FALSE(library.peopleAlbum());
    mDB->beginWriteTransaction();
    photo(12)->setUserHidden(true, false);
    auto trash = makeRef<KeyedAlbum>(999004, std::set<uint32_t>{5});
    auto people = makeRef<KeyedAlbum>(999044, std::set<uint32_t>{});
    mDB->addAlbumToDB(trash.get());
    mDB->addAlbumToDB(people.get());
    mDB->endTransaction();
    auto hidden = library.hiddenOrDeletedPhotoKeys();
    EXPECT_TRUE(hidden->containsIndex(5));
    EXPECT_TRUE(hidden->containsIndex(12));
    EXPECT_EQ(hidden->count(), 2u);
    EXPECT_EQ(library.peopleAlbum().get(), static_cast<NSObject *>(people.get()));

    // The terminate queue is the application's.
    auto member = makeRef<NSObject>();
    library.addToTerminateQueue(member.get(), SEL("canTerminate"));
    ASSERT_EQ(mApplication.queue.size(), 1u);
    EXPECT_EQ(mApplication.queue[0].first, member.get());
    library.removeFromTerminateQueue(member.get(), SEL("canTerminate"));
    EXPECT_TRUE(mApplication.queue.empty());
    mDB->beginWriteTransaction();
    mDB->removeAlbumFromDB(trash.get());
    mDB->removeAlbumFromDB(people.get());
    mDB->endTransaction();
}

TEST_F(FaceDetectionInstallTest, LibraryAdapterListsThePhotosOfAnEvent)
{
    // The sample library puts its twelve photos in events of six, keyed after
    // the photos: event 13 keeps photo 5, event 14 photos 9 and 12.
    ImageDBFaceLibrary library(mDB.get());
    auto first = library.photoKeysOfEvent(13), second = library.photoKeysOfEvent(14);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->count(), 1u);
    EXPECT_TRUE(first->containsIndex(5));
    EXPECT_EQ(second->count(), 2u);
    EXPECT_TRUE(second->containsIndex(9));
    EXPECT_TRUE(second->containsIndex(12));
    EXPECT_FALSE(library.photoKeysOfEvent(9));  // a photo, not an event
    EXPECT_FALSE(library.photoKeysOfEvent(77));
}

// A real photo's tiles: cut from its full-resolution file, written beside its
// thumbnail with "_face%i", the photo's image use ended afterwards.
TEST_F(FaceDetectionInstallTest, TilesOfAPhotoLieBesideItsThumbnail)
{
    KRInstallImageServices();
    ImageDBFaceDetector *faces = FaceDetectorOfStore(mDB.get());
    ASSERT_TRUE(faces);
    NewFaceDetector *store = faces->detector();
    // Photo 12's current file becomes 1000 x 800, green inside (280, 240, 440, 440) and red
    // elsewhere, written by python (PPM) and cjpeg.
    mDB->beginTransaction();
    KRFileImage *current = photo(12)->fileImage(kKRImageCurrent);
    ASSERT_TRUE(current);
    const std::string file = current->fileInfo().path(kKRPathResolve)->UTF8String();
    mDB->endTransaction();
    const std::string ppm = mFolder / "photo.ppm";
    const std::string make = "python3 -c \"import sys; w, h = 1000, 800; px = bytes().join(bytes((0, 255, 0)) if 280 <= x "
                             "< 720 and 240 <= y < 680 else bytes((255, 0, 0)) for y in range(h) for x in range(w)); "
                             "open(sys.argv[1], 'wb').write(b'P6 %d %d 255\\n' % (w, h) + px)\" '" +
                             ppm + "' && cjpeg -quality 95 '" + ppm + "' > '" + file + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);

    ImageDBFaceLibrary library(mDB.get());
    id token;
    FaceLibrary::FaceImageOutcome outcome = FaceLibrary::kFaceImageNoFile;
    CGImageRef image = library.beginFaceTileImage(12, &token, &outcome);
    EXPECT_EQ(outcome, FaceLibrary::kFaceImageDecoded);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 1000u);
    EXPECT_EQ(CGImageGetHeight(image), 800u);
    EXPECT_TRUE(photo(12)->imageInUse());
    library.endFaceTileImage(12, &token);
    EXPECT_FALSE(photo(12)->imageInUse());
    EXPECT_EQ(library.beginFaceTileImage(7, &token, &outcome), nullptr);
    EXPECT_EQ(outcome, FaceLibrary::kFaceImageNoFile);
    // An unedited photo's edit geometry: no crop, no turn, no straighten.
    FaceEditGeometry geometry;
    geometry.crop = CGRectMake(1, 1, 1, 1);
    EXPECT_TRUE(library.photoEditGeometry(12, &geometry));
    EXPECT_EQ(geometry.crop.size.width, 0);
    EXPECT_EQ(geometry.rotation, 0);
    EXPECT_EQ(geometry.straighten, 0);
    EXPECT_FALSE(library.photoEditGeometry(7, &geometry));

    auto face = makeRef<FaceRecognitionInfo>();
    face->m_faceIndex = 2;
    face->m_faceTopLeft = {0.4f, 0.55f}, face->m_faceTopRight = {0.6f, 0.55f};
    face->m_faceBottomLeft = {0.4f, 0.3f}, face->m_faceBottomRight = {0.6f, 0.3f};
    {
        std::lock_guard<std::recursive_mutex> g(store->databaseLock());
        store->beginTransaction();
        store->storeDetectedFaces(NSArray::arrayWithObject(face), 12);
        store->commitTransaction();
    }
    store->createThumbnailForFaceInPhoto(12, NSNotFound);
    std::string tile = photo(12)->thumbnailPathOrDefault(kKRPathResolveWithUI, true)->UTF8String();
    tile.insert(tile.rfind('.'), "_face2");
    EXPECT_EQ(library.faceImagePath(12, 2)->UTF8String(), tile);
    FILE *p = popen(("djpeg -ppm '" + tile + "' | head -c 15").c_str(), "r");
    ASSERT_TRUE(p);
    char header[16] = {};
    fread(header, 1, 15, p);
    pclose(p);
    EXPECT_EQ(std::string(header).substr(0, 11), "P6\n240 240\n");
    EXPECT_FALSE(photo(12)->imageInUse());
    // Deleting the face's data deletes its tile.
    store->deleteDataForImageKey(12, 2, false, false);
    EXPECT_FALSE(std::filesystem::exists(tile));
    KRImageServices::setShared(nullptr);
}

// Which photos the people grid shows: visible ones shown in the library; a
// photo the user hid only when its event shows hidden photos or the grid asks.
TEST_F(FaceDetectionInstallTest, LibraryAdapterTellsThePhotosThePeopleGridShows)
{
    ImageDBFaceLibrary library(mDB.get());
    mDB->beginTransaction();
    mDB->photoForKey(9)->setUserHidden(true, false);
    mDB->photoForKey(12)->setVisible(false, false);
    mDB->endTransaction();
    EXPECT_TRUE(library.photoShownInPeople(5, false));
    EXPECT_FALSE(library.photoShownInPeople(9, false));
    EXPECT_TRUE(library.photoShownInPeople(9, true));
    EXPECT_FALSE(library.photoShownInPeople(12, true));
    EXPECT_FALSE(library.photoShownInPeople(77, true));
    mDB->beginTransaction();
    mDB->photoForKey(9)->roll()->setShowHiddenPhotos(true);
    mDB->endTransaction();
    EXPECT_TRUE(library.photoShownInPeople(9, false));
}
