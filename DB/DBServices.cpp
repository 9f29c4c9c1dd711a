#include "DB/DBServices.h"

#include "DB/ImageDB.h"

#include <cstdlib>
#include <map>
#include <mutex>

KR_DEFINE_CLASS(DBAlbum, AlbumInterface)

namespace {

struct Services {
    std::mutex lock;
    DBAlbumManagerFactory albumManagerFactory;
    DBKeywordManagerFactory keywordManagerFactory;
    DBFaceDetectorFactory faceDetectorFactory;
    DBPhotoShareFactory photoShareFactory;
    DBImportManager *importManager = nullptr;
    DBBackupHooks *backup = nullptr;
    DBPermissionCheck *permissions = nullptr;
    DBUpgradeProgress *upgradeProgress = nullptr;
    DBUpgradeSteps *upgradeSteps = nullptr;
    DBExportAlbums *exportAlbums = nullptr;
    DBApplicationDelegate *delegate = nullptr;
    DBPlaceCache *places = nullptr;
    DBMainWindowController *mainWindow = nullptr;
    DBSourceList *sourceList = nullptr;
    DBInfoPanel *infoPanel = nullptr;
    DBLibraryScannerFactory scannerFactory;
    DBExitHook exitHook;
    // The built-in store registry.
    std::map<uint32_t, ImageDB *> stores;
    uint32_t nextStoreKey = 1;
};

Services &services() {
    static Services s;
    return s;
}

template <class T>
T get(T Services::*member) {
    std::lock_guard<std::mutex> g(services().lock);
    return services().*member;
}

template <class T>
void set(T Services::*member, T value) {
    std::lock_guard<std::mutex> g(services().lock);
    services().*member = std::move(value);
}

}  // namespace

void DBSetAlbumManagerFactory(DBAlbumManagerFactory f) { set(&Services::albumManagerFactory, std::move(f)); }
std::unique_ptr<DBAlbumManager> DBMakeAlbumManager(DBDocument *document, bool useSpecialAlbums, bool rebuildKeys,
                                                   bool rebuildArchiveAlbum) {
    auto f = get(&Services::albumManagerFactory);
    return f ? f(document, useSpecialAlbums, rebuildKeys, rebuildArchiveAlbum) : nullptr;
}

void DBSetKeywordManagerFactory(DBKeywordManagerFactory f) { set(&Services::keywordManagerFactory, std::move(f)); }

std::unique_ptr<DBKeywordManager> DBMakeBuiltInKeywordManager(ImageDB *db);  // DBKeywordList.cpp

std::unique_ptr<DBKeywordManager> DBMakeKeywordManager(ImageDB *db) {
    auto f = get(&Services::keywordManagerFactory);
    auto manager = f ? f(db) : nullptr;
    return manager ? std::move(manager) : DBMakeBuiltInKeywordManager(db);
}

void DBSetFaceDetectorFactory(DBFaceDetectorFactory f) { set(&Services::faceDetectorFactory, std::move(f)); }
std::unique_ptr<DBFaceDetector> DBMakeFaceDetector(ImageDB *db, const Ref<NSString> &root) {
    auto f = get(&Services::faceDetectorFactory);
    return f ? f(db, root) : nullptr;
}

void DBSetPhotoShareFactory(DBPhotoShareFactory f) { set(&Services::photoShareFactory, std::move(f)); }
std::unique_ptr<TBPhotoShare> DBMakePhotoShare(ImageDB *db) {
    auto f = get(&Services::photoShareFactory);
    return f ? f(db) : nullptr;
}

void TBPhotoShare::savePersistenceDictionary() {
    if (!mContentsDelegate) return;
    Ref<NSDictionary> dictionary = persistenceDictionary();
    Ref<NSDictionary> stored = mContentsDelegate->persistentDictionaryForShare(this);
    // What the library holds already is not written again (nothing stored
    // stands for an empty dictionary), so the library is not marked changed.
    const bool empty = !dictionary || dictionary->count() == 0;
    if (stored ? stored->isEqual(id(dictionary)) : empty) return;
    mContentsDelegate->setPersistentDictionaryForShare(dictionary, this);
}

void DBSetImportManager(DBImportManager *m) { set(&Services::importManager, m); }
DBImportManager *DBSharedImportManager() { return get(&Services::importManager); }
void DBSetBackupHooks(DBBackupHooks *h) { set(&Services::backup, h); }
DBBackupHooks *DBBackup() { return get(&Services::backup); }
void DBSetPermissionCheck(DBPermissionCheck *c) { set(&Services::permissions, c); }
DBPermissionCheck *DBPermissions() { return get(&Services::permissions); }
void DBSetUpgradeProgress(DBUpgradeProgress *p) { set(&Services::upgradeProgress, p); }
DBUpgradeProgress *DBUpgradeWindow() { return get(&Services::upgradeProgress); }
void DBSetUpgradeSteps(DBUpgradeSteps *s) { set(&Services::upgradeSteps, s); }
DBUpgradeSteps *DBUpgradeStepsHook() { return get(&Services::upgradeSteps); }
void DBSetExportAlbums(DBExportAlbums *a) { set(&Services::exportAlbums, a); }
DBExportAlbums *DBExportAlbumsHook() { return get(&Services::exportAlbums); }
void DBSetPlaceCache(DBPlaceCache *c) { set(&Services::places, c); }
DBPlaceCache *DBPlaces() { return get(&Services::places); }
void DBSetMainWindowController(DBMainWindowController *c) { set(&Services::mainWindow, c); }
DBMainWindowController *DBMainWindow() { return get(&Services::mainWindow); }
void DBSetSourceList(DBSourceList *list) { set(&Services::sourceList, list); }
DBSourceList *DBInstalledSourceList() { return get(&Services::sourceList); }
void DBSetInfoPanel(DBInfoPanel *panel) { set(&Services::infoPanel, panel); }
DBInfoPanel *DBInstalledInfoPanel() { return get(&Services::infoPanel); }

void DBSetLibraryScannerFactory(DBLibraryScannerFactory f) { set(&Services::scannerFactory, std::move(f)); }
std::unique_ptr<DBLibraryScanner> DBMakeLibraryScanner(ImageDB *db) {
    auto f = get(&Services::scannerFactory);
    return f ? f(db) : nullptr;
}

// ---- Application -------------------------------------------------------------

void DBApplication::setDelegate(DBApplicationDelegate *d) { set(&Services::delegate, d); }
DBApplicationDelegate *DBApplication::delegate() { return get(&Services::delegate); }

uint32_t DBApplication::addDB(ImageDB *db) {
    if (auto d = delegate()) return d->addDB(db);
    std::lock_guard<std::mutex> g(services().lock);
    uint32_t key = services().nextStoreKey++;
    services().stores[key] = db;
    return key;
}

void DBApplication::removeDB(ImageDB *db) {
    if (auto d = delegate()) return d->removeDB(db);
    std::lock_guard<std::mutex> g(services().lock);
    for (auto it = services().stores.begin(); it != services().stores.end(); ++it)
        if (it->second == db) {
            services().stores.erase(it);
            return;
        }
}

ImageDB *DBApplication::dbWithKey(uint32_t key) {
    if (auto d = delegate()) return d->dbWithKey(key);
    std::lock_guard<std::mutex> g(services().lock);
    auto it = services().stores.find(key);
    return it == services().stores.end() ? nullptr : it->second;
}

void DBApplication::terminate() {
    if (auto d = delegate()) d->terminate();
}

bool DBApplication::lastLaunchWasSuccessful() {
    auto d = delegate();
    return d ? d->lastLaunchWasSuccessful() : true;
}

uint64_t DBApplication::freeSpaceAtPath(const Ref<NSString> &path) {
    auto d = delegate();
    return d ? d->freeSpaceAtPath(path) : 0;
}

DBInstalledFactories DBFactoriesInstalled() {
    std::lock_guard<std::mutex> g(services().lock);
    const Services &s = services();
    DBInstalledFactories f;
    f.albumManager = bool(s.albumManagerFactory);
    f.keywordManager = bool(s.keywordManagerFactory);
    f.faceDetector = bool(s.faceDetectorFactory);
    f.photoShare = bool(s.photoShareFactory);
    f.libraryScanner = bool(s.scannerFactory);
    f.exitHook = bool(s.exitHook);
    return f;
}

void DBSetExitHook(DBExitHook hook) { set(&Services::exitHook, std::move(hook)); }

void DBExitProcess(int status) {
    if (auto hook = get(&Services::exitHook)) hook(status);
    std::exit(status);
}
