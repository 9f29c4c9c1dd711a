// Setting up the face database files: a new layout, conversion of older
// versions without loss, and files that must never be destroyed. python3's
// sqlite3 writes the old files and reads the results (data/facedb.py).
#include "FaceTestSupport.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSDictionary.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <spawn.h>

extern char **environ;

using namespace face_test;

namespace {

std::string attrsHex()
{
    auto attrs = NSMutableDictionary::dictionary();
    attrs->setObject("blue"_ns, "color"_ns);
    auto data = NSArchiver::archivedDataWithRootObject(attrs);
    std::string hex;
    char digits[3];
    for (NSUInteger i = 0; i < data->length(); ++i) {
        snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char *>(data->bytes())[i]);
        hex += digits;
    }
    return hex;
}

std::string folderOf(const ScratchFolder &f, const char *name)
{
    std::string path = f / name;
    mkdir(path.c_str(), 0755);
    return path;
}

int64_t sqlInteger(const std::string &folder, const char *sql)
{
    sqlite3 *db = nullptr;
    int64_t value = -1;
    if (sqlite3_open_v2((folder + "/face.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

void editFaceDB(const std::string &folder, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/face.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

struct FileSnapshot {
    explicit FileSnapshot(const std::string &folder)
        : main(fileBytes(folder + "/face.db")), blob(fileBytes(folder + "/face_blob.db"))
    {
    }
    bool operator==(const FileSnapshot &) const = default;
    std::string main, blob;
};

} // namespace

class FaceSchemaTest : public FaceStoreTest {};

TEST_F(FaceSchemaTest, NewLibraryGetsTheLayoutVersionAndOneDetectionRowPerPhoto)
{
    std::string folder = folderOf(mFolder, "library");
    FakeFaceLibrary library(NSString::stringWithUTF8String(folder.c_str()), {5, 9, 12});
    {
        auto store = openStore(library, folder);
        ASSERT_TRUE(store->isOpen());
        EXPECT_TRUE(store->wasCreated());
    }
    std::string report = runHelper("golden-check '" + folder + "'");
    EXPECT_NE(report.find("main tables 11 indexes 9"), std::string::npos) << report;  // ten tables + sqlite_sequence
    EXPECT_NE(report.find("aux 2 2"), std::string::npos) << report;
    EXPECT_NE(report.find("similar_faces_open 1 manual_order 999999 userX null owner_service_key None"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("version [(109,)]"), std::string::npos) << report;
    EXPECT_NE(report.find("upgrade_detect [(5, 0), (9, 0), (12, 0)]"), std::string::npos) << report;
    EXPECT_NE(report.find("\nOK"), std::string::npos) << report;
    struct stat blob, parent;
    ASSERT_EQ(stat((folder + "/face_blob.db").c_str(), &blob), 0);
    ASSERT_EQ(stat(folder.c_str(), &parent), 0);
    EXPECT_EQ(blob.st_mode & 0666, parent.st_mode & 0666);

    FileSnapshot before(folder);
    auto again = openStore(library, folder);
    EXPECT_TRUE(again->isOpen());
    EXPECT_FALSE(again->wasCreated());
    again = nullptr;
    EXPECT_TRUE(before == FileSnapshot(folder));
}

struct MigrationCase {
    int version;
    const char *extra;
};

class FaceMigrationTest : public FaceStoreTest, public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(FaceMigrationTest, ConvertsWithoutLosingARowAndMatchesTheNewLayout)
{
    const auto c = GetParam();
    std::string hex = attrsHex(), folder = folderOf(mFolder, "old"), fresh = folderOf(mFolder, "fresh");
    int status = 0;
    runHelper("make " + std::to_string(c.version) + " '" + folder + "' " + hex + " " + c.extra, &status);
    ASSERT_EQ(status, 0);
    runHelper("golden-make '" + fresh + "'");
    std::string oldBackup = folder + "/Metadata Backup/Faces/PhotoFaces/00/0000";
    ASSERT_EQ(system(("mkdir -p '" + oldBackup + "' && touch '" + oldBackup + "/PhotoFaces.000001.krmeta'").c_str()), 0);

    FakeFaceLibrary library(NSString::stringWithUTF8String(folder.c_str()), {1, 2});
    auto store = openStore(library, folder);
    ASSERT_TRUE(store->isOpen());
    EXPECT_FALSE(store->wasCreated());
    EXPECT_EQ(store->createNewFaceKey(), 6);  // person 5 was deleted: its key never comes back
    EXPECT_EQ(library.mAllKeysCalls, 0);      // nothing primed
    store = nullptr;

    std::string expected = runHelper("expected-rows " + std::to_string(c.version) + " " + hex + " " + c.extra);
    expected.insert(expected.find("face_name_blob"), "face_name 6 None None 0 None 0 1 999999 0\n");  // the new person
    EXPECT_EQ(runHelper("rows '" + folder + "'"), expected) << "version " << c.version;
    EXPECT_EQ(runHelper("fingerprint '" + folder + "'"), runHelper("fingerprint '" + fresh + "'"));
    bool oldFileGone = access((oldBackup + "/PhotoFaces.000001.krmeta").c_str(), F_OK) != 0;
    EXPECT_EQ(oldFileGone, c.version <= 107);
}

INSTANTIATE_TEST_SUITE_P(Versions, FaceMigrationTest,
                         ::testing::Values(MigrationCase{100, ""}, MigrationCase{100, "initial"},
                                           MigrationCase{102, ""}, MigrationCase{103, ""}, MigrationCase{104, ""},
                                           MigrationCase{105, ""}, MigrationCase{107, ""}, MigrationCase{108, ""}),
                         [](const auto &info) {
                             return std::to_string(info.param.version) + (info.param.extra[0] ? "_initial" : "");
                         });

TEST_F(FaceSchemaTest, TooOldOrUnversionedFilesAreResetWithTheirBlobRows)
{
    for (const char *variant : {"missing-table", "99"}) {
        std::string folder = folderOf(mFolder, variant);
        runHelper("make 108 '" + folder + "' 00");
        editFaceDB(folder, std::string(variant) == "99" ? "update schema_version set version = 99"
                                                         : "drop table schema_version");

        FakeFaceLibrary library(NSString::stringWithUTF8String(folder.c_str()), {3});
        auto store = openStore(library, folder);
        ASSERT_TRUE(store->isOpen()) << variant;
        EXPECT_TRUE(store->wasCreated());
        EXPECT_EQ(store->createNewFaceKey(), 1);
        store = nullptr;
        std::string rows = runHelper("rows '" + folder + "'");
        // Keys restart, so old attributes and recognition data must not stay behind.
        EXPECT_EQ(rows, "face_name 1 None None 0 None 0 1 999999 0\nupgrade_detect 3 0\nversion [(109,)]\n") << variant;
    }
}

// Faces beside an empty version table, and a newer version: the files stay
// byte for byte; only the newer one opens.
TEST_F(FaceSchemaTest, FilesItCannotOwnAreLeftByteForByte)
{
    struct Case {
        const char *make, *sql;
        bool opens;
    } cases[] = {{"make 108", "delete from schema_version", false},
                 {"golden-make", "insert into schema_version values (110)", true}};
    for (const auto &c : cases) {
        std::string folder = folderOf(mFolder, c.opens ? "newer" : "unversioned");
        runHelper(std::string(c.make) + " '" + folder + "'" + (c.opens ? "" : " 00"));
        editFaceDB(folder, c.sql);
        FileSnapshot before(folder);
        FakeFaceLibrary library(NSString::stringWithUTF8String(folder.c_str()), {1});
        auto store = openStore(library, folder);
        EXPECT_EQ(store->isOpen(), c.opens) << c.sql;
        EXPECT_FALSE(store->wasCreated());
        store = nullptr;
        EXPECT_TRUE(before == FileSnapshot(folder)) << c.sql;
    }
}

// Files that cannot be read cleanly stay as they are, the store stays closed,
// and the next creation converts once the obstacle is gone.
TEST_F(FaceSchemaTest, UnreadableFilesAreNeverDestroyed)
{
    std::string folder = folderOf(mFolder, "library");
    FakeFaceLibrary library(NSString::stringWithUTF8String(folder.c_str()), {1, 2});
    auto expectUntouched = [&](const char *what) {
        FileSnapshot before(folder);
        EXPECT_FALSE(openStore(library, folder)->isOpen()) << what;
        EXPECT_TRUE(before == FileSnapshot(folder)) << what;
    };

    runHelper("make 100 '" + folder + "' 00");
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/face.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    expectUntouched("exclusive lock held elsewhere");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    std::rename((folder + "/face_blob.db").c_str(), (folder + "/saved").c_str());
    mkdir((folder + "/face_blob.db").c_str(), 0755);
    expectUntouched("a folder as blob file");
    rmdir((folder + "/face_blob.db").c_str());

    std::ofstream((folder + "/face_blob.db").c_str()) << std::string(4096, 'x');
    expectUntouched("random bytes as blob file");
    std::rename((folder + "/saved").c_str(), (folder + "/face_blob.db").c_str());

    std::rename((folder + "/face.db").c_str(), (folder + "/saved").c_str());
    std::ofstream((folder + "/face.db").c_str()) << std::string(8192, '\x5a');
    expectUntouched("random bytes as face.db");
    std::rename((folder + "/saved").c_str(), (folder + "/face.db").c_str());

    EXPECT_TRUE(openStore(library, folder)->isOpen());
    EXPECT_EQ(sqlInteger(folder, "select version from schema_version"), 109);
    EXPECT_EQ(sqlInteger(folder, "select count(*) from detected_face"), 3);
}

// Killed before any statement or commit of a conversion, the file is found at
// its old version or at the new one, never between.
TEST_F(FaceSchemaTest, KilledConversionLeavesTheOldOrTheNewVersion)
{
    const char *self = "/proc/self/exe";
    int finishedAt = 0;
    for (int step = 1; step < 80 && !finishedAt; ++step) {
        std::string folder = folderOf(mFolder, ("kill" + std::to_string(step)).c_str());
        runHelper("make 100 '" + folder + "' 00");
        std::string folderVar = "KR_FACE_KILL_FOLDER=" + folder, killVar = "KR_KILL_AT=" + std::to_string(step),
                    rootVar = "KR_DEFAULTS_ROOT=" + (mFolder / "Preferences");
        std::vector<char *> env = {folderVar.data(), killVar.data(), rootVar.data(), nullptr};
        char filter[] = "--gtest_filter=FaceKillHelper.*";
        char *argv[] = {const_cast<char *>(self), filter, nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, self, &quiet, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (!WIFSIGNALED(status))
            finishedAt = step;
        int64_t version = sqlInteger(folder, "select version from schema_version");
        ASSERT_TRUE(version == 100 || version == 109) << "step " << step << " version " << version;
        ASSERT_EQ(sqlInteger(folder, "select count(*) from detected_face"), 3) << "step " << step;
    }
    EXPECT_GT(finishedAt, 5);  // the conversion has steps, and it ran to its end
}

TEST(FaceKillHelper, ConvertInChild)
{
    const char *folder = getenv("KR_FACE_KILL_FOLDER");
    if (!folder)
        GTEST_SKIP() << "runs only as the child of KilledConversionLeavesTheOldOrTheNewVersion";
    FakeFaceLibrary library(NSString::stringWithUTF8String(folder), {1, 2});
    FaceDetectorOptions options;
    options.startDetectOnUpgrade = false;
    options.startWorkQueues = false;
    auto store = NewFaceDetector::detectorWithLibrary(&library, NSString::stringWithUTF8String(folder), options);
    EXPECT_TRUE(store->isOpen());
}
