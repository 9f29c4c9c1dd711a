// Path methods of NSString.
#include "platform/Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string text(const Ref<NSString> &s) { return kr::toStdString(s); }
Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s); }

struct ComponentCase {
    const char *path;
    const char *last;
    const char *extension;
    const char *withoutLast;
    const char *withoutExtension;
};

TEST(StringPathTest, ComponentsAndExtensions) {
    const ComponentCase cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch"},
        {"/tmp/lock/", "lock", "", "/tmp", "/tmp/lock"},
        {"/tmp/", "tmp", "", "/", "/tmp"},
        {"/tmp", "tmp", "", "/", "/tmp"},
        {"/", "/", "", "/", "/"},
        {"scratch.tiff", "scratch.tiff", "tiff", "", "scratch"},
        {"", "", "", "", ""},
        {"a//b.c.d", "b.c.d", "d", "a", "a/b.c"},
        {"/x/.profile", ".profile", "", "/x", "/x/.profile"},
        {"/x/name.", "name.", "", "/x", "/x/name."},
        {"/dir.app/file", "file", "", "/dir.app", "/dir.app/file"},
        {"Library.photolibrary/", "Library.photolibrary", "photolibrary", "", "Library"},
        {"http://a.test/x.jpg", "x.jpg", "jpg", "http:/a.test", "http:/a.test/x"},
        {"//x//y.z//", "y.z", "z", "/x", "/x/y"},
        {"a//", "a", "", "", "a"},
        {"///", "/", "", "/", "/"},
        {"x.jpg?a=b/c", "c", "", "x.jpg?a=b", "x.jpg?a=b/c"},
    };
    for (const ComponentCase &c : cases) {
        auto p = ns(c.path);
        EXPECT_EQ(text(p->lastPathComponent()), c.last) << c.path;
        EXPECT_EQ(text(p->pathExtension()), c.extension) << c.path;
        EXPECT_EQ(text(p->stringByDeletingLastPathComponent()), c.withoutLast) << c.path;
        EXPECT_EQ(text(p->stringByDeletingPathExtension()), c.withoutExtension) << c.path;
    }
}

TEST(StringPathTest, Appending) {
    struct Case {
        const char *base;
        const char *component;
        const char *expected;
    } cases[] = {
        {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/", "scratch.tiff", "/scratch.tiff"},
        {"", "scratch.tiff", "scratch.tiff"},
        {"/tmp", "/sub//x/", "/tmp/sub/x"},
        {"/tmp", "", "/tmp"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(ns(c.base)->stringByAppendingPathComponent(ns(c.component))), c.expected) << c.base;

    EXPECT_EQ(text("/tmp/scratch.old"_ns->stringByAppendingPathExtension("tiff"_ns)), "/tmp/scratch.old.tiff");
    EXPECT_EQ(text("/tmp/"_ns->stringByAppendingPathExtension("tiff"_ns)), "/tmp.tiff");
    EXPECT_EQ(text("scratch"_ns->stringByAppendingPathExtension("tiff"_ns)), "scratch.tiff");
    EXPECT_FALSE("scratch"_ns->stringByAppendingPathExtension("a/b"_ns));
    EXPECT_FALSE(""_ns->stringByAppendingPathExtension("tiff"_ns));
}

TEST(StringPathTest, ComponentListsRoundTrip) {
    auto parts = "/tmp/scratch.tiff"_ns->pathComponents();
    ASSERT_EQ(parts->count(), 3u);
    EXPECT_EQ(text(kr_cast<NSString>(parts->objectAtIndex(0))), "/");
    EXPECT_EQ(text(kr_cast<NSString>(parts->objectAtIndex(2))), "scratch.tiff");
    EXPECT_EQ(text(NSString::pathWithComponents(parts)), "/tmp/scratch.tiff");
    auto rel = "a/b/"_ns->pathComponents();
    ASSERT_EQ(rel->count(), 3u);
    EXPECT_EQ(text(kr_cast<NSString>(rel->objectAtIndex(2))), "/");
    EXPECT_EQ(""_ns->pathComponents()->count(), 0u);
    EXPECT_EQ(text(NSString::pathWithComponents(NSArray::arrayWithObjects("a"_ns, "b"_ns))), "a/b");
}

class TildeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *h = std::getenv("HOME");
        if (h) saved = h;
        hadHome = h != nullptr;
        setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override {
        if (hadHome) setenv("HOME", saved.c_str(), 1);
        else unsetenv("HOME");
    }
    std::string saved;
    bool hadHome = false;
};

TEST_F(TildeTest, ExpandsAbbreviatesAndStandardizes) {
    EXPECT_EQ(text("~"_ns->stringByExpandingTildeInPath()), "/home/tester");
    EXPECT_EQ(text("~/Pictures/"_ns->stringByExpandingTildeInPath()), "/home/tester/Pictures");
    EXPECT_EQ(text("/abs/~x"_ns->stringByExpandingTildeInPath()), "/abs/~x");
    EXPECT_EQ(text("~no_such_user_kr/x"_ns->stringByExpandingTildeInPath()), "~no_such_user_kr/x");
    EXPECT_EQ(text("/home/tester/Pictures"_ns->stringByAbbreviatingWithTildeInPath()), "~/Pictures");
    EXPECT_EQ(text("/home/testerX"_ns->stringByAbbreviatingWithTildeInPath()), "/home/testerX");

    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"~/a/./b/../c/", "/home/tester/a/c"},
        {"/a//b/./c", "/a/b/c"},
        {"/../x", "/x"},
        {"a/../../b", "../b"},
        {"./a/.", "a"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(text(ns(c.in)->stringByStandardizingPath()), c.out) << c.in;
    EXPECT_TRUE("~/x"_ns->isAbsolutePath());
    EXPECT_TRUE("/x"_ns->isAbsolutePath());
    EXPECT_FALSE("x/y"_ns->isAbsolutePath());
    EXPECT_FALSE(""_ns->isAbsolutePath());
}

// A fresh folder of this process, removed with its contents.
struct ScratchDir {
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "kr_path_links-XXXXXX";
        if (const char *made = mkdtemp(pattern.data())) path = made;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

TEST(StringPathTest, ResolvesSymbolicLinks) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string target = dir.path + "/real";
    std::string link = dir.path + "/link";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    char real[4096];
    ASSERT_TRUE(realpath(target.c_str(), real));
    EXPECT_EQ(text(ns(link + "/")->stringByResolvingSymlinksInPath()), real);
    EXPECT_EQ(text("/no/such/./path"_ns->stringByResolvingSymlinksInPath()), "/no/such/path");
}

}  // namespace
