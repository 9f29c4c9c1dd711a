// The face share of the metadata backup: changed rows gathered by the update
// hook, queued at the outermost commit, written one file at a time, and the
// restore of both face files from the backup.
#include "Backup/UpgradeFiles.h"
#include "DB/DBAlert.h"
#include "FaceDetection/FaceSchema.h"
#include "FaceDetection/NewFaceDetector.h"
#include "SqDB/FileJournal.h"
#include "SqDB/SqBackup.h"
#include "SqDB/SqStatement.h"
#include "Utils/KRFaultSteps.h"
#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kImageHolder = "image_key_holder";
const char *const kPhotoQueueTables[] = {"detected_face", "detected_face_external", "face_feature", "similar_faces",
                                         "upgrade_detect", "detected_face_blob"};
const char *const kPersonQueueTables[] = {"face_external", "face_name_blob"};
const char *const kPhotoFileTables[] = {"detected_face", "detected_face_external", "face_feature", "similar_faces",
                                        "detected_face_blob"};
constexpr size_t kBatchLength = 10000;

// The face backup folder of a library folder; nil without one.
Ref<NSString> facesFolder(const Ref<NSString> &root)
{
    return root ? root->stringByAppendingPathComponent("Metadata Backup/Faces"_ns) : nullptr;
}

Ref<NSString> inFacesFolder(FaceLibrary *library, const Ref<NSString> &relative)
{
    auto folder = facesFolder(KR_SEND(library, root()));
    return folder ? folder->stringByAppendingPathComponent(relative) : nullptr;
}

// Removes a file; a missing file counts as removed. (A photo without faces
// has no file: this is what most photos of a library ask for, once each.)
bool removeFile(const Ref<NSString> &path)
{
    if (!path)
        return false;
    if (::unlink(path->fileSystemRepresentation().c_str()) == 0 || errno == ENOENT || errno == ENOTDIR)
        return true;
    return NSFileManager::defaultManager()->removeItemAtPath(path);
}

std::set<std::string> columnsOf(sqlite3 *db, const char *table)
{
    std::set<std::string> columns;
    sqlite3_stmt *stmt = nullptr;
    std::string sql = std::string("select name from pragma_table_info('") + table + "');";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            columns.insert(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return columns;
}

// Inserts one backed-up row, keeping only the columns the table has now.
void insertRow(sqlite3 *db, const char *table, const std::set<std::string> &columns, const id &row)
{
    auto dictionary = kr_cast<NSDictionary>(row);
    if (!dictionary)
        return;
    auto kept = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : *dictionary) {
        auto name = kr_cast<NSString>(key);
        if (name && columns.count(name->UTF8String()))
            kept->setObject(value, name);
    }
    if (kept->count())
        SqInsertDictionary(db, NSString::stringWithUTF8String(table).get(), kept.get());
}

void insertRows(sqlite3 *db, const char *table, const std::set<std::string> &columns, const id &rows)
{
    if (auto array = kr_cast<NSArray>(rows))
        for (const auto &row : *array)
            insertRow(db, table, columns, row);
}

} // namespace

void NewFaceDetector::accumulateBackupForImage(uint32_t photoKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    _updatedRows[kImageHolder].insert(photoKey);
}

void NewFaceDetector::accumulateBackupForFace(uint32_t faceKey) { _updatedRows["face_name"].insert(faceKey); }

void NewFaceDetector::accumulateBackupForQueriedImages(const char *sql)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    KeyList keys;
    if (mDB && check(SqSelectKeys(mDB, sql, keys, 1), __LINE__) == SQLITE_OK)
        for (auto key : keys)
            _updatedRows[kImageHolder].insert(uint32_t(key));
}

void NewFaceDetector::accumulateBackupForQueriedFaces(const char *sql)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    KeyList keys;
    if (mDB && check(SqSelectKeys(mDB, sql, keys, 1), __LINE__) == SQLITE_OK)
        for (auto key : keys)
            _updatedRows["face_name"].insert(uint32_t(key));
}

void NewFaceDetector::queueBackupRows(const char *queueTable, const char *keyColumn, const char *table,
                                      const std::set<uint32_t> &rows)
{
    const std::string opening = std::string("insert or replace into ") + queueTable + " (" + keyColumn +
                                ") select distinct " + keyColumn + " from " + table + " where rowid ";
    // A statement takes the rows whose list fits the batch length; a run of
    // consecutive rows goes as its bounds, sparing SQLite parsing each.
    std::string list;  // the batch's numbers, each followed by a comma
    int32_t first = 0, last = 0;
    size_t count = 0;
    auto flush = [&] {
        std::string text = opening;
        if (int64_t(last) - first + 1 == int64_t(count)) {
            text += "between " + std::to_string(first) + " and " + std::to_string(last);
        } else {
            list.back() = ')';
            text += "in (" + list;
        }
        execute(text.c_str(), __LINE__);
        list.clear();
        count = 0;
    };
    for (uint32_t row : rows) {
        if (opening.size() + 4 + list.size() > kBatchLength)
            flush();
        last = int32_t(row);
        if (count++ == 0)
            first = last;
        list += std::to_string(last) + ",";
    }
    if (count > 0)
        flush();
}

void NewFaceDetector::setBackupForImagesAndFaces()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    auto rowsOf = [&](const char *table) -> const std::set<uint32_t> * {
        auto it = _updatedRows.find(table);
        return it == _updatedRows.end() || it->second.empty() ? nullptr : &it->second;
    };
    for (const char *table : kPhotoQueueTables)
        if (auto rows = rowsOf(table))
            queueBackupRows("images_needing_backup", "image_key", table, *rows);
    if (auto keys = rowsOf(kImageHolder))
        for (uint32_t key : *keys)
            execute(("insert or replace into images_needing_backup (image_key) values (" +
                     std::to_string(int32_t(key)) + ")").c_str(), __LINE__);
    for (const char *table : kPersonQueueTables)
        if (auto rows = rowsOf(table))
            queueBackupRows("faces_needing_backup", "face_key", table, *rows);
    if (auto keys = rowsOf("face_name"))
        for (uint32_t key : *keys)
            execute(("insert or replace into faces_needing_backup (face_key) values (" +
                     std::to_string(int32_t(key)) + ")").c_str(), __LINE__);
    _updatedRows.clear();
}

void NewFaceDetector::scheduleCompleteBackup()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    execute("insert or replace into images_needing_backup (image_key) select distinct image_key from detected_face;",
            __LINE__);
    execute("insert or replace into images_needing_backup (image_key) select distinct image_key from upgrade_detect;",
            __LINE__);
    execute("insert or replace into faces_needing_backup (face_key) select distinct face_key from face_name;", __LINE__);
    writeVersionToBackup();
}

int NewFaceDetector::imagesNeedingBackup()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    DatabaseKey n = 0;
    return mDB && check(SqSelectFirstKey(mDB, "select count(image_key) from images_needing_backup", &n), __LINE__) == 0
               ? int(n)
               : 0;
}

int NewFaceDetector::facesNeedingBackup()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    DatabaseKey n = 0;
    return mDB && check(SqSelectFirstKey(mDB, "select count(face_key) from faces_needing_backup", &n), __LINE__) == 0
               ? int(n)
               : 0;
}

// Up to `limit` keys of a backup queue, in key order.
int NewFaceDetector::queuedKeys(const char *queueTable, const char *keyColumn, int limit, KeyList &keys)
{
    const std::string select = std::string("select ") + keyColumn + " from " + queueTable + " order by " +
                               keyColumn + " limit " + std::to_string(std::max(1, limit));
    return mDB ? check(SqSelectKeys(mDB, select.c_str(), keys, 1), __LINE__) : SQLITE_MISUSE;
}

int NewFaceDetector::writeQueuedFiles(const char *queueTable, const char *keyColumn, const KeyList &keys,
                                      const std::function<bool(uint32_t)> &write)
{
    // The files first, outside any transaction; a file that could not be
    // written keeps its queue row for the next save.
    std::vector<uint32_t> written;
    bool failed = false;
    for (DatabaseKey key : keys) {
        if (write(uint32_t(key)))
            written.push_back(uint32_t(key));
        else
            failed = true;
    }
    // A queue whose rows cannot go (the store's folder is gone) is not
    // drained: the same batch would come back at once.
    bool dequeued = true;
    if (!written.empty()) {
        // One statement for every key: a text naming thousands of keys
        // costs more to parse than the deletes themselves. With every key
        // written, the batch is the queue's first rows (in key order, and
        // nothing is queued while the lock is held): their range goes at once.
        beginTransaction();
        sqlite3_stmt *stmt = nullptr;
        const std::string sql =
            std::string("delete from ") + queueTable + " where " + keyColumn + " between ?001 and ?002";
        dequeued = check(sqlite3_prepare_v2(mDB, sql.c_str(), -1, &stmt, nullptr), __LINE__) == SQLITE_OK;
        if (dequeued) {
            auto remove = [&](uint32_t low, uint32_t high) {
                sqlite3_bind_int64(stmt, 1, int64_t(low));
                sqlite3_bind_int64(stmt, 2, int64_t(high));
                dequeued = check(sqlite3_step(stmt), __LINE__) == SQLITE_DONE && dequeued;
                sqlite3_reset(stmt);
            };
            if (!failed && std::is_sorted(written.begin(), written.end()))
                remove(written.front(), written.back());
            else
                for (uint32_t key : written)
                    remove(key, key);
            sqlite3_finalize(stmt);
        }
        commitTransaction();
    }
    return failed || !dequeued ? -1 : int(written.size());
}

// The rows of the photos' files, by photo: one query per table.
std::map<uint32_t, Ref<NSMutableDictionary>> NewFaceDetector::imageBackupFiles(const KeyList &photoKeys)
{
    std::map<uint32_t, Ref<NSMutableDictionary>> files;
    if (photoKeys.empty())
        return files;
    // The rows of the keys' range, those of other photos passed over: a
    // batch's keys are the queue's first ones in order, and a statement
    // naming a thousand keys costs more to prepare than it saves.
    const auto [low, high] = std::minmax_element(photoKeys.begin(), photoKeys.end());
    const std::set<uint32_t> wanted(photoKeys.begin(), photoKeys.end());
    const std::string range = " where image_key between " + std::to_string(*low) + " and " + std::to_string(*high);
    for (const char *table : kPhotoFileTables) {
        auto rows = NSMutableArray::array();
        const std::string sql = std::string("select * from ") + table + range;
        if (SqSelectRowDictionaries(mDB, sql.c_str(), rows.get(), false) != 0)
            continue;
        const Ref<NSString> name = NSString::stringWithUTF8String(table);
        for (const id &row : *rows) {
            auto dictionary = kr_cast<NSDictionary>(row);
            auto key = dictionary ? kr_cast<NSNumber>(dictionary->objectForKey("image_key"_ns)) : nullptr;
            if (!key || !wanted.count(uint32_t(key->longLongValue())))
                continue;
            Ref<NSMutableDictionary> &file = files[uint32_t(key->longLongValue())];
            if (!file)
                file = NSMutableDictionary::dictionary();
            auto tableRows = kr_cast<NSMutableArray>(file->objectForKey(name));
            if (!tableRows) {
                tableRows = NSMutableArray::array();
                file->setObject(tableRows, name);
            }
            tableRows->addObject(row);
        }
    }
    return files;
}

bool NewFaceDetector::writeImageFile(uint32_t photoKey, const Ref<NSMutableDictionary> &file)
{
    auto path = pathForImageBackup(photoKey);
    return file && file->count() ? writeBackupFile(file, path) : removeBackupFile(path);
}

int NewFaceDetector::writeImageBackups(int limit)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    KeyList keys;
    if (queuedKeys("images_needing_backup", "image_key", limit, keys))
        return -1;
    auto files = imageBackupFiles(keys);
    // Without the photos' folder there is no file to remove for a photo
    // without faces (most photos of a library being converted).
    auto folder = inFacesFolder(mLibrary, "PhotoFaces"_ns);
    const bool noFiles = folder && !NSFileManager::defaultManager()->fileExistsAtPath(folder);
    return writeQueuedFiles("images_needing_backup", "image_key", keys, [&](uint32_t key) {
        const Ref<NSMutableDictionary> &file = files[key];
        return (noFiles && !(file && file->count())) || writeImageFile(key, file);
    });
}

int NewFaceDetector::writeFaceBackups(int limit)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    KeyList keys;
    if (queuedKeys("faces_needing_backup", "face_key", limit, keys))
        return -1;
    return writeQueuedFiles("faces_needing_backup", "face_key", keys, [this](uint32_t key) {
        if (!writeFaceToBackup(key))
            return false;
        touchPhotoBackupsOfFace(key);
        return true;
    });
}

int NewFaceDetector::writeAnImageBackup() { return writeImageBackups(1); }

int NewFaceDetector::writeAFaceBackup() { return writeFaceBackups(1); }

// The photo files naming a person whose file was rewritten get its date.
void NewFaceDetector::touchPhotoBackupsOfFace(uint32_t faceKey)
{
    if (!PreferenceKeys::systemVersionIsSnowLeopard())
        return;
    KeyList photos;
    SqSelectKeys(mDB,
                 ("select distinct image_key from detected_face where face_key = " + std::to_string(faceKey) +
                  " and image_key not in (select image_key from images_needing_backup)").c_str(),
                 photos, 1);
    auto attributes = NSDictionary::dictionaryWithObject(NSDate::date(), NSFileModificationDate);
    for (auto photo : photos) {
        auto path = pathForImageBackup(uint32_t(photo));
        if (NSFileManager::defaultManager()->fileExistsAtPath(path))
            NSFileManager::defaultManager()->setAttributes(attributes, path);
    }
}

int NewFaceDetector::writeQueuedBackups()
{
    int written = 0, result;
    while ((result = writeAFaceBackup()) > 0)
        ++written;
    while ((result = writeAnImageBackup()) > 0)
        ++written;
    return written;
}

bool NewFaceDetector::writeImageToBackup(uint32_t photoKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return false;
    return writeImageFile(photoKey, imageBackupFiles({photoKey})[photoKey]);
}

bool NewFaceDetector::writeFaceToBackup(uint32_t faceKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (!mDB)
        return false;
    std::string k = std::to_string(faceKey);
    auto path = pathForFaceBackup(faceKey);
    auto person = dictionaryForSQLStatement(("select * from face_name where face_key = " + k).c_str());
    if (!person)
        return removeBackupFile(path);
    auto file = NSMutableDictionary::dictionary();
    file->setObject(person, "face_name"_ns);
    if (auto blob = dictionaryForSQLStatement(("select * from face_name_blob where face_key = " + k).c_str()))
        file->setObject(blob, "face_name_blob"_ns);
    auto external = NSMutableArray::array();
    if (SqSelectRowDictionaries(mDB, ("select * from face_external where face_key = " + k).c_str(), external.get(),
                                false) == 0 &&
        external->count())
        file->setObject(external, "face_name_external"_ns);
    return writeBackupFile(file, path);
}

void NewFaceDetector::writeVersionToBackup()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (auto version = dictionaryForSQLStatement("select * from schema_version"))
        writeBackupFile(version, pathForVersionBackup());
}

// The backup's files lie below the library folder and are reached from it
// one folder at a time, never through a link. Built beside new databases,
// they are flushed with them by the commit.
bool NewFaceDetector::writeBackupFile(const id &plist, const Ref<NSString> &path)
{
    auto root = KR_SEND(mLibrary, root());
    if (!path || !root)
        return false;
    Ref<NSString> error;
    auto data = NSPropertyListSerialization::dataFromPropertyList(plist, NSPropertyListBinaryFormat_v1_0, &error);
    if (!data)
        return false;
    KRFaultStep("face backup file");
    return UpgradeFiles::writeFileBelow(root->fileSystemRepresentation(), path->fileSystemRepresentation(),
                                        std::string(data->bytes(), data->bytes() + data->length()),
                                        !mSyncedByCommit);
}

bool NewFaceDetector::removeBackupFile(const Ref<NSString> &path)
{
    auto root = KR_SEND(mLibrary, root());
    return path && root &&
           UpgradeFiles::removeFileBelow(root->fileSystemRepresentation(), path->fileSystemRepresentation());
}

Ref<NSString> NewFaceDetector::pathForImageBackup(uint32_t photoKey)
{
    return inFacesFolder(mLibrary, NSString::stringWithFormat("PhotoFaces/%02u/%04u/PhotoFaces.%06u.krmeta"_ns,
                                                              photoKey / 10000, photoKey / 100, photoKey));
}

Ref<NSString> NewFaceDetector::pathForFaceBackup(uint32_t faceKey)
{
    return inFacesFolder(mLibrary, NSString::stringWithFormat("Faces/%02u/%04u/Face.%06u.krmeta"_ns, faceKey / 10000,
                                                              faceKey / 100, faceKey));
}

Ref<NSString> NewFaceDetector::pathForVersionBackup()
{
    return inFacesFolder(mLibrary, "FaceVersion.krmeta"_ns);
}

Ref<NSMutableDictionary> NewFaceDetector::dictionaryForSQLStatement(const char *sql)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    auto rows = NSMutableArray::array();
    if (!mDB || SqSelectRowDictionaries(mDB, sql, rows.get(), false) != 0 || rows->count() == 0)
        return nullptr;
    return kr_cast<NSMutableDictionary>(rows->objectAtIndex(0));
}

// -- Restore --

namespace {

sqlite3 *createEmptyDatabase(const Ref<NSString> &path)
{
    // Journals first: SQLite would play a stale one back into the new file.
    removeFile(path->stringByAppendingString("-journal"_ns));
    removeFile(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path->UTF8String().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, "pragma user_version;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

void restoreFile(sqlite3 *db, const Ref<NSString> &path, const std::string &name)
{
    bool photo = name.rfind("PhotoFaces.", 0) == 0, person = name.rfind("Face.", 0) == 0;
    // Not a write a kill cut short ("….krmeta.krtmp").
    if ((!photo && !person) || !name.ends_with(".krmeta"))
        return;
    auto file = NSDictionary::dictionaryWithContentsOfFile(path);
    if (!file)
        return;
    if (photo) {
        for (const char *table : kPhotoFileTables)
            insertRows(db, table, columnsOf(db, table), file->objectForKey(NSString::stringWithUTF8String(table)));
        return;
    }
    id row = file->objectForKey("face_name"_ns);
    if (!row)
        return;
    insertRow(db, "face_name", columnsOf(db, "face_name"), row);
    if (id blob = file->objectForKey("face_name_blob"_ns))
        insertRow(db, "face_name_blob", columnsOf(db, "face_name_blob"), blob);
    insertRows(db, "face_external", columnsOf(db, "face_external"), file->objectForKey("face_name_external"_ns));
}

} // namespace

bool NewFaceDetector::restoreToRoot(const Ref<NSString> &root, const Ref<NSString> &backupRoot,
                                    const std::function<void(double)> &progress)
{
    auto mainPath = root->stringByAppendingPathComponent(mainDatabaseName());
    auto blobPath = root->stringByAppendingPathComponent(blobDatabaseName());
    sqlite3 *db = createEmptyDatabase(mainPath);
    if (!db)
        return false;
    sqlite3 *blob = createEmptyDatabase(blobPath);
    if (!blob) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_close_v2(blob);
    sqlite3_stmt *attach = nullptr;
    sqlite3_prepare_v2(db, "attach database ?001 as aux", -1, &attach, nullptr);
    bindString(blobPath, attach, 1);
    sqlite3_step(attach);
    sqlite3_finalize(attach);
    sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
    // Rows of older backups are mapped into the current layout, so the
    // restored file needs no conversion.
    createTablesInDatabase(db, kFaceSchemaVersion);
    sqlite3_exec(db, ("insert into schema_version (version) values (" + std::to_string(kFaceSchemaVersion) + ")").c_str(),
                 nullptr, nullptr, nullptr);
    std::error_code error;
    std::filesystem::path folder(facesFolder(backupRoot)->UTF8String());
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (progress)
            progress(1.0);
        if (it->is_regular_file(error))
            restoreFile(db, NSString::stringWithUTF8String(it->path().c_str()), it->path().filename().string());
    }
    KRFaultStep("face restore commit");
    sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return true;
}

namespace {

// Removes `name` in `folder` (never through a link); a missing item counts as removed.
bool removeIfPresentAt(int folder, const char *name)
{
    kr::fs::Status status;
    return kr::fs::removeItemAt(folder, name, &status) || status.errorCode == ENOENT;
}

} // namespace

bool NewFaceDetector::purgeFaceDataAtRoot(const Ref<NSString> &root)
{
    kr::fs::FileDescriptor folder = root ? kr::fs::openFolder(root->fileSystemRepresentation()) : kr::fs::FileDescriptor();
    if (!folder)
        return false;
    bool removed = true;
    for (const char *name : {"face.db-journal", "face_blob.db-journal", "face.db", "face_blob.db"})
        removed = removeIfPresentAt(folder.get(), name) && removed;
    kr::fs::FileDescriptor backup = kr::fs::openFolderAt(folder.get(), "Metadata Backup");
    if (backup)
        return removeIfPresentAt(backup.get(), "Faces") && removed;
    return errno == ENOENT && removed;
}

namespace {

bool purgeConfirmed()
{
    return DBRunAlert("Purge People Data", "Are you certain you want to delete all People data and relaunch Kestro?",
                      {"Cancel", "Purge"}) != 0;
}

} // namespace

int NewFaceDetector::purgeAndRelaunch()
{
    if (!purgeConfirmed())
        return 0;
    FaceRelauncher *relauncher = FaceInstalledRelauncher();
    return purgeConfirmedStore(relauncher ? relauncher->mainLibraryFaceStore() : nullptr);
}

int NewFaceDetector::purgeAndRelaunch(NewFaceDetector *store)
{
    return purgeConfirmed() ? purgeConfirmedStore(store) : 0;
}

int NewFaceDetector::purgeConfirmedStore(NewFaceDetector *store)
{
    if (!store)
        return 1;
    FaceLibrary *library = store->library();
    Ref<NSString> root = store->databaseRoot();
    // The files go only once nothing of the store can write them again.
    store->detachFromLibrary();
    store->closeDB();
    purgeFaceDataAtRoot(root);
    if (library)
        library->relaunch();
    return 1;
}

bool NewFaceDetector::saveCurrentDBFilesToDirectory(const Ref<NSString> &folder, const Ref<NSString> &root,
                                                    FileJournal *journal)
{
    auto fm = NSFileManager::defaultManager();
    for (const char *name : {"face.db", "face.db-journal", "face_blob.db", "face_blob.db-journal"}) {
        auto from = root->stringByAppendingPathComponent(NSString::stringWithUTF8String(name));
        if (!fm->fileExistsAtPath(from))
            continue;
        auto to = folder->stringByAppendingPathComponent(NSString::stringWithUTF8String(name));
        KRFaultStep("face files move");
        if (!(journal ? journal->movePath(from, to) : fm->moveItemAtPath(from, to)))
            return false;
    }
    return true;
}
