// The upgrade's commit and finishing steps on a small library folder: the
// whole road once, killed at every step on both sides of the commit, and
// the stored plan as outside input.
#include "Backup/LibraryCommit.h"

#include "Backup/UpgradeFiles.h"
#include "SqDB/SqDB.h"
#include "UpgradeTestSupport.h"
#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

using namespace upgrade_test;

namespace {

const std::string kCatalog(40, 'c');          // an older library file bigger than its placeholder
const std::string kCatalog5 = "placeholder 5";  // already its placeholder's bytes
const std::string kOriginal = "JPEG bytes of one original";

// The older library: archive files, a data folder, an original that phase 1
// moves through the journal, a maps folder that goes in phase 2.
void makeOldLibrary(const std::string &root)
{
    writeFile(root + "/Catalog.kestro", kCatalog);
    writeFile(root + "/Catalog5.kestro", kCatalog5);
    writeFile(root + "/Catalog.kestro.bak", "an older backup the user kept");
    writeFile(root + "/Folders.kestro", "folders");
    writeFile(root + "/Maps/photo.map", "map");
    writeFile(root + "/Data/Thumbs/1.jpg", "thumb");
    writeFile(root + "/Originals/2007/a.jpg", kOriginal);
    writeFile(root + "/Kept/note.txt", "a note the user added");
    UpgradeFiles::makeFolder(root + "/Empty");
    UpgradeFiles::makeFolder(root + "/Empty/Deeper");
}

UpgradeFinishPlan finishPlan()
{
    UpgradeFinishPlan plan;
    plan.moveIn = {"Metadata Backup", "Caches/thumbs.cache"};
    plan.deletions = {"Folders.kestro", "Maps"};
    // Emptied by the journalled move; empty from the start (listed before
    // its subfolder); not empty: it stays.
    plan.emptyFolders = {"Originals/2007", "Empty", "Empty/Deeper", "Kept"};
    plan.placeholders = {{"Catalog.kestro", "placeholder 1"}, {"Catalog5.kestro", kCatalog5}};
    return plan;
}

// What the driver does with the folder: the state test, phase 1 (files
// written into "upgrade temp", one journalled move), the commit and phase 2.
// Answers the tool's exit code: 0 upgraded, 1 not, 2 already current.
int upgradeOnce(const std::string &root)
{
    LibraryCommit commit(root);
    if (commit.lockLibrary() != LibraryCommit::LockResult::kLocked)
        return 1;
    auto writeRoot = [&] { return UpgradeFiles::writeFileAtomically(root + "/RootDirectory.txt", root); };
    switch (commit.state()) {
    case UpgradeFolderState::kAlreadyCurrent:
        return 2;
    case UpgradeFolderState::kCommitted:
        return commit.finish(writeRoot) ? 0 : 1;
    case UpgradeFolderState::kUncommitted:
        if (!commit.startOver())
            return 1;
        break;
    case UpgradeFolderState::kNotStarted:
        break;
    }
    const std::string temp = commit.tempFolder();
    auto journal = FileJournal::journalWithRoot(NSSTR(root), NSSTR(LibraryCommit::kJournalName));
    bool ok = UpgradeFiles::makeFolder(temp) && UpgradeFiles::makeFolder(temp + "/Metadata Backup") &&
              UpgradeFiles::makeFolder(temp + "/Caches");
    for (const char *name : {"KestroMain.db", "KestroAux.db", "face.db", "face_blob.db",
                             "Metadata Backup/Globals.krmeta", "Caches/thumbs.cache"})
        ok = ok && UpgradeFiles::writeFileAtomically(temp + "/" + name, std::string("new ") + name);
    ok = ok && journal->createDir(NSSTR(root + "/Originals/Roll 1")) &&
         journal->movePath(NSSTR(root + "/Originals/2007/a.jpg"), NSSTR(root + "/Originals/Roll 1/a.jpg"));
    if (!ok || !commit.commit(finishPlan(), journal.get()))
        return 1;
    return commit.finish(writeRoot) ? 0 : 1;
}

ChildResult runUpgrade(const std::string &root, const std::map<std::string, std::string> &env = {})
{
    std::map<std::string, std::string> all = {{"KR_KILL_AT", ""}, {"KR_COUNT_STEPS", ""}};
    for (const auto &[k, v] : env)
        all[k] = v;
    return runChild(all, [root] { return upgradeOnce(root); });
}

class LibraryCommitTest : public ::testing::Test {
protected:
    void SetUp() override { makeOldLibrary(mRoot.path()); }
    ChildResult run(const std::map<std::string, std::string> &env = {}) { return runUpgrade(mRoot.path(), env); }
    ScratchFolder mRoot;
};

// The finished folder, written out by hand.
Snapshot expectedFinish(const std::string &root)
{
    return {
        {"Caches", "D"},
        {"Caches/thumbs.cache", "F new Caches/thumbs.cache"},
        {"Catalog.kestro", "F placeholder 1"},
        {"Catalog.kestro.bak", "F an older backup the user kept"},
        {"Catalog.kestro_2.bak", "F " + kCatalog},
        {"Catalog5.kestro", "F " + kCatalog5},
        {"Contents", "D"},
        {"Contents/PkgInfo", "F KrlbKzto"},
        {"Data", "L ./Data.noindex"},
        {"Data.noindex", "D"},
        {"Data.noindex/Thumbs", "D"},
        {"Data.noindex/Thumbs/1.jpg", "F thumb"},
        {"Kept", "D"},
        {"Kept/note.txt", "F a note the user added"},
        {"KestroAux.db", "F new KestroAux.db"},
        {"KestroLock.data", "F "},
        {"KestroMain.db", "F new KestroMain.db"},
        {"Metadata Backup", "D"},
        {"Metadata Backup/Globals.krmeta", "F new Metadata Backup/Globals.krmeta"},
        {"Originals", "D"},
        {"Originals/Roll 1", "D"},
        {"Originals/Roll 1/a.jpg", "F " + kOriginal},
        {"RootDirectory.txt", "F " + root},
        {"face.db", "F new face.db"},
        {"face_blob.db", "F new face_blob.db"},
    };
}

TEST_F(LibraryCommitTest, UpgradesOnceThenReportsTheLibraryCurrent)
{
    ChildResult first = run({{"KR_COUNT_STEPS", "1"}});
    ASSERT_TRUE(first.exited) << first.err;
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_GT(stepCount(first.err), 20);
    EXPECT_EQ(snapshot(mRoot.path()), expectedFinish(mRoot.path()));

    struct stat before;
    ASSERT_EQ(::stat((mRoot / "KestroMain.db").c_str(), &before), 0);
    ChildResult second = run();
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(snapshot(mRoot.path()), expectedFinish(mRoot.path()));
    struct stat after;
    ASSERT_EQ(::stat((mRoot / "KestroMain.db").c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// Killed before the commit point the user's files are all there, byte for
// byte (the one journalled original at its old or its new place); the only
// new items are the upgrade's own. After it, a second run finishes the
// same way as an unkilled one.
bool onlyUpgradeExtras(const Snapshot &now, const Snapshot &input)
{
    for (const auto &[path, item] : now) {
        if (input.count(path))
            continue;
        const bool ours = path.rfind("upgrade temp", 0) == 0 || path == "KestroLock.data" || path == "KestroAux.db" ||
                          path == "face.db" || path == "face_blob.db" || path == "FileJournal.txt" ||
                          path == "Originals/Roll 1" || path == "Originals/Roll 1/a.jpg";
        if (!ours)
            return false;
    }
    return true;
}

bool inputsKept(const Snapshot &now, const Snapshot &input)
{
    for (const auto &[path, item] : input) {
        if (path == "Originals/2007/a.jpg") {
            auto moved = now.find("Originals/Roll 1/a.jpg");
            auto kept = now.find(path);
            if ((kept != now.end() && kept->second == item) == (moved != now.end() && moved->second == item))
                return false;
            continue;
        }
        auto it = now.find(path);
        if (it == now.end() || it->second != item)
            return false;
    }
    return true;
}

TEST_F(LibraryCommitTest, KilledAtAnyStepTheNextRunFinishesTheSame)
{
    const Snapshot input = snapshot(mRoot.path());
    ChildResult counted = run({{"KR_COUNT_STEPS", "1"}});
    ASSERT_EQ(counted.exitCode, 0);
    const long steps = stepCount(counted.err);
    ASSERT_GT(steps, 20);
    const Snapshot finished = snapshot(mRoot.path());

    int before = 0, after = 0;
    for (long k = 1; k <= steps; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        ScratchFolder library;
        makeOldLibrary(library.path());
        ChildResult killed = runUpgrade(library.path(), {{"KR_KILL_AT", std::to_string(k)}});
        ASSERT_TRUE(killed.killed) << killed.err;
        const Snapshot now = snapshot(library.path());
        if (!UpgradeFiles::exists(library / "KestroMain.db")) {
            ++before;
            EXPECT_TRUE(inputsKept(now, input));
            EXPECT_TRUE(onlyUpgradeExtras(now, input));
        } else {
            ++after;
        }
        ChildResult again = runUpgrade(library.path());
        ASSERT_EQ(again.exitCode, 0) << again.err;
        Snapshot expected = finished;
        expected["RootDirectory.txt"] = "F " + library.path();
        EXPECT_EQ(snapshot(library.path()), expected);
    }
    EXPECT_GT(before, 5);
    EXPECT_GT(after, 5);
}

TEST_F(LibraryCommitTest, StateFollowsTheTempFolderAndTheMainDatabase)
{
    LibraryCommit commit(mRoot.path());
    EXPECT_EQ(commit.state(), UpgradeFolderState::kNotStarted);
    writeFile(mRoot / "upgrade temp/KestroMain.db", "x");
    EXPECT_EQ(commit.state(), UpgradeFolderState::kUncommitted);
    writeFile(mRoot / "KestroMain.db", "x");
    EXPECT_EQ(commit.state(), UpgradeFolderState::kCommitted);
    ASSERT_TRUE(UpgradeFiles::removeTree(mRoot / "upgrade temp"));
    EXPECT_EQ(commit.state(), UpgradeFolderState::kAlreadyCurrent);
}

// Where the metadata backup (and with it the face backup) is built along the
// road: the library root without a database; beside the databases in
// "upgrade temp"; after the commit still there until it has moved in.
TEST_F(LibraryCommitTest, MetadataBackupIsBuiltBesideTheDatabasesUntilItMovesIn)
{
    const std::string root = mRoot.path(), temp = root + "/upgrade temp";
    auto backupRoot = [&](const SqDB *db) {
        return LibraryCommit::metadataBackupRoot(db, NSSTR(root))->UTF8String();
    };
    SqDB inTemp(temp), inRoot(root);
    EXPECT_EQ(backupRoot(nullptr), root);
    EXPECT_EQ(backupRoot(&inTemp), temp);
    writeFile(temp + "/Metadata Backup/Globals.krmeta", "x");
    EXPECT_EQ(backupRoot(&inTemp), temp);
    EXPECT_EQ(backupRoot(&inRoot), temp);  // committed, the backup not moved in yet
    ASSERT_TRUE(UpgradeFiles::removeTree(temp + "/Metadata Backup"));
    writeFile(temp + "/Metadata Backup", "not a folder");
    EXPECT_EQ(backupRoot(&inRoot), root);
}

TEST_F(LibraryCommitTest, CommittedFolderWithoutAPlanKeepsItsMovesAndLosesItsJournal)
{
    // A library whose main database is in while its journal still records a
    // move: the move stands, the journal and "upgrade temp" go.
    auto journal = FileJournal::journalWithRoot(NSSTR(mRoot.path()), NSSTR(LibraryCommit::kJournalName));
    ASSERT_TRUE(journal->movePath(NSSTR(mRoot / "Originals/2007/a.jpg"), NSSTR(mRoot / "a.jpg")));
    writeFile(mRoot / "upgrade temp/stray", "x");
    writeFile(mRoot / "KestroMain.db", "main");
    LibraryCommit commit(mRoot.path());
    ASSERT_EQ(commit.state(), UpgradeFolderState::kCommitted);
    EXPECT_TRUE(commit.finish(nullptr));
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "FileJournal.txt"));
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "upgrade temp"));
    EXPECT_EQ(readFile(mRoot / "a.jpg"), kOriginal);
    EXPECT_EQ(commit.state(), UpgradeFolderState::kAlreadyCurrent);
}

TEST_F(LibraryCommitTest, SecondHolderOfTheLockIsTurnedAway)
{
    LibraryCommit first(mRoot.path()), second(mRoot.path());
    ASSERT_EQ(first.lockLibrary(), LibraryCommit::LockResult::kLocked);
    EXPECT_EQ(second.lockLibrary(), LibraryCommit::LockResult::kBusy);
    ChildResult child = runChild({}, [&] {
        LibraryCommit other(mRoot.path());
        return other.lockLibrary() == LibraryCommit::LockResult::kBusy ? 0 : 1;
    });
    EXPECT_EQ(child.exitCode, 0);
    ScratchFolder missing;
    LibraryCommit nowhere(missing / "no such folder");
    EXPECT_EQ(nowhere.lockLibrary(), LibraryCommit::LockResult::kFailed);
}

TEST_F(LibraryCommitTest, CommitRefusesWithoutANewDatabaseOrOverAnOldOne)
{
    LibraryCommit commit(mRoot.path());
    EXPECT_FALSE(commit.commit(finishPlan(), nullptr));  // no "upgrade temp"
    writeFile(mRoot / "upgrade temp/KestroAux.db", "aux");
    EXPECT_FALSE(commit.commit(finishPlan(), nullptr));  // no main database
    writeFile(mRoot / "upgrade temp/KestroMain.db", "main");
    writeFile(mRoot / "KestroMain.db", "someone else's");
    EXPECT_FALSE(commit.commit(finishPlan(), nullptr));
    EXPECT_EQ(readFile(mRoot / "KestroMain.db"), "someone else's");
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "KestroAux.db"));
}

// The new databases are closed before they move in: the close is refused
// while a transaction is open; once closed the process holds no descriptor
// of the files that are renamed, and the committed database reads whole.
TEST_F(LibraryCommitTest, DatabasesAreClosedBeforeTheyMoveIn)
{
    const std::string temp = mRoot / "upgrade temp";
    ASSERT_TRUE(UpgradeFiles::makeFolder(temp));
    SqDB db(temp);
    ASSERT_TRUE(db.create());
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    ASSERT_EQ(db.exec("CREATE TABLE Aux.Probe (v INTEGER); INSERT INTO Aux.Probe VALUES (42)"), 0);
    EXPECT_FALSE(db.close());
    EXPECT_TRUE(db.isOpen());
    ASSERT_EQ(db.endTransaction(), 0);
    ASSERT_TRUE(db.close());
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.close());  // closing a closed database is no fault
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        EXPECT_EQ(target.find(temp), std::string::npos) << target;
    }
    LibraryCommit commit(mRoot.path());
    ASSERT_TRUE(commit.commit(finishPlan(), nullptr));
    EXPECT_EQ(commandOutput("sqlite3 '" + (mRoot / "KestroAux.db") + "' 'select v from Probe'"), "42\n");
}

// A run killed after the commit while it wrote both databases in one
// transaction can leave SQLite's super-journal beside the main database
// ("KestroMain.db-mj", eight hex digits with a 9 in the seventh place,
// naming the two journals) with neither journal left. The next run's
// finishing steps do not open the databases, yet the stray file goes; a
// file that only looks like one stays.
TEST_F(LibraryCommitTest, ASuperJournalOfAKilledWriteGoesWhenTheUpgradeFinishes)
{
    const std::string temp = mRoot / "upgrade temp";
    ASSERT_TRUE(UpgradeFiles::makeFolder(temp));
    {
        SqDB db(temp);
        ASSERT_TRUE(db.create());
        ASSERT_TRUE(db.close());
    }
    LibraryCommit commit(mRoot.path());
    ASSERT_TRUE(commit.commit(UpgradeFinishPlan{}, nullptr));
    const std::string names = (mRoot / "KestroMain.db-journal") + std::string(1, '\0') +
                              (mRoot / "KestroAux.db-journal") + std::string(1, '\0');
    writeFile(mRoot / "KestroMain.db-mjABF4C691D", names);
    writeFile(mRoot / "KestroMain.db-mjnotmine", "x");
    LibraryCommit next(mRoot.path());
    ASSERT_EQ(next.lockLibrary(), LibraryCommit::LockResult::kLocked);
    ASSERT_EQ(next.state(), UpgradeFolderState::kCommitted);
    ASSERT_TRUE(next.finish(nullptr));
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "KestroMain.db-mjABF4C691D"));
    EXPECT_TRUE(UpgradeFiles::exists(mRoot / "KestroMain.db-mjnotmine"));
    EXPECT_EQ(commandOutput("sqlite3 '" + (mRoot / "KestroMain.db") + "' 'select version from MasterSchema'"), "210\n");
}

// A write into the backup that a kill cut short after the commit leaves its
// unfinished file in "upgrade temp": it does not move into the library.
TEST_F(LibraryCommitTest, UnfinishedWritesStayBehindWhenItemsMoveIn)
{
    for (const char *name : {"KestroMain.db", "Metadata Backup/Globals.krmeta",
                             "Metadata Backup/BackupStatus.krmeta.krtmp", "Metadata Backup/Photos/00/a.krmeta.krtmp"})
        writeFile(mRoot / (std::string("upgrade temp/") + name), "x");
    UpgradeFinishPlan plan;
    plan.moveIn = {"Metadata Backup"};
    LibraryCommit commit(mRoot.path());
    ASSERT_TRUE(commit.commit(plan, nullptr));
    ASSERT_TRUE(commit.finish(nullptr));
    EXPECT_EQ(readFile(mRoot / "Metadata Backup/Globals.krmeta"), "x");
    EXPECT_TRUE(UpgradeFiles::isDirectory(mRoot / "Metadata Backup/Photos/00"));
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "Metadata Backup/BackupStatus.krmeta.krtmp"));
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "Metadata Backup/Photos/00/a.krmeta.krtmp"));
}

// The walk for unfinished writes goes into folders only: a link to a folder
// outside the library is moved in as a link, and what lies behind it is
// never touched.
TEST_F(LibraryCommitTest, UnfinishedWritesAreLookedForBehindNoLink)
{
    ScratchFolder outside;
    writeFile(outside / "Photos/b.krmeta.krtmp", "the user's");
    for (const char *name : {"KestroMain.db", "Metadata Backup/Photos/01/02/c.krmeta.krtmp",
                             "Metadata Backup/Photos/01/02/c.krmeta"})
        writeFile(mRoot / (std::string("upgrade temp/") + name), "x");
    ASSERT_EQ(::symlink(outside.path().c_str(), (mRoot / "upgrade temp/Metadata Backup/Elsewhere").c_str()), 0);
    UpgradeFinishPlan plan;
    plan.moveIn = {"Metadata Backup"};
    LibraryCommit commit(mRoot.path());
    ASSERT_TRUE(commit.commit(plan, nullptr));
    ASSERT_TRUE(commit.finish(nullptr));
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "Metadata Backup/Photos/01/02/c.krmeta.krtmp"));
    EXPECT_EQ(readFile(mRoot / "Metadata Backup/Photos/01/02/c.krmeta"), "x");
    EXPECT_EQ(readFile(outside / "Photos/b.krmeta.krtmp"), "the user's");
}

// Files of a library not committed yet are written straight into place: no
// temporary beside them, an older file emptied first, the folder's
// permissions taken, and never through a link.
TEST(UpgradeFilesTest, NewFilesGoStraightIntoPlaceAndNeverThroughALink)
{
    ScratchFolder folder;
    const std::string backup = folder / "Backup", outside = folder / "outside.txt";
    ASSERT_TRUE(UpgradeFiles::makeFolder(backup));
    ASSERT_EQ(::chmod(backup.c_str(), 0750), 0);
    ASSERT_TRUE(UpgradeFiles::writeNewFile(backup + "/Photo.krmeta", "a longer first text"));
    ASSERT_TRUE(UpgradeFiles::writeNewFile(backup + "/Photo.krmeta", "short"));
    EXPECT_EQ(readFile(backup + "/Photo.krmeta"), "short");
    EXPECT_EQ(UpgradeFiles::entriesOf(backup), std::vector<std::string>{"Photo.krmeta"});
    struct stat st;
    ASSERT_EQ(::stat((backup + "/Photo.krmeta").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    writeFile(outside, "the user's");
    ASSERT_EQ(::symlink(outside.c_str(), (backup + "/Link.krmeta").c_str()), 0);
    EXPECT_FALSE(UpgradeFiles::writeNewFile(backup + "/Link.krmeta", "x"));
    EXPECT_EQ(readFile(outside), "the user's");
    EXPECT_FALSE(UpgradeFiles::writeNewFile(folder / "missing/Photo.krmeta", "x"));
}

// A file named below a library folder is reached from it: folders made on
// the way, the same folder however its path is spelled, nothing for a path
// outside it or one that climbs out.
TEST(UpgradeFilesTest, FilesBelowAFolderAreReachedFromIt)
{
    ScratchFolder folder;
    const std::string root = folder / "Library";
    ASSERT_TRUE(UpgradeFiles::makeFolder(root));
    struct Case {
        std::string root, path;
        bool written;
    };
    const Case cases[] = {
        {root, root + "/Metadata Backup/Faces/FaceVersion.krmeta", true},
        {root + "/", root + "//Metadata Backup//Faces/FaceVersion.krmeta", true},
        {folder / "/Library", root + "/Top.krmeta", true},
        {root, folder / "outside.krmeta", false},
        {root, root + "/../outside.krmeta", false},
        {root, root + "/Metadata Backup/./x.krmeta", false},
        {root, root + "Twin/x.krmeta", false},
        {root, root, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.root + " | " + c.path);
        EXPECT_EQ(UpgradeFiles::writeFileBelow(c.root, c.path, "bytes"), c.written);
        if (c.written) {
            EXPECT_EQ(readFile(c.path), "bytes");
            EXPECT_TRUE(UpgradeFiles::removeFileBelow(c.root, c.path));
            EXPECT_FALSE(UpgradeFiles::exists(c.path));
        }
    }
    for (const std::string &path : {folder / "outside.krmeta", root + "Twin", root + "/Metadata Backup/x.krmeta"})
        EXPECT_FALSE(UpgradeFiles::exists(path)) << path;
    // Removing what is not there counts as removed.
    EXPECT_TRUE(UpgradeFiles::removeFileBelow(root, root + "/Missing/x.krmeta"));
}

// A repeated flush runs again and again while it is kept, and once it goes
// the run under way is its last; going does not wait for that run.
TEST(UpgradeFilesTest, ARepeatedFlushRunsUntilItGoesAndFinishesOnlyTheRunUnderWay)
{
    struct Runs {
        std::mutex lock;
        std::condition_variable changed;
        int started = 0, finished = 0;
        bool holdSecond = true;
    };
    auto runs = std::make_shared<Runs>();
    const auto deadline = std::chrono::seconds(10);
    auto flushing = std::make_unique<UpgradeFiles::RepeatedFlush>([runs] {
        std::unique_lock<std::mutex> lock(runs->lock);
        const int run = ++runs->started;
        runs->changed.notify_all();
        if (run == 2)
            runs->changed.wait_for(lock, std::chrono::seconds(10), [&] { return !runs->holdSecond; });
        ++runs->finished;
        runs->changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(runs->lock);
        ASSERT_TRUE(runs->changed.wait_for(lock, deadline, [&] { return runs->started == 2; }));
        EXPECT_EQ(runs->finished, 1);
    }
    const auto before = std::chrono::steady_clock::now();
    flushing.reset();  // while its second run is held
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    std::unique_lock<std::mutex> lock(runs->lock);
    runs->holdSecond = false;
    runs->changed.notify_all();
    ASSERT_TRUE(runs->changed.wait_for(lock, deadline, [&] { return runs->finished == 2; }));
    // Many pauses later, no third run has begun.
    EXPECT_FALSE(runs->changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return runs->started > 2; }));
    EXPECT_EQ(runs->started, 2);
}

TEST(LibraryCommitPlanTest, RoundTripsAndRefusesPathsThatLeaveTheLibrary)
{
    UpgradeFinishPlan plan = finishPlan();
    plan.placeholders.push_back({"Sub/Binary", std::string("\0\xff\x01", 3)});
    UpgradeFinishPlan read;
    ASSERT_TRUE(LibraryCommit::decodePlan(LibraryCommit::encodePlan(plan), read));
    EXPECT_EQ(read, plan);

    for (const char *bad : {"../outside", "/etc/passwd", "a//b", "a/./b", "a/..", "", "trailing/", "line\nbreak"}) {
        SCOPED_TRACE(bad);
        UpgradeFinishPlan hostile;
        hostile.deletions = {bad};
        EXPECT_FALSE(LibraryCommit::decodePlan(LibraryCommit::encodePlan(hostile), read));
        EXPECT_TRUE(read.deletions.empty());
        hostile.deletions.clear();
        hostile.emptyFolders = {bad};
        EXPECT_FALSE(LibraryCommit::decodePlan(LibraryCommit::encodePlan(hostile), read));
        EXPECT_TRUE(read.emptyFolders.empty());
    }
    const std::string good = LibraryCommit::encodePlan(plan);
    for (size_t cut : {size_t(0), size_t(8), good.size() / 2, good.size() - 1})
        EXPECT_FALSE(LibraryCommit::decodePlan(good.substr(0, cut), read)) << cut;
}

TEST_F(LibraryCommitTest, PhaseTwoDoesNotFollowALinkOutOfTheLibrary)
{
    ScratchFolder outside;
    writeFile(outside / "victim/keep.txt", "keep");
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (mRoot / "Maps2").c_str()), 0);
    writeFile(mRoot / "upgrade temp/KestroMain.db", "main");
    UpgradeFinishPlan plan;
    plan.deletions = {"Maps2/keep.txt"};
    plan.placeholders = {{"Maps2/placeholder", "x"}};
    LibraryCommit commit(mRoot.path());
    ASSERT_TRUE(commit.commit(plan, nullptr));
    EXPECT_FALSE(commit.finish(nullptr));
    EXPECT_EQ(readFile(outside / "victim/keep.txt"), "keep");
    EXPECT_FALSE(UpgradeFiles::exists(outside / "victim/placeholder"));
}

// An old item reached through a link out of the library is left alone once
// the library is committed, and the finishing goes on.
TEST_F(LibraryCommitTest, AnOldItemBehindALinkOutOfTheLibraryIsLeftAlone)
{
    ScratchFolder outside;
    writeFile(outside / "2007/Data/1", "old data");
    ASSERT_EQ(::symlink((outside / "2007").c_str(), (mRoot / "2007").c_str()), 0);
    writeFile(mRoot / "upgrade temp/KestroMain.db", "main");
    UpgradeFinishPlan plan;
    plan.deletions = {"2007/Data/1", "Maps"};
    LibraryCommit commit(mRoot.path());
    ASSERT_TRUE(commit.commit(plan, nullptr));
    EXPECT_TRUE(commit.finish(nullptr));
    EXPECT_EQ(readFile(outside / "2007/Data/1"), "old data");
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "Maps"));
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "upgrade temp"));
}

// An old item that cannot be removed once the library is committed (a folder
// its user cannot read) stays where it is; the finishing goes on. The
// superuser removes anything, so the finishing runs as an ordinary user.
TEST_F(LibraryCommitTest, AnOldItemThatCannotBeRemovedStaysAndTheFinishGoesOn)
{
    writeFile(mRoot / "Locked/old.txt", "old");
    writeFile(mRoot / "upgrade temp/KestroMain.db", "main");
    UpgradeFinishPlan plan;
    plan.deletions = {"Locked", "Maps"};
    LibraryCommit commit(mRoot.path());
    ASSERT_TRUE(commit.commit(plan, nullptr));
    ASSERT_EQ(::chmod((mRoot / "Locked").c_str(), 0), 0);
    ChildResult finished = runChild({}, [&] {
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            for (auto &e : std::filesystem::recursive_directory_iterator(mRoot.path()))
                if (::lchown(e.path().c_str(), kNobody, kNobody) != 0)
                    return 3;
            if (::lchown(mRoot.path().c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                return 3;
        }
        return commit.finish(nullptr) ? 0 : 1;
    });
    ::chmod((mRoot / "Locked").c_str(), 0755);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(readFile(mRoot / "Locked/old.txt"), "old");
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "Maps"));
    EXPECT_EQ(readFile(mRoot / "KestroMain.db"), "main");
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "upgrade temp"));
}

}  // namespace
