// A hostile library: an older library from the builder with links planted
// into it that point at a sibling folder. Converting and committing it must
// leave everything outside the library as it was (compared by a snapshot of
// the sibling folder) and still upgrade the library.
#include "Backup/LibraryCommit.h"
#include "app/AppServices.h"
#include "platform/Foundation/KRFileSystem.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RoadLibraries.h"
#include "tests/fixtures/SqliteReader.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace app_test;
namespace stdfs = std::filesystem;

class HostileLibraryTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        KRInstallAppServices();
        mDriver = makeRef<AppController>();
        mWindow->setAppController(mDriver.get());
        mWindow->configurePrepareState(nullptr);
        mRoot = mHome + "/Hostile Library";
        mOutside = mHome + "/Outside";
        std::string error;
        ASSERT_TRUE(oldlib::makeOldLibrary(mRoot, 3, 6, &error)) << error;
        // What the planted links lead to: photos, and empty files that an
        // automatic-import pass deletes where they lie in the library.
        for (const char *folder : {"auto", "originals"}) {
            const std::string dir = mOutside + "/" + folder;
            stdfs::create_directories(dir);
            ASSERT_TRUE(oldlib::writeTinyJPEG(dir + "/photo.jpg", 120, 40, 40));
            std::ofstream(dir + "/empty.txt");
        }
    }

    // A link named `name` in the library (whatever stood there goes) to the
    // sibling folder `target`.
    void plantLink(const std::string &name, const std::string &target)
    {
        const stdfs::path at = mRoot + "/" + name;
        stdfs::remove_all(at);
        stdfs::create_directories(at.parent_path());
        stdfs::create_directory_symlink(mOutside + "/" + target, at);
    }

    void expectOutsideUntouchedAfterUpgrade()
    {
        const auto before = road_test::tree(mOutside);
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(AppTest::upgrade(mDriver.get(), mRoot));
        EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
        EXPECT_EQ(road_test::tree(mOutside), before);
        EXPECT_TRUE(stdfs::exists(mRoot + "/" + LibraryCommit::kMainDatabaseName));
        EXPECT_FALSE(stdfs::exists(mRoot + "/" + LibraryCommit::kTempFolderName));
    }

    Ref<AppController> mDriver;
    std::string mRoot, mOutside;
};

TEST_F(HostileLibraryTest, LinkedAutoImportFolderIsNotEmptiedOrImported)
{
    plantLink("Auto Import", "auto");
    expectOutsideUntouchedAfterUpgrade();
    EXPECT_TRUE(stdfs::is_symlink(mRoot + "/Auto Import"));
}

TEST_F(HostileLibraryTest, LinkedFolderUnderOriginalsIsLeftAlone)
{
    plantLink("Originals/Linked", "originals");
    expectOutsideUntouchedAfterUpgrade();
    EXPECT_TRUE(stdfs::is_symlink(mRoot + "/Originals/Linked"));
}

// Every folder the road removes from the library may be swapped for a link
// to the sibling folder between the check that it is a folder and its
// opening; the first one is.
TEST_F(HostileLibraryTest, FolderSwappedForALinkWhileTheRoadRemovesIt)
{
    std::string swapped;
    kr::fs::testing::setBetweenCheckAndUse([&](int folder, const std::string &name) {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), buf, sizeof buf);
        const std::string path = n > 0 ? std::string(buf, size_t(n)) + "/" + name : std::string();
        if (!swapped.empty() || path.compare(0, mRoot.size() + 1, mRoot + "/") != 0)
            return;
        swapped = path;
        stdfs::rename(path, mHome + "/away");
        stdfs::create_directory_symlink(mOutside + "/originals", path);
    });
    expectOutsideUntouchedAfterUpgrade();
    kr::fs::testing::setBetweenCheckAndUse({});
    EXPECT_FALSE(swapped.empty()) << "no folder of the library was removed";
}

// Links named like the thumbnail caches: one to a file outside, one to a
// file outside that does not exist yet, and the older small-thumbnail cache
// that the upgrade removes as a link to a file outside.
void plantCacheLinks(const std::string &root, const std::string &outside)
{
    std::ofstream(outside + "/cache.data") << "a file outside the library";
    std::ofstream(outside + "/old32.data") << "another file outside the library";
    stdfs::remove(root + "/Thumb32Segment.data");
    stdfs::create_symlink(outside + "/cache.data", root + "/ThumbJPGSegment.data");
    stdfs::create_symlink(outside + "/not-yet.data", root + "/Thumb64Segment.data");
    stdfs::create_symlink(outside + "/old32.data", root + "/Thumb32Segment.data");
}

TEST_F(HostileLibraryTest, EveryPlantedLinkAtOnce)
{
    plantLink("Auto Import", "auto");
    plantLink("Originals/Linked", "originals");
    plantCacheLinks(mRoot, mOutside);
    expectOutsideUntouchedAfterUpgrade();
    EXPECT_FALSE(stdfs::exists(mOutside + "/not-yet.data"));
    // The caches in the library are files of their own now.
    for (const char *name : {"ThumbJPGSegment.data", "Thumb64Segment.data"})
        EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(mRoot + "/" + name))) << name;
}

// A library of the independent writer whose book album names its page
// thumbnail cache "..": the name is refused, nothing of the library's
// "Caches" folder, the library or its sibling changes but what the upgrade
// writes.
TEST_F(HostileLibraryTest, BookCacheNamedToLeaveTheCachesFolder)
{
    stdfs::remove_all(mRoot);
    const std::string command = "TZ=UTC LC_ALL=C python3 '" + std::string(KR_SOURCE_DIR) +
                                "/tests/fixtures/pyoldlib/make_old_library.py' '" + mRoot +
                                "' --generation 3 --dbvs 101 --shape hostile-names --manifest '" + mHome +
                                "/manifest.json' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    stdfs::create_directories(mRoot + "/Caches/kept");
    std::ofstream(mRoot + "/Caches/kept/page.data") << "a cache of another album";
    plantCacheLinks(mRoot, mOutside);
    const auto caches = road_test::tree(mRoot + "/Caches");
    expectOutsideUntouchedAfterUpgrade();
    EXPECT_EQ(road_test::tree(mRoot + "/Caches"), caches);
    EXPECT_TRUE(stdfs::exists(mRoot + "/2007"));
    // The book album is kept, without the refused name.
    EXPECT_EQ(kr_test::queryFileTexts(mRoot + "/KestroMain.db", "SELECT count(*) FROM SqBookAlbum"),
              std::vector<std::string>{"2"});  // the book and the print album
    EXPECT_EQ(kr_test::queryFileTexts(mRoot + "/KestroAux.db",
                                      "SELECT count(*) FROM SqBookAlbumOffline WHERE cacheFileName IS NOT NULL"),
              std::vector<std::string>{"0"});
}

}  // namespace
