// ImageDB: the in-memory library of one library folder.
//
// One store holds every photo, event, stack and album of a library by key,
// owns the library database (SqDB) and the globals record, and is the object
// through which every read and change is made: reads inside
// beginTransaction()/endTransaction(), changes inside
// beginWriteTransaction()/endTransaction(). The end of the outermost write
// transaction broadcasts the change messages ('pich', 'rlch', 'stch', 'lich',
// 'eech', 'done') over messageSender() and commits the database transaction.
//
// setRoot() reads a library: the SQLite databases when "KestroMain.db" is in
// the root, else the archives of an older generation (chunked file, second
// or first archive form). An old library is then written into new databases
// in the folder "upgrade temp"; the document moves them into the root with
// finishMoveToSQL(), which is the commit of the conversion (the rename of
// "KestroMain.db" into the root).
//
// Files of the user's old library are never deleted or overwritten before
// that commit: moves go through the library's file journal (recorded before
// they are made), and deletions and placeholder writes are recorded
// (oldPathsToDelete(), placeholderFiles()) until the commit, which hands
// them to the library commit as its stored plan (LibraryCommit::commit); its
// finishing steps then run from that plan, also after a kill.
#pragma once
#include "DB/DBServices.h"
#include "Backup/LibraryCommit.h"
#include "model/KRLibraryStore.h"

#include "SqDB/IFFPhotoRecord.h"
#include "SqDB/IFFStream.h"
#include "SqDB/SqDB.h"
#include "Dir/DirectoryMgr.h"
#include "Key/KeyMgr.h"
#include "Utils/ThreadManager.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <thread>
#include <unordered_map>
#include <vector>

class DBDocument;
class DBProgressPanel;
class FileJournal;
class KRPhotoInfo;
class KRPhotoList;
class KRPhotoObjCProxy;
class KRRoll;
class KRStack;
class KRFileImage;
class KRFileInfo;
class KRImage;
class DBNetworkItem;
class ThumbnailManager;
class Thumbnailer;
class ImageDBPhotoIterator;

// The library format version: the class version of ImageDB.
inline constexpr int32_t gImageDBVersion = 210;
// Set once an older library was read completely (the upgrade driver reads it).
extern std::atomic<bool> gUpgradeLibraryLoaded;

// Repair option bits (mRepairOptions).
enum : uint32_t {
    kRepairSmallThumbs = 1,
    kRepairLargeThumbs = 2,
    kRepairLibraryRebuild = 4,
    kRepairRecoverOrphans = 8,
    kRepairArchiveChunkStream = 16,
    kRepairPermissions = 32,
    kRepairArchiveAlbum = 64,
    kRepairFromBackup = 128,
    kRepairVacuum = 256,
};

// Special album keys (998999..999999) are never handed out as library keys.
inline constexpr uint32_t kFirstReservedKey = 998999;
inline constexpr uint32_t kLastReservedKey = 999999;
inline constexpr uint32_t kFirstKeyAfterReserved = 1000000;
inline constexpr uint32_t kFirstTempKey = 2147483646;

// A placeholder file the conversion writes after its commit.
struct DBPlaceholderFile {
    Ref<NSString> path;
    Ref<NSData> contents;
};

class ImageDB : public KRLibraryStore, public SqDBDelegate, public KRTask {
    KR_DECLARE_CLASS(ImageDB, KRLibraryStore)
public:
    ImageDB();
    ~ImageDB() override;
    static Ref<ImageDB> initWithDocument(DBDocument *document, bool isTemporary);
    // The same for a store of a kind of the caller's.
    static Ref<ImageDB> initWithDocument(Ref<ImageDB> db, DBDocument *document, bool isTemporary);

    // ---- Root and life cycle
    // Sets the root and reads the library; false when reading failed (the
    // store then asks to quit without writing).
    bool setRoot(const Ref<NSString> &root);
    // Sets the root and prepares the folder without reading.
    void _setRoot(const Ref<NSString> &root);
    // Closes the caches and lets go of every photo, event and stack (they
    // hold the store); the document calls it when it closes.
    void prepareForRelease();

    // ---- Plain accessors
    Ref<NSString> root() const override { return mRoot; }
    DBDocument *document() const { return mDocument; }
    void setDocument(DBDocument *document) { mDocument = document; }
    uint32_t key() const override { return mKey; }
    void setKey(uint32_t key) { if (key != mKey) mKey = key; }
    SqDB *sqDB() const override { return mSqDB.get(); }
    SqGlobals *globals() const { return mSqGlobals; }
    DirectoryMgr *directoryMgr() const { return mDirectoryMgr.get(); }
    DBKeywordManager *keywordMgr() const { return mKeywordMgr.get(); }
    std::vector<DBKeywordEntry> definedKeywords() const;
    MessageSender *messageSender() override { return &mMessageSender; }
    KRPhotoList *cutList() override { return mCutList; }
    bool isTemporary() const override { return mIsTemporary; }
    void setIsTemporary(bool temporary) { mIsTemporary = temporary; }
    bool isModified() const { return mIsModified; }
    bool wasUpgraded() const { return mWasUpgraded; }
    bool dbWasUpgraded() const override { return _dbWasUpgraded; }
    int32_t loadedVersion() const { return mLoadedVersion; }
    bool isDelayLoading() const { return mDelayLoading; }
    bool isLoading() const { return mIsLoading; }
    void clearLoadingFlag() { mIsLoading = false; }
    bool moveToSQL() const { return mMoveToSQL; }
    void setMoveToSQL(bool move) { mMoveToSQL = move; }
    uint32_t repairOptions() const { return mRepairOptions; }
    void setRepairOptions(uint32_t options) { mRepairOptions = options; }
    bool rebuildArchiveAlbum() const { return mRepairOptions & kRepairArchiveAlbum; }
    bool libraryRebuild() const override { return mRepairOptions & (kRepairLibraryRebuild | kRepairRecoverOrphans); }
    bool needUpgradeAutoSplit() const { return mNeedUpgradeAutoSplit; }
    void setNeedUpgradeAutoSplit(bool need) { mNeedUpgradeAutoSplit = need; }
    bool emptyThumbCaches() const { return mEmptyThumbCaches; }
    KRPhotoList *needThumbRegen() const { return mNeedThumbRegen; }
    void clearNeedThumbRegen();
    bool isShared() const { return mIsShared; }
    void setShared(bool shared) { mIsShared = shared; }
    void invalidateSharedImageState() { mSharedImagesState = 2; }
    Ref<NSData> albumData() const { return mAlbumData; }
    Ref<NSData> rollData() const { return mRollData; }
    void clearCachedAlbumData() { mAlbumData = nullptr; }
    void clearCachedRollData() { mRollData = nullptr; }
    Ref<NSMutableArray> oldKeywordTable() override;
    Ref<NSString> directoryForKey(uint32_t key) override;
    // A DictionaryCodedObject by its dictionary; an attribute manager (read
    // as one) by its attribute dictionary.
    Ref<NSDictionary> dictionaryOfOldObject(const id &object) override;
    // A keyword object's key as the keyword manager knows it, an old keyword
    // object's key ("Key" of its dictionary), a title's key among the defined
    // keywords; 0 for anything else.
    uint32_t keyOfKeywordObject(const id &keyword) override;
    // The keyword manager's object of the key, its title, and the key of a
    // title (kKeywordNotFound when there is none).
    id keywordWithKey(uint32_t key) override;
    Ref<NSString> keywordStringForKey(uint32_t key) override;
    uint32_t findOrAddKeywordByString(const Ref<NSString> &title) override;
    uint32_t findKeywordByString(const Ref<NSString> &title) override;
    bool isMounted() const override;
    // A photo's new thumbnail goes into the thumbnail caches at once.
    void generateThumbnailsForPhoto(KRPhotoInfo *photo, bool forceNewIndex) override;
    KRAlbumManagerInterface *albumManager() override;
    bool isEqual(const id &other) const override;
    int compare(const ImageDB *other) const;
    DBFaceDetector *faceDetector();
    const std::vector<KRPhotoInfo *> &rollPhotoInfos() const { return mRollPhotoInfos; }
    const std::vector<KRPhotoInfo *> &upgradeNewKeyPhotos() const { return mUpgradeNewKeyPhotos; }

    void markAsModified();
    void mark();
    void unMark();
    uint32_t markValue() const { return mMarkValue; }

    // ---- Paths
    static Ref<NSString> relativePath();  // the chunked file's name
    Ref<NSString> archivePath() const;
    Ref<NSString> tempArchivePath() const;
    Ref<NSString> archive5Path() const;
    Ref<NSString> oldArchivePath() const;
    Ref<NSString> tempPath() const;
    Ref<NSString> backupPath() const;
    Ref<NSString> upgradeTempPath() const;

    // ---- Transactions
    void beginTransaction() override { beginTransaction(true); }
    void beginTransaction(bool highPriority);
    void beginWriteTransaction() override;
    void endTransaction() override;
    bool isWriteTransactionThread() const override;
    bool isInTransaction() const override;
    bool isInWriteTransaction() const override;
    bool guiThreadWaiting() const { return mGUIThreadWaiting; }
    // Nesting depth of the holding thread's transaction (0 for other threads).
    int transactionDepth() const { return isInTransaction() ? mLockCount : 0; }
    const std::set<uint32_t> &photosNeedingBackup() const { return mPhotosNeedingBackup; }
    // The photos, events and albums marked for the metadata backup since the
    // last call, and whether the globals were, handed over (inside a
    // transaction) and forgotten here.
    bool takeNeedingBackup(std::set<uint32_t> &photos, std::set<uint32_t> &events, std::set<uint32_t> &albums) {
        photos = std::exchange(mPhotosNeedingBackup, {});
        events = std::exchange(mEventsNeedingBackup, {});
        albums = std::exchange(mAlbumsNeedingBackup, {});
        return std::exchange(mGlobalsNeedBackup, false);
    }
    bool highPriorityThreadWaiting() const;
    bool finishingWriteTransaction() const override { return mFinishingWriteTransaction; }
    void setTransactionIsPublish(bool publish) { mTransactionIsPublish = publish; }
    bool isTransactionPublish() const { return mTransactionIsPublish; }
    bool warnTransactions() const override { return mWarnTransactions; }
    // Whether saving logs what it does ("LogPeriodicSaving", read at creation).
    bool logPeriodicSaving() const { return mLogPeriodicSaving; }
    void requireTransaction() override;
    void requireWriteTransaction() override;
    void requireNoTransaction() {}
    // Prints the raw return addresses; the first call of a run may also
    // show them symbolized in a window (default TraceHighDangerTransactions).
    static void dangerousStackTrace();
    // Symbolizes the current stack onto standard output and waits (no caller).
    static void stackTraceSynchronous();
    // The address-to-symbol tool's argument list for the return addresses.
    static std::vector<std::string> symbolizerArguments(void *const *frames, int count);
    // Arms the once-per-run symbolized trace again (tests).
    static void resetDangerousStackTraceOnce();
    void photoChangedInTransaction(KRPhotoInfo *photo) override;
    void albumRefiltered(DBAlbum *album);
    void doneWithChanges() override;
    // Runs fn on the main thread without deadlocking on the store: a thread
    // that holds the transaction ends it fully, waits, and re-enters it as a
    // read transaction at the same depth.
    void callPerformSelectorOnMainThread(const std::function<void()> &fn);
    // Main-thread halves of a transaction's end: photo visibility changed,
    // and the albums refiltered inside it.
    void _postGlobalPhotoVisibilityChangedNotification();
    void _sendRefilterNotifications(const std::vector<Ref<DBAlbum>> &albums);
    // Main-thread ends of a photo's kept-original step: {"key", "originalImage",
    // "editedImage" (image addresses), "markAsEdited"}; nothing when a part is
    // missing. And the kept original of a photo of this store.
    void performSetImageOnMainThread(const Ref<NSDictionary> &info);
    void performEnsureOriginalOnMainThread(KRPhotoObjCProxy *holder);

    // ---- Maps and lookups
    void _addPhotoToMap(KRPhotoInfo *photo);
    void _addPhotoInfo(KRPhotoInfo *photo);
    // The proxy's photo registered in its own store, in a write transaction
    // of that store; nothing without a photo or a store.
    static void _addPhotoInfoFromProxy(KRPhotoObjCProxy *proxy);
    void _removePhotoFromMap(uint32_t key);
    void _removeAllPhotosFromMap();
    // The photo map with its index: false when the key is taken.
    bool mapPhoto(KRPhotoInfo *photo);
    void indexPhoto(uint32_t key, KRPhotoInfo *photo);
    void unmapPhoto(std::unordered_map<uint32_t, KRPhotoInfo *>::iterator at);
    void removeImageWithKey(uint32_t key, bool notify);
    KRPhotoInfo *photoForKey(uint32_t key) override;
    KRPhotoList *photosForKeys(const std::vector<uint32_t> &keys);
    KRPhotoList *newPhotoListInKeyOrder() override;
    Ref<KeyMgr> allKeys();
    NSUInteger count();
    KRRoll *rollForKey(uint32_t key) override;
    KRStack *stackForKey(uint32_t key) override;
    DBAlbum *albumForKey(uint32_t key);
    const std::map<uint32_t, KRRoll *> &rollsNoCopy() const { return mAllRolls; }
    // The same keys and events in the same order, one after the other: a walk
    // over every event reads them without stepping through the map's nodes.
    // Made when first asked after an event entered or left the map (inside a
    // transaction); a list taken stands for the events as they were.
    using RollOrder = std::vector<std::pair<uint32_t, KRRoll *>>;
    std::shared_ptr<const RollOrder> rollsInKeyOrder() const;
    // A walk over such a list waits mostly for memory: at each place it asks
    // the event objects a few places ahead into the cache, then (once they
    // are there) their records, then the names those hold.
    static void prefetchRollsAhead(const RollOrder &rolls, size_t at);
    // Moves whenever an event enters or leaves the map.
    uint64_t rollMapGeneration() const { return mRollMapGeneration.load(); }
    const std::map<uint32_t, KRStack *> &stacksNoCopy() const { return mAllStacks; }
    const std::map<uint32_t, DBAlbum *> &albumsNoCopy() const { return mAllAlbums; }
    NSUInteger rollCount() const { return mAllRolls.size(); }
    NSUInteger stackCount() const { return mAllStacks.size(); }
    KRRoll *rollForUID(const Ref<NSString> &uid) override;
    // The lowest-keyed event whose display name matches, ignoring case.
    KRRoll *rollForName(const Ref<NSString> &name);
    // The first photo in map order whose uid matches ignoring case, or whose
    // image path is exactly the path; null for nil or "".
    KRPhotoInfo *photoForUID(const Ref<NSString> &uid);
    KRPhotoInfo *photoForPath(const Ref<NSString> &path);
    // Key and original file name of every photo row that has both, flat; nil
    // without a database.
    Ref<NSArray> photoKeysAndOriginalFilenames();
    void addRollToDB(KRRoll *roll) override;
    void removeRollFromDB(KRRoll *roll) override;
    void addStackToDB(KRStack *stack) override;
    void removeStackFromDB(KRStack *stack) override;
    void addAlbumToDB(DBAlbum *album);
    void removeAlbumFromDB(DBAlbum *album);
    // The photo keys in map order (an iteration snapshot).
    std::vector<uint32_t> photoKeysInMapOrder() const;
    void forgetThumbCacheIndexesNotLaidOut();
    KRPhotoList *newExpectedLayoutList();
    void presetThumbCacheIndexes(KRPhotoList *photos, const std::vector<int32_t> &indexes);

    // ---- Events, stacks and the cut list
    Ref<NSData> archiveRolls();
    Ref<NSData> archiveStacks();
    KRPhotoList *contentsOfRoll(uint32_t key);  // caller deletes
    KRPhotoList *photosInUnnamedRolls();        // caller deletes
    bool likelyRollUser();
    void ensureAlbumsHaveAllStackMembers(KRStack *stack) override;
    // Moves the photos into the destination (a new event when null); answers its key.
    uint32_t makeEventWithPhotos(KRPhotoList *photos, KRRoll *destination, Ref<KeyMgr> *deletedRollKeys,
                                 bool renameMergeToUnnamed);
    // Stacks (inside the caller's write transaction). Stacked photos are
    // moved into the event of the stack (of its first stacked photo, or of
    // the first photo); old stacks left with one photo dissolve.
    KRStack *createStackFromListOfPhotos(KRPhotoList *photos, bool forceNewStack);
    // Into the stack, each placed before the anchor (an anchor that is itself
    // moved gives way to the next unmoved photo; none: at the end).
    void movePhotos(KRPhotoList *photos, KRStack *stack, KRPhotoInfo *anchor);
    void removePhotosFromStack(KRPhotoList *photos);
    void unstackPhotos(KRStack *stack);
    // Marks the shared albums and photos from the sharing defaults; YES when
    // any mark changed.
    bool determineSharedImages(bool force);
    int32_t cutListCount() const;
    // The cut list and the trash album follow each other (each change in a
    // write transaction of its own).
    void addPhotoToCutList(KRPhotoInfo *photo);
    void addPhotoListToCutList(KRPhotoList *photos);
    void removePhotoFromCutList(KRPhotoInfo *photo);
    void removePhotoListFromCutList(KRPhotoList *photos);
    void clearCutList();

    // ---- Adding photos and batches
    // The central addition (inside the caller's write transaction): a new
    // photo under the key with one full-size image (the destination file's
    // path, else the file name), dated from its metadata or the modification
    // date, registered but not announced (callers queue it as a pending add).
    // With buildThumbnail a failed thumbnail deletes its files: null.
    KRPhotoInfo *_addKey(uint32_t key, const Ref<NSString> &filename, uint32_t imageType, const Ref<NSString> &caption,
                         const Ref<NSDictionary> &attributes, KRFileInfo *destFile, uint32_t roll, double modifiedDate,
                         double archiveDate, bool insert, bool buildThumbnail, bool duringImport);
    KRPhotoInfo *addKey(uint32_t key, const Ref<NSString> &caption, const Ref<NSDictionary> &attributes,
                        KRFileInfo *destFile, uint32_t roll, double modifiedDate, double archiveDate, bool insert,
                        bool buildThumbnail);
    KRPhotoInfo *addKeyDuringImport(uint32_t key, const Ref<NSString> &filename, const Ref<NSString> &caption,
                                    uint32_t roll, double modifiedDate, double archiveDate, bool insert,
                                    bool buildThumbnail);
    // One network photo per item of a shared library, in one write
    // transaction and one new event: the item's id as key, its values, a
    // thumbnail (kind 5) and a full image (kind 6) fetched on demand.
    void loadDPAPPhotos(const std::vector<DBNetworkItem *> &items);
    KRPhotoInfo *copyPhoto(KRPhotoInfo *photo, KRRoll *roll, int *error);
    KRPhotoInfo *copyAndAddPhoto(KRPhotoInfo *photo, int *error);
    void _addPhotoToUpdateRoll(KRPhotoInfo *photo);
    // A batch of additions and removals ("IDBBeginUpdate", with the source
    // album under "IDBAlbum" when one is given); endUpdate announces them.
    void beginUpdate(bool newEvent, DBAlbum *source = nullptr);
    void endUpdate();
    void startRoll();
    void _waitForXML();
    void endRoll();
    KRRoll *updateRoll() const { return mUpdateRoll; }
    void setUpdateRoll(KRRoll *roll) { mUpdateRoll = roll; }
    Ref<NSString> nextEmptyEventName();
    void addToPendingAdd(KRPhotoInfo *photo);
    void addToPendingRemove(KRPhotoInfo *photo);
    void removeFromPendingAdd(KRPhotoInfo *photo);
    void notifyPendingAdds();
    void notifyPendingRemoves();

    // ---- Keys and globals
    uint32_t nextKeyAndIncrement();
    uint32_t nextTempKeyAndIncrement();
    uint32_t nextRollIDAndIncrement() override;
    void _setNextKey(uint32_t key);
    uint32_t nextKey() const;
    Ref<NSString> uid() const override;
    uint32_t lastImportRollKey() const;
    uint32_t lastEmptyEventKey() const;
    void setLastImportRollKey(uint32_t key);
    void setLastEmptyEventKey(uint32_t key);
    Ref<NSDate> modificationDate() const;
    id getMetaDataForKey(const Ref<NSString> &key) const;
    void setMetaData(const id &value, const Ref<NSString> &key);
    void removeMetaDataForKey(const Ref<NSString> &key);
    void clearCachedStackData();
    void storeStackData();
    // Values of the globals record (0, NO or nil without a valid record).
    template <class T>
    T libraryValue(T SqGlobals::*field) const {
        return mSqGlobals && mSqGlobals->tag == kSqGlobalsTag ? mSqGlobals->*field : T{};
    }
    uint32_t lastAlbumKey() const { return libraryValue(&SqGlobals::lastAlbum); }
    uint32_t lastDetailKey() const { return libraryValue(&SqGlobals::lastDetailKey); }
    int32_t lastViewerType() const { return libraryValue(&SqGlobals::lastViewerType); }
    int32_t eventSortOrder() const { return libraryValue(&SqGlobals::eventSortOrder); }
    int32_t eventSortDirection() const { return libraryValue(&SqGlobals::eventSortDirection); }
    int32_t eventSortHonorRolls() const { return libraryValue(&SqGlobals::eventSortHonorRolls); }
    float eventLastScrollFloat() const { return libraryValue(&SqGlobals::eventLastScrollFloat); }
    int32_t eventLastScrollLong() const { return libraryValue(&SqGlobals::eventLastScrollLong); }
    float monthsLastScrollFloat() const { return libraryValue(&SqGlobals::monthsLastScrollFloat); }
    int32_t monthsLastScrollLong() const { return libraryValue(&SqGlobals::monthsLastScrollLong); }
    int32_t peopleSortOrder() const { return libraryValue(&SqGlobals::peopleSortOrder); }
    int32_t peopleSortDirection() const { return libraryValue(&SqGlobals::peopleSortDirection); }
    Ref<NSObject> stackData() const { return libraryValue(&SqGlobals::stackData); }
    bool lumiflowNotified();
    void setLumiflowNotified(bool notified);
    // Whether an album of the album manager is published as a photo feed.
    bool hasLumiflowAlbums();
    // The standard-defaults value of "GalleryName".
    Ref<NSObject> galleryName() const;
    bool latestEventUpdateEnabled() const { return true; }
    void setLatestEventUpdateEnabled(bool enabled);
    // The photo share's properties (the share itself is not asked).
    Ref<NSDictionary> persistentDictionaryForShare(void *share);
    // The photo share hands its properties back: stored in the globals record
    // while the library window's information panel pauses.
    void setPersistentDictionaryForShare(const Ref<NSDictionary> &dictionary, void *share);
    // The library's photo-share object, made on first use by the installed
    // factory; null while no publishing subsystem installs one.
    // The store is the object's contents delegate.
    TBPhotoShare *tbPhotoShare();

    // ---- Loading the SQLite library (0 on success)
    int loadFromSqDB();
    // Opens the databases from a local copy of the main file, then moves the
    // connections to the library's own files; false when that did not work.
    bool _openDatabaseFromTempCopy();

    // ---- Reading an old library
    bool unarchive();
    int readFromFile(FILE *file, size_t size);
    bool loadPhotosFromIFFData(IFFStream *stream, bool duringUpgrade);
    static bool _verifyUserData(const Ref<NSData> &data);
    void unarchiveRolls(const Ref<NSData> &data);
    // membersFromList: the photos hold no stack keys (a library of the databases).
    void unarchiveStacks(const Ref<NSData> &data, bool membersFromList = false);
    // Re-keys photos that repeated a key (and raises nextKey past every key).
    void finishRepair();
    const std::vector<std::pair<uint32_t, uint32_t>> &keyRemapArray() const { return mKeyRemapArray; }
    // The permission check of a library folder the user cannot write.
    bool _checkLibraryIntegrity();
    // The photo-file check: every photo's original, thumbnail, full-size and
    // source file; answers whether a problem was found (and reports it).
    bool checkVerbose(bool verbose);
    bool _checkPhoto(KRPhotoInfo *photo, bool verbose);
    bool _checkFile(KRImage *image, bool verbose, const char *label);
    // The folder scan (a diagnostic command): runs the library scanner.
    void scan();
    void _warnUpgradeAndRepairPermissions();
    // Whether everything at the path exists (every entry below a folder too,
    // with checkChildDirs; links are followed).
    static bool _checkForLocalFiles(const Ref<NSString> &path, bool checkChildDirs);

    // ---- Building and finishing the new library
    bool addAlbumsToSqDB(const std::vector<DBAlbum *> &albums);
    // Moves the databases from "upgrade temp" into the root (the commit),
    // storing the finishing steps, which it then runs unless they are
    // deferred. false when the commit failed: then nothing else happens and
    // the new databases stay in "upgrade temp".
    bool finishMoveToSQL();
    // What the converted library (the new databases, before their commit)
    // lacks of the old library as it was read: photos of readable records,
    // events its photos name, keywords and keyword links, and, when the
    // album manager tells what it read, albums and memberships. All zero
    // when nothing is lost. withEvents: the events of the photos are made
    // (the album manager makes those of the oldest generations).
    struct ConversionLosses {
        size_t photos = 0, events = 0, keywords = 0, keywordLinks = 0, albums = 0, albumMemberships = 0;
        bool any() const { return photos || events || keywords || keywordLinks || albums || albumMemberships; }
        // What is lacking, by key: the records whose photo has no row, the
        // events photos name, the keywords, and (photo, keyword) links.
        std::vector<uint32_t> photoKeys, eventKeys, keywordKeys;
        std::vector<std::pair<uint32_t, uint32_t>> keywordLinkKeys;
    };
    ConversionLosses conversionLosses(const DBAlbumTally &albums, bool withEvents);
    // Refuses the commit of a conversion that would lose something: the
    // alert names what, and the store quits without writing. True when the
    // conversion may be committed.
    bool checkConversionBeforeCommit(const DBAlbumTally &albums, bool withEvents);
    // A conversion that is not committed leaves the library as it was: the
    // journalled file operations of the reading are undone and the new
    // databases' folder ("upgrade temp", the store's own) goes.
    void abandonConversion();
    // The photo records read from an old library, and how many of them the
    // reading dropped on purpose (their event does not exist).
    size_t readRecordCount() const { return mReadRecords.size(); }
    size_t droppedRecordCount() const;
    // Writes the metadata backup now (next to the databases) and its
    // bookkeeping into the database, when backups are on. `meanwhile` (may
    // be empty) runs once on this thread: while the backup's writing threads
    // write its files, else after the backup.
    void backUpMetadataNow(const std::function<void()> &meanwhile = nullptr);
    // The backup files of these photos, written by a run before their
    // records changed, written again now when backups are on (a file that
    // cannot be written stays marked, and the marks are stored).
    void rewritePhotoBackups(const std::vector<uint32_t> &keys);
    // Deferred, the finishing steps are left to whoever drives the upgrade
    // (LibraryCommit::finish on the library root). The default is for stores
    // made afterwards.
    void setDeferPostCommitFileWork(bool defer) { mDeferPostCommitWork = defer; }
    static void setDeferPostCommitFileWorkByDefault(bool defer) { sDeferPostCommitWorkByDefault = defer; }
    const std::vector<DBPlaceholderFile> &placeholderFiles() const { return mPlaceholders; }
    std::vector<Ref<NSString>> oldPathsToDelete() const;
    UpgradeFinishPlan postCommitPlan(const std::string &tempFolder);
    // Both thumbnail caches of the converted library made in `folder`, laid
    // out in the library album's order (ThumbnailManager::newLayoutList, so
    // started once the albums are read): the start hands the photos'
    // thumbnails to threads of their own, so that the conversion goes on
    // meanwhile; the build waits for them (starting them first when nobody
    // did) and has the older libraries' cache files removed after the commit.
    void startThumbCachesIn(const std::string &folder);
    void buildThumbCachesIn(const std::string &folder);
    // Before the albums are read: the caches' records made ahead.
    void prefetchThumbCachesIn(const std::string &folder);
    void closeUpgradeThumbCaches();
    // The per-photo pass of older libraries: key-named files renamed, real
    // formats recorded, the originals' metadata copied into the full-size
    // files, thumbnails rebuilt. Files of the user that change are built in
    // "upgrade temp" and move in once the library is committed.
    void _updateImageDates(const Ref<NSString> &text, bool rename, bool copyEXIF, bool verifyIntegrity,
                           bool upgradeThumbs);
    // What that pass built in "upgrade temp" for the photos the library
    // still holds (paths relative to the root).
    std::vector<std::string> upgradeMoveIns();
    void addOldPathToDelete(const Ref<NSString> &path) override;
    void addOldPathsToDelete(const Ref<NSArray> &paths);
    // The placeholder files of the older generations (not written).
    std::vector<DBPlaceholderFile> _createDummyOldDBFilesAtRoot(const Ref<NSString> &root);
    // Writes placeholders: an existing file of 1025 bytes or more, or one that
    // is not an exact placeholder, is kept under a unique ".bak" name first.
    static bool writePlaceholders(const std::vector<DBPlaceholderFile> &files);
    // With the caches asked to be emptied by the read, empties them.
    void empytThumbCachesIfNecessary();
    ThumbnailManager *thumbnailManager() const { return mThumbnailManager.get(); }
    // The store's thumbnailer: at most 20480 bytes within 360 by 360 pixels.
    Thumbnailer *thumbnailer() const { return mThumbnailer.get(); }
    // Orphan recovery and the import folders.
    void _recoverOrphanPhotosAfterUpgrade();
    // A copy of the whole library at backupPath(), with a progress panel:
    // 1 copied, 0 the user quits (no room for it), -1 go on without a copy.
    int _backupLibrary();
    // The copy's file-manager handler: "fileManager:willProcessPath:" and
    // "fileManager:shouldProceedAfterError:".
    id fileManagerWillProcessPath(const id &manager, const id &path);
    id fileManagerShouldProceedAfterError(const id &manager, const id &errorInfo);
    void _recoverOrphanImportPhotos(const Ref<NSString> &importFolder);
    void _autoImportPhotos(const Ref<NSString> &folder);
    Ref<NSString> recoveredPhotosFolder() const;
    // Asked by the library window as it opens: the message telling what was
    // recovered, or nil. Lost files are recovered on the upgrade road only
    // (above), so an opening library recovers nothing and touches no file.
    virtual Ref<NSString> recoverLostPhotos();
    static Ref<NSString> filenameForPath(const Ref<NSString> &path, uint32_t type);
    // The library photo that is the incoming file, or null: among the keys
    // whose original file name matches (the pairs key, name), or among the
    // photos of the library of that file name.
    KRPhotoInfo *photoAtPathIsDuplicate(const Ref<NSString> &path, const Ref<NSArray> &keysAndOriginalFileNames);
    KRPhotoInfo *photoAtPathIsDuplicate(const Ref<NSString> &path);
    // A photo in an event whose original file has that name (with extension,
    // any case) and whose original date lies within 20 seconds of the date.
    KRPhotoInfo *photoOfNameIsDuplicate(const Ref<NSString> &path, PhotoDate originalDate);
    KRPhotoInfo *photoWithHashIsDuplicate(const Ref<NSString> &hash);
    KRPhotoList *photosNeedingLocationLookup(int32_t kind);  // caller deletes

    // ---- Places of the library
    // A place's name in a language (nil: the preferred one), cached; "" when none.
    Ref<NSString> localizedNameForPlaceKey(uint32_t placeKey, const Ref<NSString> &language);
    Ref<NSString> localizedNameForPlace(SqPlace *place, const Ref<NSString> &language) override;
    // Forget a place's cached names: in every language, or in one (nil: none given).
    void clearLocalizedNameForPlaceKey(uint32_t placeKey);
    void clearLocalizedNameForPlaceKey(uint32_t placeKey, const Ref<NSString> &language);
    void clearLocalizedNameForPlace(SqPlace *place);
    void clearLocalizedNameForPlace(SqPlace *place, const Ref<NSString> &language);
    void clearAllLocalizedNamesForPlaces();
    // Distinct place combinations of the photos and events (mode 1 with hidden
    // photos, 0 as "ShowUserHidden" says, else without them).
    NSUInteger numberOfUniqueLocationCombinations(int32_t mode);
    void _invalidateUniqueLocationCombinations();
    // Inside the caller's write transaction: photos whose places the service's
    // update list names wait for a new reverse lookup (state 3).
    void markPhotosNeedingReverseGeocodeUpgrade();
    // Queues reverse lookups for the photos waiting for one and for those
    // with a position and no place.
    void resetNeedsLocationLookup();
    // The update list's service identifiers: decimal numbers each followed
    // by one separator character; 0 is left out.
    static std::set<int32_t> readGeocodeUpdateList(const std::string &text);
    // The folder (and path) of a photo's original, or where it goes.
    void getOriginalDir(Ref<NSString> *folder, Ref<NSString> *path, KRPhotoInfo *photo);
    // root/YYYY/MM/DD/ of the date, created.
    Ref<NSString> ensureDateDir(PhotoDate date);
    // Points the file at the source's name in the event's current-image
    // folder (created), with the format.
    void createDestFileFrom(const Ref<NSString> &source, KRRoll *roll, uint32_t format, KRFileInfo *file);
    void _renameImageFromKey(KRFileImage *image, KRPhotoInfo *photo);
    Ref<NSMutableArray> postUnarchiveImportPhotos() const { return mPostUnarchiveImportPhotos; }
    void autoImportPhotosIfNecessary();
    // The import manager's end of a session with its reference mode.
    void importFinished(int reference);
    void importCanceled(int reference);
    int postUnarchiveImportReference() const { return mPostUnarchiveImportReference; }
    // The files a converted library waits to import, handed over to the
    // store that opens the finished library afresh.
    Ref<NSString> postRecoveryImportDir() const { return mPostRecoveryImportDir; }
    void setPostUnarchiveImport(const Ref<NSMutableArray> &paths, int reference, const Ref<NSString> &recoveryDir) {
        mPostUnarchiveImportPhotos = paths;
        mPostUnarchiveImportReference = reference;
        mPostRecoveryImportDir = recoveryDir;
    }
    void cleanRollPhotoInfos();
    void finishUpgrade();
    void doUpgradeAutoSplitIfNeeded();
    // NO when the library is already shown by events (film rolls shown and
    // the library album sorted by order 1 honouring events).
    bool upgradeAutoSplitWanted();
    // Asks the event view how to treat the photos of unnamed events and
    // applies the answer (split or merge).
    void _doUpgradeAutoSplit();
    // Folders of the older generations removed with their contents after the
    // commit (old thumbnail folders).
    const std::vector<Ref<NSString>> &oldFoldersToRemove() const { return mOldFoldersToRemove; }
    KRFileOperations &fileOperations() override;
    // True while the library's databases are not yet in its root (an old
    // library being converted, or none opened yet): the journalled file
    // changes then wait for the conversion's commit and removals are only
    // recorded. Otherwise each change stands once the write transaction it
    // was made in ends (at once outside one), and a removal takes place.
    bool holdsFileChangesForConversion() const;
    // Called by the journalled file operations (under fileJournalLock())
    // after each change they journalled.
    void fileJournalChanged();
    std::mutex &fileJournalLock() { return mFileJournalLock; }
    void commitFileJournalOfTransaction();

    // ---- Saving and termination
    void terminateWithoutWrite();
    bool quitWithoutWrite() const { return mQuitWithoutWrite; }
    // asynch NO: the immediate save; YES: (re)arms the save timer (3 s, or
    // 0.001 s without delay) on the main thread of the application's library.
    void queueArchivingAsynch(bool asynch, bool withDelay);
    // The delayed save (asynch and delay YES), for delayed calls; the object is ignored.
    void _queueArchivingWithDelay(const id &object);
    void timerWriteDB();
    void performTask() override;  // the background save ("DBFileWriting")
    int _canTerminate() const;
    void saveBeforeTerminate();
    bool cancelWriteIfRequested();
    // A caution alert about a failed save; nothing when its localized title
    // and message are both missing (shorter than 3 characters).
    void _warnArchiveSavingError();
    // Any change of the keywords: they go into the next metadata backup.
    void _backupKeywords();
    bool isArchiveTimerArmed() const { return mArchiveTimer != nullptr; }
    // Test seam: counts the saves the timer started.
    int timerSaveCount() const { return mTimerSaveCount; }
    int writeToFile(FILE *file, bool nice);

    // Moves whenever a photo enters or leaves the map (loading, adding,
    // removing, closing): with the database's change token it tells lists
    // built from the photos that they still stand.
    uint64_t photoMapGeneration() const { return mPhotoMapGeneration.load(); }
    // How many photos the map holds (inside a transaction).
    size_t photoCount() const { return mPhotoKeys.size(); }

    // Test seams: a failure injected into database creation or the move.
    enum class InjectedFailure { none, createDatabase, moveDatabases };
    void setInjectedFailure(InjectedFailure failure) { mInjectedFailure = failure; }

private:
    friend class ImageDBPhotoIterator;
    void photoMapChanged();
    void rollMapChanged();
    std::vector<KRPhotoInfo *> photosInMapOrder() const;
    struct Tx;
    struct ReadState;

    void initStore();
    void observeKeywordChanges();
    void stopObservingKeywordChanges();
    void beginTransactionOfKind(bool write, bool highPriority);
    void resetArchiveFlags();
    void releaseLibraryObjects();
    bool readOldLibrary();
    bool readOldLibraryFiles();
    void decodeKeywordManager(NSUnarchiver &u);
    void checkThumbnailVersion();
    bool _upgradeThumbnails(const Ref<NSString> &text, bool rebuildAll);
    bool readChunkedFile();
    bool readArchivedForm(const Ref<NSString> &path);
    bool readArchiveOldForm(NSUnarchiver &u, int32_t version);
    // A copy of a photo record's bytes in the catalog being read (a file
    // reader keeps one chunk at a time).
    using RecordChunk = std::vector<uint8_t>;
    void addRecordsFromChunks(std::vector<RecordChunk> &chunks, bool embedded, DBProgressPanel &progress);
    void addRecord(IFFPhotoRecord *record, bool embedded);
    void addReadPhoto(KRPhotoInfo *photo);
    void noteReadRecord(const IFFPhotoRecord *record, KRPhotoInfo *photo, bool duplicate);
    void noteDroppedPhoto(KRPhotoInfo *photo);
    void logLosses(const ConversionLosses &lost, const DBAlbumTally &albums);
    KRPhotoInfo *buildPhotoFromRecord(IFFPhotoRecord *record);
    void assignEventKeysByImportDate();
    void checkEventsOfOldPhotos();
    void addOldKeywordTableToKeywords();
    void recoverImportFolders();
    void recordLegacyFolderCleanUp();
    int readSchemaVersionWithRecovery();
    void vacuumIfRequested();
    bool useTemporaryCopyOfDatabases();
    bool openCurrentDatabase();
    void fixUpOlderSchema(int version);
    int upgradeSchemaByCopying(int version);
    bool moveAsideForSchemaCopy(int version, std::string &folder, std::function<void()> &moveBack);
    void buildObjectsFromDatabase();
    void recordApplicationVersion();
    void settleBackupState();
    void makeThumbnailManager();
    std::set<std::string> referencedFilePaths();
    std::vector<std::string> moveIntoFolder(const std::vector<std::string> &files, const Ref<NSString> &folder);
    bool prepareRecoveredFolder(const Ref<NSString> &folder);
    void recoverSchemaBackup();
    bool buildNewDatabases();
    bool prepareUpgradeTemp();
    void updatePhotoFiles(KRPhotoInfo *photo, bool rename, bool copyEXIF, bool verifyIntegrity, bool upgradeThumbs);
    Ref<NSString> copyWithOriginalMetadata(KRPhotoInfo *photo, const Ref<NSString> &path);
    void pointRebuiltThumbnailsAt(const Ref<NSString> &root);
    // The caches of a conversion in "upgrade temp", made on first use.
    Ref<ThumbnailManager> upgradeThumbCachesIn(const std::string &folder);
    void notePhotoFolderInTemp(const std::string &relative);
    bool applyGlobalsChunk(IFFIterator *it, bool normalLaunch);
    bool refuseVersion(int32_t version, bool chunked);
    void endWriteTransactionBroadcast();
    bool finishRollChanges(bool isMain);
    void endOutermost();
    void raiseNextKeyPastUsedKeys();
    void leaveStack(KRPhotoInfo *photo, KRStack *keep);
    DBAlbum *trashAlbum() const;
    void cutPhotos(const std::vector<KRPhotoInfo *> &photos, bool cut);
    template <class Test>
    std::vector<KRPhotoInfo *> photosPassing(Test &&test);
    void joinStack(KRPhotoInfo *photo, KRStack *stack, KRRoll *event);

    // Transaction state
    pthread_mutex_t mInstanceLock;
    pthread_mutex_t mHighPriorityLock;
    int mLockCount = 0;
    int mHighPriorityCount = 0;
    bool mIsWriteTransaction = false;
    std::atomic<bool> mGUIThreadWaiting{false};
    std::thread::id mMainThread;
    std::atomic<std::thread::id> mCurrentTransactionThread{};
    bool mFinishingWriteTransaction = false;
    bool mTransactionIsPublish = false;
    std::set<KRPhotoInfo *> mModifiedPhotos;
    std::set<DBAlbum *> mRefilteredAlbums;

    // Identity
    DBDocument *mDocument = nullptr;
    uint32_t mKey = 0;
    Ref<NSString> mRoot;
    bool mIsTemporary = false;

    // Maps
    std::unordered_map<uint32_t, KRPhotoInfo *> mPhotoKeys;
    // The map's photos by key, for every key below the index's size (null
    // where the map has none); keys far above the others are in the map
    // only, counted. Changed with the map (mapPhoto, unmapPhoto).
    std::vector<KRPhotoInfo *> mPhotosByKey;
    size_t mPhotosBeyondIndex = 0;
    // The photos in the map's order, kept for walks over every photo until
    // the map changes (photoMapChanged).
    mutable std::mutex mPhotoOrderLock;
    mutable std::vector<KRPhotoInfo *> mPhotoOrder;
    mutable bool mPhotoOrderValid = false;
    std::atomic<uint64_t> mPhotoMapGeneration{0};
    std::map<uint32_t, DBAlbum *> mAllAlbums;
    std::map<uint32_t, KRRoll *> mAllRolls;
    // mAllRolls' entries in its order, dropped when the map changes (rollMapChanged).
    mutable std::mutex mRollOrderLock;
    mutable std::shared_ptr<const RollOrder> mRollOrder;
    std::atomic<uint64_t> mRollMapGeneration{0};
    std::map<uint32_t, KRStack *> mAllStacks;

    // Database
    std::unique_ptr<SqDB> mSqDB;
    SqGlobals *mSqGlobals = nullptr;
    bool mOwnsGlobals = true;
    int32_t mLoadedVersion = 0;
    bool mMoveToSQL = true;
    bool _dbWasUpgraded = false;

    uint32_t mNextTempKey = 0;
    uint32_t mMarkValue = 0;
    bool mIsModified = true;
    bool mStackDataStale = false;  // the stacks differ from the globals record's copy
    bool mLastImportRollKeyChanged = false;
    bool mLastEmptyEventKeyChanged = false;
    bool mQuitWithoutWrite = false;

    // Helpers
    std::unique_ptr<DBKeywordManager> mKeywordMgr;
    Ref<DirectoryMgr> mDirectoryMgr;
    std::unique_ptr<DBFaceDetector> mFaceDetector;
    Ref<ThumbnailManager> mThumbnailManager;  // made once the library's files may change
    // The caches of a conversion being made in "upgrade temp", and the keys of
    // their photos in order (a photo list would hold the store).
    Ref<ThumbnailManager> mUpgradeThumbCaches;
    std::vector<uint32_t> mUpgradeThumbKeys;
    Ref<Thumbnailer> mThumbnailer;
    bool mFaceDetectorNeedsCompleteBackup = false;
    MessageSender mMessageSender{};
    KRPhotoList *mCutList = nullptr;
    std::unique_ptr<TBPhotoShare> mPhotoShare;
    std::vector<id> mKeywordObservers;  // "_backupKeywords" on every keyword notification

    // Repair and upgrade
    uint32_t mRepairOptions = 0;
    bool mWasUpgraded = false;
    KRPhotoList *mNeedThumbRegen = nullptr;
    bool mNeedUpgradeAutoSplit = false;
    bool mEmptyThumbCaches = false;
    std::vector<KRPhotoInfo *> mRollPhotoInfos;       // references held
    std::vector<KRPhotoInfo *> mUpgradeNewKeyPhotos;  // references held
    Ref<NSMutableArray> mPostUnarchiveImportPhotos;
    int mPostUnarchiveImportReference = 0;
    Ref<NSString> mPostRecoveryImportDir;
    int _integrity = -1;
    std::vector<std::pair<uint32_t, uint32_t>> mKeyRemapArray;

    // Metadata backup bookkeeping
    std::set<uint32_t> mAlbumsNeedingBackup, mPhotosNeedingBackup, mEventsNeedingBackup, mPlacesNeedingBackup,
        mUserPlacesNeedingBackup, mGpsTracksNeedingBackup, mPhotosNeedingTouching;
    bool mGlobalsNeedBackup = false;

    // Saving
    bool mIsArchiving = false;
    bool mTearingDown = false;
    Ref<NSTimer> mArchiveTimer;
    int mTimerSaveCount = 0;
    int mArchiveNice = 0;
    std::vector<Ref<NSString>> mOldPathsToDelete;
    DBProgressPanel *mCopyProgress = nullptr;  // the running library copy's panel, not owned
    uint32_t mCopyTotalCount = 0;               // items of the library being copied
    uint32_t mCopyCurrentCount = 0;             // items copied so far
    float mLastCopyPercent = 0;                 // the fraction last shown
    std::vector<Ref<NSString>> mOldFoldersToRemove;
    std::vector<DBPlaceholderFile> mPlaceholders;
    std::vector<std::pair<uint32_t, std::string>> mUpgradeMoveIns;  // photo key, path built in "upgrade temp"
    std::vector<uint32_t> mRebuiltThumbnailKeys;  // their thumbnails wait in "upgrade temp"
    // "<place key>:<language>" -> the place's name; grows until cleared.
    std::map<std::string, Ref<NSString>> mPlaceNameCache;
    std::set<std::string> mPhotoFoldersInTemp;    // top folders there that hold photos' files
    bool mUpgradeTempReady = false;
    static inline std::atomic<bool> sDeferPostCommitWorkByDefault{false};
    bool mDeferPostCommitWork = sDeferPostCommitWorkByDefault.load();
    Ref<FileJournal> mJournal;
    std::unique_ptr<KRFileOperations> mFileOperations;
    std::mutex mFileJournalLock;
    bool mFileJournalNeedsCommit = false;  // set and read by the write transaction's thread

    // Old-archive data
    Ref<NSData> mAlbumData;
    Ref<NSData> mRollData;
    Ref<NSMutableArray> mOldKeywordTable;
    // The photo records read from an old library, for the check before the
    // commit: key, whether it is a photo (it names an event, or its old data
    // could not be read whole), whether it has an image of its own (a
    // record of neither kind stands for an event and becomes no photo,
    // unless it has an image and no event has its key), whether it repeated
    // a key (its photo is given a new one), its keywords; a photo dropped on
    // purpose (its event does not exist) is marked.
    struct ReadRecord {
        uint32_t key = 0;
        bool isPhoto = false;
        bool hasOwnImage = false;
        bool duplicate = false;
        bool dropped = false;
        std::vector<uint32_t> keywords;
    };
    // The records that must become photos, each with the key of its row
    // (`events`: the event rows' keys, in order).
    std::vector<std::pair<uint32_t, const ReadRecord *>> recordsBecomingPhotos(const std::vector<uint32_t> &events) const;
    std::vector<ReadRecord> mReadRecords;
    std::unordered_map<const KRPhotoInfo *, size_t> mReadRecordOfPhoto;
    std::vector<uint32_t> mKeywordsRead;
    // An archived object the library needs (keyword manager, photo record)
    // did not decode: the library is refused as damaged.
    bool mArchivedObjectDamaged = false;
    bool mDelayLoading = false;

    // Batches
    KRPhotoList *mPendingAdd = nullptr;
    KRPhotoList *mPendingRemove = nullptr;
    PhotoDate mUpdateStart = 0;
    KRRoll *mUpdateRoll = nullptr;

    // Other state
    std::atomic<bool> mIsLoading{true};  // read by workers in their transactions
    bool mIsShared = false;
    uint16_t mSharedImagesState = 0;
    bool mWarnTransactions = false;
    bool mShowLoadSaveTimes = false;
    bool mLogPeriodicSaving = false;
    bool mUseNoCacheIO = false;
    InjectedFailure mInjectedFailure = InjectedFailure::none;
};

// Cursor over the store's photo map (requires a transaction).
class ImageDBPhotoIterator {
public:
    explicit ImageDBPhotoIterator(ImageDB *db);
    KRPhotoInfo *next();
    KRPhotoInfo *nextVisible();

private:
    std::vector<KRPhotoInfo *> mPhotos;
    size_t mIndex = 0;
};
