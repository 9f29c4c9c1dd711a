// File Manager wrappers on POSIX: the metadata-only folder delete, forks
// (the resource fork in an extended attribute), asynchronous reads.
#include "support/FileManager.h"
#include "support/FileLocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

struct FileManagerTest : ::testing::Test {
    char folder[64] = "/tmp/kr-fm-XXXXXX";
    std::string root;
    void SetUp() override {
        ASSERT_TRUE(mkdtemp(folder));
        root = folder;
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
    std::string make(const std::string &name, const std::string &content) {
        std::string path = root + "/" + name;
        std::ofstream(path) << content;
        return path;
    }
    FSRef ref(const std::string &path) {
        FSRef r;
        EXPECT_EQ(FSRefMakePath(path.c_str(), &r), 0) << path;
        return r;
    }
};

TEST_F(FileManagerTest, FolderWithOnlyMetadataIsDeleted) {
    ASSERT_EQ(mkdir((root + "/meta").c_str(), 0700), 0);
    make("meta/.DS_Store", "x");
    make("meta/Icon\r", "y");
    FSRef meta = ref(root + "/meta");
    EXPECT_EQ(FSDeleteObjectRemovingFolderMetadata(&meta), 0);
    EXPECT_NE(access((root + "/meta").c_str(), F_OK), 0);

    ASSERT_EQ(mkdir((root + "/kept").c_str(), 0700), 0);
    make("kept/.DS_Store", "x");
    make("kept/photo.jpg", "p");
    FSRef kept = ref(root + "/kept");
    EXPECT_NE(FSDeleteObjectRemovingFolderMetadata(&kept), 0);
    EXPECT_EQ(access((root + "/kept/.DS_Store").c_str(), F_OK), 0);
    EXPECT_EQ(access((root + "/kept/photo.jpg").c_str(), F_OK), 0);
}

TEST_F(FileManagerTest, InfoOfTheVolumeRootAndAFile) {
    FSRef slash = ref("/");
    CatalogFileInfo info;
    ASSERT_EQ(FSRefGetFileInfo(&slash, &info, nullptr), 0);
    EXPECT_TRUE(info.isFolder);
    EXPECT_TRUE(info.isVolumeRoot);
    FSRef file = ref(make("a.txt", "hello"));
    std::string name;
    ASSERT_EQ(FSRefGetFileInfo(&file, &info, &name), 0);
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.dataLength, 5u);
    EXPECT_EQ(name, "a.txt");
    const uint16_t child[] = {'a', '.', 't', 'x', 't'};
    FSRef made;
    FSRef dir = ref(root);
    EXPECT_EQ(FSRefMakeChild(&dir, child, 5, &made, nullptr), 0);
    EXPECT_EQ(made.inode, file.inode);
    EXPECT_EQ(FSRefMakeChild(&file, child, 5, &made, nullptr), -50);  // parent is no folder
}

TEST_F(FileManagerTest, ForkKindsAndTheResourceFork) {
    FSRef file = ref(make("r.bin", "data"));
    int16_t refNum = 7;
    EXPECT_EQ(ForkOpen(&file, FourCC("abcd"), kForkRead, &refNum), -50);
    EXPECT_EQ(refNum, 0);
    EXPECT_EQ(ForkOpen(&file, kResourceForkKind, kForkRead, &refNum), kNoForkErr);
    bool xattrs = setxattr(file.path.c_str(), "user.kr-probe", "1", 1, 0) == 0;
    ASSERT_EQ(ForkOpen(&file, kResourceForkKind, kForkReadWrite, &refNum), 0);
    uint32_t actual = 0;
    OSStatus written = ForkWrite(refNum, "\x00\x00\x01\x00", 4, &actual);
    ForkClose(refNum);
    if (!xattrs) {
        EXPECT_NE(written, 0);  // the file system refuses: a clear error
        return;
    }
    ASSERT_EQ(written, 0);
    ASSERT_EQ(ForkOpen(&file, kResourceForkKind, kForkRead, &refNum), 0);
    uint64_t size = 0;
    EXPECT_EQ(ForkGetSize(refNum, &size), 0);
    EXPECT_EQ(size, 4u);
    char buffer[8];
    EXPECT_EQ(ForkRead(refNum, buffer, 8, &actual), -39);
    EXPECT_EQ(actual, 4u);
    ForkClose(refNum);
    std::ifstream in(file.path);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(data, "data");  // the data fork is untouched
}

TEST_F(FileManagerTest, AsyncReadCallsBack) {
    FSRef file = ref(make("d.bin", "0123456789"));
    int16_t refNum = 0;
    ASSERT_EQ(ForkOpen(&file, kDataForkKind, kForkRead, &refNum), 0);
    ASSERT_EQ(ForkSetPosition(refNum, 4), 0);
    struct Seen {
        std::atomic<bool> done{false};
        ForkCompletionResult result{};
    } seen;
    char buffer[16] = {};
    ForkParamBlock block;
    ASSERT_EQ(ForkReadAsync(refNum, buffer, 16, &block,
                            [](const ForkCompletionResult *r, void *user) {
                                auto *s = static_cast<Seen *>(user);
                                s->result = *r;
                                s->done = true;
                            },
                            &seen, true),
              0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!seen.done && std::chrono::steady_clock::now() < deadline) usleep(1000);
    ASSERT_TRUE(seen.done);
    EXPECT_EQ(seen.result.result, -39);
    EXPECT_EQ(seen.result.actualCount, 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(ForkClose(refNum), 0);
    EXPECT_EQ(ForkClose(0), 0);
    EXPECT_EQ(VolumeFlushForRef(&file), 0);
}

// Locator files and symbolic links both stand for aliases; a chain of
// locators that loops resolves to nothing, and a folder is its own target.
TEST_F(FileManagerTest, AliasesResolveThroughLocatorsAndLinks) {
    std::string target = make("photo.jpg", "p");
    ASSERT_TRUE(FileLocatorWriteFile(root + "/alias", target));
    ASSERT_EQ(symlink((root + "/alias").c_str(), (root + "/link").c_str()), 0);
    for (const char *name : {"/alias", "/link"}) {
        FSRef alias = ref(root + name), resolved;
        bool folder = true;
        ASSERT_EQ(FSRefResolveAlias(&alias, &resolved, false, &folder), 0) << name;
        EXPECT_EQ(resolved.inode, ref(target).inode);
        EXPECT_FALSE(folder);
    }
    FileLocator locator;  // a new alias is a locator
    FSRef targetRef = ref(target);
    ASSERT_EQ(SafeFSNewAlias(nullptr, &targetRef, &locator), 0);
    EXPECT_EQ(locator.inode, targetRef.inode);
    EXPECT_EQ(locator.path, target);
    FSRef gone{root + "/gone", 0, 0};
    EXPECT_EQ(SafeFSNewAlias(nullptr, &gone, &locator), kFileNotFoundErr);

    FSRef dir = ref(root), same;
    bool folder = false;
    ASSERT_EQ(FSRefResolveAlias(&dir, &same, false, &folder), 0);
    EXPECT_EQ(same.path, root);
    EXPECT_TRUE(folder);

    // a -> b -> a: the locator of b is written before a is made into a locator of b.
    make("a", "x");
    ASSERT_TRUE(FileLocatorWriteFile(root + "/b", root + "/a"));
    ASSERT_TRUE(FileLocatorWriteFile(root + "/a", root + "/b"));
    FSRef loop = ref(root + "/a"), out;
    EXPECT_EQ(FSRefResolveAlias(&loop, &out, false, nullptr), kFileNotFoundErr);
}

// Classic file records: Mac OS Roman names (bytes from python3's mac_roman
// codec), ":" of a file name shown as "/", and the way back by folder id.
TEST_F(FileManagerTest, ClassicRecordsRoundTrip) {
    struct Case {
        const char *file;
        std::string classic;  // the Str63 bytes after the length; empty: no record
    } cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"\xc3\x89t\xc3\xa9.jpg", "\x83t\x8e.jpg"},
        {"a:b", "a/b"},
        {"\xe6\x97\xa5.jpg", ""},    // no Mac OS Roman form
        {"", ""},                      // 64 bytes: too long
    };
    std::string longName(64, 'n');
    struct stat folder;
    ASSERT_EQ(stat(root.c_str(), &folder), 0);
    for (const Case &c : cases) {
        std::string name = *c.file ? c.file : longName;
        FSRef file = ref(make(name, "x")), back;
        FSSpec spec;
        std::memset(&spec, 0xff, sizeof spec);
        FSSpec *made = FSRefToFSSpec(&file, &spec);
        if (c.classic.empty()) {
            EXPECT_EQ(made, nullptr) << name;
            EXPECT_EQ(int32_t(spec.parID), 0);  // zeroed first
            continue;
        }
        ASSERT_EQ(made, &spec) << name;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(spec.name + 1), spec.name[0]), c.classic);
        EXPECT_EQ(int32_t(spec.parID), int32_t(uint32_t(folder.st_ino)));
        EXPECT_EQ(int16_t(spec.vRefNum), FSRefGetVolume(&file));
        ASSERT_EQ(FSSpecToFSRef(&spec, &back), &back) << name;
        EXPECT_EQ(back.inode, file.inode);
    }
    FSRef slash = ref("/"), back;
    FSSpec spec;
    ASSERT_TRUE(FSRefToFSSpec(&slash, &spec));
    EXPECT_EQ(int32_t(spec.parID), 1);
    EXPECT_EQ(spec.name[0], 0);
    ASSERT_TRUE(FSSpecToFSRef(&spec, &back));
    EXPECT_EQ(back.path, "/");
    spec.parID = 12345;  // a folder this process never named
    EXPECT_EQ(FSSpecToFSRef(&spec, &back), nullptr);
    EXPECT_EQ(FSSpecToFSRef(nullptr, &back), nullptr);
}

}  // namespace
