// krtool's print-project commands keep the theme catalogue's "ThemeCache" in
// the library they work on: with the preferences naming another library,
// the cache is written in the opened one and read from there, and the
// other library's file stays as it was.
#include "TwentyPhotoLibrary.h"

#include "Upgrade/ArchiveDocument.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace app_test;

namespace {

std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class KrtoolThemeCacheTest : public TwentyPhotoLibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TwentyPhotoLibraryTest::SetUp());
        mOther = mHome + "/Other Library";
        std::filesystem::create_directories(mOther);
        ArchiveDocument::setDefaultRootPath(NSSTR(mOther));
        std::filesystem::remove(mRoot + "/ThemeCache");
    }
    void makeProject()
    {
        const ToolRun made = run({"new-project", mRoot, "Twenty", "Classic-Hardcover"});
        ASSERT_EQ(made.status, 0) << made.output;
    }
    std::string mOther;
};

// A stale file in the preferences' library is neither read nor replaced;
// the scan's cache goes into the opened library.
TEST_F(KrtoolThemeCacheTest, TheCacheIsWrittenInTheOpenedLibrary)
{
    writeBytes(mOther + "/ThemeCache", "stale");
    ASSERT_NO_FATAL_FAILURE(makeProject());
    EXPECT_TRUE(readBytes(mOther + "/ThemeCache") == "stale") << "the other library's file was replaced";
    const std::string written = readBytes(mRoot + "/ThemeCache");
    EXPECT_GT(written.size(), 100u);
    EXPECT_NE(written.find("CBCCollections"), std::string::npos);
}

// A valid cache in the preferences' library does not stand in for the
// opened library's own: the opened library's unreadable file is read,
// found wanting and replaced by the scan's cache; the other's stays.
TEST_F(KrtoolThemeCacheTest, TheCacheIsReadFromTheOpenedLibrary)
{
    ASSERT_NO_FATAL_FAILURE(makeProject());
    const std::string valid = readBytes(mRoot + "/ThemeCache");
    ASSERT_GT(valid.size(), 100u);
    writeBytes(mOther + "/ThemeCache", valid);
    writeBytes(mRoot + "/ThemeCache", "unreadable");
    ASSERT_NO_FATAL_FAILURE(makeProject());
    EXPECT_TRUE(readBytes(mOther + "/ThemeCache") == valid) << "the other library's file was replaced";
        EXPECT_NE(readBytes(mRoot + "/ThemeCache").find("CBCCollections"), std::string::npos);
}

}  // namespace
