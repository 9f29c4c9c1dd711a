// The end of an exclusive transaction over both files: one that changed
// nothing makes no super-journal and leaves the files free at once; one
// that changed any page of either file commits it, with the super-journal
// SQLite writes for a transaction over more than one file.
#include "SqDBTestSupport.h"

#include <cstring>
#include <functional>

namespace {

// The default file system with a count of the super-journals opened.
int gSuperJournalsOpened = 0;
sqlite3_vfs *gRealVfs = nullptr;
sqlite3_vfs gCountingVfs;

int countingOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
    if (flags & SQLITE_OPEN_SUPER_JOURNAL) ++gSuperJournalsOpened;
    return gRealVfs->xOpen(gRealVfs, name, file, flags, outFlags);
}

// Makes the counting file system the default while it lives.
struct CountingVfs {
    CountingVfs() {
        gRealVfs = sqlite3_vfs_find(nullptr);
        gCountingVfs = *gRealVfs;
        gCountingVfs.zName = "counting";
        gCountingVfs.pNext = nullptr;
        gCountingVfs.xOpen = countingOpen;
        sqlite3_vfs_register(&gCountingVfs, 1);
        gSuperJournalsOpened = 0;
    }
    ~CountingVfs() {
        sqlite3_vfs_register(gRealVfs, 1);
        sqlite3_vfs_unregister(&gCountingVfs);
    }
};

struct Case {
    const char *name;
    std::function<void(SqDB &)> inside;  // what the transaction does
    int superJournals;                   // opened by its end
    const char *mainRows, *auxRows;      // rows of the probe tables after it, read by a plain connection
    int auxTablesMade;                   // tables it made in the second file
    const char *mainVersion;             // the first file's user version after it
};

void run(SqDB &db, const char *sql) { ASSERT_EQ(db.exec(sql), SQLITE_OK) << sql; }

TEST(SqDBTransactionEnd, WritesCommitAndNothingWrittenEndsWithoutSuperJournal) {
    const Case cases[] = {
        {"nothing written", [](SqDB &) {}, 0, "0", "0", 0, "0"},
        {"rows read only",
         [](SqDB &db) {
             run(db, "SELECT count(*) FROM main.Probe");
             run(db, "SELECT count(*) FROM Aux.Probe");
         },
         0, "0", "0", 0, "0"},
        {"a row in the first file", [](SqDB &db) { run(db, "INSERT INTO main.Probe VALUES (1)"); }, 1, "1", "0", 0,
         "0"},
        {"a row in the second file", [](SqDB &db) { run(db, "INSERT INTO Aux.Probe VALUES (1)"); }, 1, "0", "1", 0,
         "0"},
        {"rows in both files",
         [](SqDB &db) {
             run(db, "INSERT INTO main.Probe VALUES (1)");
             run(db, "INSERT INTO Aux.Probe VALUES (2)");
         },
         1, "1", "1", 0, "0"},
        {"a table made in the second file", [](SqDB &db) { run(db, "CREATE TABLE Aux.Made(v)"); }, 1, "0", "0", 1,
         "0"},
        {"the file header only", [](SqDB &db) { run(db, "PRAGMA main.user_version=7"); }, 1, "0", "0", 0, "7"},
        {"a row added and taken away again",
         [](SqDB &db) {
             run(db, "INSERT INTO Aux.Probe VALUES (1)");
             run(db, "DELETE FROM Aux.Probe");
         },
         1, "0", "0", 0, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        CountingVfs vfs;
        SqDB db(folder.path);
        ASSERT_TRUE(db.create());
        // Each file gets a table of its own beside the library's.
        run(db, "CREATE TABLE main.Probe(v); CREATE TABLE Aux.Probe(v)");
        ASSERT_EQ(db.beginExclusiveTransaction(), SQLITE_OK);
        c.inside(db);
        gSuperJournalsOpened = 0;
        ASSERT_EQ(db.endTransaction(), SQLITE_OK);
        EXPECT_EQ(gSuperJournalsOpened, c.superJournals);
        EXPECT_NE(sqlite3_get_autocommit(db.mOwnerConnection), 0);
        EXPECT_EQ(kr_test::queryFileTexts(folder.file("KestroMain.db"), "SELECT count(*) FROM Probe"),
                  std::vector<std::string>{c.mainRows});
        EXPECT_EQ(kr_test::queryFileTexts(folder.file("KestroAux.db"), "SELECT count(*) FROM Probe"),
                  std::vector<std::string>{c.auxRows});
        EXPECT_EQ(kr_test::queryFileTexts(folder.file("KestroAux.db"), "SELECT count(*) FROM sqlite_master WHERE name='Made'"),
                  std::vector<std::string>{std::to_string(c.auxTablesMade)});
        EXPECT_EQ(kr_test::queryFileTexts(folder.file("KestroMain.db"), "PRAGMA user_version"),
                  std::vector<std::string>{c.mainVersion});
        // The locks are let go: another connection writes both files at once.
        sqlite3 *other = openPlain(folder.file("KestroMain.db"));
        const std::string attach = "ATTACH '" + folder.file("KestroAux.db") + "' AS Aux";
        EXPECT_EQ(sqlite3_exec(other, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO main.Probe VALUES (9); COMMIT", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
}

// A transaction whose own begin was joined by a nested one ends only at the
// outer end; a write made between the two ends is kept.
TEST(SqDBTransactionEnd, AWriteAfterTheNestedEndIsCommitted) {
    TempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    run(db, "CREATE TABLE Aux.Probe(v)");
    ASSERT_EQ(db.beginExclusiveTransaction(), SQLITE_OK);
    ASSERT_EQ(db.beginExclusiveTransaction(), SQLITE_OK);
    ASSERT_EQ(db.endTransaction(), SQLITE_OK);
    EXPECT_EQ(sqlite3_get_autocommit(db.mOwnerConnection), 0);
    run(db, "INSERT INTO Aux.Probe VALUES (4)");
    ASSERT_EQ(db.endTransaction(), SQLITE_OK);
    EXPECT_EQ(kr_test::queryFileTexts(folder.file("KestroAux.db"), "SELECT v FROM Probe"),
              std::vector<std::string>{"4"});
}

// A query still under way when the transaction ends goes on to its last row.
TEST(SqDBTransactionEnd, AQueryUnderWayKeepsItsRows) {
    TempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    run(db, "CREATE TABLE Aux.Probe(v); INSERT INTO Aux.Probe VALUES (1), (2), (3)");
    ASSERT_EQ(db.beginExclusiveTransaction(), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.mOwnerConnection, "SELECT v FROM Aux.Probe ORDER BY v", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(db.endTransaction(), SQLITE_OK);
    std::vector<int> rest;
    while (sqlite3_step(stmt) == SQLITE_ROW) rest.push_back(sqlite3_column_int(stmt, 0));
    EXPECT_EQ(rest, (std::vector<int>{2, 3}));
    sqlite3_finalize(stmt);
}

}  // namespace
