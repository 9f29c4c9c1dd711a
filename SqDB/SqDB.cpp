#include "SqDB/SqDB.h"

#include "SqDB/Generated/SqRecords.h"
#include "Utils/KRFaultSteps.h"
#include "platform/Foundation/KRFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {
// SQLite keeps allocation statistics under a process-wide mutex, taken on
// every allocation of every connection; nothing here reads them. Set before
// the library's first use (later the call is refused and changes nothing).
[[maybe_unused]] const int gSQLiteConfigured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}  // namespace

namespace {
bool isRegularFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinPath(const std::string &folder, const char *name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Creates (or empties) a database file with mode 0666 before the umask and
// gives it its folder's permissions; journal files left beside it by an
// earlier database of that name are removed first, so that SQLite does not
// roll them back into the new file.
bool createEmptyFile(const std::string &path) {
    for (const char *suffix : {"-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    SqCopyParentPermissions(path.c_str());
    return true;
}

bool moveFile(const std::string &from, const std::string &to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (!ec) return true;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    std::filesystem::remove(from, ec);
    return true;
}

// A transaction that writes both files leaves a super-journal beside the
// main file ("KestroMain.db-mj", six hex digits, a 9, two hex digits) that
// the child journals name. SQLite removes it as the commit point, or when it
// rolls back the last hot journal naming it; a process killed after making
// it but before a child journal named it leaves it for good. It is harmless
// to SQLite but litter in the user's library. With both files locked
// exclusively, every hot journal has been rolled back and no commit is under
// way, so a super-journal still there is stale. Busy files are left alone.
bool isSuperJournalName(const std::string &name, const std::string &mainName) {
    const std::string prefix = mainName + "-mj";
    if (name.size() != prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return name[prefix.size() + 6] == '9';
}

void removeStaleSuperJournals(sqlite3 *db, const std::string &folderPath) {
    if (!sqlite3_get_autocommit(db) || sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    kr::fs::FileDescriptor folder = kr::fs::openFolder(folderPath.empty() ? "." : folderPath);
    std::vector<std::string> names;
    if (folder && kr::fs::listDirectoryAt(folder.get(), names))
        for (const std::string &name : names) {
            struct stat st;
            if (isSuperJournalName(name, SqDBMainFileName()) &&
                fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                unlinkat(folder.get(), name.c_str(), 0);
        }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Journal modes in which a schema's rollback journal is opened by the first
// page the transaction changes: an unopened journal means an unchanged file.
bool journalOpensOnFirstWrite(sqlite3 *db, const char *schema) {
    const std::string sql = std::string("PRAGMA \"") + schema + "\".journal_mode";
    sqlite3_stmt *stmt = nullptr;
    bool opens = false;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        if (const auto *mode = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))
            for (const char *known : {"delete", "truncate", "persist", "memory"})
                opens = opens || std::strcmp(mode, known) == 0;
    sqlite3_finalize(stmt);
    return opens;
}

// True when the connection's transaction holds a write lock on some file
// but has changed no page of any of them, and no statement is under way: a
// commit would only take the locks and sync a super-journal naming journals
// that do not exist. Called with the connection's mutex held.
bool wroteNothing(sqlite3 *db) {
    bool writing = false;
    for (int i = 0; const char *schema = sqlite3_db_name(db, i); ++i) {
        if (sqlite3_txn_state(db, schema) != SQLITE_TXN_WRITE) continue;
        writing = true;
        sqlite3_file *journal = nullptr;
        if (sqlite3_file_control(db, schema, SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
            journal->pMethods)
            return false;
    }
    if (!writing) return false;
    for (sqlite3_stmt *stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt))
        if (sqlite3_stmt_busy(stmt)) return false;
    for (int i = 0; const char *schema = sqlite3_db_name(db, i); ++i)
        if (sqlite3_txn_state(db, schema) == SQLITE_TXN_WRITE && !journalOpensOnFirstWrite(db, schema)) return false;
    return true;
}

// Ends the connection's outermost transaction. One that changed nothing is
// let go without a commit: the same files, the locks released at once.
int endOutermost(sqlite3 *db) {
    sqlite3_mutex *mutex = sqlite3_db_mutex(db);  // none on a one-thread connection
    sqlite3_mutex_enter(mutex);
    if (wroteNothing(db)) {
        const int rc = SqExec(db, "ROLLBACK TRANSACTION", nullptr, nullptr);
        sqlite3_mutex_leave(mutex);
        return rc;
    }
    sqlite3_mutex_leave(mutex);
    return SqExec(db, "END TRANSACTION", nullptr, nullptr);
}

}  // namespace

const char *SqDBMainFileName() { return "KestroMain.db"; }
const char *SqDBAuxFileName() { return "KestroAux.db"; }

SqDB::SqDB(std::string rootPath) : mRootPath(std::move(rootPath)) {}

SqDB::~SqDB() {
    destroyAllTables();
    closeConnections();
}

void SqDB::closeConnections() {
    for (auto &entry : mStatementCache) sqlite3_finalize(entry.second.stmt);
    mStatementCache.clear();
    mStatementsByAddress.clear();
    mStatementsByHandle.clear();
    if (mOwnerConnection) sqlite3_close_v2(mOwnerConnection);
    if (mOtherConnection) sqlite3_close_v2(mOtherConnection);
    mOwnerConnection = nullptr;
    mOtherConnection = nullptr;
    mOwnerNesting = mOtherNesting = 0;
    ++mWrites;
}

SqChangeToken SqDB::changeToken() const {
    SqChangeToken token;
    token.writes = mWrites.load();
    if (mOwnerConnection) token.ownerChanges = sqlite3_total_changes64(mOwnerConnection);
    if (mOtherConnection) token.otherChanges = sqlite3_total_changes64(mOtherConnection);
    return token;
}

bool SqDB::setRootPath(const std::string &path) {
    if (mOwnerConnection) return false;
    mRootPath = path;
    return true;
}

std::string SqDB::mainDatabasePath(const char *folder) const {
    return joinPath(folder ? std::string(folder) : mRootPath, SqDBMainFileName());
}

std::string SqDB::auxDatabasePath(const char *folder) const {
    return joinPath(folder ? std::string(folder) : mRootPath, SqDBAuxFileName());
}

sqlite3 *SqDB::openConnection(const char *folder, bool create, bool oneThread) {
    std::string mainPath = mainDatabasePath(folder);
    std::string auxPath = auxDatabasePath(folder);
    if (!create && (!isRegularFile(mainPath) || !isRegularFile(auxPath))) return nullptr;
    // A connection that only one thread uses needs no lock of its own: SQLite
    // then skips taking the connection's mutex on every call.
    int flags = SQLITE_OPEN_READWRITE | (oneThread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX) |
                (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(mainPath.c_str(), &db, flags, nullptr);
    if (rc == 0) {
        sqlite3_stmt *stmt = nullptr;
        rc = SqPrepare(db, "ATTACH DATABASE ? AS Aux", -1, &stmt, nullptr);
        if (rc == 0) rc = sqlite3_bind_text(stmt, 1, auxPath.c_str(), -1, SQLITE_TRANSIENT);
        if (rc == 0) rc = SqStepToDone(stmt);
        sqlite3_finalize(stmt);
    }
    if (rc != 0) {
        if (db) sqlite3_close_v2(db);
        return nullptr;
    }
    ++mWrites;
    return db;
}

void SqDB::requireTransaction() {
    if (mDelegate) mDelegate->requireTransaction();
}

sqlite3 *SqDB::connectionForCurrentThread() {
    requireTransaction();
    return std::this_thread::get_id() == mOwnerThread ? mOwnerConnection : mOtherConnection;
}

bool SqDB::create(NSDictionary *schemaDescription) {
    if (mOwnerConnection) {
        mOpenStatus = kSqOpenAlreadyOpen;
        return false;
    }
    mOpenStatus = kSqOpenCreateFailed;
    if (!createEmptyFile(mainDatabasePath()) || !createEmptyFile(auxDatabasePath())) return false;
    mOwnerThread = std::this_thread::get_id();
    mOwnerConnection = openConnection(nullptr, true, true);
    if (!mOwnerConnection) {
        mOpenStatus = kSqOpenCannotOpen;
        return false;
    }
    if (mCreateUnsynced) leaveSyncingToCaller();
    if (createSchema(schemaDescription) != 0) {
        closeConnections();
        return false;
    }
    // The second connection is opened on the finished schema: a connection
    // that cached the empty schema would not see the new tables while the
    // owner holds a write lock.
    mOtherConnection = openConnection(nullptr, false);
    if (!mOtherConnection || SqRunStatement(mOtherConnection, "SELECT count(*) FROM sqlite_master") != 0) {
        closeConnections();
        mOpenStatus = kSqOpenCannotOpen;
        return false;
    }
    if (mCreateUnsynced) leaveSyncingToCaller();
    mOpenStatus = kSqOpenOK;
    return true;
}

bool SqDB::open(bool loadTables) {
    if (mOwnerConnection) {
        mOpenStatus = kSqOpenAlreadyOpen;
        return false;
    }
    if (!isRegularFile(mainDatabasePath()) || !isRegularFile(auxDatabasePath())) {
        mOpenStatus = kSqOpenMissingFiles;
        return false;
    }
    mOwnerThread = std::this_thread::get_id();
    mOwnerConnection = openConnection(nullptr, false, true);
    mOtherConnection = mOwnerConnection ? openConnection() : nullptr;
    if (!mOwnerConnection || !mOtherConnection) {
        closeConnections();
        mOpenStatus = kSqOpenCannotOpen;
        return false;
    }
    int version = SqSchemaVersion(mOwnerConnection);
    removeStaleSuperJournals(mOwnerConnection, mRootPath);
    if (version != kSqSchemaVersion) {
        if (version == 0) {
            mOpenStatus = kSqOpenNoVersion;
            std::fprintf(stderr, "Database has no readable schema version.\n");
        } else if (version == 209) {
            mOpenStatus = kSqOpenVersion209;
            std::fprintf(stderr, "Version of database schema too old.\n");
        } else if (version < 209) {
            mOpenStatus = kSqOpenVersionOlder;
            std::fprintf(stderr, "Version of database schema too old.\n");
        } else {
            mOpenStatus = kSqOpenVersionNewer;
            std::fprintf(stderr, "Version of database schema too new.\n");
        }
        closeConnections();
        return false;
    }
    mOpenStatus = kSqOpenOK;
    if (!loadTables) return true;
    if (runStatement("BEGIN TRANSACTION") != 0) {
        mOpenStatus = kSqOpenLoadFailed;
        return false;
    }
    int rc = loadOnlineTables();
    int endRc = runStatement("END TRANSACTION");
    if (endRc != 0) runStatement("ROLLBACK");
    if (rc != 0 || endRc != 0) {
        mOpenStatus = kSqOpenLoadFailed;
        return false;
    }
    return true;
}

int SqDB::schemaVersionAtPath(const char *folder) {
    sqlite3 *db = openConnection(folder, false);
    if (!db) return 0;
    int version = SqSchemaVersion(db);
    removeStaleSuperJournals(db, folder ? std::string(folder) : mRootPath);
    sqlite3_close_v2(db);
    return version;
}

void SqDB::settleInterruptedCommit(const char *folder) {
    if (!folder) return;
    SqDB probe(folder);
    if (sqlite3 *db = probe.openConnection(folder, false)) {
        removeStaleSuperJournals(db, folder);
        sqlite3_close_v2(db);
    }
}

bool SqDB::close() {
    for (sqlite3 *db : {mOwnerConnection, mOtherConnection})
        if (db && !sqlite3_get_autocommit(db)) return false;
    for (sqlite3 *db : {mOwnerConnection, mOtherConnection})
        if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    closeConnections();
    return true;
}

bool SqDB::moveToPath(const char *folder, bool moveFiles) {
    if (!folder) return false;
    closeConnections();
    if (moveFiles) {
        if (!moveFile(auxDatabasePath(), auxDatabasePath(folder))) return false;
        if (!moveFile(mainDatabasePath(), mainDatabasePath(folder))) return false;
    }
    mRootPath = folder;
    mOwnerConnection = openConnection(nullptr, false, true);
    mOtherConnection = mOwnerConnection ? openConnection() : nullptr;
    if (!mOwnerConnection || !mOtherConnection) {
        closeConnections();
        return false;
    }
    return true;
}

Ref<NSDictionary> SqDB::schemaDescription() {
    if (!mSchemaDescription) mSchemaDescription = SqCompiledSchemaDescription();
    return mSchemaDescription;
}

int SqDB::createSchema(NSDictionary *description) {
    Ref<NSDictionary> own;
    if (!description) {
        own = schemaDescription();
        description = own.get();
    }
    return SqCreateSchema(connectionForCurrentThread(), description);
}

// Statements of any text: every row held back goes in first.
int SqDB::exec(const char *sql, int (*callback)(void *, int, char **, char **), void *argument) {
    if (mDeferring) writeAllDeferred(true);
    return SqExec(connectionForCurrentThread(), sql, callback, argument);
}

int SqDB::selectKeys(const char *sql, KeyList &keys) {
    if (mDeferring) writeAllDeferred(true);
    return SqSelectKeys(connectionForCurrentThread(), sql, keys, 1);
}

int SqDB::selectFirstKey(const char *sql, DatabaseKey *key) {
    if (mDeferring) writeAllDeferred(true);
    return SqSelectFirstKey(connectionForCurrentThread(), sql, key);
}

int SqDB::runStatement(const char *sql) {
    if (mDeferring) writeAllDeferred(true);
    return SqRunStatement(connectionForCurrentThread(), sql);
}

int SqDB::beginWith(const char *sql) {
    sqlite3 *db = connectionForCurrentThread();
    if (!db) return SQLITE_MISUSE;
    if (!sqlite3_get_autocommit(db)) {
        // Already inside a transaction on this connection: join it.
        ++nestingFor(db);
        return 0;
    }
    return SqExec(db, sql, nullptr, nullptr);
}

int SqDB::beginTransaction() { return beginWith("BEGIN TRANSACTION"); }
int SqDB::beginExclusiveTransaction() { return beginWith("BEGIN EXCLUSIVE TRANSACTION"); }

int SqDB::endTransaction() {
    sqlite3 *db = connectionForCurrentThread();
    if (!db) return SQLITE_MISUSE;
    int &nesting = nestingFor(db);
    if (nesting > 0) {
        --nesting;
        return 0;
    }
    if (mDeferring && db == mOwnerConnection) writeAllDeferred(false);
    KRFaultStep("end transaction");
    return endOutermost(db);
}

int SqDB::rollbackTransaction() {
    sqlite3 *db = connectionForCurrentThread();
    if (!db) return SQLITE_MISUSE;
    nestingFor(db) = 0;
    if (db == mOwnerConnection) {
        // Rows held back are undone with the rest (their records stay, as
        // records of rows rolled back do).
        for (auto &[table, rows] : mDeferred) rows = DeferredRows();
    }
    return SqExec(db, "ROLLBACK TRANSACTION", nullptr, nullptr);
}

bool SqDB::takeAllChanges(SqDBChangeSet &changes) { return takeAllTableChanges(changes); }

bool SqDB::endTransactionTakingChanges(SqDBChangeSet &changes) {
    bool any = takeAllChanges(changes);
    endTransaction();
    return any;
}

SqDB::StatementEntry *SqDB::cachedStatement(const char *sql) {
    // Callers pass the same literal each time: its address finds the entry
    // without hashing the whole text (the text is still compared).
    auto known = mStatementsByAddress.find(sql);
    if (known != mStatementsByAddress.end() && known->second->first == sql) return known->second;
    auto it = mStatementCache.find(std::string_view(sql));
    if (it == mStatementCache.end()) return nullptr;
    mStatementsByAddress[sql] = &*it;
    return &*it;
}

int SqDB::prepare(sqlite3 *db, const char *sql, sqlite3_stmt **stmt) {
    *stmt = nullptr;
    if (!db) return SQLITE_MISUSE;
    if (db != mOwnerConnection || std::this_thread::get_id() != mOwnerThread) {
        const int rc = SqPrepare(db, sql, -1, stmt, nullptr);
        if (rc == 0 && *stmt && !sqlite3_stmt_readonly(*stmt)) ++mWrites;
        return rc;
    }
    if (StatementEntry *entry = cachedStatement(sql)) {
        if (!sqlite3_stmt_readonly(entry->second.stmt)) ++mWrites;
        // Rows held back for tables the statement uses go in before it runs.
        if (!mDeferred.empty() && !mWritingDeferred) writeDeferredUsedBy(entry->second.tables);
        if (entry->second.inUse) return SqPrepare(db, sql, -1, stmt, nullptr);  // nested use: a private one
        entry->second.inUse = true;
        *stmt = entry->second.stmt;
        return 0;
    }
    TableUse tables;
    int rc = prepareNotingTables(db, sql, stmt, tables);
    if (rc != 0) return rc;
    if (*stmt && !sqlite3_stmt_readonly(*stmt)) ++mWrites;
    if (!mDeferred.empty() && !mWritingDeferred) writeDeferredUsedBy(tables);
    StatementEntry *entry = &*mStatementCache.emplace(sql, CachedStatement{*stmt, true, std::move(tables)}).first;
    mStatementsByAddress[sql] = entry;
    mStatementsByHandle[*stmt] = entry;
    return rc;
}

void SqDB::release(sqlite3 *db, sqlite3_stmt *stmt) { releaseKeeping(db, stmt, false); }

void SqDB::releaseRebound(sqlite3 *db, sqlite3_stmt *stmt) { releaseKeeping(db, stmt, true); }

void SqDB::releaseKeeping(sqlite3 *db, sqlite3_stmt *stmt, bool keepBindings) {
    if (!stmt) return;
    if (db == mOwnerConnection) {
        auto it = mStatementsByHandle.find(stmt);
        if (it != mStatementsByHandle.end()) {
            sqlite3_reset(stmt);
            if (!keepBindings) sqlite3_clear_bindings(stmt);
            it->second->second.inUse = false;
            return;
        }
    }
    sqlite3_finalize(stmt);
}

int SqDB::runWithKey(sqlite3 *db, const char *sql, DatabaseKey key) {
    sqlite3_stmt *stmt = nullptr;
    int rc = prepare(db, sql, &stmt);
    if (rc == 0) rc = sqlite3_bind_int64(stmt, 1, (sqlite3_int64)key);
    if (rc == 0) rc = SqStepToDone(stmt);
    release(db, stmt);
    return rc;
}
