// A camera card's album and its import: the album lists the card's images
// and movies with the dates their files carry, loads the thumbnails the
// files embed and marks what the library already holds; importing all of it
// downloads each file byte for byte, and deletes on the card (through
// libgphoto2) only what was committed and is not locked. A cancelled import
// commits and deletes nothing.
#include "Album/AlbumMgr.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportSession2.h"
#include "platform/Foundation/NSNotification.h"
#include "Import/ImportArchiveController.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Import/CameraCardFixture.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

namespace fs = std::filesystem;
using import_test::readAll;

// The dates the card's files were given (EXIF, else the movie's mtime; TZ=UTC).
const std::map<std::string, KRGregorianDate> kTaken = {
    {"IMG_0001.JPG", {2008, 6, 14, 17, 3, 22}},
    {"IMG_0002.JPG", {2009, 1, 2, 3, 4, 5}},
    {"MVI_0003.MP4", {2011, 2, 3, 4, 5, 6}},
    {"IMG_0004.JPG", {2010, 5, 6, 7, 8, 9}},
};

// The work queued for the main thread so far is done (the source list's
// progress messages of the albums among it).
void drainMainQueue() {
    bool reached = false;
    KRPerformOnMainThread([&] { reached = true; }, false);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return reached; }, 20));
}

class CameraImportTest : public import_test::CameraCardTest {
protected:
    // The device's album as the albums manager makes it: a temporary key in
    // the temporary database; then the device's images are counted.
    Ref<CameraAlbum> countedAlbum(const Ref<ICObject> &device) {
        auto album = kr_cast<CameraAlbum>(CameraAlbum::cameraAlbumForDevice(device));
        if (!album) return nullptr;
        ImageDB *temp = document->tempDB();
        album->setPersistent(false);
        temp->beginTransaction();
        album->setKey(temp->nextTempKeyAndIncrement());
        album->setDB(temp);
        temp->endTransaction();
        EXPECT_TRUE(album->isLoading());
        device->threadedCountImages(false);
        // Built (its date range set) and every thumbnail loaded: the queue
        // is full when the range is set, and empty once the loader has ended.
        const bool built = NSRunLoop::runUntil(
            [&] { return album->aggregateDate() && album->queuedCount() == 0 && !album->threadActive(); }, 60);
        EXPECT_EQ(album->count(), 4);
        return built ? album : nullptr;
    }
    // name -> photo of the album (read in a transaction of its database).
    std::map<std::string, KRPhotoInfo *> photosByName(Album *album) {
        std::map<std::string, KRPhotoInfo *> out;
        for (Key key : album->photoKeys())
            if (KRPhotoInfo *photo = document->tempDB()->photoForKey(key))
                out[photo->originalFilename()->UTF8String()] = photo;
        return out;
    }
    void importAll(CameraAlbum *album, bool cancelAtOnce) {
        KRPhotoList list;
        document->tempDB()->beginTransaction();
        for (Key key : album->photoKeys())
            if (KRPhotoInfo *photo = document->tempDB()->photoForKey(key)) KRPhotoListAddPhoto(&list, photo);
        document->tempDB()->endTransaction();
        ImportManager &manager = ImportManager::sharedImportManager();
        // A device import shows in the device's own album: no "Importing" album.
        int ownAlbumsAtStart = -1;
        id started = NSNotificationCenter::defaultCenter()->addObserverForName(
            "ICImportStarted"_ns, nullptr, [&](NSNotification *) {
                auto *albums = dynamic_cast<AlbumMgr *>(document->db()->albumManager());
                ownAlbumsAtStart = albums && albums->albumWithKey(ImportSession2::kImportingPhotosAlbumKey) ? 1 : 0;
            });
        manager.importFromCameraAlbum(album, document->db(), &list, true, nullptr, nullptr, false, "Card"_ns, nullptr);
        ASSERT_TRUE(manager.currentSession());
        EXPECT_EQ(manager.currentSession()->sourceAlbum(), album);
        EXPECT_TRUE(manager.currentSession()->isDeviceImport());
        EXPECT_TRUE(album->importing());
        EXPECT_FALSE(album->isRemovable());
        if (cancelAtOnce) manager.currentSession()->cancel();
        const bool idle = manager.waitUntilIdle(240);
        NSNotificationCenter::defaultCenter()->removeObserver(started.get());
        ASSERT_TRUE(idle);
        drainMainQueue();
        EXPECT_EQ(ownAlbumsAtStart, 0);
    }

    std::map<std::string, std::vector<uint8_t>> cardFiles() {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto &entry : fs::directory_iterator(dcim))
            out[entry.path().filename().string()] = readAll(entry.path().string());
        return out;
    }
};

TEST_F(CameraImportTest, TheAlbumListsTheCardWithItsDatesThumbnailsAndWhatTheLibraryHolds) {
    // The library holds a copy of IMG_0002.JPG already (same name, same date).
    import_test::ScratchFolder earlier;
    const std::string copy = earlier.path()->UTF8String() + "/IMG_0002.JPG";
    fs::copy_file(dcim + "/IMG_0002.JPG", copy);
    ImportManager::sharedImportManager().importFiles(NSArray::arrayWithObject(NSString::stringWithUTF8String(copy)),
                                                     document->db(), nullptr, true, false, false, 0, false);
    ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(240));
    ASSERT_EQ(ImportManager::sharedImportManager().lastOutcome().committed.size(), 1u);
    NSUserDefaults::standardUserDefaults()->setObject("%m/%d/%y"_ns, "NSShortDateFormatString"_ns);

    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    Ref<CameraAlbum> album = countedAlbum(device);
    ASSERT_TRUE(album);
    EXPECT_TRUE(album->name()->isEqualToString(device->getName(false)));
    EXPECT_TRUE(album->supportsDelete());
    EXPECT_TRUE(album->supportsEject());
    EXPECT_EQ(album->ejectAction(), 1);
    EXPECT_EQ(album->defaultGroup(), uint64_t(kCameraGroup));

    document->tempDB()->beginTransaction();
    auto photos = photosByName(album.get());
    ASSERT_EQ(photos.size(), 4u);
    for (const auto &[name, taken] : kTaken) {
        ASSERT_TRUE(photos.count(name)) << name;
        EXPECT_DOUBLE_EQ(photos[name]->originalPhotoDate(), PhotoDateFromGregorianDate(taken)) << name;
        EXPECT_EQ(photos[name]->alreadyImported(), name == "IMG_0002.JPG") << name;
    }
    // The embedded 160x120 thumbnail of IMG_0001.JPG became its picture; the
    // others embed none and keep their placeholder.
    KRFileImage *thumbnail = photos["IMG_0001.JPG"]->fileImage(kKRImageThumbnail);
    ASSERT_TRUE(thumbnail);
    Ref<NSString> file = thumbnail->fileInfo().path(kKRPathRaw);
    ASSERT_TRUE(file);
    bool ok = false;
    EXPECT_EQ(import_test::sh("identify -format '%m %wx%h' '" + file->UTF8String() + "'", &ok), "JPEG 160x120");
    KRFileImage *none = photos["IMG_0002.JPG"]->fileImage(kKRImageThumbnail);
    EXPECT_TRUE(!none || !none->fileInfo().path(kKRPathRaw) || none->fileInfo().path(kKRPathRaw)->length() == 0);
    document->tempDB()->endTransaction();
    EXPECT_TRUE(album->aggregateDate()->isEqualToString("06/14/08-02/03/11"_ns));
    EXPECT_TRUE(album->fromDate()->isEqualToString("06/14/08"_ns));
    EXPECT_TRUE(album->toDate()->isEqualToString("02/03/11"_ns));
}

TEST_F(CameraImportTest, ImportingAllWithDeleteLeavesOnlyTheLockedFileOnTheCard) {
    const auto before = cardFiles();
    const std::string photosBefore = photoCount();
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    Ref<CameraAlbum> album = countedAlbum(device);
    ASSERT_TRUE(album);
    document->tempDB()->beginTransaction();
    const uint32_t lockedKey = photosByName(album.get())["IMG_0004.JPG"]->key();
    document->tempDB()->endTransaction();

    import_test::ScriptedAlerts alerts({1});  // "ICDeleteOriginalsDeleteButton"
    importAll(album.get(), false);
    EXPECT_EQ(alerts.titles, std::vector<std::string>{"ICDeleteOriginalsTitle"});
    EXPECT_EQ(std::stoi(photoCount()), std::stoi(photosBefore) + 4);
    for (const auto &[name, bytes] : before) EXPECT_EQ(original(name), bytes) << name;
    EXPECT_EQ(query("SELECT count(*) FROM SqPhotoInfo p JOIN SqEvent e ON e.primaryKey = p.event "
                    "WHERE e.name = 'Card'").at(0),
              "4");
    std::vector<std::string> left;
    for (const auto &[name, bytes] : cardFiles()) left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{"IMG_0004.JPG"});
    // The locked file's photo stays in the device's database.
    document->tempDB()->beginTransaction();
    EXPECT_TRUE(document->tempDB()->photoForKey(lockedKey));
    EXPECT_EQ(photosByName(album.get()).size(), 1u);
    document->tempDB()->endTransaction();
    EXPECT_FALSE(album->importing());
    EXPECT_FALSE(has("download"));
}

// A file gone from the card before its download: its photo fails and is
// listed at once, before the question about the others' originals.
TEST_F(CameraImportTest, AFileThatCannotBeDownloadedIsListedAndTheOthersComeIn) {
    const std::string photosBefore = photoCount();
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    Ref<CameraAlbum> album = countedAlbum(device);
    ASSERT_TRUE(album);
    fs::remove(dcim + "/IMG_0002.JPG");
    import_test::ScriptedAlerts alerts({1});  // "ICDeleteOriginalsDeleteButton"
    import_test::PanelScreen panels;
    size_t alertsBeforeList = 99;
    panels.screen->script(
        [&] {
            if (!import_test::PanelScreen::button(NSApp->modalWindow(), "failedPanelOK:")) return false;
            alertsBeforeList = alerts.titles.size();
            return true;
        },
        "the list before the question");
    std::string listed;
    panels.answerFailedList(listed);
    importAll(album.get(), false);
    EXPECT_TRUE(panels.screen->scriptFinished()) << panels.screen->scriptFailure();
    EXPECT_EQ(alertsBeforeList, 0u);
    EXPECT_NE(listed.find("IMG_0002.JPG"), std::string::npos);
    EXPECT_EQ(alerts.titles, std::vector<std::string>{"ICDeleteOriginalsTitle"});
    EXPECT_EQ(std::stoi(photoCount()), std::stoi(photosBefore) + 3);
    EXPECT_TRUE(original("IMG_0002.JPG").empty());
    std::vector<std::string> left;
    for (const auto &[name, bytes] : cardFiles()) left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{"IMG_0004.JPG"});
}

TEST_F(CameraImportTest, ACancelledImportCommitsAndDeletesNothing) {
    const auto before = cardFiles();
    const std::string photosBefore = photoCount();
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    Ref<CameraAlbum> album = countedAlbum(device);
    ASSERT_TRUE(album);
    import_test::ScriptedAlerts alerts({1});
    importAll(album.get(), true);
    EXPECT_TRUE(alerts.titles.empty());
    EXPECT_EQ(cardFiles(), before);
    EXPECT_EQ(photoCount(), photosBefore);
    EXPECT_FALSE(album->importing());
    EXPECT_FALSE(has("download"));
}

// A device import asks the window of the library it imports into (and no
// other) to show the device's album; without a window it goes on alone.
TEST_F(CameraImportTest, ADeviceImportShowsItsAlbumInTheWindowOfItsLibrary) {
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    Ref<CameraAlbum> album = countedAlbum(device);
    ASSERT_TRUE(album);
    import_test::RecordingWindow window;
    std::vector<ImageDB *> asked;
    ImportSetArchiveControllerFinder([&](ImageDB *db) -> ImportArchiveController * {
        asked.push_back(db);
        return db == document->db() ? &window : nullptr;
    });
    import_test::ScriptedAlerts alerts({1});
    importAll(album.get(), true);
    ImportSetArchiveControllerFinder(nullptr);
    EXPECT_EQ(asked, std::vector<ImageDB *>{document->db()});
    EXPECT_EQ(window.shown, std::vector<Album *>{album.get()});
    EXPECT_TRUE(window.selected.empty());  // a device import makes no album of its own
    importAll(album.get(), true);  // no finder: nothing to ask
    EXPECT_EQ(window.shown.size(), 1u);
}

// The device's thumbnail calls, held at a gate: each call waits until the
// test opens it (or a deadline passes, failing the test).
class GatedThumbnails {
public:
    explicit GatedThumbnails(ICAPlatformCalls calls) : mCalls(std::move(calls)) {
        ICAPlatformCalls gated = mCalls;
        gated.copyObjectThumbnail = [this](uint32_t object, uint32_t format, Ref<NSData> *data) {
            std::unique_lock<std::mutex> lock(mLock);
            ++mEntered;
            mChanged.notify_all();
            if (!mChanged.wait_for(lock, std::chrono::seconds(60), [this] { return mOpen; })) mTimedOut = true;
            lock.unlock();
            return mCalls.copyObjectThumbnail(object, format, data);
        };
        ICObject::setPlatformCalls(gated);
    }
    ~GatedThumbnails() {
        open();
        ICObject::setPlatformCalls(mCalls);
    }
    bool waitForEntered(int count) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::seconds(60), [&] { return mEntered >= count; });
    }
    void open() {
        std::lock_guard<std::mutex> guard(mLock);
        mOpen = true;
        mChanged.notify_all();
    }
    int entered() {
        std::lock_guard<std::mutex> guard(mLock);
        return mEntered;
    }
    bool timedOut() {
        std::lock_guard<std::mutex> guard(mLock);
        return mTimedOut;
    }

private:
    ICAPlatformCalls mCalls;
    std::mutex mLock;
    std::condition_variable mChanged;
    int mEntered = 0;
    bool mOpen = false, mTimedOut = false;
};

// Stopping the loader while it waits on the device: the stop returns once
// the loader has finished the photo in hand, the rest stays queued, and a
// new start loads the rest.
TEST_F(CameraImportTest, StoppingARunningThumbnailLoaderLeavesTheRestQueuedForTheNextStart) {
    GatedThumbnails gate(backend().calls());
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    Ref<CameraAlbum> album = deviceAlbum(device);
    ASSERT_TRUE(album);
    device->threadedCountImages(false);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return album->threadActive() && gate.entered() == 1; }, 60));
    EXPECT_EQ(album->queuedCount(), 3u);  // the fourth is in the loader's hands

    // The gate opens only once the stop has been asked for.
    std::thread opener([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (album->threadActive() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gate.open();
    });
    const auto asked = std::chrono::steady_clock::now();
    album->setThreadActive(false);
    opener.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(60));
    EXPECT_FALSE(album->threadActive());
    EXPECT_EQ(gate.entered(), 1);
    EXPECT_EQ(album->queuedCount(), 3u);

    album->setThreadActive(true);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return album->queuedCount() == 0 && !album->threadActive(); }, 60));
    EXPECT_EQ(gate.entered(), 4);
    EXPECT_FALSE(gate.timedOut());
    ImageDB *temp = document->tempDB();
    temp->beginTransaction();
    KRFileImage *thumbnail = photosByName(album.get())["IMG_0001.JPG"]->fileImage(kKRImageThumbnail);
    EXPECT_TRUE(thumbnail && thumbnail->fileInfo().path(kKRPathRaw));
    temp->endTransaction();
}

// A counted notice of another device ends the loading state only. With the
// document closing no loader starts, so every object stays queued: a photo
// removed from the device's database leaves the queue with it.
TEST_F(CameraImportTest, TheQueueFollowsTheDatabaseAndAnotherDevicesNoticeChangesNoPhotos) {
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    Ref<CameraAlbum> album = deviceAlbum(device);
    ASSERT_TRUE(album);
    album->_docIsClosing();
    ASSERT_TRUE(album->isLoading());
    Ref<ICObject> other = ICObject::icObjectWithICAObject(device->icaObject() + 1000);
    NSNotificationCenter::defaultCenter()->postNotificationName(Ref<NSString>(kICCountedImagesNotification), other.get());
    EXPECT_FALSE(album->isLoading());
    EXPECT_EQ(album->count(), 0);
    device->countImages(false);
    EXPECT_EQ(album->count(), 4);
    EXPECT_EQ(album->queuedCount(), 4u);
    EXPECT_FALSE(album->threadActive());

    ImageDB *temp = document->tempDB();
    temp->beginWriteTransaction();
    temp->beginUpdate(false);
    const uint32_t gone = photosByName(album.get())["IMG_0001.JPG"]->key();
    temp->removeImageWithKey(gone, true);
    temp->endUpdate();
    temp->endTransaction();
    EXPECT_EQ(album->queuedCount(), 3u);
    EXPECT_EQ(album->count(), 3);
    NSNotificationCenter::defaultCenter()->postNotificationName(Ref<NSString>(kICCountedImagesNotification), other.get());
    EXPECT_EQ(album->queuedCount(), 3u);
}

// Device identities and what they make of the album (media type and icons).
TEST(CameraAlbumTest, TheDevicesIdentityGivesItsMediaTypeAndIcons) {
    const struct {
        const char *product;
        int vendor, productID;
        int32_t type;
        const char *icon;
    } cases[] = {
        {"Minibox", 0, 0, 1, "sl-icon-small_minibox"},
        {"Kodak PictureCD", 1452, 4752, 2, "sl-icon-small_cd"},
        {"Phone", 1452, 4754, 4, "sl-icon-Fonixa-sm"},
        {"Phone", 1451, 4754, 0, "sl-icon-small_camera"},
        {"Other", 1452, 4753, 0, "sl-icon-small_camera"},
    };
    for (const auto &c : cases) {
        auto properties = NSMutableDictionary::dictionary();
        properties->setObject(NSString::stringWithUTF8String(c.product), "Product Name"_ns);
        properties->setObject(NSNumber::numberWithInt(c.vendor), "idVendor"_ns);
        properties->setObject(NSNumber::numberWithInt(c.productID), "idProduct"_ns);
        EXPECT_EQ(CameraAlbumMediaType(properties), c.type) << c.product << " " << c.productID;
        auto album = makeRef<CameraAlbum>();
        album->setMediaType(c.type);
        EXPECT_TRUE(album->iconNameUsingLargeAppearance(false)->isEqualToString(NSString::stringWithUTF8String(c.icon))) << c.icon;
    }
    EXPECT_EQ(CameraAlbumMediaType(nullptr), 0);
}

// While an import runs the source can be neither removed nor ejected; a
// camera album is always browsed in the device import view.
TEST(CameraAlbumTest, AnImportingAlbumStaysAndACameraAlbumIsAlwaysAdvanced) {
    auto album = makeRef<CameraAlbum>();
    album->initWithICObject(ICObject::icObjectWithICAObject(7));
    album->setSupportsEject(true);
    EXPECT_TRUE(album->isEjectable());
    album->setImporting(true);
    EXPECT_FALSE(album->isEjectable());
    EXPECT_FALSE(album->isUnmountable());
    EXPECT_FALSE(album->isRemovable());
    album->setImporting(false);
    album->setAdvancedImport(false);
    EXPECT_TRUE(album->advancedImport());
    EXPECT_FALSE(album->allowsModification());
    auto plain = makeRef<ImportAlbum>();
    EXPECT_EQ(plain->aeAlbumType(), FourCC("aluk"));  // no script code of its own
    plain->setIsRemovable(true);
    EXPECT_TRUE(plain->isRemovable());
    plain->setImporting(true);
    EXPECT_FALSE(plain->isRemovable());
    plain->setImporting(false);
    drainMainQueue();
}

}  // namespace
