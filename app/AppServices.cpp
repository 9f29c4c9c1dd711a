#include "app/AppServices.h"
#include "app/ProgramBookAdjustments.h"
#include "app/ProgramBookHost.h"
#include "app/ProgramBookPreviews.h"
#include "app/ProgramBookGenerators.h"
#include "app/ProgramBookPrinters.h"
#include "app/ProgramInterfaceServices.h"
#include "Book/Project/KRBookProjectFactory.h"
#include "Book/Elements/KRMapRegion.h"
#include "images/ThumbCacheStats.h"
#include "app/ProgramSharing.h"

#include "Browser/views/KRMagnifierController.h"
#include "People/overlay/KRDefinePeopleView.h"
#include "DB/DBServices.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "FaceDetection/FaceSensing/FaceSensing.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationServices.h"
#include "Import/ICGphotoBackend.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportArchiveController.h"
#include "Import/ImportManager.h"
#include "Import/ImportServices.h"
#include "Import/Views/ImportMapPanel.h"
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"
#include "SlideShow/KRBookSlideshows.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "SlideShow/KRXylaraSlideshow.h"
#include "SlideShow/TransitionManager.h"
#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Browser/KREventView.h"
#include "Browser/views/BurnInfo.h"
#include "Album/AlbumMgr.h"
#include "Album/RotationAlbum.h"
#include "Backup/LibraryBackup.h"
#include "Backup/LibraryCommit.h"
#include "images/ImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "Upgrade/ArchiveDocument.h"
#include "Upgrade/KRLibraryScanner.h"
#include "ui/search/KRHProgressIndicator.h"
#include "Utils/KHttpKit.h"
#include "Utils/PermissionUtils.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "app/AlbumFaceSource.h"
#include "app/AppController.h"
#include "app/ExportAlbumCopies.h"
#include "app/Kestro8UpgradeController.h"
#include "app/OnscreenAlbumHost.h"
#include "app/ProgramHosts.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Archive/window/ArchiveController.h"
#include "Archive/window/DRDevice.h"
#include "app/ArchiveDocController.h"
#include "app/ProgramExport.h"
#include "app/ProgramMail.h"
#include "Publish/KRHUpdateServices.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "app/ProgramAuxVideo.h"
#include "app/ProgramSlideshowDocuments.h"
#include "app/ProgramWindowServices.h"
#include "app/ProgramPrintProduct.h"
#include "Publish/Albums/PublishAlbumKinds.h"
#include "Publish/Albums/PublishAlbumServices.h"
#include "app/ProgramPublishHost.h"
#include "Publish/Albums/PublishPluginServices.h"
#include "app/ProgramFaceServiceIcons.h"
#include "Publish/Plugins/KRHFeedService.h"
#include "Publish/Plugins/KRHGalleryService.h"
#include "Publish/KRHUnpublishOperation.h"
#include "app/SessionBusNotices.h"
#include "Publish/TBPublishPhotoShare.h"
#include "app/ProgramLayoutLoader.h"
#include "app/ProgramSearchHost.h"
#include "platform/AppKit/NSAlert.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The store's progress goes to the upgrade window.
class UpgradeWindowProgress : public DBUpgradeProgress {
public:
    void setProgressStateWithText(const Ref<NSString> &text, double value) override
    {
        Kestro8UpgradeController::sharedInstance()->setProgressStateWithText(text, float(value));
    }
    void keepResponsive() override { Kestro8UpgradeController::sharedInstance()->keepResponsive(); }
};

// The tool that repairs permissions with administrator rights: krtool beside
// the program's own build, run as "krtool repair-permissions ROOT".
std::string repairToolPath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "krtool";
    std::string path(self, size_t(n));
    path.resize(path.rfind('/'));           // .../app
    path.resize(path.rfind('/'));           // the build folder
    return path + "/tools/krtool/krtool";
}

class LibraryPermissionCheck : public DBPermissionCheck {
public:
    bool checkLibraryFolder(const Ref<NSString> &root) override
    {
        if (CheckLibraryPermissions(root, false, nullptr))
            return true;
        const NSInteger answer = NSRunAlertPanel(StringUtil::localizedString("DBLibraryUpgradeBadPermissions"_ns), ""_ns,
                                                 StringUtil::localizedString("Repair"_ns),
                                                 StringUtil::localizedString("Quit"_ns), nullptr);
        if (answer != NSAlertDefaultReturn)
            return false;
        const std::string tool = repairToolPath();
        const int status =
            RunRepairToolWithPrivileges(tool.c_str(), {"repair-permissions", root->fileSystemRepresentation()});
        if (status == 0)
            return true;
        // Without a way to run it here, the alert names the command to run.
        NSRunAlertPanel(StringUtil::localizedString("DBLibraryUpgradeBadPermissionsError"_ns),
                        NSString::stringWithFormat("pkexec %s repair-permissions %@"_ns, tool.c_str(), root),
                        StringUtil::localizedString("OK"_ns), nullptr, nullptr);
        return false;
    }
};

// The backup of one store, and the threads working with it right now. Once
// its store goes, no new work starts; the store's teardown waits for the
// work of other threads to end.
struct StoreBackup;

class StoreBackupUse {
public:
    explicit StoreBackupUse(StoreBackup &backup);
    ~StoreBackupUse();
    StoreBackupUse(const StoreBackupUse &) = delete;
    StoreBackupUse &operator=(const StoreBackupUse &) = delete;
    explicit operator bool() const { return mIn; }

private:
    StoreBackup &mBackup;
    bool mIn = false;
};

// The metadata backup of one store, calling it back.
class StoreBackupHost : public BackupHost {
public:
    explicit StoreBackupHost(ImageDB *db) : mDB(db) {}
    void setOwner(std::weak_ptr<StoreBackup> owner) { mOwner = std::move(owner); }
    SqDB *sqDB() override { return mDB->sqDB(); }
    // Until the commit the databases, and so the backup, are in the upgrade's
    // own folder: nothing is written into the library before it. After the
    // commit the backup stays there until the finishing steps move it in.
    Ref<NSString> root() override { return LibraryCommit::metadataBackupRoot(mDB->sqDB(), mDB->root()); }
    Ref<NSString> libraryRoot() override { return mDB->root(); }
    BackupFaceEngine *faceEngine() override { return FaceBackupEngineOfStore(mDB); }
    void beginTransaction() override { mDB->beginTransaction(false); }
    void endTransaction() override { mDB->endTransaction(); }
    bool isWriteTransactionThread() override { return mDB->isWriteTransactionThread(); }
    bool highPriorityWaiting() override { return mDB->highPriorityThreadWaiting(); }
    bool quitWithoutWrite() override { return mDB->quitWithoutWrite(); }
    bool isTemporaryLibrary() override { return mDB->isTemporary(); }
    bool isLoading() override { return mDB->isLoading(); }
    bool logPeriodicSaving() override { return mDB->logPeriodicSaving(); }
    bool photoExists(uint32_t key) override { return mDB->photoForKey(key) != nullptr; }
    std::string photoOriginalPath(uint32_t key) override
    {
        KRPhotoInfo *photo = mDB->photoForKey(key);
        Ref<NSString> path = photo ? photo->originalPath(true, kKRPathRaw) : nullptr;
        return path ? path->fileSystemRepresentation() : std::string();
    }
    Ref<NSData> metaDataForKey(const Ref<NSString> &key) override
    {
        return kr_cast<NSData>(mDB->getMetaDataForKey(key));
    }
    void setMetaData(const Ref<NSData> &value, const Ref<NSString> &key) override { mDB->setMetaData(value, key); }
    // The wait sheet of a backup that must finish is the upgrade window's
    // progress: the upgrade cannot be cancelled.
    void openWaitSheet(const Ref<NSString> &primaryKey, const Ref<NSString> &, const Ref<NSString> &,
                       unsigned total) override
    {
        mTotal = total;
        mDone = 0;
        if (auto progress = DBUpgradeWindow())
            progress->setProgressStateWithText(StringUtil::localizedString(primaryKey), 0.0);
    }
    bool advanceWaitSheet() override
    {
        if (auto progress = DBUpgradeWindow()) {
            progress->setProgressStateWithText(nullptr, mTotal ? double(++mDone) / mTotal : 1.0);
            progress->keepResponsive();
        }
        return false;
    }
    // Work sent from another thread runs only while the store lives.
    void performOnMainThread(std::function<void()> work) override;
    void setLaunchSucceeded() override
    {
        if (AppController *controller = AppController::controller())
            controller->setLaunchSucceeded();
    }

private:
    ImageDB *mDB;
    std::weak_ptr<StoreBackup> mOwner;
    unsigned mTotal = 0, mDone = 0;
};

struct StoreBackup {
    explicit StoreBackup(ImageDB *db) : host(db), backup(&host) {}
    // The store went away: no work starts any more, and the work of other
    // threads has ended.
    void close()
    {
        std::unique_lock<std::mutex> hold(lock);
        gone = true;
        const auto self = std::this_thread::get_id();
        idle.wait(hold, [&] { return std::all_of(users.begin(), users.end(), [&](auto id) { return id == self; }); });
    }

    std::mutex lock;
    std::condition_variable idle;
    std::vector<std::thread::id> users;  // one per call working with it
    bool gone = false;
    StoreBackupHost host;
    LibraryBackup backup;
};

StoreBackupUse::StoreBackupUse(StoreBackup &backup) : mBackup(backup)
{
    std::lock_guard<std::mutex> hold(backup.lock);
    if ((mIn = !backup.gone))
        backup.users.push_back(std::this_thread::get_id());
}

StoreBackupUse::~StoreBackupUse()
{
    if (!mIn)
        return;
    std::lock_guard<std::mutex> hold(mBackup.lock);
    mBackup.users.erase(std::find(mBackup.users.begin(), mBackup.users.end(), std::this_thread::get_id()));
    mBackup.idle.notify_all();
}

void StoreBackupHost::performOnMainThread(std::function<void()> work)
{
    if (NSThread::isMainThread())
        return work();
    NSRunLoop::mainRunLoop()->performInModes([owner = mOwner, work = std::move(work)] {
        if (std::shared_ptr<StoreBackup> backup = owner.lock())
            if (StoreBackupUse use(*backup); use)
                work();
    });
}

// The store's backup requests, each store with its own backup, kept until
// the store goes away.
class StoreBackups : public DBBackupHooks {
public:
    void scheduleCompleteBackup(ImageDB *db) override { with(db, &LibraryBackup::scheduleCompleteBackup); }
    // What the store marked joins the backup's sets before they are stored.
    void writeBackupsToDatabase(ImageDB *db) override
    {
        with(db, [db](LibraryBackup &backup) {
            std::set<uint32_t> marked[3];
            if (db->takeNeedingBackup(marked[0], marked[1], marked[2]))
                backup.setGlobalsNeedBackup(true);
            const BackupKind kinds[] = {BackupKind::kPhoto, BackupKind::kEvent, BackupKind::kAlbum};
            for (size_t i = 0; i < 3; ++i)
                for (uint32_t key : marked[i])
                    if (key != 0)
                        backup.mark(kinds[i], key);
            backup.writeBackupInformationToDatabase();
        });
    }
    bool writePhotoBackups(ImageDB *db, const std::vector<uint32_t> &keys) override
    {
        bool ok = true;
        with(db, [&](LibraryBackup &backup) { ok = backup.writePhotoBackups(keys); });
        return ok;
    }
    void removePhotoBackup(ImageDB *db, uint32_t key) override
    {
        with(db, &LibraryBackup::removeBackup, BackupKind::kPhoto, key);
    }
    void removeEventBackup(ImageDB *db, uint32_t key) override
    {
        with(db, &LibraryBackup::removeBackup, BackupKind::kEvent, key);
    }
    void removeAlbumBackup(ImageDB *db, uint32_t key) override
    {
        with(db, &LibraryBackup::removeBackup, BackupKind::kAlbum, key);
    }
    void excludeLibraryWhenRunning(ImageDB *db) override { with(db, &LibraryBackup::excludeLibraryWhenRunning); }
    void scheduleTouchPhotosWithEvent(ImageDB *db, uint32_t eventKey) override
    {
        with(db, &LibraryBackup::scheduleTouchPhotosWithEvent, eventKey);
    }
    void removeOldBackups(ImageDB *db) override { with(db, &LibraryBackup::removeOldBackups); }
    void restoreBackupRuntimeFromDatabase(ImageDB *db) override
    {
        with(db, &LibraryBackup::restoreBackupRuntimeFromDatabase);
    }
    void createBackupDirectoriesIfNeeded(ImageDB *db) override
    {
        with(db, &LibraryBackup::createBackupDirectoriesIfNeeded);
    }
    void backupNow(ImageDB *db, const std::function<void()> &meanwhile) override
    {
        std::function<void()> work = meanwhile;
        with(db, [&work](LibraryBackup &backup) {
            backup.createBackupDirectoriesIfNeeded();
            backup.archive(NSThread::isMainThread(), work);
        });
        if (work)
            work();  // no run took it
    }
    void keywordsNeedBackup(ImageDB *db) override
    {
        with(db, [](LibraryBackup &backup) { backup.setKeywordsNeedBackup(true); });
    }
    // A run of another thread ends first; then the backup goes.
    void storeWillGoAway(ImageDB *db) override
    {
        std::shared_ptr<StoreBackup> backup;
        {
            std::lock_guard<std::mutex> hold(mLock);
            auto it = mBackups.find(db);
            if (it == mBackups.end())
                return;
            backup = std::move(it->second);
            mBackups.erase(it);
        }
        backup->close();
    }

private:
    template <class Request, class... Args>
    void with(ImageDB *db, Request request, Args... args)
    {
        std::shared_ptr<StoreBackup> backup = backupOf(db);
        if (StoreBackupUse use(*backup); use)
            std::invoke(request, backup->backup, args...);
    }
    std::shared_ptr<StoreBackup> backupOf(ImageDB *db)
    {
        std::lock_guard<std::mutex> hold(mLock);
        std::shared_ptr<StoreBackup> &backup = mBackups[db];
        if (!backup) {
            backup = std::make_shared<StoreBackup>(db);
            backup->host.setOwner(backup);
        }
        return backup;
    }
    std::mutex mLock;
    std::map<ImageDB *, std::shared_ptr<StoreBackup>> mBackups;
};

// The store's library scan walks the library's folders.
class FolderScanner : public DBLibraryScanner {
public:
    explicit FolderScanner(ImageDB *db) : mScanner(KRLibraryScanner::initWithDB(db)) {}
    void scanDB() override { mScanner->scanDB(); }

private:
    Ref<KRLibraryScanner> mScanner;
};

// The store's view of the library window's source list: the album layer's
// host answers for its placeholder rows and its library.
class ProgramSourceList : public DBSourceList {
public:
    bool fauxAllEvents() override { return AlbumApp().fauxAllEvents(); }
    bool fauxPeople() override { return AlbumApp().fauxPeople(); }
    bool fauxPlaces() override { return AlbumApp().fauxPlaces(); }
    ImageDB *mainDB() override
    {
        DBDocument *document = AlbumApp().archiveDocument();
        return document ? document->db() : nullptr;
    }
};

// The source list of the front library window (null: none is open).
AlbumViewController *frontSourceList()
{
    ArchiveController *front = ArchiveController::front();
    return front ? kr_cast<AlbumViewController>(front->albumViewController().get()) : nullptr;
}

// The albums' view of the program: the tool has no source list, so the
// sections the album export writes are the main window's default ones, in
// its order. A library document's window is its library window. Without a main window there is no
// main library, no edit view rendering in the background, and
// no volume is watched for libraries: those questions keep their neutral
// answers. A slideshow plays while the player shows one.
class UpgradeAlbumHost : public AlbumAppHost {
public:
    // As the library window's host answers, so that every window of the
    // program sees the launch end at once.
    bool finishedLaunching() override
    {
        ArchiveDocumentWindowHost *host = ArchiveDocumentInstalledWindowHost();
        return host && host->finishedLaunching();
    }
    bool lastLaunchWasSuccessful() override
    {
        AppController *controller = AppController::controller();
        return !controller || controller->lastLaunchWasSuccessful();
    }
    Ref<NSString> bundleVersion() override { return StringUtil::stringWithKey("CFBundleVersion"_ns); }
    // The library of the front library window: the upgrade's own library
    // has none, so it never gets the main library's last-import album or
    // its camera and volume watching.
    DBDocument *archiveDocument() override
    {
        ArchiveController *front = ArchiveController::front();
        return front ? front->document() : nullptr;
    }
    bool slideshowIsPlaying() override { return KRXylaraPlayer::shared().isPlaying(); }
    void addSongToMusicChoices(const Ref<NSString> &path) override
    {
        AppController *controller = AppController::controller();
        if (controller && path) controller->preferenceController()->addSongToMusicChoices(path->UTF8String());
    }
    // The event detail album takes its name from the events it shows.
    void smartNameAlbum(NSObject *album, const Ref<NSObject> &rollKeys) override
    {
        KREventView::smartNameAlbum(kr_cast<Album>(album), kr_cast<KeyMgr>(rollKeys.get()));
    }
    // Script commands go to the front library window.
    void selectAlbum(NSObject *album) override
    {
        if (ArchiveController *front = ArchiveController::front())
            front->selectAlbum(dynamic_cast<DBAlbum *>(album));
    }
    void selectPhotos(const std::vector<KRPhotoInfo *> &photos) override
    {
        if (ArchiveController *front = ArchiveController::front()) {
            front->setSelection(photos);
            front->makeCurrentDisplayFirstResponder();
        }
    }
    void removeAlbum(NSObject *album) override
    {
        if (ArchiveController *front = ArchiveController::front())
            front->removeAlbum(dynamic_cast<Album *>(album));
    }
    Ref<NSObject> doDuplicateAlbum(NSObject *album, bool select) override
    {
        ArchiveController *front = ArchiveController::front();
        return front ? Ref<NSObject>(front->doDuplicateAlbum(dynamic_cast<Album *>(album), select)) : nullptr;
    }
    void setCurrentAlbum(NSObject *album) override
    {
        ArchiveController *front = ArchiveController::front();
        if (DBDocument *document = front ? front->document() : nullptr)
            document->setCurrentAlbum(dynamic_cast<DBAlbum *>(album));
    }
    void doImportScriptCommand(const Ref<NSArray> &paths, NSObject *album, bool forceCopy) override
    {
        auto *target = dynamic_cast<Album *>(album);
        if (auto *db = target ? dynamic_cast<ImageDB *>(target->db()) : nullptr)
            ImportManager::sharedImportManager().importFiles(paths, db, target, forceCopy, false, false, 0, false);
    }
    NSWindow *documentWindow(DBDocument *document) override
    {
        auto *library = dynamic_cast<ArchiveDocument *>(document);
        return library ? library->window() : nullptr;
    }
    void addToTerminateQueue(const id &object, SEL selector) override { KRJoinTerminateQueue(object.get(), selector); }
    void removeFromTerminateQueue(const id &object) override { KRLeaveTerminateQueue(object.get()); }
    void replyToApplicationShouldTerminate(bool ok, const id &object, SEL selector) override
    {
        if (AppController *controller = AppController::controller(); controller && object)
            controller->terminateQueue().replyToApplicationShouldTerminate(ok, object.get(), selector);
    }
    // The Events, People and Places rows of the front library window's
    // source list that stand for their detail albums.
    bool fauxAllEvents() override { return frontSourceList() && frontSourceList()->fauxAllEvents(); }
    bool fauxPeople() override { return frontSourceList() && frontSourceList()->fauxPeople(); }
    bool fauxPlaces() override { return frontSourceList() && frontSourceList()->fauxPlaces(); }
    void setFauxAllEvents(bool on) override
    {
        if (AlbumViewController *list = frontSourceList()) list->setFauxAllEvents(on);
    }
    void setFauxPeople(bool on) override
    {
        if (AlbumViewController *list = frontSourceList()) list->setFauxPeople(on);
    }
    void setFauxPlaces(bool on) override
    {
        if (AlbumViewController *list = frontSourceList()) list->setFauxPlaces(on);
    }
    // The albums of picture devices are the import subsystem's.
    Ref<NSObject> cameraAlbumForDevice(const id &device) override { return CameraAlbum::cameraAlbumForDevice(device); }
    // An album's row shows its progress with the search kit's indicator,
    // whose stop button sends the album's message.
    Class albumProgressIndicatorClass() override { return KRHProcessIndicator::classObject(); }
    void setProgressCancelMessage(NSProgressIndicator *indicator, const Ref<DVMessage> &message) override
    {
        if (auto *row = dynamic_cast<KRHProgressIndicator *>(indicator))
            row->setCancelMessage(message);
    }
    Ref<NSArray> albumMasksForSections() override
    {
        static const uint64_t kSections[] = {
            kArchiveAlbumGroup | kAllEventsGroup | kPeopleGroup | kPlacesGroup,
            kRollGroup | kPredefinedGroup | kLastImportGroup | kSearchResultsGroup | kImportGroup | kRotationGroup |
                kShelfGroup | kPrinterGroup | kTrashGroup,
            kDPAPGroup | kMountedLibraryGroup | kMountedDiscGroup,
            kSubscriptionGroup,
            kCameraGroup | kPhotoCDGroup,
            kUserCreatedGroup | kEventGroup | kSmartGroup | kFolderGroup,
            kBookGroup,
            kSlideshowGroup,
        };
        auto sections = NSMutableArray::array();
        for (uint64_t mask : kSections)
            sections->addObject(NSDictionary::dictionaryWithObjectsAndKeys(
                NSNumber::numberWithUnsignedLongLong(mask), Ref<NSString>(AMSectionEntryGroupMaskKey)));
        return sections;
    }
};

// The rotation queue's work: a photo's pending rotation is written into its
// thumbnail (or current image) by the photo's own thumbnail job.
class PhotoRotationWorker : public RotationAlbumWorker {
public:
    bool updateThumbnailRotation(KRPhotoInfo *photo, bool asynchronous) override
    {
        return photo && photo->commitRotation(asynchronous);
    }
};

// The album export files of an upgraded library, written beside its new
// databases.
class UpgradeAlbumFiles : public DBUpgradeSteps {
public:
    bool writeBesideNewDatabases(DBDocument *document, const Ref<NSString> &folder) override
    {
        return AlbumMgr::writeExportFilesNow(document, folder);
    }
    // Places asked for while the albums were read come in before the checks
    // and the backup. Longer than one request's own time-out without an
    // answer, the rest are asked again when the library next opens.
    void finishBackgroundWork(DBDocument *document) override
    {
        if (!PreferenceKeys::reverseGeocodeAllowedToProceed() || !document->db())
            return;
        AsyncLocationLookupMgr::sharedManager()->waitForLookups(document->db(), 35.0, [] {
            if (auto progress = DBUpgradeWindow())
                progress->keepResponsive();
        });
    }
};

// Files a converted library waits to import (its recovered photos, its
// automatic-import folder): they come in once the finishing steps have made
// the library whole, through the library opened afresh.
struct WaitingImport {
    Ref<NSMutableArray> paths;
    int reference = 0;
    Ref<NSString> recoveredFolder;
};
WaitingImport gWaitingImport;

// The library document's part of the road: read, convert and commit.
bool convertLibrary(const Ref<NSString> &root)
{
    gUpgradeLibraryLoaded = false;
    gWaitingImport = WaitingImport();
    auto document = makeRef<ArchiveDocument>();
    const bool read = document->initializeForUpgradeFromPath(root);
    const bool converted = read && gUpgradeLibraryLoaded.load();
    if (ImageDB *db = converted ? document->db() : nullptr; db && db->postUnarchiveImportPhotos())
        gWaitingImport = {db->postUnarchiveImportPhotos(), db->postUnarchiveImportReference(),
                          db->postRecoveryImportDir()};
    document->close();
    return converted;
}

void importWaitingFiles(const Ref<NSString> &root)
{
    WaitingImport waiting = std::exchange(gWaitingImport, WaitingImport());
    if (!waiting.paths || waiting.paths->count() == 0)
        return;
    auto document = makeRef<DBDocument>();
    if (document->setRoot(root, false) && document->db()) {
        document->db()->setPostUnarchiveImport(waiting.paths, waiting.reference, waiting.recoveredFolder);
        document->db()->finishUpgrade();
        // The import runs on threads of its own; this thread serves it (its
        // commit, its questions) until it has ended.
        NSRunLoop::runUntil([] { return !DBSharedImportManager() || !DBSharedImportManager()->importIsRunning(); });
    }
    document->close();
}

}  // namespace

namespace {

// The burn placard's drives: the system's disc drives.
class ProgramBurners : public KRBurnerSource {
public:
    std::vector<KRBurnerState> burners() override {
        std::vector<KRBurnerState> states;
        for (const std::shared_ptr<DRDevice> &d : DRDevice::devices()) {
            KRBurnerState state;
            state.path = d->path();
            state.hasMedia = d->hasMedia();
            state.mediaIsBlank = state.hasMedia && d->mediaIsBlank();
            states.push_back(state);
        }
        return states;
    }
};

// The face data purge's library and new start: the application
// controller's main library and its relaunch.
class ProgramFaceRelauncher : public FaceRelauncher {
public:
    NewFaceDetector *mainLibraryFaceStore() override
    {
        AppController *controller = AppController::controller();
        return controller ? controller->libraryFaceStore() : nullptr;
    }
    void relaunch(const Ref<NSString> &libraryRoot) override
    {
        if (AppController *controller = AppController::controller())
            controller->relaunch(libraryRoot);
    }
};

}  // namespace

void KRInstallAppServices()
{
    static UpgradeWindowProgress progress;
    static LibraryPermissionCheck permissions;
    static StoreBackups backups;
    static UpgradeAlbumFiles albumFiles;
    static UpgradeAlbumHost albumHost;
    static ProgramPublishHost publishHost;
    static ProgramSourceList sourceList;
    static PhotoRotationWorker rotationWorker;
    static StoreAlbumFaceSource albumFaces;
    static ProgramAlertBackend alerts;
    static ProgramApplicationDelegate application;
    static ProgramImageHost imageHost;
    static ProgramApplicationServices applicationServices;
    static OnscreenAlbumHost onscreenAlbums;
    static ExportAlbumCopies exportAlbums;
    static ProgramLibraryFinderHost libraryFinderHost;
    static ProgramMailHost mailHost;
    static ProgramExportDocumentHost exportDocumentHost;
    static ProgramPrintDataHint printDataHint;
    static ProgramArchiveWindowHost libraryWindowHost;
    static ProgramArchiveApplication archiveApplication;
    static ProgramArchiveModes archiveModes;
    static ProgramSearchHost searchHost;
    static ProgramPreferenceHost preferenceHost;
    static ProgramLayoutLoader layoutLoader;
    static ProgramHUDHost hudHost;
    static ProgramFaceScreenNotes faceNotes;
    static ProgramFaceRelauncher faceRelauncher;
    static ProgramBookHost bookHost;
    static KRBookProjectFactory bookProjects;
    static ProgramBookAdjustmentPanel bookAdjustments;
    static ProgramBookGenerators bookGenerators;
    static ProgramBookPrinters bookPrinters;
    static ProgramBookPreviews bookPreviews;
    static ProgramBurners burners;
    KRInstallImageServices();
    TransitionManager::installSlideshowSettingsServices();
    KRXylaraSlideshow::installAlbumSlideshowEngine();
    KROnscreenAlbumHost::setShared(&onscreenAlbums);
    PreferenceHost::install(&preferenceHost);
    KRLayoutLoader::install(&layoutLoader);
    HUDHost::install(&hudHost);
    KRMagnifierHost::setShared(KRMagnifierController::magnifier());
    PeopleOverlayHost::shared()->setCompletionMenus(true);
    PeopleViewHost::setShared(PeopleOverlayHost::shared());
    KRSetBurnerSource(&burners);
    ImageHost::setShared(&imageHost);
    KRApplicationServices::setShared(&applicationServices);
    BookHost::setShared(&bookHost);
    BookProjectFactory::setShared(&bookProjects);
    BookAdjustmentPanel::setShared(&bookAdjustments);
    BookGenerators::setShared(&bookGenerators);
    BookPrinters::setShared(&bookPrinters);
    BookPreviewControllers::setShared(&bookPreviews);
    BookSlideshows::setShared(&KRBookSlideshows::shared());
    BookMapSetRegions(&KRMapRegionRegistry::shared());
    DBApplication::setDelegate(&application);
    DBSetAlertBackend(&alerts);
    FaceDetectionInstall();
    FaceSensingInstall();
    FaceSetScreenNotes(&faceNotes);
    FaceSetRelauncher(&faceRelauncher);
    AlbumMgr::installStoreFactories();
    // The album kinds of web publishing, which the albums read by name.
    PublishRegisterAlbumClasses();
    AlbumSetAppHost(&albumHost);
    DBSetSourceList(&sourceList);
    AlbumSetPublishServices(&PublishAlbumServices::shared());
    PublishSetHost(&publishHost);
    DBSetPhotoShareFactory(TBMakePhotoShare);
    KRHInstallUpdateServices();
    // Other programs of the session hear of albums removed from the gallery.
    KRHSetDistributedNotificationPoster(SessionBusPostNotice);
    // The built-in feed and gallery plug-ins' classes, which their bundles in the resources name.
    KRHFeedServiceClass();
    KRHGalleryServiceClass();
    PublishPluginServices::install();
    ProgramFaceServiceIcons::install();
    KRSetNetDiagnosticsHandler([] { PublishAlbumServices::shared().showNetDiagnostics(); });
    RotationAlbumSetWorker(&rotationWorker);
    AlbumSetFaceSource(&albumFaces);
    LocationServices::install();
    DBSetUpgradeProgress(&progress);
    DBSetBackupHooks(&backups);
    DBSetImportManager(&ImportManager::sharedImportManager());
    // Photos duplicated inside a library take their faces along.
    ImportManager::setFaceDuplicator([](const KRPhotoList &sources, const KRPhotoList &copies) {
        KRPhotoInfo *first = sources.count() > 0 ? sources.photoAtIndex(0) : nullptr;
        auto *db = first ? dynamic_cast<ImageDB *>(first->database()) : nullptr;
        auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
        if (faces && faces->detector()) faces->detector()->duplicatePhotos(&sources, &copies);
    });
    ImportInstallServices();
    // A device import shows its album in the library's window.
    ImportSetArchiveControllerFinder([](ImageDB *db) -> ImportArchiveController * {
        auto *document = dynamic_cast<ArchiveDocument *>(db->document());
        return document ? dynamic_cast<ImportArchiveController *>(document->controller()) : nullptr;
    });
    // The import area's map panel shows the places' map with its overlay.
    ImportSetMapMaker([](NSRect frame) {
        auto map = makeRef<GoogleMapWebView>(frame, nullptr);
        auto overlay = makeRef<LocationMapOverlay>(frame);
        overlay->setMapView(map.get());
        return ImportMapViews{map, overlay};
    });
    ICObject::setPlatformCalls(ICGphotoBackend::shared().calls());
    DBSetPermissionCheck(&permissions);
    DBSetUpgradeSteps(&albumFiles);
    DBSetExportAlbums(&exportAlbums);
    DBSetLibraryScannerFactory([](ImageDB *db) { return std::make_unique<FolderScanner>(db); });
    KRInstallSharing();
    // Named servers announce themselves over DNS-SD.
    KNetworkServer::setServicePublisher(KNetworkServer::discoveryPublisher());
    // The finishing steps of a commit are the driver's (LibraryCommit::finish).
    ImageDB::setDeferPostCommitFileWorkByDefault(true);
    AppController::setConverter(convertLibrary);
    // The thumbnail cache panel empties the main photo browser's library's cache.
    ThumbCacheSetMainBrowserThumbnails([]() -> ThumbnailManager * {
        AppController *controller = AppController::controller();
        return controller ? controller->mainBrowserThumbnailManager() : nullptr;
    });
    AppController::setAfterUpgrade(importWaitingFiles);
    LibraryFinderSetHost(&libraryFinderHost);
    ArchiveDocumentSetMailHost(&mailHost);
    ExportMgrSetDocumentHost(&exportDocumentHost);
    PrintControllerSetDataHint(&printDataHint);
    ArchiveDocumentSetWindowHost(&libraryWindowHost);
    ArchiveControllerSetApplication(&archiveApplication);
    KRXylaraControllerSetShared(&KRXylaraPlayer::shared());
    ArchiveModes::setShared(&archiveModes);
    ProgramInstallPrintProductReader();
    ProgramInstallAuxVideoMaker();
    ProgramInstallWindowServices();
    ProgramInstallInterfaceServices();
    ProgramInstallSlideshowDocuments();
    SearchHost::setShared(&searchHost);
    LibraryFinder::registerLibraryKind();
}
