// What the program installs for the layers below it, seen from those layers:
// the store's metadata backup requests reach the library's backup, its
// library scan walks the folders, named servers ask the discovery daemon
// (and stop, without waiting, when none can be reached); and the
// application delegate is only known while it lives.
#include "AppTestSupport.h"
#include "HiResProbe.h"
#include "RoadLibraries.h"
#include "tests/fixtures/CommandOutput.h"

#include "Album/Album.h"
#include "Browser/views/FilterController.h"
#include "ui/search/KRHProgressIndicator.h"
#include "Album/AlbumAppHost.h"
#include "Key/KeyMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/DBServices.h"
#include "FaceDetection/FaceRecognitionManager.h"
#include "FaceDetection/FaceVendorLibrary.h"
#include "FaceDetection/NewFaceDetector.h"
#include "app/AppSlots.h"
#include "Browser/views/KRMagnifierController.h"
#include "Archive/window/ArchiveController.h"
#include "People/overlay/KRDefinePeopleView.h"
#include "app/ArchiveDocController.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/ArchiveModes.h"
#include "Import/ICObject.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportSession2.h"
#include "Location/FlippedViewTextField.h"
#include "Location/LocationData.h"
#include "ui/hud/flip/KRMapViewFlip.h"
#include "ui/controls/ActionIndicator.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "images/ImageHost.h"
#include "images/ImageUserData.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "model/KRModelServices.h"
#include "Utils/KHttpKit.h"
#include "Utils/KRLogger.h"
#include "Utils/FilePath.h"
#include "app/AppServices.h"
#include "Utils/PreferenceHost.h"
#include "platform/Foundation/KRWeak.h"
#include "app/ProgramMail.h"
#include "Publish/Albums/PublishAlbumServices.h"
#include "Publish/Albums/PublishHost.h"
#include "Publish/Albums/PublishPluginServices.h"
#include "app/ProgramPublishHost.h"
#include "Album/AlbumPublishing.h"
#include "app/ProgramFaceServiceIcons.h"
#include "SqDB/IFFStream.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "Album/AlbumSlideshow.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <unistd.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <fstream>
#include <memory>
#include "Sharing/Client/DMAPClientService.h"
#include "Sharing/Client/DPAPAlbums.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <typeinfo>
#include <string>
#include <vector>
#include <thread>

using namespace app_test;

// A member of the terminate queue that asks for later until it leaves.
class LaterMember : public NSObject {
    KR_DECLARE_CLASS(LaterMember, NSObject)
public:
    LaterMember() = default;
    Ref<NSNumber> canTerminate() { return NSNumber::numberWithInt(AppTerminateQueue::kLater); }
};
KR_DEFINE_CLASS(LaterMember, NSObject)
KR_METHODS(LaterMember) { cls.addMethod("canTerminate", &LaterMember::canTerminate); }

namespace {

namespace fs = std::filesystem;

TEST(AppControllerTest, TheControllerIsKnownOnlyWhileItLives)
{
    auto first = makeRef<AppController>();
    EXPECT_EQ(AppController::controller(), first.get());
    first = nullptr;
    EXPECT_EQ(AppController::controller(), nullptr);

    auto second = makeRef<AppController>();
    auto third = makeRef<AppController>();
    EXPECT_EQ(AppController::controller(), third.get());
    second = nullptr;  // not the current one: the current one stays
    EXPECT_EQ(AppController::controller(), third.get());
    third = nullptr;
    EXPECT_EQ(AppController::controller(), nullptr);
}

// Stores of a test that count their destruction; a placed one lives in
// storage of the test, so that the next one placed there takes its address.
class CountedStore : public ImageDB {
public:
    ~CountedStore() override { ++sDestroyed; }
    static inline std::atomic<int> sDestroyed{0};
};

class PlacedStore : public CountedStore {
public:
    static void *operator new(size_t, void *where) { return where; }
    static void operator delete(void *) noexcept {}  // the storage is the test's
};

// The photo keys of the stored "photos to touch" (4 little-endian bytes each).
std::set<uint32_t> photosToTouch(ImageDB *db)
{
    std::set<uint32_t> keys;
    auto stored = kr_cast<NSData>(db->getMetaDataForKey("photos to touch"_ns));
    const auto *bytes = stored ? static_cast<const uint8_t *>(stored->bytes()) : nullptr;
    for (size_t i = 0; stored && i + 4 <= stored->length(); i += 4)
        keys.insert(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                    uint32_t(bytes[i + 3]) << 24);
    return keys;
}

// Opens the library in a new store; the test lets go of it with release().
template <class Store>
Ref<ImageDB> openStore(Store *store, const std::string &root)
{
    Ref<ImageDB> db(store);
    EXPECT_TRUE(db->setRoot(NSSTR(root))) << root;
    db->clearLoadingFlag();  // as its document does once it is open
    return db;
}

// Lets go of a store as its document would; true when it is gone (work of
// other threads may hold it a little longer).
bool release(Ref<ImageDB> &db)
{
    const int before = CountedStore::sDestroyed;
    db->prepareForRelease();
    db = nullptr;
    return NSRunLoop::runUntil([before] { return CountedStore::sDestroyed > before; }, 10.0);
}

// A generation-3 library upgraded by the driver and opened again as a
// library document, with the program's services installed. Opening it
// resumes the face detector, whose message thread lives as long as the
// process: the library is made, opened and checked in a child process, so
// that this one keeps no such thread for the tests that fork it.
class AppServicesTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        KRLogger::resetSharedLogger();
        KRInstallAppServices();
        mRoot = mHome + "/Library";
    }
    // With the metadata backup switched off no complete backup is scheduled
    // by the opening.
    template <class Checks>
    void checkOpenedLibrary(bool backUpMetadata, Checks checks)
    {
        expectInChildProcess([&] {
            upgradeAndOpen(backUpMetadata);
            if (!HasFailure())
                checks();
            if (mDocument)
                mDocument->close();
            mDocument = nullptr;
        });
    }
    void upgradeAndOpen(bool backUpMetadata)
    {
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        NSUserDefaults::standardUserDefaults()->setBool(backUpMetadata, "BackUpMetadata"_ns);
        mDocument = makeRef<DBDocument>();
        ASSERT_TRUE(mDocument->setRoot(NSSTR(mRoot), false));
    }
    void TearDown() override
    {
        KRLogger::resetSharedLogger();
        AppTest::TearDown();
    }
    ImageDB *db() const { return mDocument->db(); }

    std::string mRoot;
    Ref<DBDocument> mDocument;
};

// The publishing preferences check the program's web gallery: the address
// of the defaults, refused while no address or no account is set.
TEST_F(AppServicesTest, ThePublishingPreferencesAskTheProgramsWebGallery)
{
    PreferenceOnlineServiceUtils *gallery = PreferenceHost::current().nimboUtils();
    ASSERT_NE(gallery, nullptr);
    Ref<NSError> error;
    EXPECT_FALSE(gallery->canTalkToNimbo(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->localizedDescription()->UTF8String()), "No web gallery address is set.");
    EXPECT_FALSE(gallery->galleryUploadURL());
    NSUserDefaults::standardUserDefaults()->setObject("https://gallery.example/photos/"_ns, "PublishGalleryAddress"_ns);
    ASSERT_TRUE(gallery->galleryUploadURL());
    EXPECT_EQ(std::string(gallery->galleryUploadURL()->absoluteString()->UTF8String()), "https://gallery.example/photos/");
    error = nullptr;
    EXPECT_FALSE(gallery->canTalkToNimbo(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->localizedDescription()->UTF8String()), "No web gallery account is set.");
    EXPECT_TRUE(gallery->errorDisplayStringForError(error, gallery->galleryUploadURL()));
}

TEST_F(AppServicesTest, OldBackupsAreRemovedAndTheFoldersMadeAgain)
{
    checkOpenedLibrary(true, [this] {
        DBBackupHooks *backup = DBBackup();
        ASSERT_NE(backup, nullptr);
        KRPhotoInfo *photo = db()->photoForKey(1);
        ASSERT_NE(photo, nullptr);
        const std::string original = photo->originalPath(true, kKRPathRaw)->fileSystemRepresentation();
        ASSERT_TRUE(fs::exists(original)) << original;
        const std::string originalBytes = road_test::fileBytes(original);
        // The two sidecars of older versions beside the photo's image.
        for (const std::string &sidecar : {original + ".photo.xml", original + ".photo.1.krmeta"})
            std::ofstream(sidecar) << "old";
        ASSERT_TRUE(fs::is_directory(mRoot + "/Metadata Backup/Photos"));

        backup->removeOldBackups(db());
        EXPECT_FALSE(fs::exists(original + ".photo.xml"));
        EXPECT_FALSE(fs::exists(original + ".photo.1.krmeta"));
        EXPECT_FALSE(fs::exists(mRoot + "/Metadata Backup"));
        EXPECT_EQ(road_test::fileBytes(original), originalBytes);

        backup->createBackupDirectoriesIfNeeded(db());
        for (const char *folder : {"Albums", "Events", "Places", "User Places", "Photos", "GPS Tracks"})
            EXPECT_TRUE(fs::is_directory(mRoot + "/Metadata Backup/" + folder)) << folder;
    });
}

TEST_F(AppServicesTest, PhotosOfAMovedEventAreTouchedInTheBackup)
{
    checkOpenedLibrary(false, [this] {
        DBBackupHooks *backup = DBBackup();
        ASSERT_NE(backup, nullptr);
        KRPhotoInfo *photo = db()->photoForKey(1);
        ASSERT_NE(photo, nullptr);
        KRRoll *event = db()->rollForKey(photo->eventKey());
        ASSERT_NE(event, nullptr);
        std::set<uint32_t> expected;
        for (int32_t i = 0; i < KRPhotoListCount(event); ++i)
            expected.insert(KRPhotoListPhotoAtIndex(event, i)->key());
        ASSERT_FALSE(expected.empty());
        ASSERT_LT(expected.size(), 12u);  // the other event's photos stay out

        db()->beginWriteTransaction();
        backup->scheduleTouchPhotosWithEvent(db(), photo->eventKey());
        backup->writeBackupsToDatabase(db());
        db()->endTransaction();
        auto stored = kr_cast<NSData>(db()->getMetaDataForKey("photos to touch"_ns));
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->length() % 4, 0u);
        EXPECT_EQ(photosToTouch(db()), expected);
    });
}

// The caption in a photo's backup file, as python's plistlib reads it.
std::string captionInBackupFile(const std::string &file)
{
    return krtest::commandOutput("python3 -c 'import plistlib, sys; print(plistlib.load(open(sys.argv[1], \"rb\"))"
                                 "[\"SqPhotoInfo\"].get(\"caption\", \"\"), end=\"\")' '" + file + "' 2>&1");
}

// A photo changed in a write transaction has its backup file written again
// by the next save.
TEST_F(AppServicesTest, APhotoChangedInATransactionIsInItsBackupFileAfterTheNextSave)
{
    checkOpenedLibrary(true, [this] {
        db()->backUpMetadataNow();  // what the opening marked
        KRPhotoInfo *photo = db()->photoForKey(1);
        ASSERT_NE(photo, nullptr);
        const std::string file = mRoot + "/Metadata Backup/Photos/00/0000/Photo.000001.krmeta";
        ASSERT_NE(captionInBackupFile(file), "Changed at the test");
        db()->beginWriteTransaction();
        photo->setCaption("Changed at the test"_ns, true, false);
        db()->endTransaction();
        db()->backUpMetadataNow();
        EXPECT_EQ(captionInBackupFile(file), "Changed at the test");
    });
}

// A globals value changed in a write transaction reaches the globals backup
// file at the next save (the metadata dictionary is stored archived in it).
TEST_F(AppServicesTest, AGlobalsChangeIsInTheGlobalsBackupFileAfterTheNextSave)
{
    checkOpenedLibrary(true, [this] {
        db()->backUpMetadataNow();
        const std::string file = mRoot + "/Metadata Backup/Globals.krmeta";
        const std::string command = "python3 -c 'import plistlib, sys; d = plistlib.load(open(sys.argv[1], \"rb\"));"
                                    " print(b\"set by the test\" in bytes(d.get(\"metaData\", b\"\")), end=\"\")' '" +
                                    file + "' 2>&1";
        auto read = [&] { return krtest::commandOutput(command); };
        ASSERT_EQ(read(), "False");
        db()->beginWriteTransaction();
        db()->setMetaData("set by the test"_ns, "a test key"_ns);
        db()->endTransaction();
        db()->backUpMetadataNow();
        EXPECT_EQ(read(), "True");
    });
}

// The program's backup does the caller's work once, on the calling thread:
// here a run of a few files, written without a pool, leaves it for after.
TEST_F(AppServicesTest, TheBackupRunDoesTheCallersWorkOnce)
{
    checkOpenedLibrary(false, [this] {
        DBBackupHooks *backup = DBBackup();
        ASSERT_NE(backup, nullptr);
        db()->beginWriteTransaction();
        backup->scheduleCompleteBackup(db());
        db()->endTransaction();
        ASSERT_EQ(photosToTouch(db()).size(), 12u);
        int runs = 0;
        bool touchedFirst = false;
        backup->backupNow(db(), [&] {
            ++runs;
            touchedFirst = photosToTouch(db()).empty();
        });
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(touchedFirst);
        EXPECT_TRUE(photosToTouch(db()).empty());
    });
}

// The backup state of a store goes with it: a new store at its address
// starts with none of it, and what a run of another thread left for the
// interface thread is dropped once the store is gone.
TEST_F(AppServicesTest, TheBackupStateOfAStoreGoesWithIt)
{
    checkOpenedLibrary(false, [this] {
        DBBackupHooks *backup = DBBackup();
        ASSERT_NE(backup, nullptr);
        mDocument->close();
        mDocument = nullptr;
        // The stores below are opened and let go of in turn: their face
        // detection (which a quit lets finish its photo) waits for another open.
        NSUserDefaults::standardUserDefaults()->setBool(false, "DEBUG_DETECT_ON_LAUNCH"_ns);
        const std::string other = mHome + "/Other Library";
        fs::copy(mRoot, other, fs::copy_options::recursive);
        Ref<ImageDB> before = openStore(new CountedStore, mRoot);
        ASSERT_TRUE(photosToTouch(before.get()).empty());
        ASSERT_TRUE(release(before));

        alignas(PlacedStore) unsigned char storage[sizeof(PlacedStore)];
        Ref<ImageDB> first = openStore(new (storage) PlacedStore, other);
        first->beginWriteTransaction();
        backup->scheduleCompleteBackup(first.get());
        first->endTransaction();
        ASSERT_EQ(photosToTouch(first.get()).size(), 12u);  // every photo of the library
        ASSERT_TRUE(release(first));

        Ref<ImageDB> second = openStore(new (storage) PlacedStore, mRoot);
        ASSERT_EQ(static_cast<void *>(second.get()), static_cast<void *>(storage));
        second->beginWriteTransaction();
        backup->writeBackupsToDatabase(second.get());
        second->endTransaction();
        EXPECT_TRUE(photosToTouch(second.get()).empty());
        ASSERT_TRUE(release(second));

        // A run on another thread hands the writing of its state to this
        // one: done while the store lives, dropped once it is gone.
        for (bool keep : {true, false}) {
            Ref<ImageDB> db = openStore(new CountedStore, other);
            db->beginWriteTransaction();
            backup->scheduleCompleteBackup(db.get());
            db->endTransaction();
            ASSERT_EQ(photosToTouch(db.get()).size(), 12u);
            std::thread([&] { backup->backupNow(db.get(), nullptr); }).join();
            if (keep) {
                EXPECT_TRUE(NSRunLoop::runUntil([&] { return photosToTouch(db.get()).empty(); }, 10.0));
                ASSERT_TRUE(release(db));
            } else {
                ASSERT_TRUE(release(db));
                // Everything queued for this thread before now gets its turn
                // first: the work handed over for the gone store is dropped,
                // so the store's files still hold the state it had.
                bool turn = false;
                NSRunLoop::mainRunLoop()->performInModes([&turn] { turn = true; });
                ASSERT_TRUE(NSRunLoop::runUntil([&turn] { return turn; }, 10.0));
                Ref<ImageDB> again = openStore(new CountedStore, other);
                EXPECT_EQ(photosToTouch(again.get()).size(), 12u);
                ASSERT_TRUE(release(again));
            }
        }
    });
}

// The store registry forgets a store that goes away without its document
// having let it go: its key does not answer a later store at its address.
TEST(StoreRegistryTest, AStoreGoneIsNoLongerRegistered)
{
    alignas(PlacedStore) unsigned char storage[sizeof(PlacedStore)];
    Ref<ImageDB> db(new (storage) PlacedStore);
    const uint32_t key = DBApplication::addDB(db.get());
    ASSERT_EQ(DBApplication::dbWithKey(key), db.get());
    ASSERT_TRUE(release(db));
    Ref<ImageDB> next(new (storage) PlacedStore);
    EXPECT_EQ(DBApplication::dbWithKey(key), nullptr);
    ASSERT_TRUE(release(next));
}

TEST_F(AppServicesTest, TheLibraryScanWalksTheFolders)
{
    checkOpenedLibrary(true, [this] {
        testing::internal::CaptureStdout();
        db()->scan();
        const std::string out = testing::internal::GetCapturedStdout();
        const size_t start = out.find("Start library scan at " + mRoot);
        const size_t missing = out.find("Library Scan\tMissing Directory\t3\tLibrary directory missing at " + mRoot +
                                        "/Modified");
        const size_t end = out.find("End library scan");
        ASSERT_NE(start, std::string::npos) << out;
        ASSERT_NE(missing, std::string::npos) << out;
        ASSERT_NE(end, std::string::npos) << out;
        EXPECT_LT(start, missing);
        EXPECT_LT(missing, end);
    });
}

// The image host answers from the library's document: its library album in
// album order, the document itself, not mounted.
TEST_F(AppServicesTest, TheImageHostAnswersFromTheOpenLibrary)
{
    checkOpenedLibrary(false, [this] {
        ImageHost &host = ImageHost::shared();
        EXPECT_EQ(host.documentOf(db()), mDocument.get());
        EXPECT_FALSE(host.isMounted(db()));
        auto *libraryAlbum = dynamic_cast<Album *>(mDocument->albumMgr()->archiveAlbum());
        ASSERT_NE(libraryAlbum, nullptr);
        // The library album shows its photos by date, earliest first: the
        // list follows that display order, not the stored one.
        ASSERT_EQ(libraryAlbum->sortOrder(), 1);
        ASSERT_EQ(libraryAlbum->sortDirection(), 0);
        std::unique_ptr<KRPhotoList> list(host.newLibraryAlbumPhotoList(db()));
        ASSERT_NE(list, nullptr);
        std::vector<uint32_t> listed;
        std::vector<double> dates;
        for (KRPhotoInfo *photo : list->photos()) {
            listed.push_back(photo->key());
            dates.push_back(photo->photoDate());
        }
        EXPECT_EQ(listed.size(), 12u);  // every photo of the library, once
        EXPECT_EQ(std::set<uint32_t>(listed.begin(), listed.end()).size(), 12u);
        EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    });
}

// The hi-res manager drops the photos of a library whose document closes,
// and only those: it learns the document of a photo from the image host.
TEST_F(AppServicesTest, TheHiResManagerDropsTheClosingDocumentsPhotos)
{
    checkOpenedLibrary(false, [this] {
        KRPhotoInfo *photo = db()->photoForKey(1);
        ASSERT_NE(photo, nullptr);
        auto other = makeRef<DBDocument>();
        const auto [afterOther, afterOwn] = hiResLoadedAcrossCloses(photo, other.get(), mDocument.get());
        EXPECT_EQ(afterOther, 1u);
        EXPECT_EQ(afterOwn, 0u);
    });
}

// Every slot the layers declare is filled by the program's installation, or
// named in the list as left empty with its reason; an emptied slot is found.
TEST(ServiceSlotsTest, TheProgramFillsEverySlotNotListedAsLeftEmpty)
{
    KRInstallAppServices();
    EXPECT_EQ(KRMiswiredServiceSlots(), std::vector<std::string>());
    for (const KRServiceSlotEntry &slot : KRServiceSlots())
        EXPECT_TRUE(slot.isInstalled || slot.unsetReason || slot.unchecked) << slot.name;
    ImageHost::setShared(nullptr);
    const std::vector<std::string> emptied = KRMiswiredServiceSlots();
    KRInstallAppServices();
    EXPECT_EQ(emptied, std::vector<std::string>{"Image host: left unset"});
}

// Slideshow albums reach the themed show through the installed engine,
// which answers the older transition names by the albums' table.
TEST(ServiceSlotsTest, TheProgramInstallsTheThemedSlideshowEngine)
{
    KRInstallAppServices();
    ASSERT_TRUE(AlbumSlideshowEngineInstalled());
    EXPECT_NE(&AlbumSlideshow(), &AlbumBuiltInSlideshowEngine());
    EXPECT_EQ(std::string(AlbumSlideshow().oldTransitionIDToXylaraTransitionID(NSSTR("Page Flip"))->UTF8String()),
              "PageFlip");
    EXPECT_EQ(std::string(AlbumSlideshow().oldTransitionIDFromXylaraTransitionID(NSSTR("TileFlip/SmallToTop"))->UTF8String()),
              "Mosaic Flip Large");
}

// The views' way up to the library window is the program's application
// side, which answers no controller while no library window is in front.
TEST(ServiceSlotsTest, TheProgramInstallsTheLibraryWindowsApplicationSide)
{
    KRInstallAppServices();
    ArchiveControllerApplication *application = ArchiveControllerGetApplication();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(typeid(*application), typeid(ProgramArchiveApplication));
    EXPECT_EQ(application->archiveController(), nullptr);
}

// Without the application's delegate (a tool that shows the library window,
// krtool browse), closing the library window asks the application to quit,
// and the tool's own delegate answers.
TEST(ServiceSlotsTest, WithoutTheApplicationsDelegateTheClosingLibraryWindowAsksToQuit)
{
    KRInstallAppServices();
    ASSERT_EQ(AppController::controller(), nullptr);
    struct Asked : NSObject, NSApplicationDelegate {
        int asked = 0;
        NSApplicationTerminateReply applicationShouldTerminate(NSApplication *) override
        {
            ++asked;
            return NSTerminateCancel;
        }
    };
    auto delegate = makeRef<Asked>();
    NSApplication *app = NSApplication::sharedApplication();
    app->setDelegate(delegate.get());
    ArchiveControllerGetApplication()->libraryWindowWantsToClose();
    app->setDelegate(nullptr);
    EXPECT_EQ(delegate->asked, 1);
}

// The library window's modes as the program makes them: every kind, from
// the photo grid's display, the events, people, edit and print project
// modes to the two import views, is a controller of its own class; a shared
// library's album asks the sharing client, any other is chosen at once.
TEST(ServiceSlotsTest, TheProgramInstallsTheLibraryWindowsModes)
{
    KRInstallAppServices();
    ArchiveModes &modes = ArchiveModes::shared();
    EXPECT_EQ(typeid(modes), typeid(ProgramArchiveModes));
    Ref<KRViewController> photos = modes.newModeController(ArchiveModeKind::photoDisplay);
    ASSERT_NE(photos, nullptr);
    EXPECT_TRUE(photos->isMemberOfClass(NSClassFromString("PhotoDisplay")));
    const struct {
        ArchiveModeKind kind;
        const char *className;
    } made[] = {{ArchiveModeKind::events, "KREventViewController"},
                {ArchiveModeKind::people, "KRPeopleViewController"},
                {ArchiveModeKind::edit, "EditMgr"},
                {ArchiveModeKind::book, "KRBookController"},
                {ArchiveModeKind::importDisplay, "ImportDisplay"},
                {ArchiveModeKind::selectiveImport, "KRSelectiveImportController"}};
    for (const auto &m : made) {
        Ref<KRViewController> controller = modes.newModeController(m.kind);
        ASSERT_NE(controller, nullptr) << m.className;
        EXPECT_TRUE(controller->isMemberOfClass(NSClassFromString(m.className))) << m.className;
    }
    // The print project controller is what the window's product commands use.
    Ref<KRViewController> book = modes.newModeController(ArchiveModeKind::book);
    EXPECT_NE(dynamic_cast<ArchivePrintProjectMode *>(book.get()), nullptr);
    auto plain = makeRef<Album>();
    EXPECT_TRUE(modes.shouldSelectAlbum(plain.get()));
    // A shared library whose computer does not answer is not chosen: the
    // sharing client was asked and could not reach it. The port was just
    // bound and let go, so nobody listens there.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
    close(probe);
    auto service = std::make_shared<DMAPClientService>("dpap", "Gone", nullptr);
    service->setSocketAddress(address);
    auto shared = makeRef<DPAPDatabaseAlbum>(service);
    EXPECT_FALSE(modes.shouldSelectAlbum(shared.get()));
    service->stop();
}

// The album manager names the event detail album through the program's album
// host, which asks the events grid: one event "Selected Event", any other
// number "Selected Events".
TEST(ServiceSlotsTest, TheInstalledAlbumHostNamesTheDetailAlbumAfterItsEvents)
{
    KRInstallAppServices();
    auto album = makeRef<Album>();
    AlbumApp().smartNameAlbum(album.get(), KeyMgr::keyMgrWithKey(13));
    ASSERT_TRUE(album->name());
    EXPECT_EQ(std::string(album->name()->UTF8String()), "Selected Event");
    const Key two[] = {13, 14};
    AlbumApp().smartNameAlbum(album.get(), KeyMgr::keyMgrWithKeys(two, 2));
    EXPECT_EQ(std::string(album->name()->UTF8String()), "Selected Events");
    AlbumApp().smartNameAlbum(album.get(), KeyMgr::keyMgr());
    EXPECT_EQ(std::string(album->name()->UTF8String()), "Selected Events");
}

// The photo model's metadata objects, made by the installed image services,
// give the TIFF writer their EXIF and GPS properties.
TEST(ServiceSlotsTest, TheInstalledMetadataGivesItsPropertiesToTheTIFFWriter)
{
    KRInstallAppServices();
    auto record = ImageUserData::imageUserData();
    record->setShutterSpeed(0.004, false);
    record->setGpsNorSLatitude('S', false);
    Ref<KRImageMetadata> metadata = KRImageServices::shared().newImageMetadata(record->data());
    ASSERT_TRUE(metadata);
    Ref<NSDictionary> properties = metadata->getImageIOEXIFDictionary();
    ASSERT_TRUE(properties);
    auto exif = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyExifDictionary));
    auto gps = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyGPSDictionary));
    ASSERT_TRUE(exif && gps);
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(exif->objectForKey(kCGImagePropertyExifExposureTime))->doubleValue(), 0.004);
    EXPECT_EQ(kr_cast<NSString>(gps->objectForKey(kCGImagePropertyGPSLatitudeRef))->UTF8String(), "S");
}

// The photo model reads a device object's properties through the program's
// import services, and the device calls are the libgphoto2 backend's (its
// device list answers).
TEST(ServiceSlotsTest, TheProgramInstallsTheImportServicesAndTheDeviceBackend)
{
    KRInstallAppServices();
    auto object = ICObject::icObjectWithICAObject(7);
    auto properties = NSDictionary::dictionaryWithObject("IMG_0001.JPG"_ns, "ifil"_ns);
    object->setPropertyDictionary(properties);
    EXPECT_EQ(KRImportServices::shared().cameraItemProperties(object).get(), properties.get());
    uint32_t list = 0;
    EXPECT_EQ(ICObject::platformCalls().getDeviceList(&list), 0);
    EXPECT_EQ(list, 1u);
}

// A device that arrives gets its album from the import subsystem through the
// program's album host: a camera album over that very device.
TEST(ServiceSlotsTest, TheProgramsAlbumHostMakesCameraAlbumsOfDevices)
{
    KRInstallAppServices();
    auto device = ICObject::icObjectWithICAObject(7);
    device->setPropertyDictionary(NSDictionary::dictionaryWithObject("CARD"_ns, "volume"_ns));
    auto album = kr_cast<CameraAlbum>(AlbumApp().cameraAlbumForDevice(device));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->icObject().get(), device.get());
    EXPECT_TRUE(album->name()->isEqualToString("CARD"_ns));
    EXPECT_FALSE(AlbumApp().cameraAlbumForDevice(makeRef<NSObject>()));
}

// An album's progress row is the search kit's indicator, and its stop button
// carries the album's message while the progress may be stopped.
TEST(ServiceSlotsTest, TheProgramsAlbumHostGivesProgressRowsTheirIndicatorAndStopMessage)
{
    KRInstallAppServices();
    auto album = makeRef<Album>();
    EXPECT_EQ(album->progressIndicatorClass(), KRHProcessIndicator::classObject());
    Ref<DVMessage> update = DVMessage::messageWithTarget(id(album), Album::kAlbumProgressUpdateTask);
    update->setValue(NSNumber::numberWithBool(true), Album::kAlbumProgressCancelableKey);
    album->_updateProgressMsg(update);
    auto row = makeRef<KRHProcessIndicator>(NSMakeRect(0, 0, 16, 16));
    album->setProgressIndicator(row);
    ASSERT_TRUE(row->cancelMessage());
    EXPECT_EQ(row->cancelMessage()->target().get(), album.get());
    album->setProgressIndicator(nullptr);
    EXPECT_FALSE(row->cancelMessage());

    // While the row shows its stop button the album is held (by the button's
    // message); it goes once the row lets go of the message.
    album->setProgressIndicator(row);
    KRWeak<Album> weak(album.get());
    update = nullptr;
    album = nullptr;
    EXPECT_NE(weak.get(), nullptr) << "held by the stop button";
    row->setCancelMessage(nullptr);
    EXPECT_EQ(weak.get(), nullptr);
}

// Detection requests and the detect-on-upgrade worker get an engine over the
// installed vendor library from the program's installation.
TEST(ServiceSlotsTest, TheProgramInstallsTheFaceEngineOverTheVendorLibrary)
{
    FaceSetRecognitionEngineFactory(nullptr);
    KRInstallAppServices();
    std::unique_ptr<FaceRecognitionEngine> engine = FaceMakeRecognitionEngine();
    ASSERT_NE(engine, nullptr);
    std::unique_ptr<FaceRecognitionEngine> managerEngine = FaceMakeRecognitionManagerEngine();
    const FaceRecognitionEngine &made = *engine, &managers = *managerEngine;
    EXPECT_EQ(typeid(made), typeid(managers));
    const FaceVendorLibrary &vendor = FaceVendor();
    EXPECT_NE(typeid(vendor), typeid(FaceVendorLibrary));
}

// The store, the image layer, the photo model and the albums reach the
// driver through the program's installation: its launch flag, its quit, and
// its terminate queue, which the quit waits for.
class ProgramDelegateTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        NSApp->setDelegate(mDriver.get());
    }
    void TearDown() override
    {
        mWindow->setAppController(nullptr);
        NSApp->setDelegate(nullptr);
        mDriver = nullptr;
        AppTest::TearDown();
    }
};

TEST_F(ProgramDelegateTest, TheStoreSeesTheLaunchFlagAndQuitsThroughTheDriver)
{
    const std::string root = mHome + "/Library";
    fs::create_directories(root);
    std::ofstream(root + "/KestroLock.data", std::ios::binary) << "!";  // a launch that never ended
    ASSERT_FALSE(mDriver->_checkAlreadyRunning(NSSTR(root)));
    EXPECT_FALSE(DBApplication::lastLaunchWasSuccessful());
    mDriver->dropLaunchLock();
    fs::remove(root + "/KestroLock.data");
    ASSERT_FALSE(mDriver->_checkAlreadyRunning(NSSTR(root)));
    EXPECT_TRUE(DBApplication::lastLaunchWasSuccessful());
    mDriver->dropLaunchLock();

    std::ofstream(root + "/Catalog6.kestro") << "marker";
    int exitsDuring = -1;
    AppController::setConverter([&](const Ref<NSString> &) {
        DBApplication::terminate();  // as a store that must quit without writing
        exitsDuring = mExits;
        return true;
    });
    upgrade(mDriver.get(), root);
    EXPECT_EQ(exitsDuring, 0);
    DBApplication::terminate();
    EXPECT_EQ(mExits, 1);
}

TEST_F(ProgramDelegateTest, TheLayersJoinTheTerminateQueueAndTheQuitWaitsForThem)
{
    AppTerminateQueue &queue = mDriver->terminateQueue();
    const size_t before = queue.count();
    const SEL ask("canTerminate");
    auto store = makeRef<LaterMember>(), thumbnails = makeRef<LaterMember>(), photo = makeRef<LaterMember>(),
         rotation = makeRef<LaterMember>();
    DBApplication::delegate()->addToTerminateQueue(store.get(), ask);
    ImageHost::shared().addToTerminateQueue(thumbnails.get(), ask);
    KRApplicationServices::shared().addToTerminateQueue(Ref<NSObject>(photo.get()), ask);
    AlbumApp().addToTerminateQueue(Ref<NSObject>(rotation.get()), ask);
    ASSERT_EQ(queue.count(), before + 4);
    EXPECT_EQ(queue.applicationCanTerminate(), AppTerminateQueue::kLater);

    // Their work ends on the interface thread, which the quit keeps running.
    bool ended = false;
    NSRunLoop::mainRunLoop()->performInModes([&] {
        DBApplication::delegate()->removeFromTerminateQueue(store.get());
        ImageHost::shared().removeFromTerminateQueue(thumbnails.get());
        KRApplicationServices::shared().removeFromTerminateQueue(Ref<NSObject>(photo.get()));
        AlbumApp().removeFromTerminateQueue(Ref<NSObject>(rotation.get()));
        ended = true;
    });
    mDriver->awaitTerminateQueue(30.0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(queue.count(), before);
    EXPECT_EQ(queue.applicationCanTerminate(), AppTerminateQueue::kNow);
}

// The store while its delayed save waits and the library document answer the
// program's terminate queue "later" through the selector they join it with.
TEST_F(ProgramDelegateTest, TheStoreAndItsDocumentAnswerTheQuitLater)
{
    AppTerminateQueue &queue = mDriver->terminateQueue();
    const size_t before = queue.count();
    auto store = makeRef<ImageDB>();
    auto document = makeRef<DBDocument>();
    DBApplication::delegate()->addToTerminateQueue(store.get(), SEL("_canTerminate"));
    DBApplication::delegate()->addToTerminateQueue(document.get(), SEL("_canTerminate"));
    ASSERT_EQ(queue.count(), before + 2);
    EXPECT_EQ(queue.applicationCanTerminate(), AppTerminateQueue::kLater);
    DBApplication::delegate()->removeFromTerminateQueue(store.get());
    EXPECT_EQ(queue.applicationCanTerminate(), AppTerminateQueue::kLater) << "the document still waits";
    DBApplication::delegate()->removeFromTerminateQueue(document.get());
    EXPECT_EQ(queue.count(), before);
    EXPECT_EQ(queue.applicationCanTerminate(), AppTerminateQueue::kNow);
}

// A running import joins the program's terminate queue with its own
// question, which refuses the quit the closing library window asks for;
// once it has left, the same close quits.
TEST_F(ProgramDelegateTest, ARunningImportRefusesTheQuitUntilItLeavesTheQueue)
{
    AppTerminateQueue &queue = mDriver->terminateQueue();
    ArchiveControllerApplication *application = ArchiveControllerGetApplication();
    ASSERT_TRUE(application);
    const size_t before = queue.count();
    auto session = makeRef<ImportSession2>();
    DBApplication::delegate()->addToTerminateQueue(session.get(), SEL("_canTerminate"));
    ASSERT_EQ(queue.count(), before + 1);
    EXPECT_EQ(queue.applicationCanTerminate(), AppTerminateQueue::kCancel);
    application->libraryWindowWantsToClose();
    EXPECT_EQ(mExits, 0);
    DBApplication::delegate()->removeFromTerminateQueue(session.get());
    EXPECT_EQ(queue.count(), before);
    EXPECT_EQ(queue.applicationCanTerminate(), AppTerminateQueue::kNow);
    application->libraryWindowWantsToClose();
    EXPECT_EQ(mExits, 1);
}

// Without a reachable discovery daemon the announcement is refused at once
// and the named server stops by itself.
class DiscoveryTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        KRInstallAppServices();
    }
};

TEST_F(DiscoveryTest, ANamedServerStopsWhenNoDiscoveryDaemonAnswers)
{
    const char *saved = ::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string keep = saved ? saved : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + mHome + "/no-bus").c_str(), 1);
    auto server = KNetworkServer::initWithService("kestro-test"_ns, "My Photos"_ns, 0);
    std::thread thread([server] { server->run(); });
    auto stopped = std::async(std::launch::async, [&thread] { thread.join(); });
    const bool inTime = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(inTime);
    if (!inTime)
        server->terminate();
    stopped.wait();
    if (saved)
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", keep.c_str(), 1);
    else
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace

// The menu action opens the preferences window of the program's one
// controller; closing it by its close box guards the last-window quit
// through the delegate for a moment.
TEST_F(ProgramDelegateTest, ThePreferencesWindowOpensFromTheMenuActionAndGuardsTheLastWindowClose)
{
    KRVirtualScreen *screen = KRVirtualScreen::current();
    PreferenceController *prefs = mDriver->preferenceController();
    EXPECT_EQ(mDriver->preferenceController(), prefs) << "one controller";
    int guardSeen = -1;
    screen->script([&] {
        if (!prefs->mWindow || NSApp->modalWindow() != prefs->mWindow.get())
            return false;
        screen->click(KRVirtualScreen::screenCenterOfView(prefs->mWindow->standardWindowButton(NSWindowCloseButton)));
        return true;
    }, "preferences window");
    NSApp->sendAction(SEL("showPreferencePanel:"), mDriver.get(), nullptr);
    EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
    guardSeen = mDriver->ignoreOneLastWindowClosed(0);
    EXPECT_EQ(guardSeen, 1);
    EXPECT_FALSE(prefs->mWindow->isVisible());
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return mDriver->ignoreOneLastWindowClosed(0) == 0; }, 10));
}

TEST_F(ProgramDelegateTest, APaneSwitchAnimatesThePreferencesWindowInEightSteps)
{
    // 0.125 s at 60 steps a second, linear: progress 2/15, 4/15, ... 1.
    // General (353 high) to Events (300 high) with the top edge kept: the
    // floored bottom edge makes each height ceil(353 - 53 * k * 2 / 15).
    KRScopedFakeClock clock(1000);
    KRVirtualScreen *screen = KRVirtualScreen::current();
    PreferenceController *prefs = mDriver->preferenceController();
    std::vector<NSRect> frames;
    id observer;
    screen->script([&] {
        if (!prefs->mWindow || NSApp->modalWindow() != prefs->mWindow.get())
            return false;
        EXPECT_EQ(prefs->mWindow->frame().size.height, 353);
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSWindowDidResizeNotification, prefs->mWindow.get(),
            [&](NSNotification *) { frames.push_back(prefs->mWindow->frame()); });
        auto *bar = kr_cast<KRWindowToolbarView>(prefs->mWindow->toolbar()->barView());
        NSRect item = bar->rectOfItemAtIndex(2);
        screen->click(bar->window()->convertBaseToScreen(
            bar->convertPointToView(NSMakePoint(NSMidX(item), NSMidY(item)), nullptr)));
        return true;
    }, "Events pane");
    screen->script([&] {
        screen->click(KRVirtualScreen::screenCenterOfView(prefs->mWindow->standardWindowButton(NSWindowCloseButton)));
        return true;
    }, "close box");
    NSApp->sendAction(SEL("showPreferencePanel:"), mDriver.get(), nullptr);
    EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    const CGFloat heights[] = {346, 339, 332, 325, 318, 311, 304, 300};
    ASSERT_EQ(frames.size(), std::size(heights));
    const CGFloat top = NSMaxY(frames.back());
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].size.height, heights[k]) << "step " << k + 1;
        EXPECT_EQ(NSMaxY(frames[k]), top) << "step " << k + 1;
    }
}

namespace {
// The map of a flip panel, keeping the places it is asked to mark.
class MarkersMap : public HUDMapView {
public:
    MarkersMap() : HUDMapView(NSMakeRect(0, 0, 200, 100)) {}
    bool isPageLoaded() override { return true; }
    bool needsToResize() override { return false; }
    void setMapSize(NSSize) override {}
    void showMarkers(const Ref<NSArray> &places, bool) override { markers = places; }
    NSPoint getCenter() override { return NSZeroPoint; }
    int getZoom() override { return 5; }
    void setZoomLevel(int) override {}
    void setCenterLatitude(float, float, int, bool) override {}
    void useTerrainMap(const id &) override {}
    void useHybridMap(const id &) override {}
    void useSatelliteMap(const id &) override {}
    NSRect getMapCorners() override { return NSZeroRect; }
    Ref<NSArray> markers;
};
}  // namespace

TEST(ServiceSlotsTest, TheFlipPanelsMarkAnEventsPlaceThroughTheProgramsLocationHelpers)
{
    KRInstallAppServices();
    EXPECT_NE(kr_cast<LocationData>(HUDHost::current().makeLocationData().get()), nullptr);
    auto map = makeRef<MarkersMap>();
    auto panel = makeRef<KRMapViewFlip>();
    panel->setLocationMapView(map.get());
    auto *event = new KRRoll();
    event->setLocationLatitude(45.75);
    event->setLocationLongitude(4.85);
    EXPECT_TRUE(panel->markLocationFromEvent(event));
    ASSERT_NE(map->markers, nullptr);
    ASSERT_EQ(map->markers->count(), 1u);
    auto *place = kr_cast<NSDictionary>(map->markers->objectAtIndex(0).get());
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(place->objectForKey("latitude"_ns).get())->doubleValue(), 45.75);
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(place->objectForKey("longitude"_ns).get())->doubleValue(), 4.85);
    // the event panel's undo gives an event back its place the same way
    auto *other = new KRRoll();
    HUDHost::current().assignLocationDictToRoll(place, other);
    EXPECT_FLOAT_EQ(other->locationLatitude(), 45.75f);
    EXPECT_FLOAT_EQ(other->locationLongitude(), 4.85f);
    other->release();
    event->release();
}

// The flip panels' fields edit in the program's panel editor: one per
// panel, kept, a field editor whose text starts 2 points further left.
TEST(ServiceSlotsTest, TheFlipPanelsFieldsEditInTheProgramsPanelEditor)
{
    KRInstallAppServices();
    auto panel = makeRef<KRMapViewFlip>();
    auto other = makeRef<KRMapViewFlip>();
    NSResponder *editor = panel->windowWillReturnFieldEditor(nullptr, makeRef<NSObject>());
    auto *own = kr_cast<FlippViewTextFieldEditor>(editor);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isFieldEditor());
    EXPECT_EQ(panel->windowWillReturnFieldEditor(nullptr, makeRef<NSObject>()), editor);
    NSResponder *second = other->windowWillReturnFieldEditor(nullptr, makeRef<NSObject>());
    EXPECT_NE(kr_cast<FlippViewTextFieldEditor>(second), nullptr);
    EXPECT_NE(second, editor);
    auto plain = makeRef<NSTextView>(NSMakeRect(0, 0, 100, 20));
    own->setFrame(NSMakeRect(0, 0, 100, 20));
    plain->setTextContainerInset(NSMakeSize(3, 1));
    own->setTextContainerInset(NSMakeSize(3, 1));
    EXPECT_EQ(own->textContainerOrigin().x, plain->textContainerOrigin().x - 2);
}

// E-mailing through the program's installation: this tool shows no library
// window, so nothing is selected; the copier writes JPEG copies no larger
// than the chosen size (read back by an independent decoder, djpeg) into a
// private folder that goes with it. Nothing is sent.
namespace {

// Width and height of a JPEG file as djpeg decodes it (0, 0 when it cannot).
std::pair<int, int> djpegSize(const std::string &path)
{
    std::string header;
    if (FILE *p = ::popen(("djpeg -pnm '" + path + "' 2>/dev/null | head -c 20").c_str(), "r")) {
        char buffer[32] = {};
        header.assign(buffer, std::fread(buffer, 1, 20, p));
        ::pclose(p);
    }
    int width = 0, height = 0;
    if (std::sscanf(header.c_str(), "P6 %d %d", &width, &height) != 2)
        return {0, 0};
    return {width, height};
}

}  // namespace

TEST_F(AppServicesTest, TheInstalledMailCopierWritesJPEGCopiesNamedAfterThePhotosAtTheChosenSize)
{
    checkOpenedLibrary(false, [this] {
        ArchiveDocumentMailHost *host = ArchiveDocumentInstalledMailHost();
        ASSERT_TRUE(dynamic_cast<ProgramMailHost *>(host));
        EXPECT_TRUE(host->selectedPhotos(nullptr).empty());
        db()->beginTransaction();
        std::vector<KRPhotoInfo *> photos = {db()->photoForKey(1), db()->photoForKey(2)};
        db()->endTransaction();
        ASSERT_TRUE(photos[0] && photos[1]);
        const auto [originalWidth, originalHeight] = djpegSize(photos[0]->imagePath(kKRPathResolve)->UTF8String());
        ASSERT_GT(std::max(originalWidth, originalHeight), 4);
        struct Case {
            int32_t size;
            int longSide;
        } cases[] = {{4, 4}, {0, std::max(originalWidth, originalHeight)}};  // 0: as it is
        for (const Case &c : cases) {
            std::unique_ptr<MailPhotoCopier> copier = host->newCopier();
            copier->addPhotos(photos, IFFTypeCode("JPEG"), c.size);
            ASSERT_TRUE(copier->preparePhotosForEmailWithProgressTitle("Preparing photos for Mail"_ns, nullptr, false));
            ASSERT_EQ(copier->nbValidPhotos(), 2);
            EXPECT_FALSE(copier->pathForIndex(2));
            EXPECT_FALSE(copier->pathForIndex(-1));
            const std::string copy = copier->pathForIndex(0)->UTF8String();
            const auto [width, height] = djpegSize(copy);
            EXPECT_EQ(std::max(width, height), c.longSide) << c.size;
            // Named after the photo's file in the program's temporary folder, and kept when the copier goes.
            const std::string folder = std::filesystem::path(copy).parent_path().string();
            EXPECT_EQ(folder, FilePath::temporaryDirectory()->UTF8String());
            const std::string stem = std::filesystem::path(photos[0]->imagePath(kKRPathResolve)->UTF8String()).stem();
            EXPECT_EQ(std::filesystem::path(copy).filename().string().rfind(stem, 0), 0u) << copy;
            EXPECT_EQ(std::filesystem::path(copy).extension(), ".jpg");
            auto *program = dynamic_cast<ProgramMailCopier *>(copier.get());
            ASSERT_TRUE(program && program->manager());
            const std::string second = copier->pathForIndex(1)->UTF8String();
            copier.reset();
            EXPECT_TRUE(std::filesystem::exists(copy));
            std::filesystem::remove(copy);
            std::filesystem::remove(second);
        }
    });
}

// The face store's screen note through the program's installation: a badge
// centred on the middle of the 1024 x 768 screen, a quarter up it (512, 192),
// at the floating window level (3), held for a second and then faded away; a
// note from another thread shows on the main thread's next turn.
TEST_F(ProgramDelegateTest, TheFaceStoresScreenNoteFloatsAQuarterUpTheScreenForASecond)
{
    KRScopedFakeClock clock(1000);
    auto wait = [&](double seconds) {
        clock.clock().advance(seconds);
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, clock.now());
        KRVirtualScreen::drain();
    };
    auto faces = makeRef<NewFaceDetector>();
    faces->screenNote("Faces: 12 photos left"_ns);
    Ref<ActionIndicatorWindow> note(KRCurrentActionIndicator());
    ASSERT_TRUE(note) << "shown at once on the main thread";
    EXPECT_EQ(NSMidX(note->frame()), 512);
    EXPECT_NEAR(NSMidY(note->frame()), 192, 0.5);
    // The badge: the text's width in 15-point Lucida Grande and 20 points
    // each side; the font's descender, ascender and x-height and 5 points
    // high; both cut to whole points.
    Ref<NSFont> font = NSFont::fontWithName("Lucida Grande"_ns, 15);
    ASSERT_TRUE(font);
    auto attributes = makeRef<NSMutableDictionary>();
    attributes->setObject(font, NSFontAttributeName);
    const CGFloat textWidth = KRStringSizeWithAttributes("Faces: 12 photos left"_ns, attributes.get()).width;
    EXPECT_EQ(note->frame().size.width, std::trunc(textWidth + 40)) << "the text's width and the margins";
    EXPECT_EQ(note->frame().size.height,
              std::trunc(-font->descender() + font->ascender() + 3 + font->xHeight() + 2));
    EXPECT_EQ(note->level(), 3);
    wait(0.99);
    EXPECT_EQ(note->alphaValue(), 1) << "held for a second";
    wait(0.011);
    EXPECT_LT(note->alphaValue(), 1) << "fading";
    for (int step = 0; step < 20 && KRCurrentActionIndicator(); ++step)
        wait(0.02);
    EXPECT_EQ(KRCurrentActionIndicator(), nullptr) << "faded away";

    std::thread([&] { faces->screenNote("From the worker"_ns); }).join();
    EXPECT_EQ(KRCurrentActionIndicator(), nullptr) << "not shown off the main thread";
    wait(0.01);
    EXPECT_NE(KRCurrentActionIndicator(), nullptr);
    KRCloseActionIndicator();
    faces->screenNote(nullptr);
    EXPECT_EQ(KRCurrentActionIndicator(), nullptr);
}

// The program installs the photo views' magnifier as the one the modes open;
// an emptied magnifier slot is found.
TEST(ServiceSlotsTest, TheProgramInstallsTheMagnifier)
{
    KRInstallAppServices();
    ASSERT_NE(KRMagnifierHost::magnifier(), nullptr);
    EXPECT_EQ(KRMagnifierHost::magnifier(), static_cast<KRMagnifierHost *>(KRMagnifierController::magnifier()));
    KRMagnifierHost::setShared(nullptr);
    EXPECT_EQ(KRMiswiredServiceSlots(), std::vector<std::string>{"Magnifier: left unset"});
    KRInstallAppServices();
    EXPECT_TRUE(KRMiswiredServiceSlots().empty());
}

// The photo model's publishing services are the plug-in manager's: a
// service's number in the face store comes through them by its key; an
// emptied slot is found.
TEST(ServiceSlotsTest, TheProgramInstallsThePublishingServices)
{
    KRInstallAppServices();
    EXPECT_NE(dynamic_cast<PublishPluginServices *>(&KRPublishingServices::shared()), nullptr);
    EXPECT_EQ(KRPublishingServices::shared().externalServiceKeyForService(id(NSSTR("KRHPublishServiceFlickr"))), 2);
    EXPECT_EQ(KRPublishingServices::shared().externalServiceKeyForService(id(NSSTR("KRHPublishServiceCumulo"))), 0);
    EXPECT_EQ(KRPublishingServices::shared().externalServiceKeyForService(nullptr), 0);
    KRPublishingServices::setShared(nullptr);
    EXPECT_EQ(KRMiswiredServiceSlots(), std::vector<std::string>{"Publishing services: left unset"});
    KRInstallAppServices();
    EXPECT_TRUE(KRMiswiredServiceSlots().empty());
}

// The albums' publishing services and the publishing host they ask of the
// program's windows are the program's; an emptied slot of either is found.
TEST(ServiceSlotsTest, TheProgramInstallsTheAlbumsPublishingServicesAndTheirHost)
{
    KRInstallAppServices();
    EXPECT_EQ(&AlbumPublishing(), static_cast<AlbumPublishServices *>(&PublishAlbumServices::shared()));
    EXPECT_NE(dynamic_cast<ProgramPublishHost *>(PublishInstalledHost()), nullptr);
    AlbumSetPublishServices(nullptr);
    PublishSetHost(nullptr);
    EXPECT_EQ(KRMiswiredServiceSlots(),
              (std::vector<std::string>{"Publishing host: left unset", "Album publishing services: left unset"}));
    KRInstallAppServices();
    EXPECT_TRUE(KRMiswiredServiceSlots().empty());
}

// The program installs the people views' host: the magnifier's people mode
// gets the define-people overlay, which names faces in the completion menu;
// an emptied slot is found.
TEST(ServiceSlotsTest, TheProgramInstallsThePeopleViewsHost)
{
    KRInstallAppServices();
    PeopleViewHost *host = PeopleViewHost::shared();
    ASSERT_NE(host, nullptr);
    Ref<NSView> view = host->makeDefinePeopleView(NSMakeRect(0, 0, 400, 300));
    ASSERT_TRUE(view);
    EXPECT_NE(dynamic_cast<KRDefinePeopleView *>(view.get()), nullptr);
    EXPECT_NE(host->overlayOfView(view.get()), nullptr);
    EXPECT_EQ(host->overlayOfView(makeRef<NSView>(NSMakeRect(0, 0, 1, 1)).get()), nullptr);
    EXPECT_TRUE(PeopleOverlayHost::shared()->completionMenus()) << "the program's overlays name faces in the menu";
    PeopleViewHost::setShared(nullptr);
    EXPECT_EQ(KRMiswiredServiceSlots(), std::vector<std::string>{"People views host: left unset"});
    KRInstallAppServices();
    EXPECT_TRUE(KRMiswiredServiceSlots().empty());
}

// The program gives the define-people overlay the icons of the outside
// services through the publishing plug-ins: it ships none for the two face
// services, so their faces carry no icon; an emptied slot is found.
TEST(ServiceSlotsTest, TheProgramAnswersTheOutsideServiceIconsFromItsPlugIns)
{
    KRInstallAppServices();
    EXPECT_NE(dynamic_cast<ProgramFaceServiceIcons *>(&KRFaceServiceIcons::shared()), nullptr);
    EXPECT_FALSE(KRFaceServiceIcons::shared().iconForServiceKey(NewFaceDetector::serviceKeyForExternalService(1)));
    EXPECT_FALSE(KRFaceServiceIcons::shared().iconForServiceKey(NewFaceDetector::serviceKeyForExternalService(2)));
    EXPECT_FALSE(KRFaceServiceIcons::shared().iconForServiceKey(nullptr));
    EXPECT_FALSE(KRFaceServiceIcons::shared().iconForServiceKey(""_ns));
    KRFaceServiceIcons::setShared(nullptr);
    EXPECT_EQ(KRMiswiredServiceSlots(), std::vector<std::string>{"People outside-service icons: left unset"});
    KRInstallAppServices();
    EXPECT_TRUE(KRMiswiredServiceSlots().empty());
}

// The photo browser's Places filter bar, made as the browser makes it: the
// place criterion found by its class name in the program, with its place
// browser as the strip's view, 200 points high.
TEST(ServiceSlotsTest, TheProgramsPlacesFilterBarHasItsPlaceCriterion)
{
    KRInstallAppServices();
    NSClass *place = NSClassFromString("PlaceFilterCriteriaModel");
    ASSERT_NE(place, nullptr);
    std::vector<NSClass *> criteria{place};
    auto bar = FilterController::initWithCurrentAlbum(nullptr, nullptr, &criteria);
    ASSERT_EQ(bar->filterCriteriaKeys().size(), 1u);
    EXPECT_EQ(bar->activeCriteriaViewKey()->UTF8String(), "PlaceFilterCriteriaKey");
    ASSERT_NE(bar->activeView(), nullptr);
    EXPECT_STREQ(bar->activeView()->getClass()->name().c_str(), "PlaceFilterCriteriaView");
    EXPECT_EQ(bar->activeView()->frame().size.height, 200);
    auto owner = makeRef<NSView>(NSMakeRect(0, 0, 800, 600));
    auto holder = makeRef<NSView>(NSMakeRect(0, 0, 800, 600));
    holder->addSubview(owner);
    ASSERT_TRUE(bar->installAboveView(owner.get()));
    EXPECT_EQ(owner->superview(), bar->splitView());
    bar->uninstall();
    EXPECT_EQ(owner->superview(), holder.get());
}
