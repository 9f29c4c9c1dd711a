// The metadata backup of a library: the folder "Metadata Backup" of small
// binary property lists (one per photo, event, album, place, user place and
// GPS track; the schema, globals, keywords and a status file), the state of
// which files are out of date, and the driver that writes them.
//
// Owned by the library store, which it calls back through BackupHost. The
// out-of-date sets are ascending sets of 32-bit keys, stored in the globals
// record as 4 little-endian bytes per key. A key leaves its set only once
// its file is written; the status file says complete only when a run has
// written every marked item.
#pragma once

#include "Backup/BackupHost.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/KRFileSystem.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

enum class BackupKind { kAlbum, kEvent, kPlace, kUserPlace, kPhoto, kGpsTrack };
inline constexpr size_t kBackupKindCount = 6;

using BackupKeySet = std::set<uint32_t>;

class BackupFilePool;

// NSFileManager(KestroExtensions): folders with their parent's permissions
// and a file's times set to now.
bool KRCreateDirectoryAtPath(const Ref<NSString> &path);
bool KRCreateDeepDirectoryAtPath(const Ref<NSString> &path);
bool KRTouchPath(const Ref<NSString> &path);

class LibraryBackup {
public:
    static constexpr const char *kFolderName = "Metadata Backup";
    static constexpr uint32_t kShelfAlbumKey = 999035;

    explicit LibraryBackup(BackupHost *host) : mHost(host) {}
    ~LibraryBackup();
    LibraryBackup(const LibraryBackup &) = delete;
    LibraryBackup &operator=(const LibraryBackup &) = delete;

    // ---- Paths (under the host's root)
    Ref<NSString> backupFolder() const;
    Ref<NSString> pathForBackup(BackupKind kind, uint32_t key) const;
    static std::string relativePathForPhoto(uint32_t key);
    static std::string relativePathForBackup(BackupKind kind, uint32_t key);
    // The two sidecar paths of older versions beside a photo's original.
    static Ref<NSString> oldPathForPhotoBackup(const std::string &originalPath);
    static Ref<NSString> oldPathForPhotoBackup2(const std::string &originalPath, uint32_t key);

    // Each kind's path by its own name.
    Ref<NSString> pathForPhotoBackup(uint32_t key) const { return pathForBackup(BackupKind::kPhoto, key); }
    Ref<NSString> pathForEventBackup(uint32_t key) const { return pathForBackup(BackupKind::kEvent, key); }
    Ref<NSString> pathForAlbumBackup(uint32_t key) const { return pathForBackup(BackupKind::kAlbum, key); }
    Ref<NSString> pathForPlaceBackup(uint32_t key) const { return pathForBackup(BackupKind::kPlace, key); }
    Ref<NSString> pathForUserPlaceBackup(uint32_t key) const { return pathForBackup(BackupKind::kUserPlace, key); }
    Ref<NSString> pathForGpsTrackBackup(uint32_t key) const { return pathForBackup(BackupKind::kGpsTrack, key); }

    // ---- Writers: true when the file is current afterwards (written, or
    // removed because its record is gone).
    bool writeBackup(BackupKind kind, uint32_t key);
    bool writePhotoBackup(uint32_t key) { return writeBackup(BackupKind::kPhoto, key); }
    bool writeEventBackup(uint32_t key) { return writeBackup(BackupKind::kEvent, key); }
    bool writeAlbumBackup(uint32_t key) { return writeBackup(BackupKind::kAlbum, key); }
    bool writePlaceBackup(uint32_t key) { return writeBackup(BackupKind::kPlace, key); }
    bool writeUserPlaceBackup(uint32_t key) { return writeBackup(BackupKind::kUserPlace, key); }
    bool writeGpsTrackBackup(uint32_t key) { return writeBackup(BackupKind::kGpsTrack, key); }
    // Photos' files written again (of a run before their records changed);
    // one that cannot be written is marked. False when any was.
    bool writePhotoBackups(const std::vector<uint32_t> &keys);

    // What makes a file's dictionary on any thread: it reads only records
    // and values gathered from the database beforehand. Null result: the
    // file cannot be made now (the old one stays).
    using FileMaker = std::function<Ref<NSDictionary>()>;
    // One marked item's file: gathered from the database on the driver's
    // thread (prepare), then made, written or removed on any thread (perform).
    struct FileWork {
        BackupKind kind = BackupKind::kPhoto;
        uint32_t key = 0;
        std::string path;
        FileMaker make;        // none: the file is removed (its record is gone)
        bool ok = false;       // after perform: the file is current
        bool written = false;  // after perform: the file was written (not removed)
        bool intoNewLibrary = false;  // straight into place (UpgradeFiles::writeNewFile)
    };
    using Works = std::vector<std::unique_ptr<FileWork>>;
    // The files of works that share a folder (their paths below the
    // library's folder, open as root), made and written or removed there. The
    // folder is opened once, walked from root by descriptor, never through a
    // link or a file standing in its place, and what is missing of it is made
    // when a file is to be written. A missing folder holds no file to remove;
    // a folder that cannot be opened gets nothing (its files stay marked).
    static void performBackups(int root, Works &works);
    bool writeLibraryFile(const id &plist, const char *name);
    bool writeKeywordsBackup();
    bool writeGlobalsBackup();
    bool writeSchemaBackup();
    bool writeBackupStatusFile(bool complete);
    void removeBackup(BackupKind kind, uint32_t key);
    void removePhotoBackup(uint32_t key) { removeBackup(BackupKind::kPhoto, key); }
    void removeEventBackup(uint32_t key) { removeBackup(BackupKind::kEvent, key); }
    void removeAlbumBackup(uint32_t key) { removeBackup(BackupKind::kAlbum, key); }
    void removePlaceBackup(uint32_t key) { removeBackup(BackupKind::kPlace, key); }
    void removeUserPlaceBackup(uint32_t key) { removeBackup(BackupKind::kUserPlace, key); }
    void removeGpsTrackBackup(uint32_t key) { removeBackup(BackupKind::kGpsTrack, key); }
    void touchPhoto(uint32_t key);
    void touchPhotosWithUserPlace(uint32_t userPlaceKey);
    void createBackupDirectoriesIfNeeded();
    void removeOldBackups();

    // ---- State
    void mark(BackupKind kind, uint32_t key) { mNeeding[size_t(kind)].insert(key); }
    void markPhotoForTouching(uint32_t key) { mTouching.insert(key); }
    void setSchemaNeedsBackup(bool v) { mSchemaNeedsBackup = v; }
    void setGlobalsNeedBackup(bool v) { mGlobalsNeedBackup = v; }
    void setKeywordsNeedBackup(bool v) { mKeywordsNeedBackup = v; }
    const BackupKeySet &needing(BackupKind kind) const { return mNeeding[size_t(kind)]; }
    const BackupKeySet &touching() const { return mTouching; }
    bool schemaNeedsBackup() const { return mSchemaNeedsBackup; }
    bool globalsNeedBackup() const { return mGlobalsNeedBackup; }
    bool keywordsNeedBackup() const { return mKeywordsNeedBackup; }
    bool isArchiving() const { return mIsArchiving; }
    bool faceDetectorNeedsCompleteBackup() const { return mFaceDetectorNeedsCompleteBackup; }
    // The face detector was made: a complete backup asked for before goes to it.
    void faceDetectorCreated();

    void scheduleCompleteBackup();
    void scheduleBackupOfPhotos();
    void scheduleTouchPhotosWithEvent(uint32_t eventKey);
    void scheduleTouchPhotosWithUserPlace(uint32_t userPlaceKey);
    void scheduleTouchPhotosMatchingQuery(const char *sql);
    void writeNeedingBackupToDatabase(BackupKind kind);
    void writeAlbumsNeedingBackupToDatabase() { writeNeedingBackupToDatabase(BackupKind::kAlbum); }
    void writeEventsNeedingBackupToDatabase() { writeNeedingBackupToDatabase(BackupKind::kEvent); }
    void writePlacesNeedingBackupToDatabase() { writeNeedingBackupToDatabase(BackupKind::kPlace); }
    void writeUserPlacesNeedingBackupToDatabase() { writeNeedingBackupToDatabase(BackupKind::kUserPlace); }
    void writePhotosNeedingBackupToDatabase() { writeNeedingBackupToDatabase(BackupKind::kPhoto); }
    void writeGpsTracksNeedingBackupToDatabase() { writeNeedingBackupToDatabase(BackupKind::kGpsTrack); }
    void writePhotosNeedingTouchingToDatabase();
    void writeBackupInformationToDatabase();
    void restoreBackupRuntimeFromDatabase();
    // No backup service or reservations on this system: nothing to exclude.
    void excludeItemsFromRetrovoBackup() {}
    void excludeLibraryWhenRunning() {}

    // The driver: writes every marked file. A run that must not finish gives
    // way to a waiting high-priority thread after each file. A run whose
    // files are written by a pool of threads takes `meanwhile` and runs it
    // (once, on this thread) while it waits for the pool; the work is left
    // to the caller (still set) when no such wait came.
    void archive(bool mustFinish);
    void archive(bool mustFinish, std::function<void()> &meanwhile);

    // Stored form of a key set.
    static Ref<NSData> packKeys(const BackupKeySet &keys);
    static void unpackKeys(const Ref<NSData> &data, BackupKeySet &into);

    // ---- Restore (a rebuild of the databases from the backup folder)
    static bool mightBeAbleToRestoreAtRoot(const Ref<NSString> &root);
    static bool saveCurrentDBFilesBeforeRestoreAtRoot(const Ref<NSString> &root);

private:
    bool prepareBackup(FileWork &work);
    bool finishBackup(const FileWork &work);
    bool settleBackup(const FileWork &work);
    bool flushedByCommit();
    bool databasesCommitted();
    void startEarlyFlush();
    void logWriting(BackupKind kind, uint32_t key);
    bool drainSet(BackupKind kind, BackupFilePool *pool, bool mustFinish, bool sheet, bool *failed);
    void settleFinished(BackupFilePool *pool, bool wait, bool all, bool *failed);
    static void performBackup(FileWork &work, int folder);
    bool performOne(int root, std::unique_ptr<FileWork> work, bool settle);
    void readPhotoRows(bool many);
    bool photoMaker(SqDB *db, SqPhotoInfo *photo, FileMaker &make);
    Ref<NSDictionary> albumDictionary(SqDB *db, uint32_t key);
    SqGlobals *globals() const;
    bool interrupted(bool mustFinish, bool sheet);
    bool drain(bool mustFinish, bool sheet, bool *failed, std::function<void()> &meanwhile);
    bool drainFlagsAndFaces(bool mustFinish, bool sheet, bool *failed);
    bool drainTouching(bool mustFinish, bool sheet);
    void logStart(bool mustFinish);
    unsigned pendingCount();
    void closeRun(bool interrupted, bool sheet);

    BackupHost *mHost;
    std::array<BackupKeySet, kBackupKindCount> mNeeding;
    BackupKeySet mTouching;
    bool mSchemaNeedsBackup = false;
    bool mGlobalsNeedBackup = false;
    bool mKeywordsNeedBackup = false;
    bool mFaceDetectorNeedsCompleteBackup = false;
    bool mIsArchiving = false;
    // During a run: the library's folder.
    kr::fs::FileDescriptor mRunRoot;
    bool mRunIntoNewLibrary = false;  // the run's files go into a library not committed yet
    // The backup folder whose complete status a run wrote for the commit to
    // flush (beside new databases); empty once any later run wrote.
    std::string mStatusFlushedByCommit;
    // During a run over many photos: the keywords, file images and actions of
    // every photo, read in one query each.
    bool mPhotoRowsRead = false;
    std::unordered_map<uint32_t, KeyList> mKeywordsOfPhoto, mImagesOfPhoto, mActionsOfPhoto;
};

// The rebuild: new database files at root from backupRoot's "Metadata
// Backup", all photos and albums or only those of the filters (null: all).
// Everything is built in a temporary folder inside root and moved in only
// when it succeeded, so that a failure leaves root as it was.
class BackupRestoreProgress {
public:
    virtual ~BackupRestoreProgress() = default;
    virtual void begin(unsigned total) = 0;
    virtual void advance() = 0;
    virtual void end() = 0;
};
// The face engine's restore of its own databases into the same folder.
using BackupFaceRestore = std::function<bool(const Ref<NSString> &folder, const Ref<NSString> &backupRoot)>;
bool RestoreLibraryFromBackup(const Ref<NSString> &root, const Ref<NSString> &backupRoot,
                              const BackupKeySet *photoFilter, const BackupKeySet *albumFilter,
                              BackupRestoreProgress *progress, const BackupFaceRestore &faceRestore = nullptr);
