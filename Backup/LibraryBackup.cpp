#include "Backup/LibraryBackup.h"

#include "Backup/UpgradeFiles.h"
#include "SqDB/SqBackup.h"
#include "SqDB/SqRecordOps.h"
#include "SqDB/SqStatement.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Per kind: its folder, its file name format, its globals column.
struct BackupKindInfo {
    const char *folder;
    const char *fileFormat;  // "%u" is the key
    int (*storeSet)(SqGlobals *, const Ref<NSData> &);
    Ref<NSData> SqGlobals::*storedSet;
    const char *logFormat;
};

const BackupKindInfo kKinds[kBackupKindCount] = {
    {"Albums", "Album.%u.krmeta", SqGlobalsSetAlbumsNeedingBackup, &SqGlobals::albumsNeedingBackup,
     "writing album sidecar with key %u (%@)"},
    {"Events", "Event.%u.krmeta", SqGlobalsSetEventsNeedingBackup, &SqGlobals::eventsNeedingBackup,
     "writing event sidecar with key %u (%@)"},
    {"Places", "Place.%u.krmeta", SqGlobalsSetPlacesNeedingBackup, &SqGlobals::placesNeedingBackup,
     "writing place sidecar with key %u"},
    {"User Places", "UserPlace.%u.krmeta", SqGlobalsSetUserPlacesNeedingBackup,
     &SqGlobals::userPlacesNeedingBackup, "writing user place sidecar with key %u"},
    {"Photos", nullptr, SqGlobalsSetPhotosNeedingBackup, &SqGlobals::photosNeedingBackup,
     "writing photo sidecar with key %u (%@)"},
    {"GPS Tracks", "GPSTrack.%u.krmeta", SqGlobalsSetGpsTracksNeedingBackup, &SqGlobals::gpsTracksNeedingBackup,
     "writing gps track sidecar with key %u"},
};

// The order in which the driver drains the sets.
constexpr BackupKind kDrainOrder[] = {BackupKind::kPhoto, BackupKind::kPlace,  BackupKind::kUserPlace,
                                      BackupKind::kAlbum, BackupKind::kEvent, BackupKind::kGpsTrack};

const char *const kBackupStateColumns[] = {
    "schemaNeedsBackup",   "globalsNeedBackup",   "keywordsNeedBackup",      "albumsNeedingBackup",
    "photosNeedingBackup", "eventsNeedingBackup", "placesNeedingBackup",     "userPlacesNeedingBackup",
    "gpsTracksNeedingBackup"};

constexpr const char kTouchKey[] = "photos to touch";

// Face files written between two checks for a waiting thread, and in one
// batch of a run that must finish (each batch ends with a transaction).
constexpr int kFaceBatch = 64;
constexpr int kFaceBatchMustFinish = 1000;

// From this many marked items on, files are written by this many threads,
// with this many batches per thread in flight (more in a run that must
// finish: its thread then writes the face files meanwhile).
constexpr size_t kPoolThreshold = 64;
constexpr unsigned kPoolThreads = 16;
constexpr size_t kPoolBatches = 2;
constexpr size_t kPoolBatchesMustFinish = 32;

const BackupKindInfo &info(BackupKind kind) { return kKinds[size_t(kind)]; }

std::string folderOf(const std::string &path) { return path.substr(0, path.find_last_of('/')); }

bool sameFolder(const std::string &a, const std::string &b)
{
    const size_t slash = a.find_last_of('/');
    return slash == b.find_last_of('/') && a.compare(0, slash, b, 0, slash) == 0;
}

Ref<NSString> keyList(const KeyList &keys)
{
    std::string text;
    for (DatabaseKey k : keys)
        text += (text.empty() ? "" : ",") + std::to_string(k);
    return NSString::stringWithUTF8String(text);
}

template <class R, class F>
Ref<NSArray> dictionaries(const std::vector<R *> &records, F backupDictionary)
{
    auto array = NSMutableArray::array();
    for (R *r : records)
        if (Ref<NSMutableDictionary> d = backupDictionary(r, true))
            array->addObject(d);
    return array;
}

std::string binaryPlist(const id &plist)
{
    Ref<NSString> error;
    Ref<NSData> data = NSPropertyListSerialization::dataFromPropertyList(plist, NSPropertyListBinaryFormat_v1_0, &error);
    if (!data) {
        NSLog("%@", error);
        return std::string();
    }
    return std::string(reinterpret_cast<const char *>(data->bytes()), data->length());
}

// A binary property list written whole; the folders above it are made when
// the first write fails. Files are not flushed one by one: a run flushes the
// file system once before it reports the backup complete.
bool writePlistBytes(const std::string &bytes, const std::string &path)
{
    if (bytes.empty())
        return false;
    if (UpgradeFiles::writeFileAtomically(path, bytes, false))
        return true;
    return KRCreateDeepDirectoryAtPath(NSString::stringWithUTF8String(folderOf(path))) &&
           UpgradeFiles::writeFileAtomically(path, bytes, false);
}

bool writePlist(const id &plist, const Ref<NSString> &path)
{
    return plist && path && writePlistBytes(binaryPlist(plist), path->fileSystemRepresentation());
}

// A photo's records, its sections loaded.
struct PhotoRecords {
    SqPhotoInfo *photo = nullptr;
    std::vector<SqKeyword *> keywords;
    std::vector<SqFileImage *> images;
    std::vector<SqFileInfo *> infos;  // one per image
    std::vector<SqPhotoAction *> actions;
};

Ref<NSDictionary> photoDictionary(const PhotoRecords &records)
{
    Ref<NSMutableDictionary> dict = SqPhotoInfoBackupDictionary(records.photo, true);
    if (!dict)
        return nullptr;
    auto result = NSMutableDictionary::dictionary();
    result->setObject(dict, "SqPhotoInfo"_ns);
    if (!records.keywords.empty()) {
        auto titles = NSMutableArray::array();
        for (SqKeyword *k : records.keywords)
            titles->addObject(k->title ? k->title : ""_ns);
        result->setObject(titles, "Keywords"_ns);
    }
    if (!records.images.empty()) {
        result->setObject(dictionaries(records.images, SqFileImageBackupDictionary), "SqFileImages"_ns);
        result->setObject(dictionaries(records.infos, SqFileInfoBackupDictionary), "SqFileInfos"_ns);
    }
    if (!records.actions.empty())
        result->setObject(dictionaries(records.actions, SqPhotoActionBackupDictionary), "SqPhotoActions"_ns);
    return result;
}

// A record's dictionary under its table's name, with what else its file holds.
Ref<NSMutableDictionary> fileOf(const Ref<NSMutableDictionary> &record, const Ref<NSString> &table)
{
    if (!record)
        return nullptr;
    auto result = NSMutableDictionary::dictionary();
    result->setObject(record, table);
    return result;
}

Ref<NSDictionary> eventFile(SqEvent *event, const KeyList &tracks)
{
    Ref<NSMutableDictionary> result = fileOf(SqEventBackupDictionary(event, true), "SqEvent"_ns);
    if (result && !tracks.empty())
        result->setObject(keyList(tracks), "gps tracks"_ns);
    return result;
}

Ref<NSDictionary> placeFile(SqPlace *place, const std::vector<SqPlaceName *> &names)
{
    Ref<NSMutableDictionary> result = fileOf(SqPlaceBackupDictionary(place, true), "SqPlace"_ns);
    if (result && !names.empty())
        result->setObject(dictionaries(names, SqPlaceNameBackupDictionary), "SqPlaceNames"_ns);
    return result;
}

// The maker of an event's, place's, user place's or GPS track's file, its
// record's sections read now; none when the record is gone. False when the
// file cannot be made now.
bool recordMaker(SqDB *db, BackupKind kind, uint32_t key, LibraryBackup::FileMaker &make)
{
    switch (kind) {
    case BackupKind::kEvent:
        if (SqEvent *event = db->eventForKey(key)) {
            KeyList tracks;
            SqEventGpsTrackKeys(event, tracks);
            make = [event, tracks] { return eventFile(event, tracks); };
        }
        return true;
    case BackupKind::kPlace:
        if (SqPlace *place = db->placeForKey(key)) {
            if (!place->offlineSection && !SqPlaceLoadOffline(place))
                return false;
            std::vector<SqPlaceName *> names;
            SqPlacePlaceNamesWherePlace(place, names);
            make = [place, names] { return placeFile(place, names); };
        }
        return true;
    case BackupKind::kUserPlace:
        if (SqUserPlace *place = db->userPlaceForKey(key))
            make = [place]() -> Ref<NSDictionary> { return fileOf(SqUserPlaceBackupDictionary(place, true), "SqUserPlace"_ns); };
        return true;
    case BackupKind::kGpsTrack:
        if (SqGpsTrack *track = db->gpsTrackForKey(key)) {
            if (!track->pointsSection && !SqGpsTrackLoadPoints(track))
                return false;
            make = [track]() -> Ref<NSDictionary> { return fileOf(SqGpsTrackBackupDictionary(track, true), "SqGpsTrack"_ns); };
        }
        return true;
    case BackupKind::kPhoto:
    case BackupKind::kAlbum:
        break;
    }
    return false;
}

}  // namespace

// Backup files made and written by a few threads while the driver's thread
// reads the database: work goes in in key order, in batches (one hand-over
// per batch, not per file), and comes back finished, in any order.
class BackupFilePool {
public:
    using Work = std::unique_ptr<LibraryBackup::FileWork>;
    using Batch = std::vector<Work>;
    static constexpr size_t kBatch = 100;

    // At most `batches` batches per thread in flight: the bound on what a
    // run keeps in memory, and on what a run that gives way waits for.
    BackupFilePool(unsigned threads, size_t batches) : mLimit(batches * kBatch * threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            mThreads.emplace_back([this] { run(); });
    }
    ~BackupFilePool()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStopping = true;
        }
        mWake.notify_all();
        for (std::thread &t : mThreads)
            t.join();
    }
    void submit(Batch batch)
    {
        if (batch.empty())
            return;
        {
            std::lock_guard<std::mutex> guard(mLock);
            mInFlight += batch.size();
            mQueue.push_back(std::move(batch));
        }
        mWake.notify_one();
    }
    // What finished; with `wait`, first waits until at least one item is
    // finished, or all when `all`. Also waits while too many are in flight.
    std::vector<Work> finished(bool wait, bool all)
    {
        std::unique_lock<std::mutex> lock(mLock);
        mDone.wait(lock, [&] {
            if (all)
                return mInFlight == mFinished.size();
            return mInFlight - mFinished.size() < mLimit && (!wait || !mFinished.empty() || mInFlight == 0);
        });
        std::vector<Work> out = std::move(mFinished);
        mFinished.clear();
        mInFlight -= out.size();
        return out;
    }

private:
    void run()
    {
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(mLock);
                mWake.wait(lock, [&] { return mStopping || !mQueue.empty(); });
                if (mQueue.empty())
                    return;
                batch = std::move(mQueue.front());
                mQueue.pop_front();
            }
            for (Work &work : batch)
                LibraryBackup::performBackup(*work);
            {
                std::lock_guard<std::mutex> guard(mLock);
                for (Work &work : batch)
                    mFinished.push_back(std::move(work));
            }
            mDone.notify_one();
        }
    }

    std::vector<std::thread> mThreads;
    std::mutex mLock;
    std::condition_variable mWake, mDone;
    std::deque<Batch> mQueue;
    std::vector<Work> mFinished;
    size_t mInFlight = 0;
    const size_t mLimit;
    bool mStopping = false;
};

// ---- NSFileManager(KestroExtensions)

bool KRCreateDirectoryAtPath(const Ref<NSString> &path)
{
    if (!path || ::mkdir(path->fileSystemRepresentation().c_str(), 0777) != 0)
        return false;
    return FilePath::copyParentPermissionsForPath(path);
}

bool KRCreateDeepDirectoryAtPath(const Ref<NSString> &path)
{
    struct stat st;
    if (!path || path->length() == 0)
        return false;
    if (::lstat(path->fileSystemRepresentation().c_str(), &st) == 0)
        return true;
    Ref<NSString> parent = path->stringByDeletingLastPathComponent();
    if (parent->length() > 1 && !KRCreateDeepDirectoryAtPath(parent))
        return false;
    // Made meanwhile by another thread: there it is.
    return KRCreateDirectoryAtPath(path) ||
           (::lstat(path->fileSystemRepresentation().c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

bool KRTouchPath(const Ref<NSString> &path)
{
    if (!path || path->length() == 0)
        return false;
    return ::utimensat(AT_FDCWD, path->fileSystemRepresentation().c_str(), nullptr, 0) == 0;
}

// ---- Paths

Ref<NSString> LibraryBackup::backupFolder() const
{
    Ref<NSString> root = mHost->root();
    return root ? root->stringByAppendingPathComponent(NSString::stringWithUTF8String(kFolderName)) : nullptr;
}

std::string LibraryBackup::relativePathForPhoto(uint32_t key)
{
    char name[64];
    std::snprintf(name, sizeof name, "%02u/%04u/Photo.%06u.krmeta", key / 10000, key / 100, key);
    return std::string("Photos/") + name;
}

std::string LibraryBackup::relativePathForBackup(BackupKind kind, uint32_t key)
{
    if (kind == BackupKind::kPhoto)
        return relativePathForPhoto(key);
    char name[64];
    std::snprintf(name, sizeof name, info(kind).fileFormat, key);
    return std::string(info(kind).folder) + "/" + name;
}

Ref<NSString> LibraryBackup::pathForBackup(BackupKind kind, uint32_t key) const
{
    Ref<NSString> folder = backupFolder();
    return folder ? folder->stringByAppendingPathComponent(NSString::stringWithUTF8String(relativePathForBackup(kind, key)))
                  : nullptr;
}

Ref<NSString> LibraryBackup::oldPathForPhotoBackup(const std::string &originalPath)
{
    return originalPath.empty() ? nullptr : NSString::stringWithUTF8String(originalPath + ".photo.xml");
}

Ref<NSString> LibraryBackup::oldPathForPhotoBackup2(const std::string &originalPath, uint32_t key)
{
    return originalPath.empty() ? nullptr
                                : NSString::stringWithUTF8String(originalPath + ".photo." + std::to_string(key) + ".krmeta");
}

// ---- Writers

// Everything a photo's file holds, and its sections, read now: the file is
// then made without the database. False when the file cannot be made now
// (the old file stays as it is).
bool LibraryBackup::photoMaker(SqDB *db, SqPhotoInfo *photo, FileMaker &make)
{
    if (!(photo->otherSection || SqPhotoInfoLoadOther(photo)) || !(photo->editSection || SqPhotoInfoLoadEdit(photo)) ||
        !(photo->oldSection || SqPhotoInfoLoadOld(photo)) || !(photo->exif2Section || SqPhotoInfoLoadExif2(photo)))
        return false;
    PhotoRecords records;
    records.photo = photo;
    const uint32_t key = photo->primaryKey;
    if (mPhotoRowsRead) {
        db->keywordsForKeys(mKeywordsOfPhoto[key], records.keywords);
        db->fileImagesForKeys(mImagesOfPhoto[key], records.images);
        db->photoActionsForKeys(mActionsOfPhoto[key], records.actions);
    } else {
        SqPhotoInfoKeywords(photo, records.keywords);
        db->findFileImagesWherePhotoKey(int32_t(key), records.images);
        SqPhotoInfoPhotoActions(photo, records.actions);
    }
    for (SqFileImage *image : records.images) {
        SqFileInfo *fileInfo = db->fileInfoForKey(image->sqFileInfo);
        if (!fileInfo)
            return false;
        records.infos.push_back(fileInfo);
    }
    make = [records = std::move(records)] { return photoDictionary(records); };
    return true;
}

Ref<NSDictionary> LibraryBackup::albumDictionary(SqDB *db, uint32_t key)
{
    SqAlbum *album = db->albumForKey(key);
    Ref<NSMutableDictionary> dict = album ? SqAlbumBackupDictionary(album, true) : nullptr;
    if (!dict)
        return nullptr;
    auto result = NSMutableDictionary::dictionary();
    result->setObject(dict, "SqAlbum"_ns);
    KeyList photos;
    SqAlbumPhotoKeys(album, photos, true);
    if (!photos.empty())
        result->setObject(keyList(photos), "photos"_ns);
    auto add = [&](auto *record, auto backupDictionary, const Ref<NSString> &name) {
        if (record)
            if (Ref<NSMutableDictionary> d = backupDictionary(record, true))
                result->setObject(d, name);
    };
    add(db->filterAlbumForKey(key), SqFilterAlbumBackupDictionary, "SqFilterAlbum"_ns);
    add(db->bookAlbumForKey(key), SqBookAlbumBackupDictionary, "SqBookAlbum"_ns);
    add(db->printAlbumForKey(key), SqPrintAlbumBackupDictionary, "SqPrintAlbum"_ns);
    add(db->publishedAlbumForKey(key), SqPublishedAlbumBackupDictionary, "SqPublishedAlbum"_ns);
    add(db->slideshowAlbumForKey(key), SqSlideshowAlbumBackupDictionary, "SqSlideshowAlbum"_ns);
    add(db->subscribedAlbumForKey(key), SqSubscribedAlbumBackupDictionary, "SqSubscribedAlbum"_ns);
    if (Ref<NSMutableDictionary> published = kr_cast<NSMutableDictionary>(result->objectForKey("SqPublishedAlbum"_ns)))
        published->removeObjectForKey("publishPassword"_ns);  // never in a backup file
    return result;
}

// What a marked item's file is made of, or nothing when its record is gone
// (the file goes too); false when it cannot be written now (it stays marked).
bool LibraryBackup::prepareBackup(FileWork &work)
{
    SqDB *db = mHost->sqDB();
    if (mRunFolder.empty()) {
        Ref<NSString> path = pathForBackup(work.kind, work.key);
        if (!path)
            return false;
        work.path = path->fileSystemRepresentation();
    } else {
        work.path = mRunFolder + "/" + relativePathForBackup(work.kind, work.key);
    }
    if (!db)
        return false;
    if (work.kind == BackupKind::kPhoto) {
        SqPhotoInfo *photo = db->photoInfoForKey(work.key);
        return !photo || photoMaker(db, photo, work.make);
    }
    if (work.kind != BackupKind::kAlbum)
        return recordMaker(db, work.kind, work.key, work.make);
    if (!db->albumForKey(work.key))
        return true;
    Ref<NSDictionary> dict = albumDictionary(db, work.key);
    if (dict)
        work.make = [dict] { return dict; };
    return dict != nullptr;
}

void LibraryBackup::performBackup(FileWork &work)
{
    if (!work.make) {
        // The object is gone: so is its file (nothing to touch).
        ::unlink(work.path.c_str());
        work.ok = true;
        return;
    }
    Ref<NSDictionary> dict = work.make();
    // What it read is let go here, off the driver's thread.
    work.make = nullptr;
    if (!dict)
        return;  // not made: the old file stays
    work.ok = writePlistBytes(binaryPlist(dict), work.path);
    work.written = true;
}

bool LibraryBackup::writeBackup(BackupKind kind, uint32_t key)
{
    FileWork work;
    work.kind = kind;
    work.key = key;
    if (!prepareBackup(work))
        return false;
    performBackup(work);
    return finishBackup(work);
}

bool LibraryBackup::finishBackup(const FileWork &work)
{
    if (work.ok && work.written && work.kind == BackupKind::kUserPlace)
        touchPhotosWithUserPlace(work.key);
    return work.ok;
}

bool LibraryBackup::writeKeywordsBackup()
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return false;
    std::vector<SqKeyword *> keywords;
    db->allKeywords(keywords);
    std::sort(keywords.begin(), keywords.end(),
              [](const SqKeyword *a, const SqKeyword *b) { return a->primaryKey < b->primaryKey; });
    Ref<NSString> folder = backupFolder();
    return writePlist(dictionaries(keywords, SqKeywordBackupDictionary),
                      folder->stringByAppendingPathComponent("Keywords.krmeta"_ns));
}

SqGlobals *LibraryBackup::globals() const
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return nullptr;
    if (SqGlobals *g = db->globalsForKey(1))
        return g;
    std::vector<SqGlobals *> all;
    db->allGlobalsRecords(all);
    return all.empty() ? nullptr : all.front();
}

bool LibraryBackup::writeGlobalsBackup()
{
    SqGlobals *g = globals();
    Ref<NSMutableDictionary> dict = g ? SqGlobalsBackupDictionary(g, true) : nullptr;
    if (!dict)
        return false;
    for (const char *column : kBackupStateColumns)
        dict->removeObjectForKey(NSString::stringWithUTF8String(column));
    return writePlist(dict, backupFolder()->stringByAppendingPathComponent("Globals.krmeta"_ns));
}

bool LibraryBackup::writeSchemaBackup()
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return false;
    return writePlist(db->schemaDescription(), backupFolder()->stringByAppendingPathComponent("Schema.krmeta"_ns));
}

bool LibraryBackup::writeBackupStatusFile(bool complete)
{
    Ref<NSString> version = mHost->applicationVersion();
    if (!version)
        version = kr_cast<NSString>(NSBundle::mainBundle()->infoDictionary()->objectForKey("CFBundleVersion"_ns));
    Ref<NSString> root = mHost->libraryRoot();
    Ref<NSString> folder = backupFolder();
    if (!root || !folder)
        return false;
    auto dict = NSMutableDictionary::dictionary();
    dict->setObject(complete ? "Initial metadata backup is complete.  This library may be restored from metadata by "
                               "holding option and command keys while Kestro is launching."_ns
                             : "Initial metadata backup not yet complete. Keep Kestro running."_ns,
                    "Message"_ns);
    dict->setObject(version ? version : ""_ns, "Application Version"_ns);
    dict->setObject(root, "Archive Path"_ns);
    dict->setObject(NSNumber::numberWithBool(complete), "Initial Backup Complete"_ns);
    return writePlist(dict, folder->stringByAppendingPathComponent("BackupStatus.krmeta"_ns));
}

void LibraryBackup::removeBackup(BackupKind kind, uint32_t key)
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return;
    if (kind == BackupKind::kPhoto)
        db->requireTransaction();
    if (mHost->logPeriodicSaving()) {
        static const char *const names[] = {"album", "event", "place", "user place", "photo", "gps track"};
        NSLog("Removing %s backup with key %u", names[size_t(kind)], key);
    }
    if (Ref<NSString> path = pathForBackup(kind, key))
        ::unlink(path->fileSystemRepresentation().c_str());
}

void LibraryBackup::touchPhoto(uint32_t key)
{
    // A missing file stays missing.
    if (Ref<NSString> path = pathForBackup(BackupKind::kPhoto, key))
        KRTouchPath(path);
}

void LibraryBackup::touchPhotosWithUserPlace(uint32_t userPlaceKey)
{
    SqDB *db = mHost->sqDB();
    KeyList keys;
    if (db && db->findPhotoInfoKeysWhereNamedPlace(userPlaceKey, keys) == 0)
        for (DatabaseKey k : keys)
            touchPhoto(k);
}

void LibraryBackup::createBackupDirectoriesIfNeeded()
{
    Ref<NSString> folder = backupFolder();
    if (!folder)
        return;
    struct stat st;
    if (::lstat(folder->fileSystemRepresentation().c_str(), &st) != 0) {
        KRCreateDeepDirectoryAtPath(folder);
        scheduleCompleteBackup();
    }
    for (BackupKind kind : {BackupKind::kAlbum, BackupKind::kEvent, BackupKind::kPlace, BackupKind::kUserPlace,
                            BackupKind::kGpsTrack, BackupKind::kPhoto})
        KRCreateDeepDirectoryAtPath(folder->stringByAppendingPathComponent(NSSTR(info(kind).folder)));
}

void LibraryBackup::removeOldBackups()
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return;
    mHost->beginTransaction();
    KeyList keys;
    db->allPhotoInfoKeys(keys);
    for (DatabaseKey key : keys) {
        if (!mHost->photoExists(key))
            continue;
        const std::string original = mHost->photoOriginalPath(key);
        for (Ref<NSString> old : {oldPathForPhotoBackup(original), oldPathForPhotoBackup2(original, key)})
            if (old)
                ::unlink(old->fileSystemRepresentation().c_str());
    }
    if (Ref<NSString> folder = backupFolder())
        NSFileManager::defaultManager()->removeItemAtPath(folder);
    mHost->endTransaction();
}

// ---- State

Ref<NSData> LibraryBackup::packKeys(const BackupKeySet &keys)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(keys.size() * 4);
    for (uint32_t k : keys)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(k >> shift));
    return NSData::dataWithVector(std::move(bytes));
}

void LibraryBackup::unpackKeys(const Ref<NSData> &data, BackupKeySet &into)
{
    if (!data)
        return;
    const uint8_t *p = data->bytes();
    for (size_t i = 0; i + 4 <= data->length(); i += 4)
        into.insert(uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24);
}

void LibraryBackup::faceDetectorCreated()
{
    if (!mFaceDetectorNeedsCompleteBackup)
        return;
    if (BackupFaceEngine *faces = mHost->faceEngine()) {
        faces->scheduleCompleteBackup();
        mFaceDetectorNeedsCompleteBackup = false;
    }
}

void LibraryBackup::scheduleCompleteBackup()
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return;
    if (mHost->logPeriodicSaving())
        NSLog("Marking all objects as needing backup.");
    mHost->beginTransaction();
    mSchemaNeedsBackup = mGlobalsNeedBackup = mKeywordsNeedBackup = true;
    KeyList keys[kBackupKindCount];
    db->allAlbumKeys(keys[size_t(BackupKind::kAlbum)]);
    db->allPhotoInfoKeys(keys[size_t(BackupKind::kPhoto)]);
    db->allEventKeys(keys[size_t(BackupKind::kEvent)]);
    db->allPlaceKeys(keys[size_t(BackupKind::kPlace)]);
    db->allUserPlaceKeys(keys[size_t(BackupKind::kUserPlace)]);
    db->allGpsTrackKeys(keys[size_t(BackupKind::kGpsTrack)]);
    for (size_t i = 0; i < kBackupKindCount; ++i)
        mNeeding[i].insert(keys[i].begin(), keys[i].end());
    const KeyList &photos = keys[size_t(BackupKind::kPhoto)];
    mTouching.insert(photos.begin(), photos.end());
    writeBackupInformationToDatabase();
    if (BackupFaceEngine *faces = mHost->faceEngine())
        faces->scheduleCompleteBackup();
    else
        mFaceDetectorNeedsCompleteBackup = true;
    mHost->endTransaction();
    writeBackupStatusFile(false);
}

void LibraryBackup::scheduleBackupOfPhotos()
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return;
    if (mHost->logPeriodicSaving())
        NSLog("Marking all photos as needing backup.");
    mHost->beginTransaction();
    KeyList keys;
    db->allPhotoInfoKeys(keys);
    mNeeding[size_t(BackupKind::kPhoto)].insert(keys.begin(), keys.end());
    writeNeedingBackupToDatabase(BackupKind::kPhoto);
    mHost->endTransaction();
}

void LibraryBackup::scheduleTouchPhotosMatchingQuery(const char *sql)
{
    SqDB *db = mHost->sqDB();
    KeyList keys;
    if (!db || db->selectKeys(sql, keys) != 0)
        return;
    const size_t before = mTouching.size();
    mTouching.insert(keys.begin(), keys.end());
    if (mTouching.size() != before)
        writePhotosNeedingTouchingToDatabase();
}

void LibraryBackup::scheduleTouchPhotosWithEvent(uint32_t eventKey)
{
    scheduleTouchPhotosMatchingQuery(("select primaryKey from SqPhotoInfo where event = " + std::to_string(eventKey)).c_str());
}

void LibraryBackup::scheduleTouchPhotosWithUserPlace(uint32_t userPlaceKey)
{
    scheduleTouchPhotosMatchingQuery(
        ("select primaryKey from SqPhotoInfo where namedPlace = " + std::to_string(userPlaceKey)).c_str());
}

void LibraryBackup::writeNeedingBackupToDatabase(BackupKind kind)
{
    SqDB *db = mHost->sqDB();
    SqGlobals *g = globals();
    if (!db || !g)
        return;
    db->requireTransaction();
    info(kind).storeSet(g, packKeys(mNeeding[size_t(kind)]));
}

void LibraryBackup::writePhotosNeedingTouchingToDatabase()
{
    Ref<NSData> packed = packKeys(mTouching);
    Ref<NSData> stored = mHost->metaDataForKey(NSSTR(kTouchKey));
    if (!stored || !stored->isEqual(packed))
        mHost->setMetaData(packed, NSSTR(kTouchKey));
}

void LibraryBackup::writeBackupInformationToDatabase()
{
    SqGlobals *g = globals();
    if (!g)
        return;
    mHost->beginTransaction();
    SqGlobalsSetSchemaNeedsBackup(g, mSchemaNeedsBackup);
    SqGlobalsSetGlobalsNeedBackup(g, mGlobalsNeedBackup);
    SqGlobalsSetKeywordsNeedBackup(g, mKeywordsNeedBackup);
    for (size_t i = 0; i < kBackupKindCount; ++i)
        writeNeedingBackupToDatabase(BackupKind(i));
    writePhotosNeedingTouchingToDatabase();
    mHost->endTransaction();
}

void LibraryBackup::restoreBackupRuntimeFromDatabase()
{
    if (!mHost->sqDB())
        return;
    SqGlobals *g = globals();
    mSchemaNeedsBackup = g && g->schemaNeedsBackup;
    mGlobalsNeedBackup = g && g->globalsNeedBackup;
    mKeywordsNeedBackup = g && g->keywordsNeedBackup;
    if (g)
        for (size_t i = 0; i < kBackupKindCount; ++i)
            unpackKeys(g->*(kKinds[i].storedSet), mNeeding[i]);
    unpackKeys(mHost->metaDataForKey(NSSTR(kTouchKey)), mTouching);
    excludeItemsFromRetrovoBackup();
    excludeLibraryWhenRunning();
}

// ---- The driver

unsigned LibraryBackup::pendingCount()
{
    size_t total = mTouching.size();
    for (const BackupKeySet &set : mNeeding)
        total += set.size();
    if (BackupFaceEngine *faces = mHost->faceEngine())
        total += size_t(std::max(0, faces->imagesNeedingBackup())) + size_t(std::max(0, faces->facesNeedingBackup()));
    return unsigned(std::min<size_t>(total, UINT32_MAX));
}

void LibraryBackup::logStart(bool mustFinish)
{
    if (!mHost->logPeriodicSaving())
        return;
    std::string text = "Starting to write sidecars.  Need to write: ";
    if (mSchemaNeedsBackup)
        text += "db schema, ";
    if (mGlobalsNeedBackup)
        text += "globals, ";
    if (mKeywordsNeedBackup)
        text += "keywords, ";
    static const char *const names[] = {"albums", "events", "places", "user places", "photos", "gps tracks"};
    for (size_t i : {0u, 1u, 4u, 2u, 3u, 5u})
        if (!mNeeding[i].empty())
            text += std::to_string(mNeeding[i].size()) + " " + names[i] + ", ";
    if (BackupFaceEngine *faces = mHost->faceEngine()) {
        if (faces->imagesNeedingBackup() > 0)
            text += std::to_string(faces->imagesNeedingBackup()) + " face/image records, ";
        if (faces->facesNeedingBackup() > 0)
            text += std::to_string(faces->facesNeedingBackup()) + " face records, ";
    }
    if (!mTouching.empty())
        text += ", and touch " + std::to_string(mTouching.size()) + " photos, ";
    text.resize(text.size() - 2);
    NSLog("%s", text.c_str());
    if (mustFinish)
        NSLog("This sidecar save can't be interrupted.  User must wait.");
}

bool LibraryBackup::interrupted(bool mustFinish, bool sheet)
{
    if (!mustFinish && mHost->highPriorityWaiting())
        return true;
    return sheet && mHost->advanceWaitSheet();
}

// Keys leave their sets only once their files are current.
void LibraryBackup::settleFinished(BackupFilePool *pool, bool wait, bool all, bool *failed)
{
    for (const BackupFilePool::Work &work : pool->finished(wait, all))
        if (!settleBackup(*work))
            *failed = true;
}

bool LibraryBackup::settleBackup(const FileWork &work)
{
    if (!finishBackup(work))
        return false;
    mNeeding[size_t(work.kind)].erase(work.key);
    // A photo file written now is as new as touching it would make it.
    if (work.kind == BackupKind::kPhoto && work.written)
        mTouching.erase(work.key);
    return true;
}

// The folder of a file, made when missing, before the file goes to a pool
// thread (so that no two threads make one folder).
void LibraryBackup::ensureFolderOf(const std::string &path)
{
    const std::string folder = folderOf(path);
    if (mFolders.insert(folder).second)
        KRCreateDeepDirectoryAtPath(NSString::stringWithUTF8String(folder));
}

void LibraryBackup::logWriting(BackupKind kind, uint32_t key)
{
    if (!mHost->logPeriodicSaving())
        return;
    Ref<NSString> name = kind == BackupKind::kPhoto   ? mHost->photoCaption(key)
                         : kind == BackupKind::kAlbum ? mHost->albumName(key)
                         : kind == BackupKind::kEvent ? mHost->eventName(key)
                                                      : nullptr;
    NSLog(info(kind).logFormat, key, name ? name : ""_ns);
}

// Pool threads read the records handed to them; the driver's thread changes
// none of those meanwhile (it loads the sections of a record before handing
// it out, and the records of two kinds are apart).
bool LibraryBackup::drainSet(BackupKind kind, BackupFilePool *pool, bool mustFinish, bool sheet, bool *failed)
{
    BackupKeySet &set = mNeeding[size_t(kind)];
    const std::vector<uint32_t> keys(set.begin(), set.end());
    BackupFilePool::Batch batch;
    bool stopped = false;
    for (uint32_t key : keys) {
        logWriting(kind, key);
        auto work = std::make_unique<FileWork>();
        work->kind = kind;
        work->key = key;
        if (!prepareBackup(*work)) {
            *failed = true;
        } else if (pool) {
            if (work->make)
                ensureFolderOf(work->path);
            // A batch's files share a folder: threads writing into one folder
            // wait for each other.
            if (!batch.empty() && (batch.size() == BackupFilePool::kBatch || !sameFolder(batch.back()->path, work->path))) {
                pool->submit(std::exchange(batch, {}));
                settleFinished(pool, false, false, failed);
            }
            batch.push_back(std::move(work));
        } else {
            performBackup(*work);
            if (!settleBackup(*work))
                *failed = true;
        }
        if ((stopped = interrupted(mustFinish, sheet)))
            break;
    }
    if (pool)
        pool->submit(std::move(batch));
    return stopped;
}

// The sets' files; the flags' and faces' files are written on this thread
// while a pool writes the sets' (they are apart); the touching waits until
// the sets' files are settled.
bool LibraryBackup::drain(bool mustFinish, bool sheet, bool *failed)
{
    size_t pending = 0;
    for (const BackupKeySet &set : mNeeding)
        pending += set.size();
    // A few files are written here; many by a pool.
    std::unique_ptr<BackupFilePool> pool;
    if (pending >= kPoolThreshold)
        pool = std::make_unique<BackupFilePool>(std::clamp(std::thread::hardware_concurrency(), 1u, kPoolThreads),
                                                mustFinish ? kPoolBatchesMustFinish : kPoolBatches);
    mFolders.clear();
    Ref<NSString> folder = backupFolder();
    mRunFolder = folder ? folder->fileSystemRepresentation() : std::string();
    readPhotoRows(mNeeding[size_t(BackupKind::kPhoto)].size() >= kPoolThreshold);
    bool stopped = false;
    for (BackupKind kind : kDrainOrder)
        if ((stopped = drainSet(kind, pool.get(), mustFinish, sheet, failed)))
            break;
    stopped = stopped || drainFlagsAndFaces(mustFinish, sheet, failed);
    if (pool)
        settleFinished(pool.get(), true, true, failed);
    mRunFolder.clear();
    readPhotoRows(false);
    return stopped || drainTouching(mustFinish, sheet);
}

// Rows in the order the per-photo queries give them: keywords by key (their
// index), file images and actions by row key.
void LibraryBackup::readPhotoRows(bool many)
{
    mPhotoRowsRead = false;
    mKeywordsOfPhoto.clear();
    mImagesOfPhoto.clear();
    mActionsOfPhoto.clear();
    SqDB *db = mHost->sqDB();
    if (!many || !db)
        return;
    const std::pair<const char *, std::unordered_map<uint32_t, KeyList> *> queries[] = {
        {"SELECT sqPhotoInfo, sqKeyword FROM KeywordsPhotosJoin ORDER BY 1, 2", &mKeywordsOfPhoto},
        {"SELECT photoKey, primaryKey FROM SqFileImage ORDER BY 2", &mImagesOfPhoto},
        {"SELECT photo, primaryKey FROM SqPhotoAction ORDER BY 2", &mActionsOfPhoto}};
    for (const auto &[sql, rows] : queries) {
        KeyList pairs;
        if (SqSelectKeys(db->connectionForCurrentThread(), sql, pairs, 2) != 0) {
            readPhotoRows(false);
            return;
        }
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            (*rows)[pairs[i]].push_back(pairs[i + 1]);
    }
    mPhotoRowsRead = true;
}

bool LibraryBackup::drainFlagsAndFaces(bool mustFinish, bool sheet, bool *failed)
{
    const bool log = mHost->logPeriodicSaving();
    if (mKeywordsNeedBackup) {
        if (log)
            NSLog("writing keyword sidecar");
        mKeywordsNeedBackup = !writeKeywordsBackup();
        *failed = *failed || mKeywordsNeedBackup;
        if (interrupted(mustFinish, sheet))
            return true;
    }
    if (mGlobalsNeedBackup) {
        if (log)
            NSLog("writing db globals sidecar.");
        mGlobalsNeedBackup = !writeGlobalsBackup();
        *failed = *failed || mGlobalsNeedBackup;
        if (interrupted(mustFinish, sheet))
            return true;
    }
    if (BackupFaceEngine *faces = mHost->faceEngine()) {
        // In batches: the face store removes a batch from its queues in one
        // transaction.
        for (int (BackupFaceEngine::*write)(int) : {&BackupFaceEngine::writeFaceBackups, &BackupFaceEngine::writeImageBackups}) {
            int rc;
            while ((rc = (faces->*write)(mustFinish ? kFaceBatchMustFinish : kFaceBatch)) > 0)
                if (interrupted(mustFinish, sheet))
                    return true;
            *failed = *failed || rc < 0;
        }
    }
    return false;
}

bool LibraryBackup::drainTouching(bool mustFinish, bool sheet)
{
    const bool log = mHost->logPeriodicSaving();
    while (!mTouching.empty()) {
        const uint32_t key = *mTouching.begin();
        if (log)
            NSLog("touching photo with key %u", key);
        touchPhoto(key);
        mTouching.erase(mTouching.begin());
        if (interrupted(mustFinish, sheet))
            return true;
    }
    return false;
}

void LibraryBackup::closeRun(bool wasInterrupted, bool sheet)
{
    if (mHost->isWriteTransactionThread())
        writeBackupInformationToDatabase();
    else
        mHost->performOnMainThread([this] { writeBackupInformationToDatabase(); });
    if (sheet)
        mHost->closeWaitSheet();
    mHost->clearModified();
    if (wasInterrupted) {
        if (mHost->logPeriodicSaving())
            NSLog("saving sidecars interrupted by GUI thread");
        BackupHost *host = mHost;
        mHost->performOnMainThread([host] { host->queueDelayedSave(); });
    }
}

LibraryBackup::~LibraryBackup()
{
    if (mEarlyFlush.joinable())
        mEarlyFlush.join();
}

// The commit flushes the backup with the new databases; begun now, that
// flush finds most of it already on the disk.
void LibraryBackup::startEarlyFlush()
{
    Ref<NSString> folder = backupFolder();
    if (!folder)
        return;
    if (mEarlyFlush.joinable())
        mEarlyFlush.join();
    mEarlyFlush = std::thread([path = folder->fileSystemRepresentation()] { UpgradeFiles::syncFileSystem(path); });
}

// A backup built beside the new databases of an upgrade that is not
// committed yet: the commit flushes it with them.
bool LibraryBackup::flushedByCommit()
{
    SqDB *db = mHost->sqDB();
    Ref<NSString> root = mHost->root(), library = mHost->libraryRoot();
    if (!db || !root || !library)
        return false;
    const std::string folder = root->stringByStandardizingPath()->fileSystemRepresentation();
    return folder != library->stringByStandardizingPath()->fileSystemRepresentation() &&
           folder == NSString::stringWithUTF8String(db->rootPath())->stringByStandardizingPath()->fileSystemRepresentation();
}

void LibraryBackup::archive(bool mustFinish)
{
    if (!mHost->sqDB() || mHost->quitWithoutWrite() || mHost->isTemporaryLibrary() || mHost->isMountedLibrary())
        return;
    if (mIsArchiving || (mHost->isLoading() && !mustFinish)) {
        if (mustFinish)
            mHost->setLaunchSucceeded();
        return;
    }
    mHost->beginTransaction();
    mIsArchiving = true;
    logStart(mustFinish);
    bool sheet = false;
    if (mustFinish && !mHost->isQuitting()) {
        const unsigned total = pendingCount();
        if (total > 200) {
            mHost->openWaitSheet("DBLibraryWaitForBackupCompletion"_ns, "DBLibraryWaitForBackupCompletionExtraText"_ns,
                                 "DBLibraryCancelWaitForBackup"_ns, total);
            sheet = true;
        }
    }
    bool failed = false;
    if (mSchemaNeedsBackup) {
        if (mHost->logPeriodicSaving())
            NSLog("writing db schema sidecar.");
        mSchemaNeedsBackup = !writeSchemaBackup();
        failed = mSchemaNeedsBackup;
    }
    const bool stopped = drain(mustFinish, sheet, &failed);
    const bool byCommit = !stopped && flushedByCommit();
    // Complete only when this run wrote every marked item, and they are on disk.
    if (!stopped && !failed && pendingCount() == 0 && backupFolder() &&
        (byCommit || UpgradeFiles::syncFileSystem(backupFolder()->fileSystemRepresentation())))
        writeBackupStatusFile(true);
    if (byCommit)
        startEarlyFlush();
    closeRun(stopped, sheet);
    mIsArchiving = false;
    mHost->endTransaction();
    if (mustFinish)
        mHost->setLaunchSucceeded();
}
