// The main library, as the album layer asks the program for it: the library
// of the front library window. The main library alone gets the last-import
// album; the upgrade's library, which has no window, gets none.
#include "LibraryWindowInstall.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"

namespace {

using app_test::LibraryWindowInstallTest;

class MainLibraryInstallTest : public LibraryWindowInstallTest {
protected:
    void theWindowsLibraryIsTheMainOne();
};

// The names of the last-import album as plistlib reads the upgrade's album
// export file.
const char *kLastImportInExport =
    "LC_ALL=C.UTF-8 python3 -c \"import plistlib,sys\n"
    "d = plistlib.load(open(sys.argv[1] + '/AlbumData.xml', 'rb'))\n"
    "print([a.get('AlbumName') for a in d.get('List of Albums', []) if a.get('AlbumId') == 999001])\" ";

TEST_F(MainLibraryInstallTest, TheWindowsLibraryIsTheMainOneAndGetsTheLastImportAlbum)
{
    app_test::expectInChildProcess([&] { theWindowsLibraryIsTheMainOne(); });
}

void MainLibraryInstallTest::theWindowsLibraryIsTheMainOne()
{
    app_test::ClosedAtTheEnd closed{this};
    // The upgrade ran without a window: its library has no last-import album.
    const std::string root = mHome + "/Main Library";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibrary(root, 3, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    EXPECT_EQ(app_test::readerOutput(kLastImportInExport + ("'" + root + "'")), "[]\n");

    ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(root));
    EXPECT_EQ(AlbumApp().archiveDocument(), mDocument.get());
    auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
    ASSERT_NE(mgr, nullptr);
    Album *lastImport = mgr->lastImportAlbum();
    ASSERT_NE(lastImport, nullptr);
    EXPECT_EQ(lastImport->key(), 999001u);
    EXPECT_EQ(lastImport->group(), 0x2u);
    EXPECT_EQ(lastImport->name()->UTF8String(), "Last Import");

    EXPECT_EQ(rows("SELECT name FROM SqAlbum WHERE primaryKey = 999001"), "Last Import\n");
}

}  // namespace
