// The whole road on libraries written by the old-library builder: the driver
// with the program's services reads, converts and commits the library.
#include "app/AppServices.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <filesystem>

namespace {

using namespace app_test;

std::string run(const std::string &command) { return upgrade_test::commandOutput(command); }

class UpgradeRoadTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        KRInstallAppServices();
        mDriver = makeRef<AppController>();
        mWindow->setAppController(mDriver.get());
        mWindow->configurePrepareState(nullptr);
    }
    bool upgrade(const std::string &root) { return AppTest::upgrade(mDriver.get(), root); }
    Ref<AppController> mDriver;
};

TEST_F(UpgradeRoadTest, GenerationThreeLibraryIsConvertedAndCommitted)
{
    const std::string root = mHome + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(root, 3, 12, &error)) << error;
    EXPECT_TRUE(upgrade(root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_TRUE(std::filesystem::exists(root + "/KestroMain.db"));
    EXPECT_TRUE(std::filesystem::exists(root + "/KestroAux.db"));
    EXPECT_FALSE(std::filesystem::exists(root + "/upgrade temp"));
    EXPECT_EQ(bytesOf(root + "/Contents/PkgInfo"), "KrlbKzto");
    EXPECT_EQ(bytesOf(root + "/Catalog6.kestro"), std::string("dbVS\0\0\0\x04\0\0\0\x96", 12));
    // The metadata backup: one file per photo and a complete status.
    size_t photoFiles = 0;
    for (auto &e : std::filesystem::recursive_directory_iterator(root + "/Metadata Backup/Photos"))
        photoFiles += e.is_regular_file();
    EXPECT_EQ(photoFiles, 12u);
    EXPECT_NE(bytesOf(root + "/Metadata Backup/BackupStatus.krmeta").find("Initial metadata backup is complete."),
              std::string::npos);
    EXPECT_EQ(bytesOf(root + "/KestroLock.data"), " ");  // the launch ended well
    // The photos and events, read with SQLite itself.
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select count(*) from SqPhotoInfo'"), "12\n");
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select count(*) from SqEvent'"), "2\n");
    // The old library's albums (the builder puts odd photos in "Favourites",
    // even ones in "Holiday") in the database and in a fresh album export
    // file, read with python3's plist reader (the library album's own order
    // is not judged here).
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' \"select a.name, count(*) from SqAlbum a join "
                  "AlbumsPhotosJoin j on j.sqAlbum = a.primaryKey where a.albumGroup = 8192 group by a.name\""),
              "Favourites|6\nHoliday|6\n");
    EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"import plistlib,sys; d = plistlib.load(open(sys.argv[1], 'rb'));"
                  " keys = lambda a: sorted(a['KeyList'], key=int) if a['AlbumName'] == 'Photos' else a['KeyList'];"
                  " print(';'.join(a['AlbumName'] + ':' + ','.join(keys(a)) for a in d['List of Albums']))\" '" +
                  root + "/AlbumData.xml'"),
              "Photos:1,2,3,4,5,6,7,8,9,10,11,12;Flagged:;Favourites:1,3,5,7,9,11;Holiday:2,4,6,8,10,12\n");
    Ref<NSString> written = NSUserDefaults::standardUserDefaults()->stringForKey("RootDirectory"_ns);
    EXPECT_TRUE(written && written->isEqualToString(NSSTR(root)));

    // A second run finds the library current and changes nothing.
    const auto before = std::filesystem::last_write_time(root + "/KestroMain.db");
    auto again = makeRef<AppController>();
    mWindow->setAppController(again.get());
    gUpgradeLibraryRoot = NSSTR(root);
    EXPECT_FALSE(again->upgradeLibrary());
    EXPECT_EQ(again->exitStatus(), AppController::kExitAlreadyCurrent);
    EXPECT_EQ(std::filesystem::last_write_time(root + "/KestroMain.db"), before);
}

}  // namespace
