// SqDB: one library's pair of SQLite database files ("KestroMain.db" and the
// auxiliary "KestroAux.db", attached as `Aux`), with every loaded table row
// held in memory as a table record, one map per table.
//
// Threads: the thread that created or opened the database uses the owner
// connection, every other thread the second connection. The object holds no
// lock; the library store's transactions serialise its callers, and before
// every SQL use the delegate is asked to confirm that the calling thread
// holds one.
#pragma once

#include "SqDB/SqStatement.h"
#include "SqDB/SqTypes.h"
#include "SqDB/Generated/SqRecordTypes.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

const char *SqDBMainFileName();  // "KestroMain.db"
const char *SqDBAuxFileName();   // "KestroAux.db"

// The schema version this program creates and opens.
inline constexpr int kSqSchemaVersion = 210;

// Why the last create or open failed (kSqOpenOK after a success).
enum SqOpenStatus {
    kSqOpenOK = 0,
    kSqOpenAlreadyOpen,      // a connection is already open
    kSqOpenMissingFiles,     // the folder does not hold both database files
    kSqOpenCannotOpen,       // SQLite could not open or attach the files
    kSqOpenNoVersion,        // no readable MasterSchema version
    kSqOpenVersion209,       // version 209: the store rewrites it to 210 in place
    kSqOpenVersionOlder,     // below 209: the store copies it into a new database
    kSqOpenVersionNewer,     // above 210: refused
    kSqOpenLoadFailed,       // a table loader failed (connections stay open)
    kSqOpenCreateFailed,     // files or schema could not be created
};

// Told the fraction done (0 to 1) while a long operation runs; the progress
// controller of the user interface answers it.
class SqProgress {
public:
    virtual ~SqProgress() = default;
    virtual void setPercentDone(float fraction) = 0;
};

// Called for every row a database copy reads, with the old table's class
// name and the row (column name to value); it may change, add or remove
// entries before the record is built.
using SqCopyRowFunction = std::function<void(NSString *className, NSMutableDictionary *row)>;

// How the rows of one record table go in while inserts are deferred (see
// SqDB::beginDeferredInserts): the SQL tables a record's rows go into (the
// main table first, then its sub-tables), and the writers of a full batch of
// records and of one record.
inline constexpr size_t kSqDeferredBatch = 32;
struct SqDeferredTable {
    const char *const *tables;
    size_t tableCount;
    int (*insertBatch)(SqDB *owner, void *const *records);  // kSqDeferredBatch records
    int (*insertOne)(SqDB *owner, void *record);
};

// Where a database's rows stand: equal tokens mean nothing was written
// through its connections in between (see SqDB::changeToken).
struct SqChangeToken {
    uint64_t writes = 0;       // writing statements prepared, rows held back, connections opened or closed
    int64_t ownerChanges = 0;  // rows changed on the owner connection
    int64_t otherChanges = 0;  // rows changed on the other connection
    bool operator==(const SqChangeToken &) const = default;
};

class SqDB {
public:
    explicit SqDB(std::string rootPath);
    virtual ~SqDB();
    SqDB(const SqDB &) = delete;
    SqDB &operator=(const SqDB &) = delete;

    const std::string &rootPath() const { return mRootPath; }
    bool setRootPath(const std::string &path);
    std::string mainDatabasePath(const char *folder = nullptr) const;
    std::string auxDatabasePath(const char *folder = nullptr) const;

    // One connection on the database files of `folder` (null = the root
    // path). Without `create` both files must exist and nothing is created.
    // `oneThread`: only one thread at a time will use it (the owner's).
    sqlite3 *openConnection(const char *folder = nullptr, bool create = false, bool oneThread = false);
    sqlite3 *connectionForCurrentThread();
    void requireTransaction();

    // Makes a new empty database pair in the root path (removing stale
    // journal files beside it) and opens it.
    bool create(NSDictionary *schemaDescription = nullptr);
    // Opens the existing pair in the root path; with loadTables reads the 17
    // online tables. A version other than 210 is refused (see lastOpenStatus).
    bool open(bool loadTables);
    SqOpenStatus lastOpenStatus() const { return mOpenStatus; }
    bool isOpen() const { return mOwnerConnection != nullptr; }
    // Schema version of the database in `folder` (0 when it cannot be read).
    // Creates no file.
    int schemaVersionAtPath(const char *folder = nullptr);
    // Brings the pair in `folder` to a settled state after a process was
    // killed while writing it: a hot journal of either file is rolled back
    // and a super-journal no journal can name any more is removed (opening
    // and schemaVersionAtPath do the same). Nothing happens while another
    // connection uses the files or when they are missing.
    static void settleInterruptedCommit(const char *folder);
    bool moveToPath(const char *folder, bool moveFiles);
    // Closes both connections (a write-ahead log is checkpointed into the
    // database first) and drops the cached statements, so that the files
    // can be renamed as they stand. Refused (false, nothing closed) while a
    // transaction is open on either connection; true when not open.
    bool close();

    // Copies every row and join row of the (older) database pair in `folder`
    // into this open database, reading each old table by the schema the old
    // database stores; columns are matched by name. All or nothing: on any
    // failure the copy is rolled back (records it added leave the maps) and
    // false is returned. The old files are only read.
    bool copyFromDatabaseAtPath(const char *folder, SqProgress *progress = nullptr,
                                const SqCopyRowFunction &rowFunction = {});

    Ref<NSDictionary> schemaDescription();
    int createSchema(NSDictionary *description = nullptr);

    int exec(const char *sql, int (*callback)(void *, int, char **, char **) = nullptr, void *argument = nullptr);
    int selectKeys(const char *sql, KeyList &keys);
    int selectFirstKey(const char *sql, DatabaseKey *key);
    int runStatement(const char *sql);
    // Transactions. A begin on a connection that is already inside a
    // transaction joins it (the matching end then commits nothing), so a
    // nested writer never commits its caller's work. The outermost end of
    // a transaction that changed no page of either file lets it go without
    // a commit (no super-journal, nothing synced).
    int beginTransaction();
    int beginExclusiveTransaction();
    int endTransaction();
    int rollbackTransaction();
    // Filling a new database that nothing else reads yet, in transactions
    // of its own between the two calls (on the owner thread, outside a
    // transaction): the indexes of the record tables are dropped and built
    // again, with the same statements, at the end; the page cache holds the
    // whole load and SQLite does not sync the files (the caller syncs them
    // before they count). end restores the settings; false when an index
    // could not be built again.
    bool beginBulkLoad();
    bool endBulkLoad();
    // For a database in a folder whose files the caller flushes before they
    // count (a new library until its commit): SQLite syncs nothing on its
    // open connections. Called before create(), the connections create()
    // opens sync nothing either (the schema goes in unsynced). Connections
    // opened again sync as usual.
    void leaveSyncingToCaller();
    // Filling a new database on the owner thread inside one transaction:
    // records added with a key (or to a table whose next key the engine can
    // tell) are held back and written kSqDeferredBatch rows a statement,
    // each into its tables. A statement of the record code that uses one of
    // those tables writes that table's waiting rows first; the transaction's
    // end, exec() and its kin write all of them. Keys given out are those
    // SQLite would have given. end writes what still waits; false when a
    // held-back write failed since begin (the transaction should then be
    // rolled back).
    bool beginDeferredInserts();
    bool endDeferredInserts();
    // For the record code's add: true when the record (already in no map)
    // may wait; a record without a key is given its key.
    bool defersInsert(const SqDeferredTable &table, DatabaseKey &key);
    void deferInsert(const SqDeferredTable &table, void *record);
    bool endTransactionTakingChanges(SqDBChangeSet &changes);
    // Moves with every write through either connection: each writing
    // statement the record code prepares (before it runs, so a record whose
    // row changed nothing still moves it), each row held back for a
    // deferred insert, each row any statement changed (exec(), bulk loads
    // and copies included), and each connection opened or closed. A list
    // built from the records stays current while the token stays equal;
    // read it inside the library's transaction.
    SqChangeToken changeToken() const;
    // For the record code's state kept beside the rows (a photo's keyword
    // set may hold a key no row names): moves the change token.
    void noteWrite() { ++mWrites; }
    bool takeAllChanges(SqDBChangeSet &changes);

    // Statements of the record code. On the owner connection (used by the
    // owner thread only) a statement stays prepared between calls: release()
    // resets it for the next use; other statements are finalized.
    int prepare(sqlite3 *db, const char *sql, sqlite3_stmt **stmt);
    void release(sqlite3 *db, sqlite3_stmt *stmt);
    // release() for a statement whose every parameter is bound at each use:
    // its bindings are left for the next use to replace.
    void releaseRebound(sqlite3 *db, sqlite3_stmt *stmt);
    // Runs sql with key bound as parameter 1.
    int runWithKey(sqlite3 *db, const char *sql, DatabaseKey key);

    // Fields (the record code reaches the maps and changed sets directly).
    std::string mRootPath;
    sqlite3 *mOwnerConnection = nullptr;
    sqlite3 *mOtherConnection = nullptr;
    Ref<NSDictionary> mSchemaDescription;
    bool mLogDemandLoading = false;
    std::thread::id mOwnerThread;
    SqDBDelegate *mDelegate = nullptr;

#include "SqDB/Generated/SqDBMembers.inc"

private:
    void releaseKeeping(sqlite3 *db, sqlite3_stmt *stmt, bool keepBindings);
    int beginWith(const char *sql);
    void closeConnections();
    int &nestingFor(sqlite3 *db) { return db == mOwnerConnection ? mOwnerNesting : mOtherNesting; }

    // The tables a statement reads and writes (as SQLite names them).
    struct TableUse {
        std::vector<std::string> read, written;
    };
    struct CachedStatement {
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
        TableUse tables;
    };
    int prepareNotingTables(sqlite3 *db, const char *sql, sqlite3_stmt **stmt, TableUse &tables);
    // Deferred inserts (see beginDeferredInserts).
    struct DeferredRows {
        std::vector<void *> records;
        DatabaseKey nextKey = 0;  // 0: not known
    };
    int writeDeferred(const SqDeferredTable &table, DeferredRows &rows);
    void writeDeferredUsedBy(const TableUse &tables);
    void writeAllDeferred(bool forgetKeys);
    DatabaseKey nextAutoKey(const SqDeferredTable &table);
    bool mDeferring = false;
    std::atomic<uint64_t> mWrites{0};
    bool mWritingDeferred = false;
    int mDeferredError = 0;
    std::map<const SqDeferredTable *, DeferredRows> mDeferred;
    // Looked up by the statement text without copying it into a string.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using StatementCache = std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>>;
    using StatementEntry = StatementCache::value_type;
    StatementEntry *cachedStatement(const char *sql);
    StatementCache mStatementCache;  // owner connection only
    // Entries of the cache by the address of the text last used to find
    // them, and by statement (entries stay where they are until the cache
    // is cleared).
    std::unordered_map<const char *, StatementEntry *> mStatementsByAddress;
    std::unordered_map<sqlite3_stmt *, StatementEntry *> mStatementsByHandle;
    SqOpenStatus mOpenStatus = kSqOpenOK;
    int mOwnerNesting = 0;
    int mOtherNesting = 0;
    // Between beginBulkLoad and endBulkLoad.
    struct BulkLoad {
        struct Setting {
            std::string schema, synchronous, cacheSize;
        };
        std::vector<Setting> settings;
        std::vector<std::string> indexes;  // their CREATE statements, schema named
    };
    std::unique_ptr<BulkLoad> mBulkLoad;
    bool mCreateUnsynced = false;  // leaveSyncingToCaller() came before create()
};

// Schema creation and reading (on any connection).
int SqCreateSchema(sqlite3 *db, NSDictionary *description);
int SqSchemaVersion(sqlite3 *db);
Ref<NSDictionary> SqArchivedSchema(sqlite3 *db);
// The schema description compiled into this program (version 210).
Ref<NSDictionary> SqCompiledSchemaDescription();
// Rewrites the MasterSchema version of a version-209 database in `folder` to
// 210 (the 209 schema differs only in that number). 0 on success.
int SqRewriteSchemaVersion209(const char *folder);

// The table records, for users of the engine.
#include "SqDB/Generated/SqRecords.h"
