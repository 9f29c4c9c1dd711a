// AlbumMgr: the album tree of one library. It keeps the ordered list of
// top-level albums (each album holds its children), the special albums,
// reads the albums of a library (database, the album data archive of an
// older library, or the album folder of the oldest generation), and writes
// the album export files.
//
// The library document owns it (DBAlbumManager); the store reaches it only
// through that interface. Smart-album conditions reach the library through
// it (FilterLibrary).
#pragma once

#include "Album/Album.h"
#include "Album/AlbumPeopleAndPlaces.h"
#include "Album/AlbumXML.h"
#include "Album/FilterPhotoValues.h"
#include "Album/FilterSearchLists.h"
#include "DB/DBServices.h"
#include "platform/Foundation/NSTimer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DBDocument;
class ImageDB;
class KeywordMgr;
class KRRoll;
class DBKeyMgr;
struct AlbumSpecialLook;

// Masks of 'amch'.
enum : uint64_t {
    kAlbumListAdded = 0x2,
    kAlbumListRemoved = 0x4,
    kAlbumListMoved = 0x8,
    kAlbumListDeviceAdded = 0x10,
};

class AlbumMgr : public DBAlbumManager, public FilterLibrary {
public:
    AlbumMgr(DBDocument *document, ImageDB *db);
    ~AlbumMgr() override;

    // The document's manager: reads the albums and makes the special ones.
    static std::unique_ptr<AlbumMgr> initWithDocument(DBDocument *document, bool useSpecialAlbums, bool rebuildKeys,
                                                      bool rebuildArchiveAlbum);
    // Installs the album manager and keyword manager factories of the store.
    static void installStoreFactories();

    // For a library read over the network: no special albums, nothing read.
    static std::unique_ptr<AlbumMgr> initWithNetworkDocument(DBDocument *document);
    // Once the document is open: the main window's library watches devices
    // and mounted libraries; every library asks for its rotation album.
    void delayedInitialization() override;

    ImageDB *imageDB() const { return mDB; }
    ImageDB *db() const { return mDB; }
    // The manager of a library's albums (its document's), or nil.
    static AlbumMgr *ofLibrary(ImageDB *db);
    // The manager hears the new library's messages instead of the old one's.
    void setDB(ImageDB *db);
    DBDocument *document() const { return mDocument; }
    bool readOnly() const { return mReadOnly; }
    void setReadOnly(bool readOnly) { mReadOnly = readOnly; }
    bool wasUpgraded() const { return mWasUpgraded; }

    // ---- Reading (DBAlbumManager)
    void readAlbums(bool useSpecialAlbums) override;
    std::vector<DBAlbum *> dbAlbums() override;
    // The library is closing: every album lets go of it without touching the database.
    void prepareForRelease() override;
    void setKeyRemapArray(void *remap) override { mKeyRemapArray = static_cast<const AlbumKeyRemap *>(remap); }
    void setRebuildKeys(bool rebuild) { mRebuildKeys = rebuild; }
    Ref<Album> readAlbum(const Ref<NSString> &path);
    // What the old library's albums held as they were read, and what of it
    // the new database holds (AlbumMgrTally.cpp).
    DBAlbumTally oldAlbumTally() override;
    void readAlbumDataArchive(const Ref<NSData> &data);
    void _updateAlbum(Album *album);
    // An album without a key and each album below it, parents first, get keys of the library.
    void _updateAlbumRecursive(Album *album);
    void convertOldBooks(Album *album);
    // Repairs of the album tree after reading: event albums become events, the
    // older slideshow settings are carried over, a rebuilt library's trash is
    // cleaned, keyword albums leave the library album.
    void convertRollAlbums();
    void _upgradeAlbumSlideshowAttributes();
    void _scrubTrash();
    // The event albums below the library album go; every photo's event exists.
    void reallyEnsureRollAlbums();
    void postLaunchCleanup() override;
    // The photos whose thumbnails must be made again wait in the rotation album.
    void addNeedThumbRegen(KRPhotoList *photos) override;

    // ---- The list. Changes are announced on the manager's sender: 'amch'
    // (data1 the manager, data2 the address of the 64-bit mask, data3 the
    // album), then 'done' (data1 the manager).
    const std::vector<Ref<Album>> &albumList() const { return mAlbumList; }
    MessageSender *messageSender() { return &mMessageSender; }
    // Connected to the sender of every album of the list; it ignores what it hears.
    MessageReceiver *albumListReceiver() { return &mMessageReceiver; }
    void broadcastListChange(uint64_t mask, Album *album, bool done);
    void addAlbum(const Ref<Album> &album, Album *afterAlbum);
    // Into the list at the index (appended past the end), and into the library when it does not know the key.
    void _addAlbum(const Ref<Album> &album, size_t index);
    void removeAlbum(const Ref<Album> &album, bool fromDB, bool notify);
    void setSingletonAlbum(const Ref<Album> &album, uint64_t group);
    Album *firstAlbumInGroup(uint64_t group) const;
    std::vector<Album *> albumsInGroup(uint64_t group) const;
    // Every album of the tree (each top-level album, then its descendants) in the group.
    std::vector<Album *> allAlbumsInGroup(uint64_t group) const;
    std::vector<Album *> allVisibleAlbumsInGroup(uint64_t group) const;
    Album *albumWithKey(Key key) const;
    void sortAlbums(bool renumberFirst);
    Ref<NSData> albumData();
    // ---- Names
    // The first album (tree order, local albums) whose name equals the text ignoring case.
    Album *find(const Ref<NSString> &name) const;
    bool albumExistsWithName(const Ref<NSString> &name) const { return find(name) != nullptr; }
    // The text with " 2", raised until no album of the named groups carries it.
    Ref<NSString> uniqueNameFromString(const Ref<NSString> &name) const;
    // The same, starting with the text itself.
    Ref<NSString> uniqueNameFromStringIfNeeded(const Ref<NSString> &name) const;
    void allAlbums(std::vector<AlbumInterface *> &albums) override;

    // ---- Queries of the list by group (AlbumMgrGroups.cpp). A subgroup (a
    // publishing service's key) narrows the group to that service's albums;
    // nil leaves the whole group.
    std::vector<Album *> visibleAlbumsInGroup(uint64_t group) const;
    std::vector<Album *> visibleAlbumsInGroup(uint64_t group, const Ref<NSString> &subgroup) const;
    // Albums of the tree in the group whose library is this manager's.
    std::vector<Album *> allLocalAlbumsInGroup(uint64_t group) const;
    std::vector<Album *> allAlbums() const { return albumsInGroup(kAllGroups); }
    // The visible top-level albums of the group, whatever visibleOnly says.
    int32_t countAlbumsInGroup(uint64_t group, bool visibleOnly) const;
    int32_t countAlbumsInGroup(uint64_t group, const Ref<NSString> &subgroup, bool visibleOnly) const;
    // Counts every change to what the album lists of every manager answer: an
    // album comes into a list, leaves it or moves in it, a list is replaced or
    // reordered, an album is hidden or shown, changes its group or subgroup,
    // or its children change (an album shown only for its children hides with
    // them). A list taken from a query still holds while the count stays.
    static uint64_t albumListGeneration();
    static void albumListChanged();
    // The n-th album of the group's list (nil out of range), and the inverse (0x7fffffff when absent).
    Album *albumAtIndex(int32_t index, uint64_t group, bool visibleOnly) const;
    int32_t indexOfAlbum(const Album *album, uint64_t group, bool visibleOnly) const;
    // The n-th visible top-level album; the position in the whole list (invisible ones counted).
    Album *albumAtIndex(int32_t index) const;
    int32_t indexOfAlbum(const Album *album) const;
    bool hasAlbum(const Album *album) const;
    // The last album of the first run of consecutive albums in the group.
    Album *lastAlbumInGroup(uint64_t group) const;
    // The run of albums whose group is exactly the value (the last index when none, -1 for no albums).
    int32_t startIndexOfGroup(uint64_t group) const;
    int32_t endIndexOfGroup(uint64_t group) const;
    // The last album of the group; raises NSInternalInconsistencyException for two or more.
    Album *singletonInGroup(uint64_t group) const;
    // The first album of the tree (ordinary, book and slideshow albums; subscriptions) holding the photo.
    Album *firstAlbumContainingPhoto(Key photo) const;
    Album *firstSubscriptionAlbumContainingPhoto(Key photo) const;
    AlbumInterface *firstAlbumContainingPhoto(KRPhotoInfo *photo) override;
    bool isModified() const;
    // Adds as addAlbum; without an album to follow, the album's order becomes
    // the number of visible top-level albums; a smart album registers its interest.
    void addAlbumWithName(const Ref<Album> &album, const Ref<NSString> &name, Album *afterAlbum);
    void addAlbums(const std::vector<Ref<Album>> &albums);
    // Out of the top-level list without messages or database.
    void _removeAlbumRec(Album *album);
    void _removeAlbumRecs(const std::vector<Album *> &albums);
    // Moves a top-level album to the other album's place (no message: the source list sends it).
    void moveAlbum(Album *album, Album *afterAlbum);
    std::vector<Ref<Album>> albumRecs() const { return mAlbumList; }
    void setAlbumRecs(const std::vector<Ref<Album>> &albums);
    void nameSortAlbums();
    void resortAllAlbumContents();
    void setStackOpenEverywhere(bool open, Key stackKey);
    // The same for the stack of the photo (nothing for a photo outside a stack).
    void setStackOpenEverywhere(bool open, KRPhotoInfo *photo);
    // Names: 0 equal (the first only), 1 prefix, 2 suffix, 3 contains; ignoring case.
    std::vector<Album *> findAlbumObjects(const Ref<NSString> &text, int operation, uint64_t group) const;
    Album *findWithSameCapitalization(const Ref<NSString> &name) const;
    bool albumExistsWithNameWithSameCapitalization(const Ref<NSString> &name) const {
        return findWithSameCapitalization(name) != nullptr;
    }
    // Every name an album is given passes here (taken as it is).
    Ref<NSString> validateName(const Ref<NSString> &name, Album *album) const;
    bool includeCountWithName() const { return mIncludeCountWithName; }
    void setIncludeCountWithName(bool include);
    // The event n places back from the newest among those with visible
    // photos whose first photo is in no subscription; null for none.
    KRRoll *rollObjectNMinus(int32_t n) const;
    // Asks for the places of the library's photos with a position: every one
    // after an upgrade, else those whose lookup was left waiting (state 1).
    void reverseGeocodeAlbums();
    // Special albums looked up by their keys, the album to show at launch and the printer album.
    Album *detailAlbum() const;
    Album *peopleDetailAlbum() const;
    Album *placesDetailAlbum() const;
    Album *launchAlbum();
    Album *printerAlbum();
    // The last-import album; made first only for the main window's library
    // (a second library and the upgrade tool get none).
    Album *lastImportAlbum();
    Album *lastImportAlbumIfExists() const { return mLastImportAlbum.get(); }
    // A last-import album read from the library takes its drop and removal settings again.
    void _fixUpLastImportAlbum();
    FilterAlbum *lastNMonthsAlbumIfExists() const { return mLastNMonthsAlbum.get(); }

    // ---- The library's messages (AlbumMgrUpdates.cpp): 'rlch' and 'eech'
    // set the flags; at 'done' the recent-event and empty-event albums are
    // brought up to date on the main thread.
    bool needsRecentUpdate() const { return mNeedsRecentUpdate; }
    void setNeedsRecentUpdate(bool needs) { mNeedsRecentUpdate = needs; }
    bool needsEmptyEventUpdate() const { return mNeedsEmptyEventUpdate; }
    void setNeedsEmptyEventUpdate(bool needs) { mNeedsEmptyEventUpdate = needs; }
    void _handleDBMessage(uint32_t code);
    // Each recent-event album takes its event (and enters the list) or leaves the list.
    void _updateRecentRollsAlbums();
    // The empty-event album follows the library's last empty event, or goes.
    void _updateEmptyEventAlbum();
    // The last-months, empty-event and recent-event albums follow the settings again.
    void resetOrganizeAlbums() override;
    // The library has a last empty event.
    bool emptyEventAlbumVisible() const;
    bool hasEmptyEventAlbumNotUpdating() override;

    // ---- Detail albums (AlbumMgrDetailFilters.cpp)
    // The events shown: the photos' events for the last-import album and a
    // plain detail album, else those of the first event key-list condition.
    Ref<DBKeyMgr> eventKeysInDetailAlbum(Album *album) const;
    // The persons of a people detail album's person conditions.
    Ref<DBKeyMgr> personKeysInDetailAlbum(Album *album) const;
    // The place conditions of a places detail album that name a place.
    int32_t placeCountInDetailAlbum(Album *album) const;
    // An event joins (or leaves) what the event detail and empty-event albums
    // show; with base keys, only where the album shows one of them.
    void addKeyToDetailFilter(Key key, const Ref<KeyMgr> &baseKeys);
    void removeKeyFromDetailFilter(Key key, const Ref<KeyMgr> &baseKeys);
    void _addKeyToDetailFilter(Key key, const Ref<KeyMgr> &baseKeys, Album *album, bool updateName,
                               bool updateHeaderVisibility);
    void _removeKeyFromDetailFilter(Key key, const Ref<KeyMgr> &baseKeys, Album *album, bool updateName,
                                    bool updateHeaderVisibility);

    // ---- Special albums
    void initializeLazyAlbums();
    // Makes the library album when needed; no year albums are made.
    void initializeYearAlbumsForArchive(Album *library);
    // Year albums are never made: always empty.
    const std::vector<Ref<Album>> &yearAlbums() const { return mYearAlbums; }
    void _setRotationAlbum(const Ref<Album> &album);
    Album *archiveAlbum() override;
    Album *trashAlbum() override;
    DBAlbum *addNewAlbumNamed(const Ref<NSString> &name) override;
    // The albums that may be offered to the network, in list order: persistent
    // ones and those of group 2, never subscriptions (group 256).
    std::vector<DBAlbum *> sharableAlbums() override;
    Album *rotationAlbum() override;
    KRPhotoInfo *photoBeingRotated() override;
    Album *shelfAlbum();
    FilterAlbum *eventsAlbum();
    FilterAlbum *peopleAlbum();
    FilterAlbum *placesAlbum();
    // What the grid of one of these views shows at an album switch: the
    // current album when it is the view's own album (by its own key), else
    // that album of the current album's library; nil without a current album.
    static AlbumInterface *viewAlbumAtSwitch(AlbumInterface *current, uint32_t key, FilterAlbum *(AlbumMgr::*view)());
    DBAlbum *placesAlbumIfExists() override { return mPlacesAlbum.get(); }
    FilterAlbum *lastNMonthsAlbum();
    void _updateLastNMonthsAlbum();
    FilterAlbum *emptyEventAlbum();
    const std::vector<Ref<Album>> &recentRolls();

    // ---- Album data dictionaries (albums dragged out of the source list)
    // Fills the album's dictionary; with a base dictionary, also adds each of
    // its photos to the base's "Master Image List" once.
    void addAlbumData(Album *album, const Ref<NSMutableDictionary> &dictionary,
                      const Ref<NSMutableDictionary> &baseDict);
    static void addImageIfNeeded(KRPhotoInfo *photo, const Ref<NSMutableDictionary> &baseDict, int32_t minCount);

    // ---- Album export files
    void setShouldWriteXMLFile(bool write) override;
    bool shouldWriteXMLFile() const { return mNeedsToWriteXMLFile || mNeedsToWriteNewXMLFile; }
    bool isWritingXMLFile() const { return mIsWritingXMLFile; }
    // The error number of the last failed move of a new export file over the old one.
    int32_t xmlErrorCode() const { return mXMLErrorCode; }
    void writeAlbumExportFiles(bool now) override;
    bool hasQueuedAlbumExportWrite() const override;
    // Writes now on this thread (asynch NO) or after the wait interval (or
    // at once without delay) on the task runner's "XMLFileWriting" thread.
    void queueXMLFileAsynch(bool asynch, bool withDelay);
    // A background write after the wait interval (the writer's retry, on the main thread).
    void _queueXMLWithDelay();
    // The pending timer of a queued background write, or null.
    NSTimer *xmlTimer() const { return mXMLTimer.get(); }
    void timerWriteXML();
    // The write itself: the out-of-date files inside one read transaction
    // that gives way to the interface thread.
    void performTask();
    static double xmlWaitInterval();
    // Drops a pending timer and task and both out-of-date flags (at teardown).
    void stopExportWrites();
    // Test seam: called before every check whether the write must give way.
    void setExportStepHook(std::function<void()> hook) { mExportStepHook = std::move(hook); }
    // Writes one style now; false when nothing was written.
    bool _writeToXMLNewStyle(bool newStyle, std::optional<AlbumXMLDocument> &doc);
    AlbumXMLDocument exportDocument();
    AlbumPersonOrder exportPersonOrder();
    std::optional<AlbumXMLAlbum> exportEntry(Album *album);
    // The album's hierarchical entry: nothing for an album that is not
    // persistent or not visible, else its entry followed, for folders,
    // subscriptions and published albums, by its visible children's.
    std::optional<AlbumXMLAlbum> hierarchicalEntry(Album *album);
    // That entry written to the file in the style.
    void _hierAddAlbum(Album *album, AlbumXMLFile &file, bool newStyle);
    // What one album's entry shows (no children).
    AlbumXMLAlbum albumEntry(Album *album);
    // Album names by key, for the album conditions of smart albums.
    std::function<Ref<NSString>(Key)> albumNameForKey();
    // The event entries of one style: runs of one event's photos in the
    // Events album's order, each sorted by the event sort. `events` keeps
    // what an entry shows of its event (taken once for both styles).
    std::vector<AlbumXMLEvent> exportEvents(bool newStyle, std::map<Key, AlbumXMLEvent> &events);
    std::vector<KRPhotoInfo *> eventExportPhotos(bool newStyle);
    static void writeLibraryLocationToGlobalPrefs(const Ref<NSString> &root);
    // The end of the upgrade road: both export files written now, whatever
    // their state; false when the document has no album manager of ours or a
    // file could not be written.
    // `folder`: where they go instead of the library's root (nil: the root);
    // its files are synced by the caller (the upgrade's commit).
    static bool writeExportFilesNow(DBDocument *document, const Ref<NSString> &folder = nullptr);

    // ---- Devices and mounted libraries
    // A camera of the camera layer came (the album is added on the main thread, waiting) or went.
    void _newCamera(const id &device);
    void _addCameraAlbumOnMainThread(const Ref<Album> &album);
    void _removedCamera(const id &device);
    Album *lastCamera() const;
    // A disc recorder came or went (opaque device handles).
    void _newRecorder(const id &device);
    void _removedRecorder(const id &device);
    // A library document was mounted (the user info of "DBDocumentMounted"):
    // from a disc or volume, or shared on the network.
    void _docMounted(const Ref<NSDictionary> &userInfo);
    void _networkDocMounted(const Ref<NSDictionary> &userInfo);
    void _docEjected(const Ref<NSDictionary> &userInfo);
    void ejectAlbum(const Ref<Album> &album);
    const std::vector<Ref<Album>> &cameraAlbums() const { return mCameraAlbums; }

    // ---- Paths of the old album archives: the album folder (root-relative
    // and in the library root) and the library, rotation and trash album files in it.
    Ref<NSString> albumFolder() const;
    static Ref<NSString> rootRelativeAlbumFolder();
    static Ref<NSString> relativeArchiveAlbumPath();
    static Ref<NSString> relativeRotationAlbumPath();
    static Ref<NSString> relativeTrashAlbumPath();
    Ref<NSString> archiveAlbumPath() const;
    Ref<NSString> rotationAlbumPath() const;
    Ref<NSString> trashAlbumPath() const;

    // ---- Termination and debugging
    // What a quit asked while an export write is pending hears: later (2).
    static int32_t _canTerminate() { return 2; }
    // The manager, then a line per top-level album and per child.
    Ref<NSString> description() const;
    // The whole tree on standard error, indented by depth.
    void dumpAlbumsToConsole() const;

    // ---- FilterLibrary
    KeywordMgr *keywordMgr() override;
    SqDB *sqDB() override;
    void beginTransaction() override;
    void endTransaction() override;
    std::vector<Ref<KeyMgr>> lastNRollAlbums(int32_t n) override;
    std::vector<Ref<KeyMgr>> firstNRollAlbums(int32_t n) override;
    std::vector<Ref<KeyMgr>> rollNMinus(int32_t n) override;
    std::vector<Ref<KeyMgr>> rollWithKey(Key key) override;
    Ref<KeyMgr> rollForKey(Key key) override;
    std::vector<Ref<KeyMgr>> rollAlbumsContainingText(const Ref<NSString> &text, bool useSpaceSeparators,
                                                      bool matchAll) override;
    // Events whose point (radius 0) lies in, or whose area meets, the region (x longitude, y latitude).
    std::vector<Ref<KeyMgr>> rollAlbumsWithLocationInRegion(NSRect region) override;
    // Faces, from the installed face source.
    std::optional<KeySet> photoKeysForNamedFaces() override;
    std::optional<KeySet> photoKeysForUnnamedFaces() override;
    std::optional<KeySet> photoKeysWithCorrelatedFaces() override;
    std::optional<KeySet> photoKeysForFaceKeys(const Ref<KeyMgr> &faceKeys) override;
    std::vector<Key> faceKeysForNameCompletions(const Ref<NSString> &name, int matchKind) override;
    std::optional<FilterAlbumKeys> albumForKey(Key key) override;
    std::vector<FilterAlbumKeys> allVisibleLocalAlbumsInGroup(uint64_t mask) override;
    std::vector<FilterAlbumKeys> findAlbums(const Ref<NSString> &text, int comparison, uint64_t mask) override;
    Ref<NSString> anyAlbumText() override;

    // The library's search lists (see FilterSearchLists): those made last
    // while no writer moved the library's token since; otherwise made again
    // when `rebuild`, else nil. Nil without an open database. Inside the
    // library's transaction.
    std::shared_ptr<const FilterSearchLists> searchLists(bool rebuild);

private:
    std::mutex mSearchListsLock;
    std::shared_ptr<const FilterSearchLists> mSearchLists;
    bool _findDupes(const Ref<NSString> &name) const;
    Ref<NSString> uniqueNameFrom(Ref<NSString> candidate) const;
    void readAlbumsFrom();
    void readAlbumsFromDB();
    void readAlbumFolder();
    // The children of the album from the database, depth first (nothing for null).
    void _recursivelyInitAlbumsWithParent(Album *parent);
    // The album of a record's class, loaded from it and attached (null when the class names no album).
    Ref<Album> albumFromRecord(SqAlbum *record);
    void finishReading(bool useSpecialAlbums);
    void takeStoredScrollPositions();
    void tieRepresentedAlbums();
    void noteAlbumsRead();
    // Every photo's event exists (for a library without events or a rebuilt one).
    void ensureRollAlbums();
    Ref<Album> makeAlbumOfClass(const Ref<NSString> &className);
    // A special smart album with its look, settings and condition (a new plain one unless the kind is given).
    Ref<FilterAlbum> makeFilterAlbum(const AlbumSpecialLook &look, const Ref<Filter> &condition,
                                     const std::function<void(FilterAlbum &)> &settings, Ref<FilterAlbum> album = nullptr);
    // Added as any album, and announced once more.
    void addSpecialAlbum(const Ref<Album> &album, Album *afterAlbum);
    // Each makes its special album (when the library may have it), sets it
    // up, keeps it in its field and adds it to the tree as the accessor's
    // first use needs.
    void _initializeLastImportAlbum();
    void _initializeEventsAlbum();
    void _initializePeopleAlbum();
    void _initializePlacesAlbum();
    void _initializeLastNMonthsAlbum();
    void _initializeEmptyEventAlbum();
    void _initializeRecentRollsAlbums();
    void scheduleOldAlbumFiles(Album *album, const Ref<NSString> &archivePath);
    // A special album read from its file of an older library, or a new one.
    Ref<Album> oldOrNewSpecial(const Ref<NSString> &oldPath, Key key, bool persistent, bool readOld,
                               const std::function<Ref<Album>()> &make,
                               const std::function<void(Album &)> &setUpNew = nullptr);
    void fixRollsOpenState(Album *library);
    static void handleDBMessage(uint32_t code, SupportWord, SupportWord, SupportWord, void *mgr);
    static void handleAlbumMessage(uint32_t, SupportWord, SupportWord, SupportWord, void *) {}
    // The list receiver hears the album (or no longer): it came into the list or left it.
    void listenToListedAlbum(Album *album, bool listen);
    // Every album leaves the list (and the list receiver).
    void clearAlbumList();
    // After launch, a published album that comes, moves or goes makes the
    // library's photo share send the album properties again.
    void bumpPhotoShareProperties();
    void changeDetailFilters(Key key, const Ref<KeyMgr> &baseKeys, bool adding);
    void changeDetailFilter(Key key, const Ref<KeyMgr> &baseKeys, Album *album, bool updateName,
                            bool updateHeaderVisibility, bool adding);
    // A write that has to give way is asked for again (with delay) on the main thread.
    void retryXMLLater();
    // Runs the work on the main thread later, unless the manager is gone by then.
    void performLater(void (AlbumMgr::*work)());

    DBDocument *mDocument = nullptr;
    ImageDB *mDB = nullptr;
    MessageSender mMessageSender{};
    MessageReceiver mDBMessageReceiver{};
    MessageReceiver mMessageReceiver{};
    std::atomic<bool> mNeedsRecentUpdate{false}, mNeedsEmptyEventUpdate{false};
    // Dropped with the manager: main-thread work queued for it finds it gone.
    std::shared_ptr<AlbumMgr *> mAlive = std::make_shared<AlbumMgr *>(this);
    std::vector<id> mObservers;  // notification tokens of delayedInitialization
    std::vector<Ref<Album>> mYearAlbums;
    std::vector<Ref<Album>> mAlbumList;
    Ref<Album> mRotationAlbum, mLastImportAlbum, mShelfAlbum;
    Ref<FilterAlbum> mEmptyEventAlbum, mLastNMonthsAlbum, mEventsAlbum, mPeopleAlbum, mPlacesAlbum;
    std::vector<Ref<Album>> mRecentRolls;
    std::vector<Ref<Album>> mCameraAlbums;
    bool mRecentRollsMade = false;
    bool mHasSpecialAlbums = true;
    bool mReadOnly = false;
    // Shared with the writing thread.
    std::atomic<bool> mIsWritingXMLFile{false};
    Ref<NSString> mExportFolder;  // set only while writeExportFilesNow runs
    std::atomic<bool> mNeedsToWriteXMLFile{false};
    std::atomic<bool> mNeedsToWriteNewXMLFile{false};
    Ref<NSTimer> mXMLTimer;
    int32_t mXMLErrorCode = 0;
    Ref<NSObject> mXMLTask;
    std::function<void()> mExportStepHook;
    bool mShowLastNMonthsAlbum = true;
    bool mArchiveAlbumInitialized = false, mTrashInitialized = false, mRotationInitialized = false;
    const AlbumKeyRemap *mKeyRemapArray = nullptr;
    bool mRebuildKeys = false;
    bool mRebuildArchiveAlbum = false;
    bool mWasUpgraded = false;
    // The albums of an old library as read: key and photos held, per album.
    struct AlbumRead {
        Key key = 0;
        size_t photos = 0;
    };
    std::vector<AlbumRead> mAlbumsRead;
    bool mAlbumsReadKnown = false;
    bool mAlbumDataDamaged = false;
    bool mIncludeCountWithName = countInAlbumNamesDefault();
    static bool countInAlbumNamesDefault();
};
