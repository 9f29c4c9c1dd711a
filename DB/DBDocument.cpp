#include "DB/DBDocument.h"

#include "Backup/LibraryCommit.h"
#include "DB/DBCommand.h"
#include "DB/DBPanels.h"
#include "Utils/FilePath.h"
#include "Utils/PreferenceKeys.h"
#include "images/ThumbnailManager.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <sys/stat.h>

KR_DEFINE_CLASS(DBDocument, NSDocument)
KR_METHODS(DBDocument) { cls.addMethod("_canTerminate", &DBDocument::_canTerminate); }

DBDocument::~DBDocument() {
    mAlbumMgr.reset();
    for (const Ref<ImageDB> &db : {mDB, mTempDB})
        if (db) {
            db->prepareForRelease();
            db->setDocument(nullptr);  // work still holding the store finds no document
            DBApplication::removeDB(db.get());
        }
}

ImageDB *DBDocument::db() const { return DBApplication::dbWithKey(mDBKey); }
ImageDB *DBDocument::tempDB() const { return DBApplication::dbWithKey(mTempDBKey); }

Ref<ImageDB> DBDocument::newStore(bool isTemporary) { return ImageDB::initWithDocument(this, isTemporary); }

void DBDocument::_setRoot(const Ref<NSString> &root, bool rootHasSpecialAlbums) {
    mRunLoop = NSRunLoop::currentRunLoop();
    mRoot = root;
    setFileName(root);
    mDB = newStore(false);
    mDBKey = DBApplication::addDB(mDB.get());
    mDB->setKey(mDBKey);
    if (rootHasSpecialAlbums) {
        mTempDB = newStore(true);
        mTempDBKey = DBApplication::addDB(mTempDB.get());
        mTempDB->setKey(mTempDBKey);
    }
}

// Temporary stores only: nothing of a library is read or written in the root
// (a temporary store's root is where it is, not a library to load), and the
// folder is never packaged.
void DBDocument::setUpNetworkStores(const Ref<NSString> &root, bool withTempStore) {
    mIsNetworkDocument = true;
    mRunLoop = NSRunLoop::currentRunLoop();
    mRoot = root;
    setFileName(mRoot);
    mDB = newStore(true);
    mDB->_setRoot(mRoot);
    mDBKey = DBApplication::addDB(mDB.get());
    mDB->setKey(mDBKey);
    if (withTempStore) {
        mTempDB = newStore(true);
        mTempDBKey = DBApplication::addDB(mTempDB.get());
        mTempDB->setKey(mTempDBKey);
    }
    mCheckedForPackage = mCheckedForNoIndexDataDirectory = true;
    _makeAlbumMgr();
    DBAlbum *library = mAlbumMgr ? mAlbumMgr->archiveAlbum() : nullptr;
    if (library) _setCurrentAlbum(library, true, false);
}

void DBDocument::initWithDPAPDatabase(DBNetworkDatabase &database) {
    mIsDPAPDocument = mIsMounted = true;
    setUpNetworkStores(
        NSString::stringWithUTF8String(database.tempPath().c_str())->stringByAppendingPathComponent("Library"_ns), false);
}

void DBDocument::setNetworkRoot(const Ref<NSString> &root) { setUpNetworkStores(root, true); }

Ref<NSString> DBDocument::_rootForDPAPDatabase(DBNetworkDatabase &database) const {
    auto name = "KestroDPAP" + database.hostAddress() + "." + std::to_string(database.dmapId());
    return FilePath::temporaryDirectory()->stringByAppendingPathComponent(NSString::stringWithUTF8String(name.c_str()));
}

bool DBDocument::setRoot(const Ref<NSString> &root, bool rootHasSpecialAlbums) {
    _setRoot(root, rootHasSpecialAlbums);
    mDB->setRepairOptions(mRepairOptions);
    bool ok = mDB->setRoot(root);
    if (mTempDB) mTempDB->setRoot(root);
    if (!ok) {
        // Nothing more is made beside the new databases, and what the
        // reading moved goes back.
        if (mDB->moveToSQL()) mDB->abandonConversion();
        return false;  // a library that was not read is not converted or packaged
    }
    mDB->finishRepair();
    auto albums = DBMakeAlbumManager(this, rootHasSpecialAlbums, mDB->libraryRebuild(), mDB->rebuildArchiveAlbum());
    // The face store's worker may already look for the manager, inside a
    // transaction of the library.
    mDB->beginTransaction();
    mAlbumMgr = std::move(albums);
    mDB->endTransaction();
    if (mAlbumMgr) mAlbumMgr->readAlbums(rootHasSpecialAlbums);
    if (mAlbumMgr && mDB->needThumbRegen()) mAlbumMgr->addNeedThumbRegen(mDB->needThumbRegen());
    mWasUpgraded = mDB->wasUpgraded();
    if (mAlbumMgr) mAlbumMgr->postLaunchCleanup();
    if (mDB->moveToSQL()) {
        mDB->setMoveToSQL(false);
        // With the albums read the thumbnail caches can follow the library
        // album's order: they are made on threads of their own meanwhile.
        if (mDB->sqDB()) mDB->startThumbCachesIn(mDB->sqDB()->rootPath());
        mDB->beginWriteTransaction();
        if (mAlbumMgr) ok = mDB->addAlbumsToSqDB(mAlbumMgr->dbAlbums());
        // The face store is made beside the new databases, every photo
        // waiting for detection at the next open.
        if (ok) mDB->faceDetector();
        if (auto backup = DBBackup()) backup->scheduleCompleteBackup(mDB.get());
        mDB->endTransaction();
        if (auto steps = ok && !mIsMounted ? DBUpgradeStepsHook() : nullptr) steps->finishBackgroundWork(this);
        // Nothing of the old library may be lost by the conversion.
        if (ok && !mIsMounted &&
            !mDB->checkConversionBeforeCommit(mAlbumMgr ? mAlbumMgr->oldAlbumTally() : DBAlbumTally{},
                                              mAlbumMgr != nullptr)) {
            mDB->abandonConversion();
            gUpgradeLibraryLoaded = false;
            return false;
        }
        // The backup and the files of the layers above are built beside the
        // new databases and move in with them; those files are written while
        // the backup's threads write its files.
        if (ok && !mIsMounted) {
            auto writeFilesBeside = [this, &ok] {
                if (auto steps = mDB->sqDB() ? DBUpgradeStepsHook() : nullptr)
                    ok = steps->writeBesideNewDatabases(this, NSString::stringWithUTF8String(mDB->sqDB()->rootPath()));
            };
            mDB->backUpMetadataNow(writeFilesBeside);
        }
        if (ok && !mIsMounted) ok = mDB->finishMoveToSQL();
        if (!ok) {
            // Not committed (no new database in the root): the library stays as it was.
            if (!kr::fs::exists(kr::fs::joinPath(mRoot->UTF8String(), LibraryCommit::kMainDatabaseName)))
                mDB->abandonConversion();
            else
                mDB->closeUpgradeThumbCaches();
            gUpgradeLibraryLoaded = false;  // the upgrade driver must not report success
            return false;
        }
        // The package mark, the data folder's link and the library's caches
        // belong to the finishing steps after the commit (LibraryCommit::finish),
        // which also move the caches built from the images in: nothing of them
        // is written or emptied here.
        mCheckedForPackage = mCheckedForNoIndexDataDirectory = true;
        return true;
    }
    packageLibrary();
    noIndexDataDirectory();
    mCheckedForPackage = mCheckedForNoIndexDataDirectory = true;
    if (mWasUpgraded) {
        mDB->empytThumbCachesIfNecessary();
        if (auto thumbnails = mDB->thumbnailManager()) thumbnails->checkThumbCaches2(false);
    }
    // The library is open: from now on its photo changes are announced. (A
    // library being upgraded stays loading: nothing it changes is marked for
    // writing into the library before its commit.)
    mDB->clearLoadingFlag();
    return true;
}

Ref<NSString> DBDocument::root() {
    if (!mCheckedForPackage) packageLibrary();
    if (!mCheckedForNoIndexDataDirectory) noIndexDataDirectory();
    return mRoot;
}

void DBDocument::_makeAlbumMgr() {
    if (!mAlbumMgr) mAlbumMgr = DBMakeAlbumManager(this, false, false, false);
}

void DBDocument::start() {
    _makeAlbumMgr();
    if (mAlbumMgr) mAlbumMgr->delayedInitialization();
}

bool DBDocument::documentIsBusy() const {
    auto import = DBSharedImportManager();
    return import && import->importIsRunning();
}

uint64_t DBDocument::addAlbumChangeValidator(AlbumChangeValidator validator) {
    mAlbumChangeValidators.emplace_back(mNextValidatorToken, std::move(validator));
    return mNextValidatorToken++;
}

void DBDocument::removeAlbumChangeValidator(uint64_t token) {
    std::erase_if(mAlbumChangeValidators, [token](const auto &v) { return v.first == token; });
}

bool DBDocument::validateAlbumChangeFromAlbum(DBAlbum *from, DBAlbum *toAlbum) const {
    for (const auto &v : mAlbumChangeValidators)
        if (!v.second(from, toAlbum)) return false;
    return true;
}

namespace {

// Special albums of the album manager that the redirects name.
constexpr uint32_t kLibraryAlbumKey = 999000, kSearchResultsAlbumKey = 999037, kEventsAlbumKey = 999038;

// Albums the source list shows a placeholder row for, and whether it does.
struct FauxRow {
    uint32_t key;
    bool (DBSourceList::*shown)();
};
const FauxRow kFauxRows[] = {
    {kEventsAlbumKey, &DBSourceList::fauxAllEvents},
    {999044, &DBSourceList::fauxPeople},
    {999046, &DBSourceList::fauxPlaces},
};

}  // namespace

DBAlbum *DBDocument::redirectedAlbum(DBAlbum *album) const {
    DBSourceList *list = DBInstalledSourceList();
    if (!album || !list) return album;
    for (const FauxRow &row : kFauxRows)
        if (album->key() == row.key && (list->*row.shown)()) return mCurrentAlbum.get();
    ImageDB *main = list->mainDB();
    if (!main || static_cast<KRLibraryStore *>(main) != album->db()) return album;
    if (album->key() == kLibraryAlbumKey) {
        DBAlbum *events = main->albumForKey(kEventsAlbumKey), *results = main->albumForKey(kSearchResultsAlbumKey);
        if (!PreferenceKeys::libraryShowsAllPhotos()) album = events ? events : album;
        else if (results && results->activeFilterBar()) album = results;
    }
    if (album->key() == kEventsAlbumKey && !PreferenceKeys::libraryShowsEvents())
        if (DBAlbum *library = main->albumForKey(kLibraryAlbumKey)) album = library;
    return album;
}

void DBDocument::replaceCurrentAlbum(DBAlbum *album) {
    mCurrentAlbum = Ref<DBAlbum>(album);
    if (album) album->setShowInContext(NSUserDefaults::standardUserDefaults()->boolForKey("ShowInContext"_ns));
}

void DBDocument::_setCurrentAlbumOnLaunch(DBAlbum *album) { replaceCurrentAlbum(album); }

void DBDocument::_setCurrentAlbum(DBAlbum *requested, bool force, bool notify) {
    DBAlbum *album = redirectedAlbum(requested);
    if (!album || !validateAlbumChangeFromAlbum(mCurrentAlbum.get(), album)) return;
    if (album == mCurrentAlbum.get() && !force) return;
    auto center = NSNotificationCenter::defaultCenter();
    if (notify) {
        Ref<NSDictionary> info;
        if (mCurrentAlbum)
            info = NSDictionary::dictionaryWithObjectsAndKeys(id(mCurrentAlbum), "ADAlbum"_ns, id(Ref<DBAlbum>(album)), "ADNewAlbum"_ns);
        center->postNotificationName(kDBCurrentAlbumWillSwitch, Ref<NSObject>(this), info);
    }
    uint32_t oldKey = mCurrentAlbum ? mCurrentAlbum->key() : 4294967295u;
    replaceCurrentAlbum(album);
    if (notify) {
        auto info = NSDictionary::dictionaryWithObjectsAndKeys(id(mCurrentAlbum), "ADAlbum"_ns,
                                                               id(NSNumber::numberWithUnsignedInt(oldKey)), "ADOldAlbumKey"_ns);
        Ref<DBDocument> self(this);
        KRPerformOnMainThread([self, info, center] { center->postNotificationName(kDBCurrentAlbumDidSwitch, self, info); }, true);
    }
}

// The package mark and the data folder's link are made as the finishing
// steps of an upgrade make them (one implementation for both).
void DBDocument::packageLibrary() {
    mCheckedForPackage = true;
    if (!mRoot || mIsMounted) return;
    LibraryCommit::writePackageInfo(mRoot->UTF8String());
}

void DBDocument::noIndexDataDirectory() {
    if (!mRoot || mIsMounted) return;
    const std::string root = mRoot->UTF8String();
    struct stat st;
    if (lstat(kr::fs::joinPath(root, "Data.noindex").c_str(), &st) != 0 &&
        lstat(kr::fs::joinPath(root, "Data").c_str(), &st) != 0)
        return;  // looked at again on the next call
    mCheckedForNoIndexDataDirectory = true;
    LibraryCommit::noIndexDataFolder(root);
}

Ref<NSString> DBDocument::_doRepairLibraryPanel() { return DBRepairLibraryPanel(); }

Ref<NSString> DBDocument::executeShellCommand(const std::vector<std::string> &argv) { return DBExecuteCommand(argv); }

void DBDocument::close() {
    NSNotificationCenter::defaultCenter()->postNotificationName(kDBDocumentWillClose, Ref<NSObject>(this));
    if (mDB) mDB->prepareForRelease();
    if (mTempDB) mTempDB->prepareForRelease();
    if (mAlbumMgr) mAlbumMgr->prepareForRelease();
    NSDocument::close();
}
