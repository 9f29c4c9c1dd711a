// Files an older library leaves waiting come in on the road: the photos
// recovered from its import folder (the user answers "Yes") and those of its
// automatic-import folder, once the committed library is whole.
#include "tests/Import/ImportTestSupport.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace app_test;
namespace fs = std::filesystem;

class ImportRoadTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mWindow->configurePrepareState(nullptr);
        root = mHome + "/Sample Library";
        std::string error;
        ASSERT_TRUE(oldlib::makeOldLibrary(root, 3, 6, &error)) << error;
    }
    void putJPEG(const std::string &rel, size_t keep = 0)
    {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        ASSERT_TRUE(oldlib::writeTinyJPEG(root + "/" + rel, 10, 200, 30));
        if (keep)
            fs::resize_file(root + "/" + rel, keep);
    }
    std::string sql(const std::string &query)
    {
        return upgrade_test::commandOutput("sqlite3 '" + root + "/KestroMain.db' '" + query + "'");
    }
    // The image files left anywhere below the recovered-photos folders.
    std::vector<std::string> recoveredFiles()
    {
        std::vector<std::string> left;
        for (const auto &e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().string().find("Recovered Photos") != std::string::npos)
                left.push_back(e.path().filename().string());
        return left;
    }
    // The photos of the album the recovered photos came into (the quotes
    // of the name close and reopen those of the shell).
    std::string inRecoveredAlbum()
    {
        return sql("select count(*) from AlbumsPhotosJoin j join SqAlbum a on j.sqAlbum = a.primaryKey "
                   "where a.name = '\\''Recovered Photos'\\''");
    }
    std::string root;
    import_test::RoomyDisk roomy;  // whatever the machine's disk holds
};

TEST_F(ImportRoadTest, RecoveredPhotosComeInAndTheirFolderGoes)
{
    putJPEG("Import/1/IMG_0101.jpg");
    putJPEG("Import/1/IMG_0102.jpg");
    putJPEG("Import/IMG_0103.jpg");
    EXPECT_TRUE(AppTest::upgrade(mDriver.get(), root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_EQ(sql("select count(*) from SqPhotoInfo"), "9\n");
    EXPECT_EQ(inRecoveredAlbum(), "3\n");
    EXPECT_EQ(recoveredFiles(), std::vector<std::string>{});
    if (fs::exists(root + "/Import")) {  // emptied; an empty sub-folder may stay
        for (const auto &e : fs::recursive_directory_iterator(root + "/Import"))
            EXPECT_FALSE(e.is_regular_file()) << e.path();
    }
}

TEST_F(ImportRoadTest, ADamagedRecoveredPhotoStaysInItsFolder)
{
    putJPEG("Import/IMG_0101.jpg");
    putJPEG("Import/IMG_0102.jpg");
    putJPEG("Import/IMG_0103.jpg", 200);
    EXPECT_TRUE(AppTest::upgrade(mDriver.get(), root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_EQ(sql("select count(*) from SqPhotoInfo"), "8\n");
    EXPECT_EQ(inRecoveredAlbum(), "2\n");
    EXPECT_EQ(recoveredFiles(), std::vector<std::string>{"IMG_0103.jpg"});
}

TEST_F(ImportRoadTest, AutoImportFileBecomesAPhotoInNoAlbum)
{
    putJPEG("Auto Import/a.jpg");
    EXPECT_TRUE(AppTest::upgrade(mDriver.get(), root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_EQ(sql("select count(*) from SqPhotoInfo"), "7\n");
    EXPECT_FALSE(fs::exists(root + "/Auto Import/a.jpg"));
    EXPECT_EQ(sql("select count(*) from SqAlbum where name = '\\''Recovered Photos'\\''"), "0\n");
    EXPECT_EQ(sql("select count(*) from AlbumsPhotosJoin j join SqAlbum a on j.sqAlbum = a.primaryKey "
                  "where a.albumGroup = 8192 and j.sqPhotoInfo = (select max(primaryKey) from SqPhotoInfo)"),
              "0\n");
}

}  // namespace
