// The descriptor-based file helpers: removal that never follows a folder
// swapped for a link, the check of an item's real parent folder, and moves
// that never replace and, across file systems, keep the source until its copy
// is found whole.
#include "platform/Foundation/KRFileSystem.h"
#include "tests/platform/Foundation/TempFolderTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace stdfs = std::filesystem;

void writeText(const std::string &path, const std::string &text)
{
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Relative path -> "D", "L <target>" or "F <bytes>".
std::map<std::string, std::string> snapshot(const std::string &root)
{
    std::map<std::string, std::string> out;
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
        const std::string rel = stdfs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            out[rel] = "L " + stdfs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "D";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            out[rel] = "F " + s.str();
        }
    }
    return out;
}

class KRFileSystemTest : public krtest::TempFolderTest {
protected:
    KRFileSystemTest() : TempFolderTest("krfs-") {}
    void TearDown() override
    {
        kr::fs::testing::setBetweenCheckAndUse({});
        TempFolderTest::TearDown();
    }
};

TEST_F(KRFileSystemTest, RemovalNeverFollowsAFolderSwappedForALink)
{
    writeText(path("lib/a/b/c.txt"), "library");
    writeText(path("lib/a/b/deep/d.txt"), "library");
    writeText(path("outside/keep.txt"), "keep");
    writeText(path("outside/sub/keep2.txt"), "keep too");
    const auto before = snapshot(path("outside"));
    int swaps = 0;
    kr::fs::testing::setBetweenCheckAndUse([&](int, const std::string &name) {
        if (name != "b")
            return;
        ++swaps;
        ASSERT_EQ(::rename(path("lib/a/b").c_str(), path("away").c_str()), 0);
        ASSERT_EQ(::symlink(path("outside").c_str(), path("lib/a/b").c_str()), 0);
    });
    kr::fs::Status status;
    EXPECT_TRUE(kr::fs::removeItem(path("lib"), &status)) << status.message;
    EXPECT_EQ(swaps, 1);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(path("lib"))));
    EXPECT_EQ(snapshot(path("outside")), before);
    EXPECT_TRUE(stdfs::exists(path("away/c.txt")));  // moved away before the removal reached it
}

TEST_F(KRFileSystemTest, RemovalRefusesNamesThatAreNotOneItem)
{
    writeText(path("lib/x"), "x");
    for (const std::string &p : {path("lib/.."), path("lib/."), std::string("/")}) {
        kr::fs::Status status;
        EXPECT_FALSE(kr::fs::removeItem(p, &status)) << p;
        EXPECT_EQ(status.errorCode, EINVAL) << p;
    }
    EXPECT_TRUE(stdfs::exists(path("lib/x")));
}

TEST_F(KRFileSystemTest, AnItemIsInsideByItsRealParentFolder)
{
    writeText(path("lib/sub/f"), "f");
    writeText(path("outside/f"), "f");
    stdfs::create_directory_symlink(path("outside"), path("lib/out"));
    stdfs::create_directory_symlink(path("lib/sub"), path("lib/inner"));
    struct Case {
        const char *path;
        bool inside;
    } cases[] = {
        {"lib/f", true},          {"lib/sub/f", true},       {"lib/inner/f", true},  // a link that stays inside
        {"lib/out", true},        // the link itself lies in the library
        {"lib/out/f", false},     {"lib/out/deeper/f", false}, {"outside/f", false},
        {"lib/..", false},        {"lib/sub/../../x", false},  {"lib/sub/.", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kr::fs::parentIsInside(path(c.path), path("lib")), c.inside) << c.path;
}

TEST_F(KRFileSystemTest, ARegularFileIsOneThatIsNoLink)
{
    writeText(path("f"), "f");
    stdfs::create_directory(path("folder"));
    stdfs::create_symlink(path("f"), path("link"));
    stdfs::create_directory_symlink(path("folder"), path("folderlink"));
    writeText(path("folder/inner"), "i");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    struct Case {
        const char *path;
        bool regular;
    } cases[] = {
        {"f", true},       {"link", false},  {"folder", false},          {"fifo", false},
        {"missing", false}, {"folder/inner", true}, {"folderlink/inner", true},  // links above the name are followed
        {"folder/..", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kr::fs::regularFileExists(path(c.path)), c.regular) << c.path;
}

TEST_F(KRFileSystemTest, MoveNeverReplacesAnExistingItem)
{
    writeText(path("from"), "new");
    writeText(path("to"), "old");
    kr::fs::Status status;
    EXPECT_FALSE(kr::fs::moveItem(path("from"), path("to"), &status));
    EXPECT_EQ(status.errorCode, EEXIST);
    EXPECT_EQ(snapshot(mDir), (std::map<std::string, std::string>{{"from", "F new"}, {"to", "F old"}}));
}

// The check of a copy before its source goes: each case writes a source and
// a copy that differs (or not) in one way.
TEST_F(KRFileSystemTest, CopyCheckFindsEveryDifferenceItLooksFor)
{
    const std::string big(1 << 20, 'x'), bigger(2 << 20, 'x');
    std::string bigOther = big, biggerOther = bigger;
    bigOther.back() = 'y';       // 1 MiB: bytes compared
    biggerOther.back() = 'y';    // above 1 MiB: only the size
    struct Case {
        const char *what;
        std::function<void(const std::string &, bool copy)> make;
        bool same;
    } cases[] = {
        {"equal files", [](const std::string &p, bool) { writeText(p, "abc"); }, true},
        {"a byte differs", [](const std::string &p, bool copy) { writeText(p, copy ? "abd" : "abc"); }, false},
        {"shorter", [](const std::string &p, bool copy) { writeText(p, copy ? "ab" : "abc"); }, false},
        {"1 MiB, last byte differs", [&](const std::string &p, bool copy) { writeText(p, copy ? bigOther : big); }, false},
        {"2 MiB, last byte differs", [&](const std::string &p, bool copy) { writeText(p, copy ? biggerOther : bigger); }, true},
        {"link targets differ",
         [](const std::string &p, bool copy) { stdfs::create_symlink(copy ? "b" : "a", p); }, false},
        {"file for a link", [](const std::string &p, bool copy) {
             if (copy) writeText(p, "a"); else stdfs::create_symlink("a", p);
         }, false},
        {"a name missing in a folder", [](const std::string &p, bool copy) {
             writeText(p + "/one", "1");
             if (!copy) writeText(p + "/two", "2");
         }, false},
        {"a file deeper differs", [](const std::string &p, bool copy) { writeText(p + "/sub/f", copy ? "2" : "1"); }, false},
        {"equal folders", [](const std::string &p, bool) { writeText(p + "/sub/f", "1"); }, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string a = path("a" + std::to_string(n)), b = path("b" + std::to_string(n++));
        c.make(a, false);
        c.make(b, true);
        EXPECT_EQ(kr::fs::sameContents(a, b), c.same) << c.what;
    }
}

TEST_F(KRFileSystemTest, MoveAcrossFileSystemsKeepsEverythingAndThenRemovesTheSource)
{
    std::string other;
    struct stat here, there;
    if (::stat("/dev/shm", &there) != 0 || ::stat(mDir.c_str(), &here) != 0 || here.st_dev == there.st_dev ||
        !kr::fs::makeTemporaryDirectory("/dev/shm", "krfs-", other))
        GTEST_SKIP() << "no second file system";
    writeText(path("tree/small.txt"), "small");
    writeText(path("tree/big.bin"), std::string(3 << 20, 'b'));
    stdfs::create_symlink("small.txt", path("tree/link"));
    const auto before = snapshot(path("tree"));
    kr::fs::Status status;
    EXPECT_TRUE(kr::fs::moveItem(path("tree"), other + "/tree", &status)) << status.message;
    EXPECT_EQ(snapshot(other + "/tree"), before);
    EXPECT_FALSE(stdfs::exists(path("tree")));
    kr::fs::removeItem(other);
}

}  // namespace
