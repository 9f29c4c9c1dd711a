#include "Import/ImportFiles.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "platform/Foundation/KRFileSystem.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

bool ImportDeleteSource(const std::string &path, dev_t device, ino_t inode) {
    kr::fs::FileDescriptor parent = kr::fs::openFolder(kr::fs::parentPath(path));
    const std::string name = path.substr(path.find_last_of('/') + 1);
    struct stat st;
    if (!parent || ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_dev != device || st.st_ino != inode) return false;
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
