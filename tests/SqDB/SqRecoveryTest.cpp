// Lock and journal recovery, prefetch and vacuum on real SQLite files,
// including a writer process killed in the middle of its transaction.
#include "SqDB/SqRecovery.h"
#include "SqDBTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

const std::vector<std::string> kNames = {"KestroMain.db", "KestroAux.db"};

void makeDatabase(const std::string &path, int rows) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < rows; ++i)
        sqlite3_exec(db, "INSERT INTO t (v) VALUES (randomblob(3000))", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void touch(const std::string &path) { std::ofstream(path) << "x"; }

void backdate(const std::string &path, int seconds) {
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

std::string single(sqlite3 *db, const char *sql) {
    auto v = queryTexts(db, sql);
    return v.empty() ? "<none>" : v[0];
}

class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SqSetLockRecoveryTiming(20, 10);
        for (const auto &n : kNames) makeDatabase(folder.file(n.c_str()), 20);
    }
    void TearDown() override { SqSetLockRecoveryTiming(20, 500); }
    TempFolder folder;
};

// A child that writes inside one transaction through the dot-file locking
// scheme (a "<db>.lock" folder beside the file), spills its changes into the
// database file, tells the parent and waits to be killed.
pid_t startKilledWriter(const std::string &path, bool holdOnly) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        sqlite3 *db = nullptr;
        const char *vfs = holdOnly ? nullptr : "unix-dotfile";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs) != SQLITE_OK) _exit(2);
        sqlite3_exec(db, "PRAGMA cache_size=4", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (!holdOnly) {
            sqlite3_exec(db, "DELETE FROM t", nullptr, nullptr, nullptr);
            for (int i = 0; i < 200; ++i)
                sqlite3_exec(db, "INSERT INTO t (v) VALUES (randomblob(3000))", nullptr, nullptr, nullptr);
        }
        char c = 'r';
        if (write(fds[1], &c, 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(fds[1]);
    char c = 0;
    if (read(fds[0], &c, 1) != 1) c = 0;
    close(fds[0]);
    return c == 'r' ? pid : -1;
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

TEST_F(RecoveryTest, ArgumentsAndMissingFiles) {
    struct Case {
        const char *what;
        std::string folder;
        std::vector<std::string> names;
        bool result;
    } cases[] = {
        {"empty folder path", "", kNames, false},
        {"no names", folder.path, {}, false},
        {"missing database file", folder.path, {"KestroMain.db", "Missing.db"}, false},
        {"name with a path", folder.path, {"../KestroMain.db"}, false},
        {"no locks", folder.path, kNames, true},
    };
    for (const auto &c : cases) EXPECT_EQ(SqRecoverLibraryFiles(c.folder, c.names), c.result) << c.what;
    EXPECT_FALSE(SqRecoverLibraryFiles(nullptr, nullptr));
}

TEST_F(RecoveryTest, WithoutLocksJournalsAreLeftAlone) {
    touch(folder.file("KestroMain.db-journal"));
    EXPECT_TRUE(SqRecoverLibraryFiles(folder.path, kNames));
    EXPECT_TRUE(folder.has("KestroMain.db-journal"));
}

TEST_F(RecoveryTest, KilledWriterLeavesHotJournalThatIsRolledBack) {
    std::string main = folder.file("KestroMain.db");
    pid_t pid = startKilledWriter(main, false);
    ASSERT_GT(pid, 0);
    stop(pid);
    ASSERT_TRUE(folder.has("KestroMain.db-journal"));
    ASSERT_TRUE(folder.has("KestroMain.db.lock"));
    backdate(folder.file("KestroMain.db.lock"), 60);

    ASSERT_TRUE(SqRecoverLibraryFiles(folder.path, kNames));
    EXPECT_FALSE(folder.has("KestroMain.db-journal"));
    EXPECT_FALSE(folder.has("KestroMain.db.lock"));
    EXPECT_TRUE(folder.has("KestroMain.db"));
    for (const auto &e : folder.entries()) EXPECT_EQ(e.find("recovering"), std::string::npos) << e;

    sqlite3 *db = openPlain(main);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(single(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(single(db, "SELECT COUNT(*) FROM t"), "20");
    sqlite3_close(db);
}

TEST_F(RecoveryTest, LockOfLiveProcessIsKept) {
    // Another process holds the database in a write transaction; its lock
    // file is old, but the holder is alive.
    pid_t pid = startKilledWriter(folder.file("KestroMain.db"), true);
    ASSERT_GT(pid, 0);
    touch(folder.file("KestroMain.db.lock"));
    backdate(folder.file("KestroMain.db.lock"), 60);
    EXPECT_FALSE(SqRecoverLibraryFiles(folder.path, kNames));
    EXPECT_TRUE(folder.has("KestroMain.db.lock"));
    stop(pid);
    EXPECT_TRUE(SqRecoverLibraryFiles(folder.path, kNames));
    EXPECT_FALSE(folder.has("KestroMain.db.lock"));
}

TEST_F(RecoveryTest, LockHeldThroughOwnConnectionIsKept) {
    sqlite3 *db = openPlain(folder.file("KestroAux.db"));
    ASSERT_NE(db, nullptr);
    touch(folder.file("KestroAux.db.lock"));
    backdate(folder.file("KestroAux.db.lock"), 60);
    EXPECT_FALSE(SqRecoverLibraryFiles(folder.path, kNames));
    EXPECT_TRUE(folder.has("KestroAux.db.lock"));
    sqlite3_close(db);
}

TEST_F(RecoveryTest, FreshLockIsWaitedForThenRemoved) {
    SqSetLockRecoveryTiming(0.3, 10);
    touch(folder.file("KestroMain.db.lock"));
    touch(folder.file("KestroMain.db-journal"));  // an empty journal is not hot
    EXPECT_TRUE(SqRecoverLibraryFiles(folder.path, kNames));
    EXPECT_FALSE(folder.has("KestroMain.db.lock"));
    EXPECT_FALSE(folder.has("KestroMain.db-journal"));
}

TEST(RecoveryThreadTest, LockThatDisappearsEndsTheWait) {
    TempFolder folder;
    for (const auto &n : kNames) makeDatabase(folder.file(n.c_str()), 1);
    SqSetLockRecoveryTiming(60, 5);
    touch(folder.file("KestroMain.db.lock"));
    touch(folder.file("KestroMain.db-journal"));
    std::thread remover([&] { unlink(folder.file("KestroMain.db.lock").c_str()); });
    EXPECT_TRUE(SqRecoverLibraryFiles(folder.path, kNames));
    remover.join();
    EXPECT_TRUE(folder.has("KestroMain.db-journal"));  // nothing rolled back
    SqSetLockRecoveryTiming(20, 500);
}

// The pages of the file at path that are in the file cache.
size_t cachedPages(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) return 0;
    void *map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> in((size_t(st.st_size) + size_t(page) - 1) / size_t(page));
    size_t cached = 0;
    if (mincore(map, size_t(st.st_size), in.data()) == 0)
        for (unsigned char c : in) cached += c & 1;
    munmap(map, size_t(st.st_size));
    return cached;
}

// A 24 MB file dropped from the file cache is all in it again after the
// prefetch, not only its first read-ahead window (the kernel may still be
// reading when the prefetch returns).
TEST(PrefetchVacuumTest, PrefetchBringsTheWholeFileIntoTheFileCache) {
    TempFolder folder;
    const std::string path = folder.file("KestroMain.db");
    const size_t size = 24u << 20, pages = size / size_t(sysconf(_SC_PAGESIZE));
    {
        std::vector<char> bytes(size, 'k');
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), size), ssize_t(size));
        ASSERT_EQ(fsync(fd), 0);
        ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
        close(fd);
    }
    SqPrefetchFile(path.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cachedPages(path) < pages && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(cachedPages(path), pages);
}

TEST(PrefetchVacuumTest, PlainFileAccessOnlyWithoutOwnConnection) {
    TempFolder folder;
    std::string path = folder.file("KestroMain.db");
    makeDatabase(path, 100);
    {
        sqlite3 *db = openPlain(path);
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM t WHERE k > 10", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_TRUE(SqFileIsOpenInProcess(path));
        struct stat before, after;
        stat(path.c_str(), &before);
        SqVacuumFile(str(path.c_str()).get(), false);  // refused: our connection is open
        SqPrefetchFile(path.c_str());
        stat(path.c_str(), &after);
        EXPECT_EQ(before.st_size, after.st_size);
        // The connection still holds its locks: a write transaction works.
        EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_FALSE(SqFileIsOpenInProcess(path));

    std::vector<std::string> lines;
    kr::setLogSink([&](const std::string &line) { lines.push_back(line); });
    struct stat before, after;
    stat(path.c_str(), &before);
    SqVacuumFile(str(path.c_str()).get(), true);
    stat(path.c_str(), &after);
    kr::setLogSink({});
    EXPECT_LT(after.st_size, before.st_size);
    ASSERT_EQ(lines.size(), 1u);
    std::string expected = "Saved " + std::to_string((long long)(before.st_size - after.st_size)) + " bytes in file " + path;
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];

    SqPrefetchFile(folder.file("missing").c_str());  // nothing happens
    SqPrefetchFile(path.c_str());
    SqPrefetchFile(nullptr);
}
