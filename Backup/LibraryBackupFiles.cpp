// The metadata backup's files: their paths and folders, what each holds and
// how it is written, and the status file.
#include "Backup/LibraryBackup.h"
#include "Backup/LibraryBackupKinds.h"

#include "Backup/UpgradeFiles.h"
#include "SqDB/SqBackup.h"
#include "SqDB/SqRecordOps.h"
#include "SqDB/SqStatement.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/KRBinaryPropertyList.h"
#include "platform/Foundation/NSPropertyList.h"

#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace library_backup;

namespace {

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

// The list's bytes, made straight from its objects.
std::string binaryPlist(const id &plist)
{
    std::string error, bytes;
    if (!kr::plist::binaryFromObject(plist, bytes, error)) {
        NSLog("%s", error.c_str());
        return std::string();
    }
    return bytes;
}

// The bytes as name inside the open folder: straight into place in a library
// not committed yet (thrown away whole when the run stops), else through a
// temporary file. Files are not flushed one by one: a run flushes the file
// system once before it reports the backup complete.
bool writePlistBytesAt(int folder, const std::string &name, const std::string &bytes, bool intoNewLibrary)
{
    if (bytes.empty())
        return false;
    return intoNewLibrary ? UpgradeFiles::writeNewFileAt(folder, name, bytes)
                          : UpgradeFiles::writeFileAtomicallyAt(folder, name, bytes, false);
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

namespace {

// `value` in decimal, zero-padded to at least `width` digits (printf's %0Nu).
void appendPadded(std::string &out, uint32_t value, size_t width)
{
    char digits[16];
    const size_t n = size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    if (n < width)
        out.append(width - n, '0');
    out.append(digits, n);
}

}  // namespace

// "Photos/%02u/%04u/Photo.%06u.krmeta" of key / 10000, key / 100 and key,
// written without printf: a path is made for every photo of a library.
std::string LibraryBackup::relativePathForPhoto(uint32_t key)
{
    std::string path = "Photos/";
    path.reserve(40);
    appendPadded(path, key / 10000, 2);
    path += '/';
    appendPadded(path, key / 100, 4);
    path += "/Photo.";
    appendPadded(path, key, 6);
    path += ".krmeta";
    return path;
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
    const std::string relative = relativePathForBackup(work.kind, work.key);
    work.path.assign(kFolderName).append("/").append(relative);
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

void LibraryBackup::performBackups(int root, Works &works)
{
    if (works.empty())
        return;
    const bool make = std::any_of(works.begin(), works.end(), [](const auto &work) { return bool(work->make); });
    const kr::fs::FileDescriptor folder = UpgradeFiles::openFolderBelow(root, folderOf(works.front()->path), make);
    const bool missing = !folder && errno == ENOENT;
    for (const auto &work : works) {
        if (folder)
            performBackup(*work, folder.get());
        else if (missing && !work->make)
            work->ok = true;
        work->make = nullptr;
    }
}

void LibraryBackup::performBackup(FileWork &work, int folder)
{
    const std::string name = work.path.substr(work.path.find_last_of('/') + 1);
    if (!work.make) {
        // The object is gone: so is its file (nothing to touch).
        ::unlinkat(folder, name.c_str(), 0);
        work.ok = true;
        return;
    }
    Ref<NSDictionary> dict = work.make();
    // What it read is let go here, off the driver's thread.
    work.make = nullptr;
    if (!dict)
        return;  // not made: the old file stays
    const std::string bytes = binaryPlist(dict);
    dict = nullptr;
    work.ok = writePlistBytesAt(folder, name, bytes, work.intoNewLibrary);
    work.written = true;
}

// One file by itself: settled as a run's (it leaves its set), or only finished.
bool LibraryBackup::performOne(int root, std::unique_ptr<FileWork> work, bool settle)
{
    Works one;
    one.push_back(std::move(work));
    performBackups(root, one);
    return settle ? settleBackup(*one.front()) : finishBackup(*one.front());
}

bool LibraryBackup::writeBackup(BackupKind kind, uint32_t key)
{
    auto work = std::make_unique<FileWork>();
    work->kind = kind;
    work->key = key;
    Ref<NSString> root = mHost->root();
    if (!root || !prepareBackup(*work))
        return false;
    return performOne(kr::fs::openFolder(root->fileSystemRepresentation()).get(), std::move(work), false);
}

bool LibraryBackup::writePhotoBackups(const std::vector<uint32_t> &keys)
{
    mHost->beginTransaction();
    bool ok = true;
    for (uint32_t key : keys)
        if (!writePhotoBackup(key)) {
            mark(BackupKind::kPhoto, key);
            ok = false;
        }
    mHost->endTransaction();
    return ok;
}

bool LibraryBackup::finishBackup(const FileWork &work)
{
    if (work.ok && work.written && work.kind == BackupKind::kUserPlace)
        touchPhotosWithUserPlace(work.key);
    return work.ok;
}

// A file of the whole library's (name) in the backup folder, reached from
// the library folder as a batch's folder is: never through a link.
bool LibraryBackup::writeLibraryFile(const id &plist, const char *name)
{
    Ref<NSString> root = mHost->root();
    const std::string bytes = plist ? binaryPlist(plist) : std::string();
    if (bytes.empty() || !root)
        return false;
    const std::string library = root->fileSystemRepresentation();
    return UpgradeFiles::writeFileBelow(library, library + "/" + kFolderName + "/" + name, bytes, false);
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
    return writeLibraryFile(dictionaries(keywords, SqKeywordBackupDictionary), "Keywords.krmeta");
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
    return writeLibraryFile(dict, "Globals.krmeta");
}

bool LibraryBackup::writeSchemaBackup()
{
    SqDB *db = mHost->sqDB();
    if (!db)
        return false;
    return writeLibraryFile(db->schemaDescription(), "Schema.krmeta");
}

bool LibraryBackup::writeBackupStatusFile(bool complete)
{
    Ref<NSString> version = mHost->applicationVersion();
    if (!version)
        version = kr_cast<NSString>(NSBundle::mainBundle()->infoDictionary()->objectForKey("CFBundleVersion"_ns));
    Ref<NSString> root = mHost->libraryRoot();
    if (!root)
        return false;
    auto dict = NSMutableDictionary::dictionary();
    dict->setObject(complete ? "Initial metadata backup is complete.  This library may be restored from metadata by "
                               "holding option and command keys while Kestro is launching."_ns
                             : "Initial metadata backup not yet complete. Keep Kestro running."_ns,
                    "Message"_ns);
    dict->setObject(version ? version : ""_ns, "Application Version"_ns);
    dict->setObject(root, "Archive Path"_ns);
    dict->setObject(NSNumber::numberWithBool(complete), "Initial Backup Complete"_ns);
    return writeLibraryFile(dict, "BackupStatus.krmeta");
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

// The folders are made inside the library folder as it is now: a library
// that is gone (removed, or its volume ejected) is not made again.
void LibraryBackup::createBackupDirectoriesIfNeeded()
{
    Ref<NSString> root = mHost->root();
    const kr::fs::FileDescriptor library =
        root ? kr::fs::openFolder(root->fileSystemRepresentation()) : kr::fs::FileDescriptor();
    if (!library)
        return;
    struct stat st;
    if (::fstatat(library.get(), kFolderName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        UpgradeFiles::openFolderBelow(library.get(), kFolderName, true);
        scheduleCompleteBackup();
    }
    for (BackupKind kind : {BackupKind::kAlbum, BackupKind::kEvent, BackupKind::kPlace, BackupKind::kUserPlace,
                            BackupKind::kGpsTrack, BackupKind::kPhoto})
        UpgradeFiles::openFolderBelow(library.get(), std::string(kFolderName) + "/" + info(kind).folder, true);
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
