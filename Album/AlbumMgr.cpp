// AlbumMgr: creation, the album list, and reading the albums of a library.
#include "Album/AlbumMgr.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKeywords.h"
#include "Album/AlbumStrings.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

namespace {

// Reads one object; a damaged archive gives nil (and is logged, and noted).
id decodeOrNil(NSUnarchiver &u, bool &damaged) {
    try {
        return u.decodeObject();
    } catch (const NSExceptionError &e) {
        NSLog("reason = %@", e.reason());
        damaged = true;
        return nullptr;
    }
}

// The group of subscriptions of older archives belongs to web publishing,
// above the albums: known by its class name, registered before archives are read.
bool isSubscriptionContainer(const Album &album) {
    return album.isKindOfClass(NSClassFromString("SubscriptionContainer"));
}

// Unknown album kinds are read as their nearest album superclass.
void substituteUnknownKinds(NSUnarchiver &u) {
    u.setDecodesUnknownClassesAsSuperclass([](const std::string &archived, const std::string &used) {
        NSLog("Album of unknown kind %s read as %s", archived.c_str(), used.c_str());
    });
}

}  // namespace

AlbumMgr::AlbumMgr(DBDocument *document, ImageDB *db) : mDocument(document) {
    AlbumRegisterClasses();
    MessageSenderInit(&mMessageSender);
    MessageReceiverInit(&mDBMessageReceiver, handleDBMessage, this);
    MessageReceiverInit(&mMessageReceiver, handleAlbumMessage, this);
    setDB(db);
    albumListChanged();  // a list new to its readers, whatever address it has
    auto defaults = NSUserDefaults::standardUserDefaults();
    mShowLastNMonthsAlbum = defaults->objectForKey("ShowLastNMonthsAlbum"_ns) ? defaults->boolForKey("ShowLastNMonthsAlbum"_ns) : true;
}

void AlbumMgr::setDB(ImageDB *db) {
    if (db == mDB) return;
    if (MessageSender *old = mDB ? mDB->messageSender() : nullptr) MessageSenderRemoveReceiver(old, &mDBMessageReceiver);
    mDB = db;
    if (MessageSender *sender = mDB ? mDB->messageSender() : nullptr) MessageSenderAddReceiver(sender, &mDBMessageReceiver);
}

std::unique_ptr<AlbumMgr> AlbumMgr::initWithNetworkDocument(DBDocument *document) {
    auto mgr = std::make_unique<AlbumMgr>(document, document ? document->db() : nullptr);
    mgr->mHasSpecialAlbums = false;
    return mgr;
}

void AlbumMgr::delayedInitialization() {
    DBDocument *mainDocument = AlbumApp().archiveDocument();
    if (mDocument && mDocument == mainDocument && mObservers.empty()) {
        auto center = NSNotificationCenter::defaultCenter();
        auto observe = [&](const char *name, std::function<void(NSNotification *)> handler) {
            mObservers.push_back(center->addObserverForName(NSString::stringWithUTF8String(name), nullptr, std::move(handler)));
        };
        observe("ICNewDeviceNotification", [this](NSNotification *n) { _newCamera(n->object()); });
        observe("ICRemovedDeviceNotification", [this](NSNotification *n) { _removedCamera(n->object()); });
        observe("DBDocumentMounted", [this](NSNotification *n) { _docMounted(n->userInfo()); });
        observe("DBDocumentEjected", [this](NSNotification *n) { _docEjected(n->userInfo()); });
    }
    rotationAlbum();
}

// ---- The library's messages -------------------------------------------------------------------------------

void AlbumMgr::handleDBMessage(uint32_t code, SupportWord, SupportWord, SupportWord, void *mgr) {
    static_cast<AlbumMgr *>(mgr)->_handleDBMessage(code);
}

// Runs on whatever thread ends the transaction: it only sets flags and queues the updates.
void AlbumMgr::_handleDBMessage(uint32_t code) {
    if (code == kMsgEventChanged) setNeedsRecentUpdate(true);
    else if (code == kMsgLastEmptyEventChanged) setNeedsEmptyEventUpdate(true);
    if (code != kMsgDone) return;
    if (mNeedsRecentUpdate.exchange(false)) performLater(&AlbumMgr::_updateRecentRollsAlbums);
    if (mNeedsEmptyEventUpdate.exchange(false)) performLater(&AlbumMgr::_updateEmptyEventAlbum);
}

void AlbumMgr::performLater(void (AlbumMgr::*work)()) {
    std::weak_ptr<AlbumMgr *> alive = mAlive;
    KRPerformOnMainThread(
        [alive, work] {
            if (auto mgr = alive.lock()) ((*mgr)->*work)();
        },
        false);
}

void AlbumMgr::prepareForRelease() {
    stopExportWrites();
    if (MessageSender *sender = mDB ? mDB->messageSender() : nullptr) MessageSenderRemoveReceiver(sender, &mDBMessageReceiver);
    for (const auto &a : mAlbumList) {
        listenToListedAlbum(a.get(), false);
        a->prepareForRelease();
    }
    for (const auto *list : {&mRecentRolls, &mCameraAlbums})
        for (const auto &a : *list) a->prepareForRelease();
    for (Album *a : {mRotationAlbum.get(), mLastImportAlbum.get(), mShelfAlbum.get(), static_cast<Album *>(mEmptyEventAlbum.get()),
                     static_cast<Album *>(mLastNMonthsAlbum.get()), static_cast<Album *>(mEventsAlbum.get()),
                     static_cast<Album *>(mPeopleAlbum.get()), static_cast<Album *>(mPlacesAlbum.get())})
        if (a) a->prepareForRelease();
}

AlbumMgr::~AlbumMgr() {
    mAlive.reset();
    for (const id &token : mObservers) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    prepareForRelease();
    MessageReceiverDispose(&mDBMessageReceiver);
    MessageReceiverDispose(&mMessageReceiver);
    mAlbumList.clear();
    albumListChanged();
    mRecentRolls.clear();
    MessageSenderDispose(&mMessageSender);
}

void AlbumMgr::broadcastListChange(uint64_t mask, Album *album, bool done) {
    MessageSenderSend(&mMessageSender, kMsgAlbumListChanged, SupportWord(this), SupportWord(&mask), SupportWord(album));
    if (done) MessageSenderSend(&mMessageSender, kMsgDone, SupportWord(this), 0, 0);
}

std::unique_ptr<AlbumMgr> AlbumMgr::initWithDocument(DBDocument *document, bool useSpecialAlbums, bool rebuildKeys,
                                                     bool rebuildArchiveAlbum) {
    auto mgr = std::make_unique<AlbumMgr>(document, document ? document->db() : nullptr);
    mgr->mHasSpecialAlbums = useSpecialAlbums;
    mgr->mRebuildKeys = rebuildKeys;
    mgr->mRebuildArchiveAlbum = rebuildArchiveAlbum;
    // The document reads the albums (readAlbums) once the manager exists.
    return mgr;
}

void AlbumMgr::installStoreFactories() {
    AlbumRegisterClasses();
    DBSetAlbumManagerFactory([](DBDocument *document, bool special, bool rebuildKeys, bool rebuildArchive) {
        if (document && document->isNetworkDocument()) {
            auto mgr = initWithNetworkDocument(document);
            if (document->isDPAP()) mgr->setReadOnly(true);  // another computer's library: nothing is changed in it
            return std::unique_ptr<DBAlbumManager>(std::move(mgr));
        }
        return std::unique_ptr<DBAlbumManager>(initWithDocument(document, special, rebuildKeys, rebuildArchive));
    });
    DBSetKeywordManagerFactory([](ImageDB *db) { return AlbumKeywordManager::make(db); });
}

// ---- The list --------------------------------------------------------------------------------------------

std::vector<DBAlbum *> AlbumMgr::dbAlbums() {
    std::vector<DBAlbum *> out;
    for (const auto &a : mAlbumList) out.push_back(a.get());
    // The rotation album is kept out of the list but stored with the others.
    if (mRotationAlbum && std::find(out.begin(), out.end(), mRotationAlbum.get()) == out.end())
        out.push_back(mRotationAlbum.get());
    return out;
}

void AlbumMgr::allAlbums(std::vector<AlbumInterface *> &albums) {
    for (const auto &a : mAlbumList) albums.push_back(a.get());
}

void AlbumMgr::addAlbum(const Ref<Album> &album, Album *afterAlbum) {
    if (!album) return;
    if (album->key() == 0 && mDB)
        album->setKey(album->isPersistent() ? mDB->nextKeyAndIncrement() : mDB->nextTempKeyAndIncrement());
    auto at = std::find_if(mAlbumList.begin(), mAlbumList.end(), [&](const Ref<Album> &a) { return a.get() == afterAlbum; });
    _addAlbum(album, afterAlbum && at != mAlbumList.end() ? size_t(at - mAlbumList.begin()) + 1 : mAlbumList.size());
    broadcastListChange(kAlbumListAdded, album.get(), true);
}

void AlbumMgr::_addAlbum(const Ref<Album> &album, size_t index) {
    if (!album) return;
    if (mDB && album->isPersistent()) mDB->requireWriteTransaction();
    if (mDB && mDB->albumForKey(album->key()) == nullptr) mDB->addAlbumToDB(album.get());
    mAlbumList.insert(mAlbumList.begin() + std::ptrdiff_t(std::min(index, mAlbumList.size())), album);
    if (album->isInGroup(kPublishedGroup)) bumpPhotoShareProperties();
    listenToListedAlbum(album.get(), true);
    if (auto *smart = dynamic_cast<FilterAlbum *>(album.get()); smart && !smart->albumMgr()) smart->setAlbumMgr(this);
}

namespace {

// The main window shows a stand-in entry for a detail album; it goes with the album.
void clearStandIn(Key key) {
    if (key == kEventDetailAlbumKey) AlbumApp().setFauxAllEvents(false);
    else if (key == kPeopleDetailAlbumKey) AlbumApp().setFauxPeople(false);
    else if (key == kPlacesDetailAlbumKey) AlbumApp().setFauxPlaces(false);
}

}  // namespace

void AlbumMgr::removeAlbum(const Ref<Album> &album, bool fromDB, bool notify) {
    if (!album) return;
    Ref<Album> keep = album;
    clearStandIn(album->key());
    if (notify) {
        // A book album takes its page thumbnail cache along only when it leaves its (writable) library.
        if (dynamic_cast<BookAlbum *>(album.get()) && (!fromDB || mReadOnly)) album->Album::willBeRemoved();
        else album->willBeRemoved();
    }
    broadcastListChange(kAlbumListRemoved, album.get(), false);
    if (mDB) mDB->requireTransaction();
    if (auto service = album->publishServiceKey(); service && service->isEqualToString("KRHPublishServiceCumulo"_ns))
        bumpPhotoShareProperties();
    if (std::erase_if(mAlbumList, [&](const Ref<Album> &a) { return a == album; })) listenToListedAlbum(album.get(), false);
    if (notify) MessageSenderSend(&mMessageSender, kMsgDone, SupportWord(this), 0, 0);
    if (fromDB && mDB && mDB->albumForKey(album->key()) == album.get()) {
        mDB->beginWriteTransaction();
        mDB->removeAlbumFromDB(album.get());
        mDB->endTransaction();
    }
}

void AlbumMgr::listenToListedAlbum(Album *album, bool listen) {
    if (!album) return;
    albumListChanged();
    if (listen) MessageSenderAddReceiver(album->messageSender(), &mMessageReceiver);
    else MessageSenderRemoveReceiver(album->messageSender(), &mMessageReceiver);
}

void AlbumMgr::clearAlbumList() {
    for (const auto &a : mAlbumList) listenToListedAlbum(a.get(), false);
    mAlbumList.clear();
}

void AlbumMgr::bumpPhotoShareProperties() {
    if (!mDB || !AlbumApp().finishedLaunching()) return;
    if (TBPhotoShare *share = mDB->tbPhotoShare()) share->bumpPropertiesVersion();
}

void AlbumMgr::setSingletonAlbum(const Ref<Album> &album, uint64_t group) {
    Ref<Album> keep = album;
    std::vector<Album *> inGroup = albumsInGroup(group);
    _removeAlbumRecs(inGroup);
    if (album) addAlbum(album, nullptr);
}

Album *AlbumMgr::firstAlbumInGroup(uint64_t group) const {
    for (const auto &a : mAlbumList)
        if (a->isInGroup(group)) return a.get();
    return nullptr;
}

std::vector<Album *> AlbumMgr::albumsInGroup(uint64_t group) const {
    std::vector<Album *> out;
    for (const auto &a : mAlbumList)
        if (a->isInGroup(group)) out.push_back(a.get());
    return out;
}

std::vector<Album *> AlbumMgr::allAlbumsInGroup(uint64_t group) const {
    std::vector<Album *> tree, out;
    for (const auto &a : mAlbumList) a->addSelfAndChildrenToAlbumList(tree);
    for (Album *a : tree)
        if (a->isInGroup(group)) out.push_back(a);
    return out;
}

std::vector<Album *> AlbumMgr::allVisibleAlbumsInGroup(uint64_t group) const {
    std::vector<Album *> out = allAlbumsInGroup(group);
    std::erase_if(out, [](const Album *a) { return !a->isVisible(); });
    return out;
}

Album *AlbumMgr::albumWithKey(Key key) const {
    for (const auto &a : mAlbumList)
        if (a->key() == key) return a.get();
    return nullptr;
}

Ref<NSData> AlbumMgr::albumData() {
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeInt(2);
    if (mDB) mDB->requireTransaction();
    auto write = [&](Album *album) {
        try {
            a->encodeObject(album->self());
        } catch (const NSExceptionError &e) {
            NSLog("error while writing %@: %@", album->name(), e.reason());
        }
    };
    for (const auto &album : mAlbumList)
        if (album->isPersistent() && album->imageDB() == mDB) write(album.get());
    if (Album *library = firstAlbumInGroup(kArchiveAlbumGroup)) write(library);
    if (mRotationAlbum) write(mRotationAlbum.get());
    a->encodeObject(NSNumber::numberWithInt(0));
    return a->archiverData();
}

// ---- Reading ------------------------------------------------------------------------------------------------

void AlbumMgr::readAlbums(bool useSpecialAlbums) {
    if (!mDB) return;
    // Under the library's lock: a face worker may already ask for the rotation album.
    mDB->beginTransaction();
    mHasSpecialAlbums = useSpecialAlbums;
    readAlbumsFrom();
    noteAlbumsRead();
    finishReading(useSpecialAlbums);
    convertRollAlbums();
    ensureRollAlbums();
    if (mWasUpgraded) _upgradeAlbumSlideshowAttributes();
    if (mDB->libraryRebuild()) _scrubTrash();
    // The photos that stood for events in older libraries become the events.
    if (!mDB->rollPhotoInfos().empty()) {
        mDB->beginWriteTransaction();
        mDB->cleanRollPhotoInfos();
        mDB->endTransaction();
    }
    if (useSpecialAlbums) initializeLazyAlbums();
    mDB->endTransaction();
    // Last, once the photos that stood for events are gone.
    if (PreferenceKeys::reverseGeocodeAllowedToProceed()) reverseGeocodeAlbums();
}

void AlbumMgr::readAlbumsFrom() {
    const AlbumLibraryBeingRead reading(mDB);
    if (!mDB->moveToSQL() && mDB->sqDB() && mDB->sqDB()->connectionForCurrentThread()) {
        readAlbumsFromDB();
    } else if (!mDB->albumData() || mDB->albumData()->length() == 0) {
        readAlbumFolder();
    } else {
        readAlbumDataArchive(mDB->albumData());
    }
}

Ref<Album> AlbumMgr::makeAlbumOfClass(const Ref<NSString> &className) {
    NSClass *cls = className ? NSClassFromString(className->UTF8String()) : nullptr;
    if (!cls || !cls->isSubclassOfClass(Album::classObject())) return nullptr;
    return kr_cast<Album>(cls->createInstance());
}

// The top-level albums, each followed by the albums below it.
void AlbumMgr::readAlbumsFromDB() {
    std::vector<SqAlbum *> records;
    mDB->sqDB()->findAlbumsWhereParent(0, records);
    for (SqAlbum *record : records) {
        Ref<Album> album = albumFromRecord(record);
        if (!album) continue;
        addAlbum(album, nullptr);
        _recursivelyInitAlbumsWithParent(album.get());
    }
}

void AlbumMgr::_recursivelyInitAlbumsWithParent(Album *parent) {
    if (!parent) return;
    std::vector<SqAlbum *> records;
    mDB->sqDB()->findAlbumsWhereParent(parent->key(), records);
    for (SqAlbum *record : records) {
        Ref<Album> album = albumFromRecord(record);
        if (!album) continue;
        parent->addChild(album);
        _recursivelyInitAlbumsWithParent(album.get());
    }
}

Ref<Album> AlbumMgr::albumFromRecord(SqAlbum *record) {
    Ref<Album> album = makeAlbumOfClass(record->className);
    if (!album) return nullptr;
    album->loadFromSqDB(record);
    album->setDB(mDB);
    if (album->key() == kLastImportAlbumKey) {
        mLastImportAlbum = album;
        _fixUpLastImportAlbum();
    }
    return album;
}

void AlbumMgr::readAlbumDataArchive(const Ref<NSData> &data) {
    if (mDB) mDB->requireTransaction();
    clearAlbumList();
    std::unique_ptr<NSUnarchiver> u;
    int32_t version = 0;
    try {
        u = std::make_unique<NSUnarchiver>(data);
        u->decodeClassNameAsClassName("NimboAlbum", "DictionaryCodedObject");
        substituteUnknownKinds(*u);
        u->decodeValueOfObjCType("i", &version);
    } catch (const NSExceptionError &e) {
        NSLog("reason = %@", e.reason());
        mAlbumDataDamaged = true;
        return;
    }
    // Every object takes at least one byte: a stream that stops moving ends the reading.
    for (NSUInteger read = 0; read <= data->length() && !u->isAtEnd(); ++read) {
        id object = decodeOrNil(*u, mAlbumDataDamaged);
        if (!object || kr_cast<NSNumber>(object)) break;
        // Anything but an album (old records, stray objects) is passed over.
        Ref<Album> album = kr_cast<Album>(object);
        if (!album) continue;
        if (album->key() == kLibraryAlbumKey) album->setGroup(kArchiveAlbumGroup);
        if (album->key() == kLastImportAlbumKey) {
            mLastImportAlbum = album;
            album->setIconImageName("sl-icon-small_roll"_ns);
            album->setLargeIconImageName("sl-icon_lastImport"_ns);
            _fixUpLastImportAlbum();
        }
        _updateAlbum(album.get());
        // Archives before version 2 could hold one photo twice under one unique id.
        if (version < 2 && !kr_cast<FilterAlbum>(album)) album->checkForUIDDuplicates();
        if (isSubscriptionContainer(*album)) {
            auto children = album->children();
            for (const auto &child : children) {
                child->setParent(nullptr);
                addAlbum(child, nullptr);
            }
            continue;
        }
        addAlbum(album, nullptr);
    }
}

Ref<Album> AlbumMgr::readAlbum(const Ref<NSString> &path) {
    Ref<NSData> data = NSData::dataWithContentsOfFile(path);
    if (!data || data->length() == 0) {
        // An album file that is there but empty or unreadable is damage; an absent one is not.
        if (NSFileManager::defaultManager()->fileExistsAtPath(path)) mAlbumDataDamaged = true;
        return nullptr;
    }
    id object;
    try {
        NSUnarchiver u(data);
        u.decodeClassNameAsClassName("ImageRec", "DictionaryCodedObject");
        u.decodeClassNameAsClassName("LastImportAlbum", "DictionaryCodedObject");
        u.decodeClassNameAsClassName("Key", "KeyClass");
        substituteUnknownKinds(u);
        object = u.decodeObject();
    } catch (const NSExceptionError &e) {
        NSLog("reason = %@", e.reason());
        mAlbumDataDamaged = true;
        return nullptr;
    }
    Ref<Album> album = kr_cast<Album>(object);
    if (!album) return nullptr;
    if (album->isInGroup(kRollGroup)) {
        // Event albums are rebuilt from the events; the file goes after the commit.
        mDB->addOldPathToDelete(path);
        return nullptr;
    }
    _updateAlbum(album.get());
    album->setOldBook(nullptr);
    scheduleOldAlbumFiles(album.get(), path);
    return album;
}

void AlbumMgr::scheduleOldAlbumFiles(Album *album, const Ref<NSString> &archivePath) {
    auto fm = NSFileManager::defaultManager();
    Ref<NSString> albums = albumFolder();
    Ref<NSString> folder = albums->stringByAppendingPathComponent(FilePath::validFilename(album->name() ? album->name() : ""_ns));
    auto paths = NSMutableArray::array();
    bool isFolder = false;
    if (album->name() && fm->fileExistsAtPath(folder, &isFolder)) {
        if (isFolder) {
            for (Key k : album->photoKeys())
                if (KRPhotoInfo *photo = mDB->photoForKey(k))
                    if (auto image = photo->imagePath(2))
                        paths->addObject(folder->stringByAppendingPathComponent(image->lastPathComponent()));
        } else {
            paths->addObject(folder);
        }
    }
    paths->addObject(archivePath);
    paths->addObject(albums);
    mDB->addOldPathsToDelete(paths);
}

void AlbumMgr::readAlbumFolder() {
    mDB->requireTransaction();
    clearAlbumList();
    Ref<NSString> folder = albumFolder();
    auto fm = NSFileManager::defaultManager();
    Ref<NSArray> entries = fm->contentsOfDirectoryAtPath(folder, nullptr);
    if (!entries) {
        // A library without an album folder has no albums; one whose folder cannot be listed has lost them.
        if (fm->fileExistsAtPath(folder)) mAlbumDataDamaged = true;
        return;
    }
    const Ref<NSString> skip[] = {KRAlbumString("AMArchiveAlbumName"), KRAlbumString("AMRotationAlbumName"),
                                  KRAlbumString("AMTrashAlbumName")};
    Ref<NSString> appendage = KRAlbumString("AMAlbumDataFileAppendage");
    for (const id &o : *entries) {
        auto entry = kr_cast<NSString>(o);
        if (!entry || entry->hasPrefix("."_ns) ||
            std::any_of(std::begin(skip), std::end(skip), [&](const Ref<NSString> &s) { return s && entry->isEqualToString(s); }))
            continue;
        Ref<NSString> path = folder->stringByAppendingPathComponent(entry);
        bool isFolder = false;
        if (fm->fileExistsAtPath(path, &isFolder) && isFolder) {
            path = path->stringByAppendingPathComponent("Album.data"_ns);
            if (!fm->fileExistsAtPath(path)) continue;
        }
        Ref<Album> album = readAlbum(path);
        if (!album) continue;
        // Old files are only scheduled here; they go once the new library is committed.
        if (!path->lastPathComponent()->isEqualToString("Album.data"_ns) &&
            !(appendage && appendage->length() && path->lastPathComponent()->rangeOfString(appendage).location != NSNotFound))
            album->setName(album->name());
        addAlbum(album, nullptr);
    }
}

void AlbumMgr::reallyEnsureRollAlbums() {
    if (Album *library = firstAlbumInGroup(kArchiveAlbumGroup)) {
        std::vector<Ref<Album>> rolls;
        for (const auto &child : library->children())
            if (child->isInGroup(kRollGroup)) rolls.push_back(child);
        mDB->beginWriteTransaction();
        for (const Ref<Album> &album : rolls) {
            mDB->removeAlbumFromDB(album.get());
            library->removeChild(album.get());
        }
        mDB->endTransaction();
    }
    ensureRollAlbums();
}

void AlbumMgr::ensureRollAlbums() {
    if (mDB->rollCount() > 0 && !mDB->libraryRebuild()) return;
    mDB->beginWriteTransaction();
    for (uint32_t key : mDB->photoKeysInMapOrder()) {
        KRPhotoInfo *photo = mDB->photoForKey(key);
        if (!photo || photo->eventKey() == 0) continue;
        KRRoll *roll = mDB->rollForKey(photo->eventKey());
        if (!roll) {
            roll = new KRRoll();
            roll->setKey(photo->eventKey());
            roll->setDatabase(mDB);  // the store holds it
            roll->release();
            mDB->markAsModified();
        }
        roll->addPhotoIfAbsent(photo, false);
    }
    mDB->endTransaction();
}

// Older libraries kept each event as an album below the library album.
void AlbumMgr::convertRollAlbums() {
    Album *library = firstAlbumInGroup(kArchiveAlbumGroup);
    if (!library) return;
    std::vector<Ref<Album>> rolls;
    for (const auto &child : library->children())
        if (child->isInGroup(kRollGroup)) rolls.push_back(child);
    if (rolls.empty()) return;
    mDB->beginWriteTransaction();
    for (const Ref<Album> &album : rolls) {
        album->setParent(nullptr);
        mDB->removeAlbumFromDB(album.get());
        if (album->count() == 0) continue;
        // An event the library already has under that key keeps its data and takes the photos.
        KRRoll *event = mDB->rollForKey(album->key());
        if (!event) {
            event = new KRRoll();
            event->setKey(album->key());
            event->setDatabase(mDB);  // the store holds it
            event->release();
            event->setName(album->name());
            if (auto *roll = dynamic_cast<RollAlbum *>(album.get())) event->setRollID(roll->rollID());
        }
        for (Key k : album->photoKeys())
            if (KRPhotoInfo *photo = mDB->photoForKey(k); photo && photo->eventKey() == album->key())
                event->addPhotoIfAbsent(photo, false);
        mDB->addRollToDB(event);
    }
    mDB->endTransaction();
}

void AlbumMgr::_upgradeAlbumSlideshowAttributes() {
    mDB->beginWriteTransaction();
    for (const auto &album : mAlbumList)
        if (album->isInGroup(kUserCreatedGroup)) album->upgradeSlideshowAttributes();
    mDB->endTransaction();
}

// A rebuilt library's trash lets go of the photos that are shown elsewhere.
void AlbumMgr::_scrubTrash() {
    Album *trash = trashAlbum();
    if (!trash) return;
    mDB->beginWriteTransaction();
    std::vector<Key> shown;
    for (Key k : trash->photoKeys())
        if (KRPhotoInfo *photo = mDB->photoForKey(k); photo && photo->isVisible() &&
                                                      std::find(shown.begin(), shown.end(), k) == shown.end())
            shown.push_back(k);
    for (Key k : shown) trash->removePhoto(k);
    mDB->endTransaction();
}

// Keyword albums of older archives leave the library album (a keyword detail album stays).
void AlbumMgr::postLaunchCleanup() {
    Album *library = archiveAlbum();
    if (!library) return;
    auto children = library->children();
    for (const auto &child : children)
        if (!child->isInGroup(kRollGroup) && child->isInGroup(kSearchResultsGroup) && !child->isDetailAlbum(false))
            library->removeChild(child.get());
}

void AlbumMgr::_updateAlbumRecursive(Album *album) {
    if (album->key() == 0 && mDB) {
        album->setKey(mDB->nextKeyAndIncrement());
        mDB->markAsModified();
    }
    for (const auto &child : album->children()) _updateAlbumRecursive(child.get());
}

void AlbumMgr::_updateAlbum(Album *album) {
    _updateAlbumRecursive(album);
    if (mRebuildKeys) album->rebuildKeys();
    if (mKeyRemapArray) album->remapKeys(mKeyRemapArray);
    album->setDB(mDB);
    convertOldBooks(album);
}

// Old-format books move onto their themes while the albums still hold them,
// those of book albums inside folders too.
void AlbumMgr::convertOldBooks(Album *album) {
    if (auto *book = dynamic_cast<BookAlbum *>(album)) book->convertOldBook();
    for (const auto &child : album->children()) convertOldBooks(child.get());
}

// The events and last-months albums have no rows: the library keeps where
// they were scrolled.
void AlbumMgr::takeStoredScrollPositions() {
    mDB->beginWriteTransaction();
    if (mEventsAlbum) {
        mEventsAlbum->setLastScrollFloat(mDB->eventLastScrollFloat());
        mEventsAlbum->setLastScrollLong(mDB->eventLastScrollLong());
    }
    if (mLastNMonthsAlbum) {
        mLastNMonthsAlbum->setLastScrollFloat(mDB->monthsLastScrollFloat());
        mLastNMonthsAlbum->setLastScrollLong(mDB->monthsLastScrollLong());
    }
    mDB->endTransaction();
}

// The albums that stand for others find them by the keys they were stored
// with: every top-level album, and the search-results and detail albums
// wherever they are in the tree. The event detail album cannot be removed.
void AlbumMgr::tieRepresentedAlbums() {
    auto tie = [&](Album *album) {
        if (album && album->representedAlbumKeyForLoading() != album->key())
            album->setRepresentedAlbum(
                Ref<Album>(dynamic_cast<Album *>(mDB->albumForKey(album->representedAlbumKeyForLoading()))));
    };
    for (const auto &a : mAlbumList) tie(a.get());
    constexpr Key kStandIns[] = {kSearchResultsAlbumKey, kEventDetailAlbumKey, 999040, 999041};
    for (Key key : kStandIns) tie(dynamic_cast<Album *>(mDB->albumForKey(key)));
    if (auto *detail = dynamic_cast<Album *>(mDB->albumForKey(kEventDetailAlbumKey))) detail->setIsRemovable(false);
}

void AlbumMgr::finishReading(bool useSpecialAlbums) {
    if (Album *library = archiveAlbum()) {
        mDB->beginWriteTransaction();
        library->setName(KRAlbumString("APhotoLibrary"));
        mDB->endTransaction();
    }
    if (useSpecialAlbums) {
        eventsAlbum();
        peopleAlbum();
        placesAlbum();
        lastNMonthsAlbum();
        if (Album *lastImport = lastImportAlbum()) {
            mDB->beginWriteTransaction();
            lastImport->setName(KRAlbumString("ALastImport"));
            mDB->endTransaction();
        }
        emptyEventAlbum();
        shelfAlbum();
        rotationAlbum();
        trashAlbum();
    }
    takeStoredScrollPositions();
    int32_t m = 0;
    for (const auto &a : mAlbumList) m = std::max(m, a->order());
    for (const auto &a : mAlbumList)
        if (a->order() == 0) a->setOrder(++m);
    sortAlbums(false);
    mDB->clearCachedAlbumData();
    tieRepresentedAlbums();
    mWasUpgraded = mDB->moveToSQL();
}

Ref<NSString> AlbumMgr::albumFolder() const {
    if (!mDB) NSException::raise(NSInternalInconsistencyException, "ImageDB not set"_ns);
    return mDB->root()->stringByAppendingPathComponent(rootRelativeAlbumFolder());
}

Ref<NSString> AlbumMgr::rootRelativeAlbumFolder() { return KRAlbumString("AMAlbumFolderName"); }

Ref<NSString> AlbumMgr::relativeArchiveAlbumPath() {
    return rootRelativeAlbumFolder()->stringByAppendingPathComponent(KRAlbumString("AMArchiveAlbumName"));
}

Ref<NSString> AlbumMgr::relativeRotationAlbumPath() {
    return rootRelativeAlbumFolder()->stringByAppendingPathComponent(KRAlbumString("AMRotationAlbumName"));
}

Ref<NSString> AlbumMgr::relativeTrashAlbumPath() {
    return rootRelativeAlbumFolder()->stringByAppendingPathComponent(KRAlbumString("AMTrashAlbumName"));
}

Ref<NSString> AlbumMgr::archiveAlbumPath() const {
    return albumFolder()->stringByAppendingPathComponent(KRAlbumString("AMArchiveAlbumName"));
}

Ref<NSString> AlbumMgr::rotationAlbumPath() const {
    return albumFolder()->stringByAppendingPathComponent(KRAlbumString("AMRotationAlbumName"));
}

Ref<NSString> AlbumMgr::trashAlbumPath() const {
    return albumFolder()->stringByAppendingPathComponent(KRAlbumString("AMTrashAlbumName"));
}
