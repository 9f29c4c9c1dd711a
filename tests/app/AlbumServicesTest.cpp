// What the program installs for the albums, seen from the albums of an
// upgraded library opened again as a library document: people come from the
// library's face database, and a photo whose rotation changes is queued and
// has its thumbnail made again by the photo's own thumbnail job.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include "Album/AlbumMgr.h"
#include "Album/Album.h"
#include "Album/RotationAlbum.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/ImportManager.h"
#include "Key/KeyMgr.h"
#include "app/AppServices.h"
#include "images/KROnscreenImageMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/Backup/ChildProcess.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>

using namespace app_test;

namespace {

// Runs statements on a database file with SQLite itself.
bool execute(const std::string &file, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Two named persons (Anna on photos 1 and 3, Bruno on photo 2 and, ignored,
// on photo 5) and one unnamed person (photo 4), each face well inside its photo.
constexpr const char *kFaces =
    "insert into face_name (face_key, name) values (1, 'Anna'), (2, 'Bruno'), (3, null);"
    "insert into detected_face (image_key, face_index, width, height, topLeftX, topLeftY, topRightX, topRightY,"
    " bottomLeftX, bottomLeftY, bottomRightX, bottomRightY, confidence, ignore, face_key, initial_face_key,"
    " owner_service_key) values"
    " (1, 0, 0.2, 0.2, 0.2, 0.6, 0.4, 0.6, 0.2, 0.4, 0.4, 0.4, 1, 0, 1, 1, 0),"
    " (3, 0, 0.2, 0.2, 0.2, 0.6, 0.4, 0.6, 0.2, 0.4, 0.4, 0.4, 1, 0, 1, 1, 0),"
    " (2, 0, 0.2, 0.2, 0.2, 0.6, 0.4, 0.6, 0.2, 0.4, 0.4, 0.4, 1, 0, 2, 2, 0),"
    " (5, 0, 0.2, 0.2, 0.2, 0.6, 0.4, 0.6, 0.2, 0.4, 0.4, 0.4, 1, 1, 2, 2, 0),"
    " (4, 0, 0.2, 0.2, 0.2, 0.6, 0.4, 0.6, 0.2, 0.4, 0.4, 0.4, 1, 0, 3, 3, 0);";

// A generation-3 library of 12 photos upgraded by the driver, given faces,
// and opened as a library document with the program's services installed.
// The opened face store keeps a thread for the life of the process, so each
// test runs in a child process.
class AlbumServicesTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        KRInstallAppServices();
        mRoot = mHome + "/Library";
    }
    template <class Checks>
    void inOpenedLibrary(Checks checks)
    {
        expectInChildProcess([&] {
            upgradeAndOpen();
            if (!HasFailure())
                checks();
            if (mDocument)
                mDocument->close();
            mDocument = nullptr;
        });
    }
    void upgradeAndOpen()
    {
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        ASSERT_TRUE(execute(mRoot + "/face.db", kFaces));
        mDocument = makeRef<DBDocument>();
        ASSERT_TRUE(mDocument->setRoot(NSSTR(mRoot), true));
        mMgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mMgr, nullptr);
    }
    ImageDB *db() const { return mDocument->db(); }

    std::string mRoot;
    Ref<DBDocument> mDocument;
    AlbumMgr *mMgr = nullptr;
};

using Keys = std::vector<Key>;

// The sqlite3 program's answer to a query of a database file.
std::string sqliteAnswer(const std::string &file, const std::string &sql)
{
    std::string out;
    if (FILE *p = ::popen(("sqlite3 -cmd '.timeout 5000' '" + file + "' '" + sql + "' 2>&1").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

TEST_F(AlbumServicesTest, PeopleComeFromTheFaceDatabase)
{
    inOpenedLibrary([this] {
        FilterAlbum *people = mMgr->peopleAlbum();
        ASSERT_NE(people, nullptr);
        EXPECT_EQ(people->visiblePersonCount(0, false), 2);
        EXPECT_EQ(people->visiblePersonCount(0, true), 3);

        // The photo sets of the smart albums' person conditions; an ignored face counts for nobody.
        EXPECT_EQ(mMgr->photoKeysForNamedFaces(), (KeySet{1, 2, 3}));
        EXPECT_EQ(mMgr->photoKeysForUnnamedFaces(), KeySet{4});
        EXPECT_EQ(mMgr->photoKeysWithCorrelatedFaces(), (KeySet{1, 2, 3, 4}));
        EXPECT_EQ(mMgr->photoKeysForFaceKeys(KeyMgr::keyMgrWithKey(2)), KeySet{2});
        EXPECT_EQ(mMgr->photoKeysForFaceKeys(KeyMgr::keyMgrWithKey(9)), KeySet{});
        EXPECT_EQ(mMgr->photoKeysForFaceKeys(nullptr), (KeySet{1, 2, 3, 4}));  // no persons given: any person

        // Names completed ignoring case, by name: 1 begins, 2 ends, 3 equals, 4 contains.
        EXPECT_EQ(mMgr->faceKeysForNameCompletions("an"_ns, 1), Keys{1});
        EXPECT_EQ(mMgr->faceKeysForNameCompletions("NO"_ns, 2), Keys{2});
        EXPECT_EQ(mMgr->faceKeysForNameCompletions("bruno"_ns, 3), Keys{2});
        EXPECT_EQ(mMgr->faceKeysForNameCompletions("n"_ns, 4), (Keys{1, 2}));
        EXPECT_EQ(mMgr->faceKeysForNameCompletions("Ann"_ns, 3), Keys{});
        EXPECT_EQ(mMgr->faceKeysForNameCompletions("Anna"_ns, 5), Keys{});

        // A smart album of Anna's photos (her faces lie inside them).
        auto anna = makeRef<FilterAlbum>();
        db()->beginWriteTransaction();
        anna->setDB(db());
        mMgr->addAlbum(anna, nullptr);
        anna->addFilter(Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKey(1)));
        db()->endTransaction();
        db()->beginTransaction();
        Keys taken = anna->photoKeys();
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(taken, (Keys{1, 3}));
        db()->endTransaction();
        anna->prepareForRelease();

        // The old-style export lists the named persons by name as the People
        // album sorts them (ascending, then descending), and a photo's entry
        // its faces.
        const std::string persons = "import plistlib,sys; d = plistlib.load(open(sys.argv[1], \"rb\"));"
                                    " print([(p[\"key\"], p[\"name\"], p[\"Order\"]) for p in sorted("
                                    "d[\"List of Faces\"].values(), key=lambda p: p[\"Order\"])],"
                                    " [f[\"face key\"] for f in d[\"Master Image List\"][\"1\"][\"Faces\"]])";
        for (int32_t direction : {0, 1}) {
            people->setSortOrder(4);
            people->setSortDirection(direction);
            // A write gives way while the face store's worker wants the library.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!AlbumMgr::writeExportFilesNow(mDocument.get()) && std::chrono::steady_clock::now() < deadline)
                NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.05).get());
            EXPECT_EQ(upgrade_test::commandOutput("LC_ALL=C.UTF-8 python3 -c '" + persons + "' '" + mRoot +
                                                  "/AlbumData.xml'"),
                      direction == 0 ? "[('1', 'Anna', 0), ('2', 'Bruno', 1)] ['1']\n"
                                     : "[('2', 'Bruno', 0), ('1', 'Anna', 1)] ['1']\n");
        }
    });
}

TEST_F(AlbumServicesTest, ARotatedThumbnailIsQueuedAndMadeAgain)
{
    inOpenedLibrary([this] {
        Ref<RotationAlbum> queue(dynamic_cast<RotationAlbum *>(mMgr->rotationAlbum()));
        ASSERT_TRUE(queue);
        int registrations = 0;
        queue->setRegisterTaskHook([&] { ++registrations; });
        KRPhotoInfo *photo = db()->photoForKey(1);
        ASSERT_NE(photo, nullptr);
        db()->beginTransaction();
        const Ref<NSString> thumbnail = photo->thumbnailPath(kKRPathResolve, false);
        db()->endTransaction();
        ASSERT_TRUE(thumbnail);
        const std::string thumbnailFile = thumbnail->fileSystemRepresentation();
        // The thumbnail turned is its own file turned within its recorded size: a
        // file twice as wide as high, written by an outside tool, comes back twice
        // as high as wide; sizes as an outside reader sees them.
        ASSERT_EQ(upgrade_test::commandOutput("convert -size 8x4 xc:'#c03020' 'JPEG:" + thumbnailFile + "' && echo made"),
                  "made\n");
        const std::string before = road_test::fileBytes(thumbnailFile);
        ASSERT_FALSE(before.empty());
        const auto size = [&] {
            std::istringstream read(upgrade_test::commandOutput("identify -format '%w %h' '" + thumbnailFile + "'"));
            int w = 0, h = 0;
            read >> w >> h;
            return std::make_pair(w, h);
        };

        // The library announces the change: the idle queue takes the photo at once.
        db()->beginWriteTransaction();
        photo->setImageRotation(kKRImageThumbnail, 90, true);
        db()->endTransaction();
        ASSERT_EQ(queue->currentPhoto(), photo);
        EXPECT_EQ(registrations, 1);

        queue->performTask();
        const bool remade = NSRunLoop::runUntil(
            [&] {
                db()->beginTransaction();
                const bool upright = std::fabs(photo->imageRotation(kKRImageThumbnail)) < 1;
                db()->endTransaction();
                return upright;
            },
            10);
        EXPECT_TRUE(remade);
        // The thumbnail file was rendered again, turned: twice as high as wide.
        EXPECT_NE(road_test::fileBytes(thumbnailFile), before);
        const auto turned = size();
        EXPECT_GT(turned.first, 0);
        EXPECT_EQ(turned.second, 2 * turned.first) << turned.first << " x " << turned.second;
        queue->setRegisterTaskHook(nullptr);
    });
}

// What a view shows: the album, and every image it asked for still needed.
struct ShownImages : KRImageMgrDelegate {
    AlbumInterface *currentAlbum() override { return album; }
    bool stillNeed(KRPhotoInfo *, NSSize) override { return true; }
    void infoDeleted(KRPhotoInfo *photo) override { deleted.push_back(photo); }
    AlbumInterface *album = nullptr;
    std::vector<KRPhotoInfo *> deleted;
};

// The on-screen images of an album follow it through the program's album
// facts: a photo taken out of the album is reported and dropped when the
// album's batch ends; one put in the library's trash is reported (it is
// hidden) but kept while the album still holds it.
TEST_F(AlbumServicesTest, TheShownAlbumsImagesFollowItsChanges)
{
    inOpenedLibrary([this] {
        auto album = makeRef<Album>();
        db()->beginWriteTransaction();
        album->setDB(db());
        mMgr->addAlbum(album, nullptr);
        for (Key key : {1, 2, 3})
            album->addPhoto(key, true);
        db()->endTransaction();
        ShownImages shown;
        shown.album = album.get();
        auto images = makeRef<KROnscreenImageMgr>();
        images->initializeBackgroundImageLoader();
        images->setDelegate(&shown);
        const NSSize size{100, 75};
        KRPhotoInfo *photos[] = {db()->photoForKey(1), db()->photoForKey(2), db()->photoForKey(3)};
        for (KRPhotoInfo *photo : photos)
            images->preloadPhoto(photo, size, 1, false);
        ASSERT_EQ(images->numberOfImagesInCache(), 3u);
        const bool loaded = NSRunLoop::runUntil(
            [&] {
                return std::all_of(std::begin(photos), std::end(photos),
                                   [&](KRPhotoInfo *photo) { return images->loadedImageForPhoto(photo, size); });
            },
            20);
        ASSERT_TRUE(loaded);  // no load is still being decoded when a photo goes
        images->createReceivers();
        images->linkReceivers(album.get(), db());

        db()->beginWriteTransaction();
        album->removePhoto(2);
        db()->endTransaction();
        EXPECT_EQ(shown.deleted, std::vector<KRPhotoInfo *>{photos[1]});
        EXPECT_FALSE(images->hasLoadedImageForPhoto(photos[1], size));
        EXPECT_FALSE(images->isProcessingDelete());

        shown.deleted.clear();
        db()->beginWriteTransaction();
        mMgr->trashAlbum()->addPhoto(3, true);
        db()->endTransaction();
        EXPECT_EQ(shown.deleted, std::vector<KRPhotoInfo *>{photos[2]});
        EXPECT_TRUE(images->hasLoadedImageForPhoto(photos[2], size));
        EXPECT_TRUE(images->hasLoadedImageForPhoto(photos[0], size));
        EXPECT_FALSE(images->isProcessingDelete());
        images = nullptr;
        album->prepareForRelease();
    });
}

}  // namespace

TEST_F(AlbumServicesTest, APhotoDuplicatedInTheLibraryTakesItsFaces)
{
    inOpenedLibrary([this] {
        KRPhotoList list;
        list.insertPhoto(db()->photoForKey(1), false, 0, false, false);
        const std::vector<Key> before = db()->photoKeysInMapOrder();
        ImportManager::sharedImportManager().duplicatePhotos(&list, db(), nullptr);
        std::vector<Key> after = db()->photoKeysInMapOrder();
        ASSERT_EQ(after.size(), before.size() + 1);
        const Key copy = *std::max_element(after.begin(), after.end());
        ASSERT_EQ(std::count(before.begin(), before.end(), copy), 0);
        // Photo 1 holds Anna's face at index 0; the copy holds it too once the
        // face store has committed (its worker may hold the store's transaction).
        const std::string faces = "select face_index, face_key, ignore from detected_face where image_key = ";
        std::string ofCopy;
        NSRunLoop::runUntil(
            [&] { return (ofCopy = sqliteAnswer(mRoot + "/face.db", faces + std::to_string(copy))) == "0|1|0\n"; },
            20);
        EXPECT_EQ(ofCopy, "0|1|0\n");
        EXPECT_EQ(sqliteAnswer(mRoot + "/face.db", faces + "1"), "0|1|0\n");
    });
}
