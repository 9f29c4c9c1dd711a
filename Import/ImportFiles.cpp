#include "Import/ImportFiles.h"

#include "DB/ImageDB.h"
#include "Import/ImportIO.h"
#include "Import/ImportUtils.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSFileManager.h"
#include "support/SupportBase.h"

#include <set>

#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

constexpr double kSecondsFrom1970To2001 = 978307200.0;

Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s); }
std::string leafOf(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

// A file the import takes (JPEG for now), one it refuses (listed), or one it
// passes by without a word (hidden files).
void classify(const std::string &path, const struct stat &st, ImportFileRoll &roll,
              std::vector<std::string> &failed) {
    auto name = ns(leafOf(path));
    if (name && name->hasPrefix("."_ns) && !name->hasPrefix(".."_ns)) return;
    auto nsPath = ns(path);
    if (nsPath && ImportUtils::loadableImageFormatAtPath(nsPath) == FourCC("JPEG"))
        roll.items.push_back(ImportFileItem{path, {}, 0, double(st.st_mtime), false, st.st_dev, st.st_ino});
    else
        failed.push_back(path);
}

using Seen = std::set<std::pair<dev_t, ino_t>>;

void walkFolder(const std::string &path, const struct stat &folder, Seen &seen, std::vector<ImportFileRoll> &rolls,
                std::vector<std::string> &failed) {
    if (!seen.insert({folder.st_dev, folder.st_ino}).second) return;
    std::vector<std::string> names;
    if (!kr::fs::listDirectory(path, names)) return;
    ImportFileRoll roll{leafOf(path), {}};
    std::vector<std::pair<std::string, struct stat>> folders;
    for (const std::string &name : names) {
        std::string full = kr::fs::joinPath(path, name);
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode) && name[0] != '.') folders.push_back({full, st});
        else if (S_ISREG(st.st_mode)) classify(full, st, roll, failed);
        else if (S_ISLNK(st.st_mode)) failed.push_back(full);  // never followed
    }
    if (!roll.items.empty()) rolls.push_back(std::move(roll));
    for (const auto &[full, st] : folders) walkFolder(full, st, seen, rolls, failed);
}

}  // namespace

std::vector<ImportFileRoll> ImportGatherRolls(const std::vector<std::string> &paths,
                                              std::vector<std::string> &failed) {
    std::vector<ImportFileRoll> rolls;
    ImportFileRoll loose;
    Seen seen;
    for (const std::string &path : paths) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) failed.push_back(path);
        else if (S_ISDIR(st.st_mode)) walkFolder(path, st, seen, rolls, failed);
        else if (S_ISREG(st.st_mode)) classify(path, st, loose, failed);
        else failed.push_back(path);
    }
    if (!loose.items.empty()) rolls.push_back(std::move(loose));
    return rolls;
}

void ImportCopyIntoFolder(std::vector<ImportFileRoll> &rolls, const std::string &importFolder,
                          std::vector<std::string> &failed) {
    auto io = ImportIO::sharedImportIO();
    for (size_t r = 0; r < rolls.size(); ++r) {
        std::string folder = importFolder + "/Originals/" + std::to_string(r + 1);
        bool made = kr::fs::createDirectory(folder, true, 0755);
        for (ImportFileItem &item : rolls[r].items) {
            Ref<NSString> actual;
            auto wished = ns(kr::fs::joinPath(folder, leafOf(item.source)));
            item.copied = made && wished &&
                          io->syncWriteForFile(ns(item.source), wished, &actual, 0, true) == ImportIO::kWriteOK;
            if (item.copied) item.staged = actual->UTF8String();
            else failed.push_back(item.source);
        }
        std::erase_if(rolls[r].items, [](const ImportFileItem &item) { return !item.copied; });
    }
}

namespace {

// The copy moves into the event's originals folder and becomes a photo of
// the event; null when either fails (the copy is then removed).
KRPhotoInfo *commitItem(ImageDB *db, KRRoll *event, ImportFileItem &item) {
    auto root = db->root();
    auto relativeFolder = event->folderPath(0, nullptr);
    if (!relativeFolder) return nullptr;
    auto folder = root->stringByAppendingPathComponent(relativeFolder);
    auto target = FilePath::makeUniquePath(folder->stringByAppendingPathComponent(ns(leafOf(item.source))));
    if (!kr::fs::createDirectory(folder->UTF8String(), true, 0755) || !target ||
        !kr::fs::renameNoReplace(item.staged, target->UTF8String()))
        return nullptr;
    auto name = ns(leafOf(item.source));
    KRFileInfo info(root, relativeFolder->stringByAppendingPathComponent(target->lastPathComponent()),
                    uint32_t(FourCC("JPEG")));
    auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(target);
    const uint32_t key = db->nextKeyAndIncrement();
    KRPhotoInfo *photo = db->addKey(key, name->stringByDeletingPathExtension(), attributes, &info, event->key(),
                                    item.modified - kSecondsFrom1970To2001, NSDate::timeIntervalSinceReferenceDateNow(),
                                    true, true);
    if (!photo) {
        ::unlink(target->UTF8String().c_str());
        return nullptr;
    }
    photo->setOriginalFilename(name, true);
    event->addPhoto(photo, true);
    db->addToPendingAdd(photo);
    item.key = key;
    return photo;
}

void commitRoll(ImageDB *db, ImportFileRoll &roll, std::vector<std::string> &failed) {
    db->startRoll();
    KRRoll *event = db->updateRoll();
    if (!event) return;
    if (!roll.name.empty()) event->setName(ns(roll.name));
    PhotoDate earliest = kPhotoDateMissing;
    for (ImportFileItem &item : roll.items) {
        KRPhotoInfo *photo = commitItem(db, event, item);
        if (!photo) {
            failed.push_back(item.source);
            continue;
        }
        if (earliest == kPhotoDateMissing || photo->photoDate() < earliest) earliest = photo->photoDate();
    }
    if (event->count() == 0) {
        db->removeRollFromDB(event);
        return;
    }
    event->setRollDate(earliest);
    db->setLastImportRollKey(event->key());
}

}  // namespace

void ImportCommitRolls(ImageDB *db, std::vector<ImportFileRoll> &rolls, std::vector<std::string> &failed) {
    db->beginWriteTransaction();
    db->beginUpdate(false);
    for (ImportFileRoll &roll : rolls) commitRoll(db, roll, failed);
    db->endUpdate();
    db->endTransaction();
}

bool ImportDeleteSource(const ImportFileItem &item) {
    kr::fs::FileDescriptor parent = kr::fs::openFolder(kr::fs::parentPath(item.source));
    const std::string name = leafOf(item.source);
    struct stat st;
    if (!parent || ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_dev != item.device || st.st_ino != item.inode) return false;
    return ::unlinkat(parent.get(), name.c_str(), 0) == 0;
}

// Read through a connection of its own, which sees only what the database
// file holds.
std::vector<uint32_t> ImportCommittedKeys(ImageDB *db, const std::vector<uint32_t> &keys) {
    std::vector<uint32_t> found;
    SqDB *sq = db ? db->sqDB() : nullptr;
    sqlite3 *reader = nullptr;
    if (!sq || sqlite3_open_v2(sq->mainDatabasePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(reader);
        return found;
    }
    sqlite3_busy_timeout(reader, 5000);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(reader, "SELECT 1 FROM SqPhotoInfo WHERE primaryKey = ?", -1, &statement, nullptr) ==
        SQLITE_OK)
        for (uint32_t key : keys) {
            sqlite3_bind_int64(statement, 1, key);
            if (sqlite3_step(statement) == SQLITE_ROW) found.push_back(key);
            sqlite3_reset(statement);
        }
    sqlite3_finalize(statement);
    sqlite3_close(reader);
    return found;
}
