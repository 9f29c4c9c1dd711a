#include "SqDB/FileJournal.h"

#include "Utils/KRFaultSteps.h"

#include "platform/Foundation/NSFileManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Item {
    uint64_t inode = 0;
    std::string contents;  // files only
    bool isDir = false;
    bool operator==(const Item &o) const { return inode == o.inode && contents == o.contents && isDir == o.isDir; }
};
using Tree = std::map<std::string, Item>;

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

Tree snapshot(const std::string &folder)
{
    Tree t;
    for (const auto &e : fs::recursive_directory_iterator(folder)) {
        Item item;
        item.inode = FileJournal::fileNumberOfPath(e.path().string());
        item.isDir = e.is_directory() && !e.is_symlink();
        if (e.is_regular_file() && !e.is_symlink())
            item.contents = readFile(e.path().string());
        t[fs::relative(e.path(), folder).string()] = item;
    }
    return t;
}

Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s); }

class FileJournalTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kr-journal-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        mBase = tmpl;
        mLib = mBase + "/Lib";
        mOut = mBase + "/Outside";
        fs::create_directories(mLib);
        fs::create_directories(mOut);
    }
    void TearDown() override { fs::remove_all(mBase); }

    Ref<FileJournal> journal() { return FileJournal::journalWithRoot(ns(mLib), "FileJournal.txt"_ns); }
    std::string journalFile() const { return mLib + "/FileJournal.txt"; }
    std::string lib(const std::string &name) const { return mLib + "/" + name; }
    std::string out(const std::string &name) const { return mOut + "/" + name; }

    std::string mBase, mLib, mOut;
};

}  // namespace

// A child process performs journalled operations and dies before the
// commit; the recovery puts every name, file number and content back.
TEST_F(FileJournalTest, CrashBeforeCommitIsUndone)
{
    fs::create_directories(lib("sub"));
    writeFile(lib("a.txt"), "alpha");
    writeFile(lib("b.txt"), "beta");
    writeFile(lib("c.txt"), "gamma");
    writeFile(lib("a.txt.bak"), "an older backup");  // the backup name is taken
    const Tree before = snapshot(mLib);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto j = journal();
        int failures = 0;
        failures += !j->removeFileAtPath(ns(lib("a.txt")));
        failures += !j->movePath(ns(lib("b.txt")), ns(lib("sub/b2.txt")));
        failures += !j->copyPath(ns(lib("c.txt")), ns(lib("sub/c-copy.txt")));
        failures += !j->createDir(ns(lib("new/deeper")));
        writeFile(lib("new/deeper/added.txt"), "added");
        failures += !j->addFileAtPath(ns(lib("new/deeper/added.txt")));
        ::_exit(failures == 0 ? 42 : 1);  // dies without committing
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 42);
    ASSERT_TRUE(exists(journalFile()));
    EXPECT_FALSE(exists(lib("a.txt")));
    EXPECT_TRUE(exists(lib("sub/c-copy.txt")));

    EXPECT_TRUE(journal()->performRecoveryIfNeeded());
    EXPECT_EQ(snapshot(mLib), before);
    EXPECT_FALSE(exists(journalFile()));
    EXPECT_TRUE(journal()->performRecoveryIfNeeded());  // nothing left to do
}

// A kill at any step of making nested folders leaves no folder the journal
// does not name, and recovery takes away exactly what was made.
TEST_F(FileJournalTest, KilledWhileMakingFoldersLeavesNothingUnrecorded)
{
    const Tree before = snapshot(mLib);
    for (int killAt = 1; killAt <= 4; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("KR_KILL_AT", std::to_string(killAt).c_str(), 1);
            ::setenv("KR_COUNT_STEPS", "", 1);
            ::freopen("/dev/null", "w", stderr);
            KRFaultStepsReload();
            journal()->createDir(ns(lib("new/deeper")));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const std::string records = readFile(journalFile());
        for (const char *folder : {"new", "new/deeper"})
            if (exists(lib(folder))) {
                EXPECT_NE(records.find("A (add)\n\t" + lib(folder) + "\n"), std::string::npos) << folder;
            }
        EXPECT_EQ(exists(lib("new")), killAt > 2);
        EXPECT_TRUE(journal()->performRecoveryIfNeeded());
        EXPECT_EQ(snapshot(mLib), before);
    }
}

TEST_F(FileJournalTest, RecordFormatAndCommit)
{
    writeFile(lib("x.jpg"), "x");
    const uint64_t inode = FileJournal::fileNumberOfPath(lib("x.jpg"));
    auto j = journal();
    EXPECT_TRUE(j->commit());  // nothing recorded: nothing deleted
    ASSERT_TRUE(j->removeFileAtPath(ns(lib("x.jpg"))));
    EXPECT_EQ(readFile(journalFile()), "R (remove file by changing its name)\n\t" + lib("x.jpg") + "\n\t" +
                                           std::to_string(inode) + "\n\t" + lib("x.jpg.bak") + "\n\n");
    EXPECT_FALSE(j->movePath(ns(lib("missing")), ns(lib("y"))));
    EXPECT_NE(readFile(journalFile()).find("M (move file)\n\t" + lib("missing") + "\n\t0\n\t" + lib("y") +
                                           "\n\nX (cancel previous operation, it failed)\n"),
              std::string::npos);
    EXPECT_TRUE(j->isDirty());
    EXPECT_TRUE(j->commit());
    EXPECT_FALSE(exists(journalFile()));
    EXPECT_FALSE(exists(lib("x.jpg.bak")));
    EXPECT_FALSE(j->isDirty());
}

// Paths with line breaks would let a file name write records of its own.
TEST_F(FileJournalTest, LineBreaksInPathsAreRefused)
{
    const std::string forged = lib("a\nA (add)\n\tvictim");
    writeFile(forged, "x");
    writeFile(out("victim"), "keep");
    auto j = journal();
    EXPECT_FALSE(j->removeFileAtPath(ns(forged)));
    EXPECT_FALSE(j->addFileAtPath(ns(forged)));
    EXPECT_FALSE(j->movePath(ns(lib("y")), ns(forged)));
    EXPECT_FALSE(j->copyPath(ns(forged), ns(lib("z"))));
    EXPECT_FALSE(j->createDir(ns(lib("d\nX"))));
    EXPECT_FALSE(exists(journalFile()));
    EXPECT_TRUE(exists(forged));
    EXPECT_TRUE(journal()->performRecoveryIfNeeded());
    EXPECT_EQ(readFile(out("victim")), "keep");
}

// A damaged or stale journal naming as added a file that was there before
// the journal began: recovery leaves the file alone.
TEST_F(FileJournalTest, AFileOlderThanTheJournalIsNotTakenAsAdded)
{
    writeFile(lib("photo.jpg"), "the user's photo");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock tick of the file's birth
    writeFile(journalFile(), "A (add)\n\t" + lib("photo.jpg") + "\n\n");
    struct statx sx {};
    if (::statx(AT_FDCWD, journalFile().c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "the file system keeps no birth times";
    EXPECT_TRUE(journal()->performRecoveryIfNeeded());
    EXPECT_EQ(readFile(lib("photo.jpg")), "the user's photo");
    EXPECT_FALSE(exists(journalFile()));
}

TEST_F(FileJournalTest, RecoveryCases)
{
    struct Case {
        const char *name;
        std::function<void(FileJournalTest &)> run;  // leaves a journal behind
        std::function<void(FileJournalTest &)> check;  // after the recovery
    } cases[] = {
        {"a failed move is cancelled",
         [](FileJournalTest &t) {
             writeFile(t.lib("m.txt"), "m");
             writeFile(t.lib("taken.txt"), "taken");
             EXPECT_FALSE(t.journal()->movePath(ns(t.lib("m.txt")), ns(t.lib("taken.txt"))));
         },
         [](FileJournalTest &t) {
             EXPECT_EQ(readFile(t.lib("m.txt")), "m");
             EXPECT_EQ(readFile(t.lib("taken.txt")), "taken");
         }},
        {"an added folder that now holds a file is kept, an empty one goes",
         [](FileJournalTest &t) {
             auto j = t.journal();
             EXPECT_TRUE(j->createDir(ns(t.lib("full"))));
             EXPECT_TRUE(j->createDir(ns(t.lib("empty"))));
             writeFile(t.lib("full/f.txt"), "f");
         },
         [](FileJournalTest &t) {
             EXPECT_TRUE(exists(t.lib("full/f.txt")));
             EXPECT_FALSE(exists(t.lib("empty")));
         }},
        {"a copy whose source was replaced is kept",
         [](FileJournalTest &t) {
             writeFile(t.lib("src.txt"), "s");
             EXPECT_TRUE(t.journal()->copyPath(ns(t.lib("src.txt")), ns(t.lib("dst.txt"))));
             fs::rename(t.lib("src.txt"), t.lib("kept.txt"));  // keeps the old file number in use
             writeFile(t.lib("src.txt"), "new");
         },
         [](FileJournalTest &t) { EXPECT_TRUE(exists(t.lib("dst.txt"))); }},
        {"A, R, X undoes only the A",
         [](FileJournalTest &t) {
             writeFile(t.lib("r.txt"), "r");
             writeFile(t.lib("r.txt.bak"), "r");
             writeFile(t.journalFile(), "A (add)\n\t" + t.lib("added.txt") +
                                            "\n\nR (remove file by changing its name)\n\t" + t.lib("r2.txt") + "\n\t" +
                                            std::to_string(FileJournal::fileNumberOfPath(t.lib("r.txt.bak"))) +
                                            "\n\t" + t.lib("r.txt.bak") + "\n\nX (cancel previous operation, it failed)\n");
             writeFile(t.lib("added.txt"), "a");  // added after its record, as the journal adds
         },
         [](FileJournalTest &t) {
             EXPECT_FALSE(exists(t.lib("added.txt")));
             EXPECT_TRUE(exists(t.lib("r.txt.bak")));
             EXPECT_FALSE(exists(t.lib("r2.txt")));
         }},
        {"a record cut short is not undone",
         [](FileJournalTest &t) {
             writeFile(t.lib("b.bak"), "b");
             writeFile(t.journalFile(), "R (remove file by changing its name)\n\t" + t.lib("b") + "\n\t" +
                                            std::to_string(FileJournal::fileNumberOfPath(t.lib("b.bak"))) + "\n");
         },
         [](FileJournalTest &t) { EXPECT_TRUE(exists(t.lib("b.bak"))); }},
        {"a backup replaced since (other file number) stays",
         [](FileJournalTest &t) {
             writeFile(t.lib("p.txt"), "p");
             EXPECT_TRUE(t.journal()->removeFileAtPath(ns(t.lib("p.txt"))));
             fs::rename(t.lib("p.txt.bak"), t.lib("kept.txt"));  // keeps the old file number in use
             writeFile(t.lib("p.txt.bak"), "replacement");
         },
         [](FileJournalTest &t) {
             EXPECT_FALSE(exists(t.lib("p.txt")));
             EXPECT_EQ(readFile(t.lib("p.txt.bak")), "replacement");
         }},
        {"an undo never renames over an existing file",
         [](FileJournalTest &t) {
             writeFile(t.lib("q.txt"), "q");
             EXPECT_TRUE(t.journal()->removeFileAtPath(ns(t.lib("q.txt"))));
             writeFile(t.lib("q.txt"), "newer q");
         },
         [](FileJournalTest &t) {
             EXPECT_EQ(readFile(t.lib("q.txt")), "newer q");
             EXPECT_EQ(readFile(t.lib("q.txt.bak")), "q");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mLib);
        fs::create_directories(mLib);
        c.run(*this);
        ASSERT_TRUE(exists(journalFile()));
        EXPECT_TRUE(journal()->performRecoveryIfNeeded());
        EXPECT_FALSE(exists(journalFile()));
        c.check(*this);
    }
}

// A journal is outside input: whatever it names, nothing outside the
// library changes.
TEST_F(FileJournalTest, JournalNamingOutsidePathsChangesNothingOutside)
{
    writeFile(out("victim.txt"), "victim");
    writeFile(out("moved.txt"), "moved");
    fs::create_directories(out("emptydir"));
    fs::create_directories(mBase + "/Lib2");
    writeFile(mBase + "/Lib2/sibling.txt", "sibling");
    fs::create_symlink(mOut, lib("link"));
    writeFile(lib("inside.txt"), "inside");
    const std::string victimInode = std::to_string(FileJournal::fileNumberOfPath(out("victim.txt")));
    const std::string insideInode = std::to_string(FileJournal::fileNumberOfPath(lib("inside.txt")));
    const std::string movedInode = std::to_string(FileJournal::fileNumberOfPath(out("moved.txt")));

    std::string text;
    text += "A (add)\n\t" + out("victim.txt") + "\n\n";
    text += "A (add)\n\t" + mLib + "/../Outside/victim.txt\n\n";
    text += "A (add)\n\t" + mBase + "/Lib2/sibling.txt\n\n";  // shares the library's name as a prefix
    text += "A (add)\n\t" + lib("link/victim.txt") + "\n\n";  // through a link that leads out
    text += "A (add)\n\t" + out("emptydir") + "\n\n";
    text += "A (add)\n\t" + mLib + "\n\n";  // the library itself
    text += "A (add)\n\t/\n\n";
    text += "C (copy file)\n\t" + lib("inside.txt") + "\n\t" + insideInode + "\n\t" + out("victim.txt") + "\n\n";
    text += "M (move file)\n\t" + lib("back.txt") + "\n\t" + movedInode + "\n\t" + out("moved.txt") + "\n\n";
    text += "R (remove file by changing its name)\n\t" + lib("stolen.txt") + "\n\t" + victimInode + "\n\t" +
            out("victim.txt") + "\n\n";
    text += "M (move file)\n\t" + out("pulled.txt") + "\n\t" + insideInode + "\n\t" + lib("inside.txt") + "\n\n";
    writeFile(journalFile(), text);
    const Tree outside = snapshot(mBase + "/Outside");

    EXPECT_TRUE(journal()->performRecoveryIfNeeded());
    EXPECT_EQ(snapshot(mBase + "/Outside"), outside);
    EXPECT_EQ(readFile(mBase + "/Lib2/sibling.txt"), "sibling");
    EXPECT_EQ(readFile(lib("inside.txt")), "inside");
    EXPECT_FALSE(exists(lib("stolen.txt")));
    EXPECT_FALSE(exists(lib("back.txt")));
    EXPECT_TRUE(fs::is_directory(mLib));
    EXPECT_FALSE(exists(journalFile()));
}

TEST_F(FileJournalTest, DeleteDirsRecursively)
{
    fs::create_directories(lib("a/b/c"));
    fs::create_directories(mBase + "/Lib2/x");
    auto j = journal();
    EXPECT_FALSE(j->deleteDirsRecursively(ns(lib("a/b/c")), "/"_ns));
    EXPECT_FALSE(j->deleteDirsRecursively(ns(out("")), ns(mLib)));
    EXPECT_FALSE(j->deleteDirsRecursively(ns(mBase + "/Lib2/x"), ns(mLib)));  // a prefix is not containment
    EXPECT_FALSE(j->deleteDirsRecursively(ns(mLib), ns(mLib)));
    EXPECT_FALSE(exists(journalFile()));

    EXPECT_TRUE(j->deleteDirsRecursively(ns(lib("a/b/c")), ns(mLib)));
    EXPECT_FALSE(exists(lib("a")));
    EXPECT_TRUE(exists(lib("a.bak/b.bak/c.bak")));
    EXPECT_TRUE(exists(mLib));
    const std::string text = readFile(journalFile());
    EXPECT_LT(text.find(lib("a/b/c")), text.find(lib("a/b\n")));  // deepest first
    EXPECT_LT(text.find(lib("a/b\n")), text.find(lib("a\n")));

    // Not committed: the recovery brings the folders back.
    EXPECT_TRUE(journal()->performRecoveryIfNeeded());
    EXPECT_TRUE(fs::is_directory(lib("a/b/c")));
    EXPECT_FALSE(exists(lib("a.bak")));
    EXPECT_FALSE(exists(lib("a/b.bak")));

    // Committed: the backups go, the library stays.
    auto k = journal();
    EXPECT_TRUE(k->deleteDirsRecursively(ns(lib("a/b/c")), ns(mLib)));
    EXPECT_TRUE(k->commit());
    EXPECT_FALSE(exists(lib("a.bak")));
    EXPECT_FALSE(exists(lib("a")));
    EXPECT_TRUE(fs::is_directory(mLib));
}

TEST(FileJournalPathTest, StrictlyInside)
{
    struct Case {
        const char *path, *root;
        bool inside;
    } cases[] = {
        {"/lib/a", "/lib", true},           {"/lib//a/", "/lib/", true},     {"/lib", "/lib", false},
        {"/library/a", "/lib", false},      {"/lib/../etc/x", "/lib", false}, {"/lib/./a", "/lib", false},
        {"lib/a", "lib", false},            {"/a", "/", true},               {"", "/lib", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileJournal::pathIsStrictlyInside(c.path, c.root), c.inside) << c.path << " in " << c.root;
}
