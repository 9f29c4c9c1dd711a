// Files: attributes, atomic writes, temporary folders, recursive copy and
// remove, enumeration, links and the old handler-style calls.
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSFileManager.h"
#include "tests/platform/Foundation/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using krtest::ns;

class FileManagerTest : public krtest::TempFolderTest {
protected:
    FileManagerTest() : TempFolderTest("kr-fm-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        fm = NSFileManager::defaultManager();
    }
    void TearDown() override {
        ::chmod(mDir.c_str(), 0700);
        TempFolderTest::TearDown();
    }
    void write(const std::string &name, const std::string &text) {
        ASSERT_TRUE(kr::fs::writeFile(path(name), text.data(), text.size()));
    }
    std::string read(const std::string &name) {
        std::string text;
        kr::fs::readFile(path(name), text);
        return text;
    }
    std::vector<std::string> names(const std::string &folder) {
        std::vector<std::string> out;
        kr::fs::listDirectory(folder, out);
        return out;
    }

    Ref<NSFileManager> fm;
};

TEST_F(FileManagerTest, AttributesOfAKnownFile) {
    write("known.txt", "hello");
    ASSERT_EQ(::chmod(path("known.txt").c_str(), 0640), 0);
    auto when = NSDate::dateWithTimeIntervalSince1970(1234567890.5);
    ASSERT_TRUE(fm->setAttributes(NSDictionary::dictionaryWithObject(when, NSFileModificationDate), nsPath("known.txt")));

    Ref<NSError> error;
    auto attrs = fm->attributesOfItemAtPath(nsPath("known.txt"), &error);
    ASSERT_TRUE(attrs) << kr::toStdString(error ? error->description() : nullptr);
    struct stat st;
    ASSERT_EQ(::stat(path("known.txt").c_str(), &st), 0);
    EXPECT_EQ(fileSize(attrs), 5u);
    EXPECT_EQ(filePosixPermissions(attrs), 0640u);
    EXPECT_TRUE(fileType(attrs)->isEqualToString(NSFileTypeRegular));
    EXPECT_EQ(fileSystemFileNumber(attrs), st.st_ino);
    EXPECT_EQ(fileSystemNumber(attrs), st.st_dev);
    EXPECT_DOUBLE_EQ(fileModificationDate(attrs)->timeIntervalSince1970(), 1234567890.5);
    EXPECT_TRUE(fileOwnerAccountName(attrs)->isEqualToString(NSUserName()));
    if (auto born = fileCreationDate(attrs)) {  // only where the file system records it
        EXPECT_LE(born->timeIntervalSinceNow(), 1.0);
    }

    auto folder = fm->attributesOfItemAtPath(ns(mDir));
    EXPECT_TRUE(fileType(folder)->isEqualToString(NSFileTypeDirectory));
    EXPECT_FALSE(fm->attributesOfItemAtPath(nsPath("missing"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_TRUE(error->domain()->isEqualToString(NSPOSIXErrorDomain));
}

TEST_F(FileManagerTest, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaryFiles) {
    write("target", "old contents");
    ASSERT_EQ(::chmod(path("target").c_str(), 0600), 0);
    struct stat before;
    ::stat(path("target").c_str(), &before);
    std::string big(1 << 20, 'x');
    ASSERT_TRUE(KRWriteFileAtomically(nsPath("target"), NSData::dataWithBytes(big.data(), big.size())));
    EXPECT_EQ(read("target"), big);
    struct stat after;
    ::stat(path("target").c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file is renamed into place";
    EXPECT_EQ(after.st_mode & 07777, 0600u) << "a replaced file keeps its permissions";
    EXPECT_EQ(names(mDir), std::vector<std::string>{"target"});

    // A failed write leaves the old file whole and nothing else.
    Ref<NSError> error;
    EXPECT_FALSE(KRWriteFileAtomically(nsPath("no-such-folder/target"), NSData::data(), &error));
    EXPECT_TRUE(error);
    if (::geteuid() != 0) {  // permissions do not stop the superuser
        ASSERT_EQ(::chmod(mDir.c_str(), 0500), 0);
        EXPECT_FALSE(KRWriteFileAtomically(nsPath("target"), NSData::dataWithBytes("new", 3)));
        ::chmod(mDir.c_str(), 0700);
        EXPECT_EQ(read("target"), big);
    }
    EXPECT_EQ(names(mDir), std::vector<std::string>{"target"});
}

TEST_F(FileManagerTest, ReadersNeverSeeAPartlyWrittenFile) {
    // A second process keeps replacing the file with one of two large
    // contents; every read here must see one of them whole.
    const std::string first(256 * 1024, 'a'), second(384 * 1024, 'b');
    write("shared", first);
    pid_t writer = ::fork();
    if (writer == 0) {
        bool ok = true;
        for (int i = 0; i < 40; ++i) {
            const std::string &text = i % 2 ? first : second;
            ok = kr::fs::writeFileAtomically(path("shared"), text.data(), text.size()) && ok;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    int reads = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0 || reads < 10) {
        std::string seen = read("shared");
        ++reads;
        ASSERT_TRUE(seen == first || seen == second) << "read " << seen.size() << " bytes";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(names(mDir), std::vector<std::string>{"shared"});
}

TEST_F(FileManagerTest, PrivateTemporaryFoldersAreOwnerOnlyAndDistinct) {
    const char *saved = std::getenv("TMPDIR");
    std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", mDir.c_str(), 1);
    Ref<NSString> a = KRCreatePrivateTemporaryDirectory("work"_ns);
    Ref<NSString> b = KRCreatePrivateTemporaryDirectory("work"_ns);
    EXPECT_TRUE(NSTemporaryDirectory()->isEqualToString(ns(mDir)));
    if (saved) ::setenv("TMPDIR", savedValue.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isEqualToString(b));
    for (const auto &p : {a, b}) {
        EXPECT_TRUE(p->hasPrefix(ns(mDir + "/work.")));
        EXPECT_EQ(filePosixPermissions(fm->attributesOfItemAtPath(p)), 0700u);
    }
    EXPECT_FALSE(KRCreatePrivateTemporaryDirectory("../escape"_ns));
}

TEST_F(FileManagerTest, RecursiveCopyKeepsPermissionsDatesAndLinksThenRemoveTakesAll) {
    ASSERT_TRUE(fm->createDirectoryAtPath(nsPath("src/sub/deeper"), true, nullptr));
    write("src/a.txt", "alpha");
    write("src/sub/deeper/b.txt", "beta");
    ASSERT_EQ(::chmod(path("src/a.txt").c_str(), 0604), 0);
    ASSERT_TRUE(kr::fs::setModificationTime(path("src/sub/deeper/b.txt"), 1000000000.0));
    ASSERT_TRUE(fm->createSymbolicLinkAtPath(nsPath("src/link"), "a.txt"_ns));

    ASSERT_TRUE(fm->copyItemAtPath(nsPath("src"), nsPath("dst")));
    EXPECT_EQ(read("dst/a.txt"), "alpha");
    EXPECT_EQ(read("dst/sub/deeper/b.txt"), "beta");
    EXPECT_EQ(filePosixPermissions(fm->attributesOfItemAtPath(nsPath("dst/a.txt"))), 0604u);
    EXPECT_DOUBLE_EQ(fileModificationDate(fm->attributesOfItemAtPath(nsPath("dst/sub/deeper/b.txt")))->timeIntervalSince1970(),
                     1000000000.0);
    EXPECT_TRUE(fm->destinationOfSymbolicLinkAtPath(nsPath("dst/link"))->isEqualToString("a.txt"_ns));

    Ref<NSError> error;
    EXPECT_FALSE(fm->copyItemAtPath(nsPath("src"), nsPath("dst"), &error)) << "the destination exists";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EEXIST);
    EXPECT_FALSE(fm->copyItemAtPath(nsPath("src"), nsPath("src/sub/inside"))) << "a folder into itself";
    EXPECT_FALSE(fm->fileExistsAtPath(nsPath("src/sub/inside")));

    ASSERT_TRUE(fm->removeItemAtPath(nsPath("dst")));
    EXPECT_FALSE(fm->fileExistsAtPath(nsPath("dst")));
    EXPECT_TRUE(fm->fileExistsAtPath(nsPath("src/a.txt"))) << "removing a copied link leaves its target alone";
    EXPECT_FALSE(fm->removeItemAtPath(nsPath("dst")));
}

TEST_F(FileManagerTest, MoveRenamesAndRefusesToOverwrite) {
    write("one", "1");
    write("two", "2");
    EXPECT_FALSE(fm->moveItemAtPath(nsPath("one"), nsPath("two")));
    EXPECT_EQ(read("two"), "2");
    ASSERT_TRUE(fm->moveItemAtPath(nsPath("one"), nsPath("three")));
    EXPECT_FALSE(fm->fileExistsAtPath(nsPath("one")));
    EXPECT_EQ(read("three"), "1");
}

TEST_F(FileManagerTest, FoldersWithAndWithoutIntermediates) {
    bool isDir = false;
    EXPECT_FALSE(fm->createDirectoryAtPath(nsPath("x/y/z"), false, nullptr));
    EXPECT_TRUE(fm->createDirectoryAtPath(nsPath("x/y/z"), true, nullptr));
    EXPECT_TRUE(fm->fileExistsAtPath(nsPath("x/y/z"), &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_TRUE(fm->createDirectoryAtPath(nsPath("x/y/z"), true, nullptr)) << "an existing folder is fine with intermediates";
    EXPECT_FALSE(fm->createDirectoryAtPath(nsPath("x/y/z"), false, nullptr));
    write("file", "");
    EXPECT_FALSE(fm->createDirectoryAtPath(nsPath("file/below"), true, nullptr));
    EXPECT_FALSE(fm->createDirectoryAtPath(nsPath("file"), true, nullptr)) << "a file is not a folder";
}

TEST_F(FileManagerTest, EnumeratorWalksDepthFirstAndSkipsDescendents) {
    ASSERT_TRUE(fm->createDirectoryAtPath(nsPath("root/a/c"), true, nullptr));
    ASSERT_TRUE(fm->createDirectoryAtPath(nsPath("root/b"), true, nullptr));
    write("root/a/c/d.txt", "");
    write("root/a/e.txt", "");
    write("root/b/f.txt", "");
    write("root/g.txt", "");

    auto collect = [&](const char *skip) {
        std::vector<std::string> seen;
        auto e = fm->enumeratorAtPath(nsPath("root"));
        while (id p = e->nextObject()) {
            seen.push_back(kr::toStdString(kr_cast<NSString>(p)));
            if (skip && seen.back() == skip) e->skipDescendents();
        }
        return seen;
    };
    EXPECT_EQ(collect(nullptr), (std::vector<std::string>{"a", "a/c", "a/c/d.txt", "a/e.txt", "b", "b/f.txt", "g.txt"}));
    EXPECT_EQ(collect("a"), (std::vector<std::string>{"a", "b", "b/f.txt", "g.txt"}));
    EXPECT_EQ(fm->subpathsAtPath(nsPath("root"))->count(), 7u);
    auto listing = fm->contentsOfDirectoryAtPath(nsPath("root"));
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->count(), 3u);
    EXPECT_FALSE(fm->enumeratorAtPath(nsPath("root/g.txt")));
    EXPECT_FALSE(fm->contentsOfDirectoryAtPath(nsPath("nowhere")));
}

class ErrorCollector : public NSObject {
    KR_DECLARE_CLASS(ErrorCollector, NSObject)
public:
    id fileManager(const id &manager, const id &errorInfo) {
        errors.push_back(kr_cast<NSDictionary>(errorInfo));
        return NSNumber::numberWithBool(false);
    }
    std::vector<Ref<NSDictionary>> errors;
};
KR_DEFINE_CLASS(ErrorCollector, NSObject)
KR_METHODS(ErrorCollector) { cls.addMethod("fileManager:shouldProceedAfterError:", &ErrorCollector::fileManager); }

TEST_F(FileManagerTest, HandlerStyleCallsReportTheFirstError) {
    auto handler = makeRef<ErrorCollector>();
    write("here", "x");
    EXPECT_TRUE(fm->copyPath(nsPath("here"), nsPath("copy"), handler));
    EXPECT_TRUE(fm->movePath(nsPath("copy"), nsPath("moved"), handler));
    EXPECT_TRUE(fm->removeFileAtPath(nsPath("moved"), handler));
    EXPECT_TRUE(handler->errors.empty());

    EXPECT_FALSE(fm->removeFileAtPath(nsPath("moved"), handler));
    EXPECT_FALSE(fm->copyPath(nsPath("missing"), nsPath("copy"), handler));
    EXPECT_FALSE(fm->movePath(nsPath("here"), nsPath("here"), nullptr));  // no handler: just false
    ASSERT_EQ(handler->errors.size(), 2u);
    EXPECT_TRUE(kr_cast<NSString>(handler->errors[0]->objectForKey("Path"_ns))->isEqualToString(nsPath("moved")));
    EXPECT_TRUE(kr_cast<NSString>(handler->errors[1]->objectForKey("ToPath"_ns))->isEqualToString(nsPath("copy")));
}

// A handler that sees each item of a copy and answers every failure the same.
class CopyWatcher : public NSObject {
    KR_DECLARE_CLASS(CopyWatcher, NSObject)
public:
    id fileManager(const id &, const id &errorInfo) {
        failedPaths.push_back(kr::toStdString(kr_cast<NSString>(kr_cast<NSDictionary>(errorInfo)->objectForKey("Path"_ns))));
        return NSNumber::numberWithBool(goOn);
    }
    id willProcess(const id &, const id &path) {
        seen.push_back(kr::toStdString(kr_cast<NSString>(path)));
        return nullptr;
    }
    bool goOn = false;
    std::vector<std::string> seen, failedPaths;
};
KR_DEFINE_CLASS(CopyWatcher, NSObject)
KR_METHODS(CopyWatcher) {
    cls.addMethod("fileManager:shouldProceedAfterError:", &CopyWatcher::fileManager);
    cls.addMethod("fileManager:willProcessPath:", &CopyWatcher::willProcess);
}

// A copy of a folder holding a pipe (which no copy can make): the handler
// hears every item in order; answering YES leaves the pipe out and copies the
// rest (the answer is still false), answering NO undoes the copy.
TEST_F(FileManagerTest, AHandlersCopyGoesOnWithoutAFailedItemOnlyWhenTold) {
    ASSERT_TRUE(kr::fs::createDirectory(path("lib/a"), true));
    write("lib/a/one.txt", "1");
    write("lib/two.txt", "22");
    ASSERT_EQ(::mkfifo(path("lib/a/pipe").c_str(), 0600), 0);
    const std::vector<std::string> order = {path("lib"), path("lib/a"), path("lib/a/one.txt"), path("lib/a/pipe"),
                                            path("lib/two.txt")};
    for (bool goOn : {true, false}) {
        auto watcher = makeRef<CopyWatcher>();
        watcher->goOn = goOn;
        const std::string to = goOn ? "kept" : "undone";
        EXPECT_FALSE(fm->copyPath(nsPath("lib"), nsPath(to), watcher)) << goOn;
        EXPECT_EQ(watcher->failedPaths, std::vector<std::string>{path("lib/a/pipe")}) << goOn;
        if (goOn) {
            EXPECT_EQ(watcher->seen, order);
            EXPECT_EQ(read(to + "/a/one.txt"), "1");
            EXPECT_EQ(read(to + "/two.txt"), "22");
            EXPECT_EQ(names(path(to + "/a")), std::vector<std::string>{"one.txt"});
        } else {
            EXPECT_EQ(watcher->seen, std::vector<std::string>(order.begin(), order.begin() + 4));
            EXPECT_FALSE(kr::fs::exists(path(to)));
        }
    }
    ::unlink(path("lib/a/pipe").c_str());
    auto watcher = makeRef<CopyWatcher>();
    EXPECT_TRUE(fm->copyPath(nsPath("lib"), nsPath("whole"), watcher));
    EXPECT_EQ(watcher->seen.size(), 4u);
    EXPECT_TRUE(watcher->failedPaths.empty());
    EXPECT_FALSE(fm->copyPath(nsPath("lib"), nsPath("whole"), watcher));  // the copy exists: told once, with the source
    EXPECT_EQ(watcher->failedPaths, std::vector<std::string>{path("lib")});
}

TEST_F(FileManagerTest, FileSystemFreeSpaceAndHomeFolder) {
    auto fsAttrs = fm->attributesOfFileSystemForPath(ns(mDir));
    ASSERT_TRUE(fsAttrs);
    auto size = kr_cast<NSNumber>(fsAttrs->objectForKey(NSFileSystemSize))->unsignedLongLongValue();
    auto free = kr_cast<NSNumber>(fsAttrs->objectForKey(NSFileSystemFreeSize))->unsignedLongLongValue();
    EXPECT_GT(size, 0u);
    EXPECT_LE(free, size);

    const char *saved = std::getenv("HOME");
    std::string savedValue = saved ? saved : "";
    ::setenv("HOME", mDir.c_str(), 1);
    EXPECT_TRUE(NSHomeDirectory()->isEqualToString(ns(mDir)));
    if (saved) ::setenv("HOME", savedValue.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST_F(FileManagerTest, CreateFileAndReadContents) {
    ASSERT_TRUE(fm->createFileAtPath(nsPath("made"), NSData::dataWithBytes("abc", 3),
                                     NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(0600), NSFilePosixPermissions)));
    EXPECT_EQ(read("made"), "abc");
    EXPECT_EQ(filePosixPermissions(fm->attributesOfItemAtPath(nsPath("made"))), 0600u);
    EXPECT_TRUE(fm->contentsAtPath(nsPath("made"))->isEqualToData(NSData::dataWithBytes("abc", 3)));
    EXPECT_FALSE(fm->contentsAtPath(nsPath("absent")));
    EXPECT_FALSE(fm->contentsAtPath(ns(mDir))) << "a folder has no contents";
}

}  // namespace
