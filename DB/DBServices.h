// What the library store needs of the layers above it.
//
// The store sits below the albums, the faces engine, import and the program
// itself; it reaches them only through the abstract classes of this header.
// Each is installed at start-up by the layer that implements it. Unset, every
// call answers what a message to nil answers (nothing happens, 0, NO, nil).
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "model/AlbumInterface.h"
#include "support/MessageChannel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ImageDB;
class DBDocument;
class SqDB;
class KRPhotoInfo;
class KRPhotoList;
class NSUnarchiver;

// ---- Albums -------------------------------------------------------------------
//
// The album objects (subsystem above the store) derive from DBAlbum (an
// AlbumInterface of the photo model); the store keeps them in its album map
// by key and asks them at the end of its write transactions.
class DBAlbum : public AlbumInterface {
    KR_DECLARE_CLASS(DBAlbum, AlbumInterface)
public:
    DBAlbum() = default;
    virtual void setKey(uint32_t key) {}
    virtual bool isPersistent() const { return false; }
    virtual bool isPendingRemoval() const { return false; }
    // Takes the pending change mask; on the interface thread ('isMain') sends
    // 'alch'. YES when something changed.
    virtual bool doneWithChanges(bool isMain) { return false; }
    virtual MessageSender *messageSender() { return nullptr; }
    virtual bool addToSqDB(SqDB *db) { return false; }
    virtual void removeFromSqDB() {}
    virtual bool isShared() const { return false; }
    virtual void setShared(bool shared) {}
    virtual void forgetOpenStateForRollWithKey(uint32_t key) {}
    virtual void forgetOpenStateForStackWithKey(uint32_t key) {}
    // The album's sort: its order and whether it honours events.
    virtual int32_t sortOrder() const { return 0; }
    virtual int32_t sortHonorRolls() const { return 0; }
    // Whether the album, made current, shows its photos among the others.
    virtual void setShowInContext(bool on) {}
    // A smart album whose filter bar is shown.
    virtual bool activeFilterBar() const { return false; }
    // The album is published as a photo feed.
    virtual bool isLumiflowed() const { return false; }
};

// The albums of an old library as the album manager read them and as it
// converted them (regular albums and folder albums; memberships counted
// only for photos the library holds). known is false when the manager does
// not tell: then the albums are not checked before the commit.
struct DBAlbumTally {
    bool known = false;
    bool damaged = false;  // the album data did not decode
    size_t albumsRead = 0, membershipsRead = 0;
    size_t albumsConverted = 0, membershipsConverted = 0;
    // The keys of the albums read that have no row, and of the albums whose
    // rows lack some of their photos, with how many.
    std::vector<uint32_t> albumsLost;
    std::vector<std::pair<uint32_t, size_t>> membershipsLost;
};

// The album manager of a library document.
class DBAlbumManager : public KRAlbumManagerInterface {
public:
    // What the old library's albums held and what the conversion kept.
    virtual DBAlbumTally oldAlbumTally() { return {}; }
    // Reads the albums (database, album data of the store, or album folder).
    virtual void readAlbums(bool useSpecialAlbums) = 0;
    // Every album of the manager's list, in list order.
    virtual std::vector<DBAlbum *> dbAlbums() = 0;
    virtual void setShouldWriteXMLFile(bool write) {}
    virtual DBAlbum *placesAlbumIfExists() { return nullptr; }
    // The library album (key 999000), and the albums offered for sharing.
    virtual DBAlbum *archiveAlbum() { return nullptr; }
    // The trash album: the photos of the store's cut list.
    virtual DBAlbum *trashAlbum() { return nullptr; }
    // A new persistent album under a unique form of the name, added to the
    // library inside the caller's write transaction; null when the manager
    // keeps no albums.
    virtual DBAlbum *addNewAlbumNamed(const Ref<NSString> &name) { return nullptr; }
    virtual std::vector<DBAlbum *> sharableAlbums() { return {}; }
    // Whether the empty-event album exists and updates (see setLastEmptyEventKey).
    virtual bool hasEmptyEventAlbumNotUpdating() { return false; }
    virtual void setKeyRemapArray(void *remap) {}
    virtual void postLaunchCleanup() {}
    virtual void addNeedThumbRegen(KRPhotoList *photos) {}
    virtual void prepareForRelease() {}
    virtual void delayedInitialization() {}
    // The album export files (saving).
    virtual void writeAlbumExportFiles(bool now) {}
    // Whether a write of the album export files waits to run on its worker.
    virtual bool hasQueuedAlbumExportWrite() const { return false; }
    virtual void setCurrentAlbumKey(uint32_t key) {}
};

// Creates the album manager of a document (installed by the albums layer).
using DBAlbumManagerFactory = std::function<std::unique_ptr<DBAlbumManager>(
    DBDocument *document, bool useSpecialAlbums, bool rebuildKeys, bool rebuildArchiveAlbum)>;
void DBSetAlbumManagerFactory(DBAlbumManagerFactory factory);
std::unique_ptr<DBAlbumManager> DBMakeAlbumManager(DBDocument *document, bool useSpecialAlbums, bool rebuildKeys,
                                                   bool rebuildArchiveAlbum);

// ---- Keywords -------------------------------------------------------------------

struct DBKeywordEntry {
    uint32_t key = 0;
    Ref<NSString> title;
    Ref<NSString> shortcut;
};

// The keyword manager of a library. The store has a plain built-in one (a
// list of keywords read from the old archives and written into the
// database); the albums layer may install a factory for its full manager.
class DBKeywordManager {
public:
    virtual ~DBKeywordManager() = default;
    virtual void setDB(ImageDB *db) = 0;
    virtual void addDefaultKeywords() = 0;
    // The oldest archive form (archive versions 9 and lower).
    virtual void unarchive(NSUnarchiver &coder) = 0;
    // The archived dictionary form ("UsedKeywords", "NextKey", "KeywordList").
    virtual void initWithDictionary(const Ref<NSDictionary> &dictionary) = 0;
    // A keyword object collected from old photo attributes (dictionary form
    // or title string).
    virtual void addKeywordObject(const id &keyword) = 0;
    virtual bool addToSqDB(SqDB *db) = 0;
    virtual std::vector<DBKeywordEntry> keywords() const = 0;
    virtual bool notifyChangedFromTransaction(bool isMain) { return false; }
    // Archived form for the older-format writer.
    virtual Ref<NSData> keywordData() const { return nullptr; }
    // The keyword object of a key (nil when the manager has none), and the
    // key of a keyword object (its own key while the manager has it, else the
    // key of the keyword of the same title; 0 when there is none).
    virtual id keywordObjectWithKey(uint32_t key) const { return nullptr; }
    virtual uint32_t keyOfKeyword(const id &keyword) const { return 0; }
    // The keywords of an opened library: one over each keyword row of the
    // database, every later change of a keyword written into its row.
    virtual void loadFromSqDB(SqDB *db) = 0;
    // The title of a key's keyword (nil when there is none).
    virtual Ref<NSString> titleOfKeyword(uint32_t key) const = 0;
    // The key of the keyword of a title (trimmed of control characters,
    // ignoring case), the second adding one when there is none; 0 for none
    // and for an empty title.
    virtual uint32_t findKeyword(const Ref<NSString> &title) const = 0;
    virtual uint32_t findOrAddKeyword(const Ref<NSString> &title) = 0;
};
using DBKeywordManagerFactory = std::function<std::unique_ptr<DBKeywordManager>(ImageDB *db)>;
void DBSetKeywordManagerFactory(DBKeywordManagerFactory factory);
std::unique_ptr<DBKeywordManager> DBMakeKeywordManager(ImageDB *db);

// ---- Faces --------------------------------------------------------------------

class DBFaceDetector {
public:
    virtual ~DBFaceDetector() = default;
    virtual void scheduleCompleteBackup() {}
    // The store is about to go: work of the face store that reaches the
    // library ends here, while the store still stands.
    virtual void storeWillGoAway() {}
};
using DBFaceDetectorFactory =
    std::function<std::unique_ptr<DBFaceDetector>(ImageDB *db, const Ref<NSString> &databaseRoot)>;
void DBSetFaceDetectorFactory(DBFaceDetectorFactory factory);
std::unique_ptr<DBFaceDetector> DBMakeFaceDetector(ImageDB *db, const Ref<NSString> &databaseRoot);

// ---- Import -------------------------------------------------------------------

class DBImportManager {
public:
    virtual ~DBImportManager() = default;
    virtual bool importIsRunning() { return false; }
    // Imports paths into the store (album may be null); reference mode as given.
    virtual void importFiles(const Ref<NSArray> &paths, ImageDB *db, DBAlbum *album, bool forceCopy,
                             bool deleteSource, bool albumDeleteOnCancel, int reference, bool allowLibraryImport) {}
};
void DBSetImportManager(DBImportManager *manager);
DBImportManager *DBSharedImportManager();  // null when none is installed

// ---- Metadata backup (start-up layer) ---------------------------------------

class DBBackupHooks {
public:
    virtual ~DBBackupHooks() = default;
    virtual void scheduleCompleteBackup(ImageDB *db) {}
    virtual void writeBackupsToDatabase(ImageDB *db) {}
    virtual void removePhotoBackup(ImageDB *db, uint32_t key) {}
    virtual void removeEventBackup(ImageDB *db, uint32_t key) {}
    virtual void removeAlbumBackup(ImageDB *db, uint32_t key) {}
    virtual void excludeLibraryWhenRunning(ImageDB *db) {}
    // The photos of an event whose place changed get their backup files
    // touched.
    virtual void scheduleTouchPhotosWithEvent(ImageDB *db, uint32_t eventKey) {}
    // A run that writes every marked file; `meanwhile` (may be empty) runs
    // once on the calling thread, while the run's writing threads write the
    // files, or after the run when it has no such threads.
    virtual void backupNow(ImageDB *db, const std::function<void()> &meanwhile) {
        if (meanwhile) meanwhile();
    }
    // The photos' files written again from their records as they stand;
    // false when one could not be (it stays marked for the next run).
    virtual bool writePhotoBackups(ImageDB *db, const std::vector<uint32_t> &keys) { return true; }
    // A library loaded from its databases: the backup of an old layout goes,
    // the bookkeeping stored in the database is read back, the folders made.
    virtual void removeOldBackups(ImageDB *db) {}
    virtual void restoreBackupRuntimeFromDatabase(ImageDB *db) {}
    virtual void createBackupDirectoriesIfNeeded(ImageDB *db) {}
    // The store is going away (its destructor): whatever was kept for it
    // goes too, so that a later store at the same address starts afresh.
    virtual void storeWillGoAway(ImageDB *db) {}
    // The keywords changed: the next run writes them.
    virtual void keywordsNeedBackup(ImageDB *db) {}
};
void DBSetBackupHooks(DBBackupHooks *hooks);
DBBackupHooks *DBBackup();  // null when none is installed

// ---- Permission check -----------------------------------------------------------

class DBPermissionCheck {
public:
    virtual ~DBPermissionCheck() = default;
    // Checks the library folder (and, with the user's consent, repairs it);
    // answers whether the library may be opened.
    virtual bool checkLibraryFolder(const Ref<NSString> &root) { return true; }
};
void DBSetPermissionCheck(DBPermissionCheck *check);
DBPermissionCheck *DBPermissions();

// ---- Upgrade window progress ----------------------------------------------------

class DBUpgradeProgress {
public:
    virtual ~DBUpgradeProgress() = default;
    // nil text keeps the current one; value -1 is an indeterminate bar.
    virtual void setProgressStateWithText(const Ref<NSString> &text, double value) {}
    virtual void keepResponsive() {}
};
void DBSetUpgradeProgress(DBUpgradeProgress *progress);
DBUpgradeProgress *DBUpgradeWindow();  // null when none is installed

// ---- Files of the layers above, built by an upgrade -----------------------------

// What the layers above build beside the new databases before the commit
// (the album export files); it moves into the library with the databases.
class DBUpgradeSteps {
public:
    virtual ~DBUpgradeSteps() = default;
    // false: the upgrade is not committed.
    virtual bool writeBesideNewDatabases(DBDocument *document, const Ref<NSString> &folder) { return true; }
    // Work the layers above started on the new library while it was read
    // (place lookups) ends, or is left waiting for the next open, before the
    // checks and the backup. The wait is bounded.
    virtual void finishBackgroundWork(DBDocument *document) {}
};
void DBSetUpgradeSteps(DBUpgradeSteps *steps);
DBUpgradeSteps *DBUpgradeStepsHook();  // null when none is installed

// What a copy of a library document for export (a mounted document holding
// copies of chosen photos or albums) needs of the album layer.
class DBExportAlbums {
public:
    virtual ~DBExportAlbums() = default;
    // The copy's library album: key 999000, persistent, the only album of
    // its group, sorted as the source's library album.
    virtual void installLibraryAlbum(DBDocument *copy, DBDocument *source) = 0;
    // The copy's keyword list becomes the source's.
    virtual void copyKeywords(DBDocument *copy, DBDocument *source) = 0;
    // The keys of the unique photos of the albums and every album below them
    // (trashed photos too when the library album or the Events album is
    // among them), in album order.
    virtual std::vector<uint32_t> uniquePhotoKeys(const std::vector<DBAlbum *> &albums) = 0;
    virtual bool isLibraryAlbum(DBAlbum *album) = 0;
    // A static copy of the album (its key, the copy's main store) added to
    // the copy's album manager.
    virtual void addAlbumCopy(DBDocument *copy, DBAlbum *album) = 0;
};
void DBSetExportAlbums(DBExportAlbums *albums);
DBExportAlbums *DBExportAlbumsHook();  // null when none is installed

// ---- Main window (events view) ----------------------------------------------------

// The event view of the library's main window: splitting and merging events.
class DBEventView {
public:
    virtual ~DBEventView() = default;
    // Asks how to treat the photos of unnamed events: 1 split, 3 merge,
    // anything else nothing.
    virtual int upgradeSplitModePicker(KRPhotoList *photos) { return 0; }
    // moveAfterEvent -1: no event to move the result after.
    virtual void autoSplitPhotos(KRPhotoList *photos, bool selectResult, bool showResultInDetail, bool allowAutoNaming,
                                 bool preflightOnly, int32_t moveAfterEvent) {}
    virtual void coalescePhotos(KRPhotoList *photos) {}
};

// The controller of the library's main window.
class DBMainWindowController {
public:
    virtual ~DBMainWindowController() = default;
    virtual bool showFilmRolls() { return false; }
    virtual DBEventView *eventView() { return nullptr; }
};
void DBSetMainWindowController(DBMainWindowController *controller);

// The source list of the library window: the rows it shows in place of the
// events, people and places albums, and the library it lists.
class DBSourceList {
public:
    virtual ~DBSourceList() = default;
    virtual bool fauxAllEvents() { return false; }
    virtual bool fauxPeople() { return false; }
    virtual bool fauxPlaces() { return false; }
    virtual ImageDB *mainDB() { return nullptr; }
};
void DBSetSourceList(DBSourceList *list);
DBSourceList *DBInstalledSourceList();  // null when none is installed

// The information panel of the library window: it stops updating while the
// store writes what the panel shows.
class DBInfoPanel {
public:
    virtual ~DBInfoPanel() = default;
    virtual void pauseUpdating() = 0;
    virtual void resumeUpdating() = 0;
};
void DBSetInfoPanel(DBInfoPanel *panel);
DBInfoPanel *DBInstalledInfoPanel();  // null when none is installed
DBMainWindowController *DBMainWindow();  // null when none is installed

// ---- Library scanner (start-up layer) ------------------------------------------

// Compares the image folders of a library with its photos and events and
// logs what differs (in the domain "Library Scan").
class DBLibraryScanner {
public:
    virtual ~DBLibraryScanner() = default;
    virtual void scanDB() = 0;
};
using DBLibraryScannerFactory = std::function<std::unique_ptr<DBLibraryScanner>(ImageDB *db)>;
void DBSetLibraryScannerFactory(DBLibraryScannerFactory factory);
std::unique_ptr<DBLibraryScanner> DBMakeLibraryScanner(ImageDB *db);  // null when none is installed

// ---- Application delegate ---------------------------------------------------------

class DBApplicationDelegate {
public:
    virtual ~DBApplicationDelegate() = default;
    // Store registry: a key per store.
    virtual uint32_t addDB(ImageDB *db) = 0;
    // Also asked by a store going away; a store not registered is ignored.
    virtual void removeDB(ImageDB *db) = 0;
    virtual ImageDB *dbWithKey(uint32_t key) = 0;
    // Asks the application to quit; the delegate may refuse (while upgrading).
    virtual void terminate() {}
    virtual void addToTerminateQueue(NSObject *object, SEL selector) {}
    virtual void removeFromTerminateQueue(NSObject *object) {}
    virtual bool lastLaunchWasSuccessful() { return true; }
    virtual uint64_t freeSpaceAtPath(const Ref<NSString> &path) { return 0; }
};

// Static front of the installed delegate; a built-in registry serves when
// none is installed, so stores and documents work in tests and tools.
class DBApplication {
public:
    static void setDelegate(DBApplicationDelegate *delegate);
    static DBApplicationDelegate *delegate();
    static uint32_t addDB(ImageDB *db);
    static void removeDB(ImageDB *db);
    static ImageDB *dbWithKey(uint32_t key);
    static void terminate();
    static bool lastLaunchWasSuccessful();
    static uint64_t freeSpaceAtPath(const Ref<NSString> &path);
};

// The one way the store ends the process (a root folder that cannot be
// created). A test hook records the request and throws to unwind.
using DBExitHook = std::function<void(int status)>;
void DBSetExitHook(DBExitHook hook);
[[noreturn]] void DBExitProcess(int status);

// ---- Places and photo share -----------------------------------------------------

class DBPlaceCache {
public:
    virtual ~DBPlaceCache() = default;
    virtual void invalidateUniqueLocationCombinations(ImageDB *db) {}
    // Distinct place combinations of the library (0 while no place subsystem is there).
    virtual NSUInteger numberOfUniqueLocationCombinations(ImageDB *db, int32_t mode) { return 0; }
    // Hands the photo to the geocoding manager (nothing while none is there).
    virtual void reverseGeocodePhoto(KRPhotoInfo *photo) {}
};
void DBSetPlaceCache(DBPlaceCache *cache);
DBPlaceCache *DBPlaces();

// The library's photo-share object of the publishing subsystem. Its
// contents delegate (the library store) keeps its persistence dictionary.
class TBPhotoShare {
public:
    virtual ~TBPhotoShare() = default;
    TBPhotoShare *initWithContentsDelegate(ImageDB *delegate) {
        mContentsDelegate = delegate;
        return this;
    }
    ImageDB *contentsDelegate() const { return mContentsDelegate; }
    virtual Ref<NSDictionary> persistenceDictionary() { return nullptr; }
    // Hands the persistence dictionary to the contents delegate
    // (setPersistentDictionaryForShare); nothing without one, or when the
    // delegate holds the same dictionary already.
    void savePersistenceDictionary();
    virtual void bumpPropertiesVersion() {}

private:
    ImageDB *mContentsDelegate = nullptr;
};
using DBPhotoShareFactory = std::function<std::unique_ptr<TBPhotoShare>(ImageDB *db)>;
void DBSetPhotoShareFactory(DBPhotoShareFactory factory);
std::unique_ptr<TBPhotoShare> DBMakePhotoShare(ImageDB *db);

// Which factories are installed (the program checks its wiring with these).
struct DBInstalledFactories {
    bool albumManager = false, keywordManager = false, faceDetector = false, photoShare = false,
         libraryScanner = false, exitHook = false;
};
DBInstalledFactories DBFactoriesInstalled();
