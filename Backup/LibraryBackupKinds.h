// What the metadata backup's files share: the table of backup kinds (folder,
// file name, stored set) and the constants of a backup run.
#pragma once

#include "Backup/LibraryBackup.h"
#include "SqDB/SqBackup.h"

#include <string>

namespace library_backup {

// Per kind: its folder, its file name format, its globals column.
struct BackupKindInfo {
    const char *folder;
    const char *fileFormat;  // "%u" is the key
    int (*storeSet)(SqGlobals *, const Ref<NSData> &);
    Ref<NSData> SqGlobals::*storedSet;
    const char *logFormat;
};

inline const BackupKindInfo kKinds[kBackupKindCount] = {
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
inline constexpr BackupKind kDrainOrder[] = {BackupKind::kPhoto, BackupKind::kPlace,  BackupKind::kUserPlace,
                                      BackupKind::kAlbum, BackupKind::kEvent, BackupKind::kGpsTrack};

inline const char *const kBackupStateColumns[] = {
    "schemaNeedsBackup",   "globalsNeedBackup",   "keywordsNeedBackup",      "albumsNeedingBackup",
    "photosNeedingBackup", "eventsNeedingBackup", "placesNeedingBackup",     "userPlacesNeedingBackup",
    "gpsTracksNeedingBackup"};

inline constexpr const char kTouchKey[] = "photos to touch";

// Face files written between two checks for a waiting thread, and in one
// batch of a run that must finish (each batch ends with a transaction).
inline constexpr int kFaceBatch = 64;
inline constexpr int kFaceBatchMustFinish = 1000;

// From this many marked items on, files are written by this many threads,
// with this many batches per thread in flight (more in a run that must
// finish: its thread then writes the face files meanwhile).
inline constexpr size_t kPoolThreshold = 64;
inline constexpr unsigned kPoolThreads = 16;
inline constexpr size_t kPoolBatches = 2;
inline constexpr size_t kPoolBatchesMustFinish = 32;

inline const BackupKindInfo &info(BackupKind kind) { return kKinds[size_t(kind)]; }

inline std::string folderOf(const std::string &path) { return path.substr(0, path.find_last_of('/')); }

inline bool sameFolder(const std::string &a, const std::string &b)
{
    const size_t slash = a.find_last_of('/');
    return slash == b.find_last_of('/') && a.compare(0, slash, b, 0, slash) == 0;
}

}  // namespace library_backup
