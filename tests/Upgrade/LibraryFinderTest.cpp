// Generation test and library-root test of the library finder.
#include "Upgrade/LibraryFinder.h"

#include "tests/Backup/UpgradeTestSupport.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace upgrade_test;

namespace {

class LibraryFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
    }
    void TearDown() override
    {
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
    }
    int version(const std::string &path, bool requireRoot)
    {
        return LibraryFinder::libraryVersionAtRoot(NSSTR(path), requireRoot);
    }
    ScratchFolder mRoot;
};

TEST_F(LibraryFinderTest, HighestMarkerWins)
{
    struct Case {
        std::vector<std::string> markers;
        int generation;
        bool looksLikeLibrary;
    } cases[] = {
        {{}, 0, false},
        {{"Catalog.kestro"}, 1, true},
        {{"Catalog5.kestro"}, 2, true},
        {{"Catalog6.kestro", "Catalog.kestro"}, 3, true},
        {{"KestroMain.db"}, 4, true},
        {{"Database/Library.lndb", "Catalog5.kestro"}, 5, true},
        {{"Database/Library.lndb"}, 5, false},
        {{"Photos.kestro"}, 0, false},
    };
    for (const Case &c : cases) {
        ScratchFolder root;
        for (const std::string &m : c.markers)
            writeFile(root / m, "marker");
        SCOPED_TRACE(c.markers.empty() ? "(none)" : c.markers.front());
        EXPECT_EQ(version(root.path(), true), c.generation);
        EXPECT_EQ(LibraryFinder::looksLikeLibraryRoot(NSSTR(root.path()), true), c.looksLikeLibrary);
    }
}

TEST_F(LibraryFinderTest, MarkerFileItselfCountsOnlyWhenTheRootIsNotRequired)
{
    writeFile(mRoot / "Catalog5.kestro", "marker");
    EXPECT_EQ(version(mRoot / "Catalog5.kestro", false), 2);
    EXPECT_EQ(version(mRoot / "Catalog5.kestro", true), 0);
    EXPECT_TRUE(LibraryFinder::looksLikeLibraryRoot(NSSTR(mRoot / "Catalog5.kestro"), false));
    EXPECT_FALSE(LibraryFinder::looksLikeLibraryRoot(NSSTR(mRoot / "Catalog5.kestro"), true));
}

TEST_F(LibraryFinderTest, FolderMarkerMissingPathAndNilCountForNothing)
{
    ASSERT_EQ(::mkdir((mRoot / "Catalog6.kestro").c_str(), 0755), 0);
    EXPECT_EQ(version(mRoot.path(), true), 0);
    EXPECT_EQ(version(mRoot / "Catalog6.kestro", false), 0);
    EXPECT_EQ(version(mRoot / "missing", true), 0);
    EXPECT_EQ(version("", true), 0);
    EXPECT_EQ(LibraryFinder::libraryVersionAtRoot(nullptr, false), 0);
    EXPECT_FALSE(LibraryFinder::looksLikeLibraryRoot(nullptr, false));
}

}  // namespace
