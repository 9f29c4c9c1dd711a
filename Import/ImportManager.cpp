#include "Import/ImportManager.h"
#include "Utils/PermissionUtils.h"
#include "model/KRPhotoList.h"

#include "DB/DBAlert.h"
#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "Import/ImportLoad.h"
#include "Utils/StringUtil.h"
#include "images/QTUtils.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <unistd.h>

namespace {

bool folderIsAccessible(const std::string &path) {
    return LibraryFolderIsAccessible(NSString::stringWithUTF8String(path));
}

std::string libraryFolder(const Ref<NSString> &root, const char *key) {
    auto name = StringUtil::stringFromTable("ImageDB"_ns, NSString::stringWithUTF8String(key));
    return name ? root->stringByAppendingPathComponent(name)->UTF8String() : std::string();
}

bool present(const std::string &path) { return !path.empty() && kr::fs::exists(path); }

}  // namespace

ImportManager::ImportManager() {
    NSNotificationCenter::defaultCenter()->addObserverForName(
        "ICImportStarted"_ns, nullptr, [this](NSNotification *note) { _importStartNotification(note); });
    NSNotificationCenter::defaultCenter()->addObserverForName("ICPostImport"_ns, nullptr,
                                                              [this](NSNotification *) { _importComplete(); });
}

ImportManager &ImportManager::sharedImportManager() {
    static ImportManager *shared = new ImportManager();  // lives for the whole run
    return *shared;
}

bool ImportManager::checkLibraryForImport(ImageDB *db) {
    auto root = db ? db->root() : nullptr;
    bool ok = root && folderIsAccessible(root->UTF8String());
    if (ok) {
        const std::string originals = libraryFolder(root, "IDBOriginalDirectory");
        const std::string data = libraryFolder(root, "IDBDataFolderName");
        const std::string modified = libraryFolder(root, "IDBModifiedFolderName");
        const std::string noindex = root->UTF8String() + "/Data.noindex";
        ok = (!present(originals) || folderIsAccessible(originals)) &&
             (!present(data) || folderIsAccessible(data) || !present(noindex) || folderIsAccessible(noindex)) &&
             (!present(modified) || folderIsAccessible(modified));
    }
    if (!ok) DBRunAlert("ICLibraryPermissionsError", "ICLibraryPermissionsSolution", {"OK"});
    return ok;
}

bool ImportManager::_checkDiskSpaceForDB(ImageDB *db, bool copy) {
    return db && db->root() && ImportCheckDiskSpaceAtPath(db->root(), copy);
}

void ImportManager::userImportFilesToDB(ImageDB *db) {
    auto panel = NSOpenPanel::openPanel();
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseDirectories(true);
    panel->setTitle(DBLocalizedString("ImportImagesTitle"_ns));
    panel->setPrompt(DBLocalizedString("ICStartImport"_ns));
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults().get();
    Ref<NSString> start = defaults->stringForKey("ImportLocation"_ns);
    if (panel->runModalForDirectory(start, nullptr, QTUtils::supportedExtensions()) != NSOKButton) return;
    if (Ref<NSString> folder = panel->directory()) {
        defaults->setObject(folder, "ImportLocation"_ns);
        defaults->synchronize();
    }
    importFiles(panel->filenames(), db, nullptr, false, false, false, 0, false);
}

void ImportManager::importFiles(const Ref<NSArray> &paths, ImageDB *db, DBAlbum *album, bool forceCopy,
                                bool deleteSource, bool albumDeleteOnCancel, int reference, bool allowLibraryImport) {
    if (!admitsFileImport()) return;
    const bool copy = forceCopy || !NSUserDefaults::standardUserDefaults()->boolForKey("ImportAsLinks"_ns);
    if (!_checkDiskSpaceForDB(db, copy)) {
        if (db) db->importCanceled(reference);
        return;
    }
    Ref<ImportSession2> session = newSession(db, album, copy);
    session->setAllowLibraryImport(allowLibraryImport);
    session->setDeleteAlbumOnCancel(albumDeleteOnCancel);
    session->setAvoidGlobalFileCache(true);
    session->setDeleteSource(deleteSource);
    session->setReference(reference);
    startOrQueue({session, paths, nullptr, nullptr, nullptr, nullptr, nullptr});
}

void ImportManager::importPhotos(const KRPhotoList *photos, ImageDB *db, DBAlbum *album, bool avoidGlobalFileCache) {
    if (!admitsFileImport() || !photos || !_checkDiskSpaceForDB(db, true)) return;
    Ref<ImportSession2> session = newSession(db, album, true);
    session->setAvoidGlobalFileCache(avoidGlobalFileCache);
    session->setDeleteSource(false);
    startOrQueue({session, nullptr, std::make_shared<KRPhotoList>(photos, 0, -1), nullptr, nullptr, nullptr, nullptr});
}

// The session of a disc's or a device's photos, or none when no such import
// may start now.
Ref<ImportSession2> ImportManager::deviceSession(Album *album, ImageDB *db, const KRPhotoList *photos,
                                                 NSObject *referenceObj, DBAlbum *toAlbum, bool deleteAlbumOnCancel,
                                                 const Ref<NSString> &eventName, const Ref<NSString> &eventDesc) {
    if (!admitsDeviceImport() || !album || !photos || !_checkDiskSpaceForDB(db, true)) return nullptr;
    Ref<ImportSession2> session = newSession(db, toAlbum, true);
    session->setDeleteAlbumOnCancel(deleteAlbumOnCancel);
    session->setReferenceObj(referenceObj);
    session->setEventName(eventName);
    session->setEventDesc(eventDesc);
    return session;
}

void ImportManager::importFromPhotoCDAlbum(Album *album, ImageDB *db, const KRPhotoList *photos,
                                           NSObject *referenceObj, DBAlbum *toAlbum, bool deleteAlbumOnCancel,
                                           const Ref<NSString> &eventName, const Ref<NSString> &eventDesc) {
    Ref<ImportSession2> session =
        deviceSession(album, db, photos, referenceObj, toAlbum, deleteAlbumOnCancel, eventName, eventDesc);
    if (!session) return;
    startOrQueue({session, nullptr, std::make_shared<KRPhotoList>(photos, 0, -1), album, album->self(), nullptr, nullptr});
}

void ImportManager::importFromCameraAlbum(Album *album, ImageDB *db, const KRPhotoList *photos, bool,
                                          NSObject *referenceObj, DBAlbum *toAlbum, bool deleteAlbumOnCancel,
                                          const Ref<NSString> &eventName, const Ref<NSString> &eventDesc) {
    Ref<ImportSession2> session =
        deviceSession(album, db, photos, referenceObj, toAlbum, deleteAlbumOnCancel, eventName, eventDesc);
    if (!session) return;
    session->setForceAllPhotos(true);
    startOrQueue({session, nullptr, std::make_shared<KRPhotoList>(photos, 0, -1), nullptr, nullptr, album, album->self()});
}

// Device imports wait for no file or photo import.
bool ImportManager::admitsDeviceImport() {
    if (!mCurrentSession || mCurrentSession->isDeviceImport()) return true;
    DBRunAlert("ImportInProgressTitle", "ErrorWaitForImport", {"OK"});
    return false;
}

// File and photo imports wait for no device import.
bool ImportManager::admitsFileImport() {
    if (!mCurrentSession || !mCurrentSession->isDeviceImport()) return true;
    DBRunAlert("ImportInProgressTitle", "ErrorWaitForImport", {"OK"});
    return false;
}

Ref<ImportSession2> ImportManager::newSession(ImageDB *db, DBAlbum *album, bool copy) {
    auto session = makeRef<ImportSession2>();
    session->initWithDB(db, album);
    session->setRootPath(db->root());
    session->setCopyToLibrary(copy);
    session->setAutoRotate(true);
    return session;
}

bool ImportManager::start(const QueuedImportSession &entry) {
    if (entry.files) return entry.session->importFiles(entry.files, true);
    if (entry.cameraAlbum) return entry.session->importFromCameraAlbum(entry.cameraAlbum, entry.photos.get(), true);
    if (entry.photoCDAlbum) return entry.session->importFromPhotoCDAlbum(entry.photoCDAlbum, entry.photos.get(), true);
    return entry.photos && entry.session->importPhotos(entry.photos.get(), true);
}

void ImportManager::startOrQueue(QueuedImportSession entry) {
    if (mCurrentSession) {
        mImportQueue.push_back(std::move(entry));
        return;
    }
    if (start(entry)) mCurrentSession = entry.session;
    else if (entry.session->db()) entry.session->db()->importCanceled(entry.session->reference());
}

void ImportManager::_importComplete() {
    if (mCurrentSession) mLast = mCurrentSession->outcome();
    mCurrentSession = nullptr;
    while (!mImportQueue.empty() && !mCurrentSession) {
        QueuedImportSession next = std::move(mImportQueue.front());
        mImportQueue.pop_front();
        if (start(next)) mCurrentSession = next.session;
        else if (next.session->db()) next.session->db()->importCanceled(next.session->reference());
    }
}

bool ImportManager::waitUntilIdle(double timeout) {
    return NSRunLoop::runUntil([this] { return !importIsRunning(); }, timeout);
}
