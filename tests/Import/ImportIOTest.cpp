#include "Import/ImportIO.h"
#include "Import/ImportTask.h"
#include "tests/Import/ImportTestSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using import_test::readAll;
using import_test::ScratchFolder;
using import_test::writeAll;
using namespace std::chrono_literals;

// Puts the system's calls back when a test ends.
struct SystemCalls {
    explicit SystemCalls(const ImportIOSystem &calls) { ImportIO::setSystemForTesting(calls); }
    ~SystemCalls() { ImportIO::setSystemForTesting({}); }
};

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

std::vector<std::string> names(const ScratchFolder &folder) {
    std::vector<std::string> list;
    kr::fs::listDirectory(folder.path()->UTF8String(), list);
    return list;
}

TEST(ImportQueueThreadTest, ThreeReadersTwoAdmitted) {
    auto io = makeRef<ImportIO>();
    auto first = io->waitForReadPermFromPath("/a"_ns);
    auto second = io->waitForReadPermFromPath("/b"_ns);
    auto third = std::async(std::launch::async, [&] { return io->waitForReadPermFromPath("/c"_ns); });
    EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
    io->finishedReadJob(first);
    ASSERT_EQ(third.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(third.get()->path()->UTF8String(), "/c");
    io->finishedReadJob(second);
}

TEST(ImportQueueThreadTest, OneWriterAtATimeWhateverThePath) {
    auto io = makeRef<ImportIO>();
    auto first = io->waitForWritePermToPath("/disk1/a"_ns);
    auto second = std::async(std::launch::async, [&] { return io->waitForWritePermToPath("/disk2/b"_ns); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    io->finishedWriteJob(first);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    io->finishedWriteJob(second.get());
}

TEST(ImportIOTest, WholeFileReads) {
    ScratchFolder folder;
    auto io = makeRef<ImportIO>();
    writeAll(folder.file("empty.jpg"), {});
    writeAll(folder.file("data.jpg"), pattern(5000));
    ASSERT_EQ(symlink("data.jpg", folder.file("link.jpg").c_str()), 0);
    EXPECT_EQ(io->syncHandleReadForFile(folder / "empty.jpg", 1, false, true), nullptr);
    auto empty = io->syncDataReadForFile(folder / "empty.jpg", 1, false, true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    auto data = io->syncHandleReadForFile(folder / "data.jpg", 1, true, true);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::vector<uint8_t>(data->bytes(), data->bytes() + data->length()), pattern(5000));
    EXPECT_EQ(io->syncDataReadForFile(folder / "link.jpg", 1, false, false), nullptr);
    EXPECT_EQ(io->syncDataReadForFile(folder / "missing.jpg", 1, false, false), nullptr);
}

TEST(ImportIOTest, WritesGoNextToAnExistingFile) {
    ScratchFolder folder;
    auto io = makeRef<ImportIO>();
    writeAll(folder.file("a.jpg"), {9, 9});
    auto bytes = pattern(3000);
    Ref<NSString> actual;
    EXPECT_EQ(io->syncWriteForBytes(bytes.data(), bytes.size(), folder / "a.jpg", &actual, 1, false), 0);
    ASSERT_TRUE(actual);
    EXPECT_NE(actual->UTF8String(), folder.file("a.jpg"));
    EXPECT_EQ(readAll(actual->UTF8String()), bytes);
    EXPECT_EQ(readAll(folder.file("a.jpg")), (std::vector<uint8_t>{9, 9}));

    Ref<NSString> copied;
    EXPECT_EQ(io->syncWriteForFile(actual, folder / "a.jpg", &copied, 1, true), 0);
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->UTF8String(), actual->UTF8String());
    EXPECT_EQ(readAll(copied->UTF8String()), bytes);
    EXPECT_EQ(names(folder).size(), 3u);
}

TEST(ImportIOTest, ALinkIsNeitherCopiedNorWrittenThrough) {
    ScratchFolder folder;
    auto io = makeRef<ImportIO>();
    writeAll(folder.file("secret"), {1, 2, 3});
    ASSERT_EQ(symlink("secret", folder.file("link.jpg").c_str()), 0);
    Ref<NSString> actual;
    EXPECT_EQ(io->syncWriteForFile(folder / "link.jpg", folder / "copy.jpg", &actual, 1, false), 2);
    EXPECT_FALSE(kr::fs::exists(folder.file("copy.jpg")));
    // A link standing where a file is to be written is passed by, not followed.
    ASSERT_EQ(symlink("secret", folder.file("out.jpg").c_str()), 0);
    uint8_t byte = 5;
    EXPECT_EQ(io->syncWriteForBytes(&byte, 1, folder / "out.jpg", &actual, 1, false), 0);
    EXPECT_EQ(readAll(folder.file("secret")), (std::vector<uint8_t>{1, 2, 3}));
}

// Every read and write moves at most 1000 bytes.
TEST(ImportIOTest, SmallTransfersStillCopyEverything) {
    ScratchFolder folder;
    auto io = makeRef<ImportIO>();
    std::atomic<int> calls{0};
    SystemCalls small({[&](int fd, void *b, size_t n) { ++calls; return ::read(fd, b, std::min<size_t>(n, 1000)); },
                       [&](int fd, const void *b, size_t n) { ++calls; return ::write(fd, b, std::min<size_t>(n, 1000)); },
                       {}});
    auto bytes = pattern(123457);
    writeAll(folder.file("big.jpg"), bytes);
    Ref<NSString> actual;
    EXPECT_EQ(io->syncWriteForFile(folder / "big.jpg", folder / "copy.jpg", &actual, 1, false), 0);
    EXPECT_EQ(readAll(folder.file("copy.jpg")), bytes);
    // The workers' form: the bytes already read.
    EXPECT_EQ(io->syncWriteForBytes(bytes.data(), bytes.size(), folder / "fromBytes.jpg", &actual, 1, false), 0);
    EXPECT_EQ(readAll(actual->UTF8String()), bytes);
    auto data = io->syncDataReadForFile(folder / "big.jpg", 1, false, false);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->length(), bytes.size());
    EXPECT_GE(calls.load(), 4 * 124);
}

// The disk fills after 4096 bytes: the write fails and leaves nothing.
TEST(ImportIOTest, AShortWriteFailsAndRemovesThePartialFile) {
    ScratchFolder folder;
    auto io = makeRef<ImportIO>();
    std::atomic<size_t> room{4096};
    SystemCalls full({{}, [&](int fd, const void *b, size_t n) -> ssize_t {
                          size_t take = std::min(n, room.load());
                          if (take == 0) {
                              errno = ENOSPC;
                              return -1;
                          }
                          room -= take;
                          return ::write(fd, b, take);
                      },
                      {}});
    auto bytes = pattern(10000);
    writeAll(folder.file("src.jpg"), bytes);
    Ref<NSString> actual;
    EXPECT_EQ(io->syncWriteForFile(folder / "src.jpg", folder / "copy.jpg", &actual, 1, false), 2);
    EXPECT_FALSE(kr::fs::exists(folder.file("copy.jpg")));
    room = 100;
    EXPECT_EQ(io->syncWriteForBytes(bytes.data(), bytes.size(), folder / "raw.jpg", &actual, 1, false), 2);
    EXPECT_FALSE(kr::fs::exists(folder.file("raw.jpg")));
    EXPECT_EQ(names(folder), std::vector<std::string>{"src.jpg"});
    // The permission was given back both times.
    auto again = std::async(std::launch::async, [&] { return io->waitForWritePermToPath(folder / "x"); });
    ASSERT_EQ(again.wait_for(10s), std::future_status::ready);
    io->finishedWriteJob(again.get());
}

TEST(ImportIOTest, DiskSpaceCountsOnlyWhatAUserMayUse) {
    SystemCalls fake({{}, {}, [](const char *, struct statvfs *out) {
                          *out = {};
                          out->f_frsize = 4096;
                          out->f_bsize = 8192;
                          out->f_blocks = 1000000;
                          out->f_bfree = 300000;  // of which 50000 only for the super-user
                          out->f_bavail = 250000;
                          return 0;
                      }});
    int64_t total = 0, blockSize = 0;
    EXPECT_EQ(ImportIO::diskSpaceAvailableAtPath("/anything"_ns, &total), 250000LL * 4096);
    EXPECT_EQ(total, 1000000LL * 4096);
    EXPECT_EQ(ImportIO::diskBlocksAvailableAtPath("/anything"_ns, &blockSize), 250000);
    EXPECT_EQ(blockSize, 4096);
}

TEST(ImportIOTest, DiskQuestionsOnAMissingPath) {
    int64_t total = 77, blockSize = 77;
    EXPECT_EQ(ImportIO::diskSpaceAvailableAtPath("/no/such/place"_ns, &total), -1);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(ImportIO::diskBlocksAvailableAtPath("/no/such/place"_ns, &blockSize), -1);
    EXPECT_EQ(blockSize, 77);
    EXPECT_TRUE(ImportIO::isRootDiskAtPath("/no/such/place"_ns));
    EXPECT_TRUE(ImportIO::isRootDiskAtPath("/"_ns));
    EXPECT_FALSE(ImportIO::diskAtPathIsRemovable("/no/such/place"_ns));
    EXPECT_FALSE(ImportIO::diskAtPathIsRemovable("/proc"_ns));  // no block device behind it
}

}  // namespace

namespace {

// A locator goes to a fresh name beside what is already there (which stays
// as it was) and says, as python reads it, which file it stands for; one
// for a missing file is not written and leaves nothing behind.
TEST(ImportIOTest, LocatorFilesGoNextToWhatIsThere) {
    ScratchFolder folder;
    const std::string target = folder.file("photo.jpg"), originals = folder.file("O");
    writeAll(target, pattern(5000));
    ASSERT_EQ(::mkdir(originals.c_str(), 0755), 0);
    writeAll(originals + "/photo.jpg", pattern(10));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);

    auto io = makeRef<ImportIO>();
    Ref<NSString> actual;
    const auto wished = NSString::stringWithUTF8String(originals + "/photo.jpg");
    ASSERT_EQ(io->syncCreateAliasFileForPath(NSString::stringWithUTF8String(target), wished, &actual),
              ImportIO::kAliasOK);
    ASSERT_TRUE(actual);
    EXPECT_NE(actual->UTF8String(), originals + "/photo.jpg");
    EXPECT_EQ(actual->stringByDeletingLastPathComponent()->UTF8String(), originals);
    EXPECT_EQ(readAll(originals + "/photo.jpg"), pattern(10));
    EXPECT_EQ(import_test::sh("python3 -c \"import plistlib,sys; b=open(sys.argv[1],'rb').read(); "
                              "assert b[:8]==b'KRLOC001'; p=plistlib.loads(b[8:]); "
                              "print(p['Path'], p['Size'], p['Inode'])\" '" + actual->UTF8String() + "'"),
              target + " 5000 " + std::to_string(st.st_ino) + "\n");

    Ref<NSString> none = "unset"_ns;
    EXPECT_EQ(io->syncCreateAliasFileForPath(NSString::stringWithUTF8String(folder.file("gone.jpg")), wished, &none),
              ImportIO::kAliasFailed);
    EXPECT_FALSE(none);
    std::vector<std::string> left;
    kr::fs::listDirectory(originals, left);
    EXPECT_EQ(left.size(), 2u);
}

// The read-ahead goes through the read queue: with both read places taken it
// waits; it answers each listed file's size, -1 for a link or a missing file.
TEST(ImportReadAheadThreadTest, FilesAreReadAheadThroughTheReadQueue) {
    ScratchFolder folder;
    writeAll(folder.file("a.jpg"), pattern(5000));
    writeAll(folder.file("b.jpg"), {});
    ASSERT_EQ(symlink("a.jpg", folder.file("link.jpg").c_str()), 0);
    ImportIO *io = ImportIO::sharedImportIO().get();
    auto first = io->waitForReadPermFromPath("/x"_ns);
    auto second = io->waitForReadPermFromPath("/y"_ns);
    auto *task = new ReadAheadTask(NSArray::arrayWithObjects(folder / "a.jpg", folder / "b.jpg", folder / "link.jpg", folder / "missing.jpg", folder / "a.jpg"));
    task->start();
    auto done = std::async(std::launch::async, [task] { task->waitUntilDone(); });
    EXPECT_EQ(done.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(task->readJobForPath(folder / "a.jpg"), nullptr);
    io->finishedReadJob(first);
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    io->finishedReadJob(second);

    auto a = task->readJobForPath(folder / "a.jpg");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dataLength(), 5000);
    EXPECT_TRUE(a->requested());
    EXPECT_EQ(task->readJobForPath(folder / "b.jpg")->dataLength(), 0);
    EXPECT_EQ(task->readJobForPath(folder / "link.jpg")->dataLength(), -1);
    EXPECT_EQ(task->readJobForPath(folder / "missing.jpg")->dataLength(), -1);
    EXPECT_EQ(task->readJobForPath(folder / "other.jpg"), nullptr);
    task->release();
}

TEST(ImportReadAheadThreadTest, AStoppedTaskEndsBeforeItsNextFile) {
    ScratchFolder folder;
    writeAll(folder.file("a.jpg"), pattern(10));
    ImportIO *io = ImportIO::sharedImportIO().get();
    auto first = io->waitForReadPermFromPath("/x"_ns);
    auto second = io->waitForReadPermFromPath("/y"_ns);
    auto *task = new ReadAheadTask(NSArray::arrayWithObjects(folder / "a.jpg", folder / "a2.jpg"));
    task->start();
    task->stop();
    io->finishedReadJob(first);
    io->finishedReadJob(second);
    auto done = std::async(std::launch::async, [task] { task->waitUntilDone(); });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(task->readJobForPath(folder / "a2.jpg"), nullptr);
    task->release();
}

// The kept task is waited for and let go; with none kept the wait returns at
// once, and a second start replaces a running task only after its end.
TEST(ImportReadAheadThreadTest, TheSharedObjectKeepsOneTaskUntilItIsWaitedFor) {
    ScratchFolder folder;
    writeAll(folder.file("a.jpg"), pattern(100));
    ImportIO *io = ImportIO::sharedImportIO().get();
    EXPECT_FALSE(io->hasReadAheadTask());
    io->waitForAndFinisReadAheadTask();
    io->startReadAheadTask(NSArray::arrayWithObjects(folder / "a.jpg"));
    io->startReadAheadTask(NSArray::arrayWithObjects(folder / "a.jpg", folder / "b.jpg"));
    EXPECT_TRUE(io->hasReadAheadTask());
    auto done = std::async(std::launch::async, [io] { io->waitForAndFinisReadAheadTask(); });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(io->hasReadAheadTask());
}

// The asynchronous writes hand back a task that has not started; started,
// it writes next to an existing file like the synchronous forms.
TEST(ImportIOThreadTest, AsynchronousWritesStartWhenTheCallerStartsThem) {
    ScratchFolder folder;
    auto io = makeRef<ImportIO>();
    writeAll(folder.file("source.jpg"), pattern(4000));
    writeAll(folder.file("copy.jpg"), {1});
    auto copy = io->asyncWriteForFile(folder / "source.jpg", folder / "copy.jpg", 3, false);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isDone());
    EXPECT_EQ(names(folder).size(), 2u);
    copy->start();
    copy->waitUntilDone();
    EXPECT_EQ(copy->result(), ImportIO::kWriteOK);
    ASSERT_TRUE(copy->actualPath());
    EXPECT_NE(copy->actualPath()->UTF8String(), folder.file("copy.jpg"));
    EXPECT_EQ(readAll(copy->actualPath()->UTF8String()), pattern(4000));
    EXPECT_EQ(readAll(folder.file("copy.jpg")), (std::vector<uint8_t>{1}));

    auto missing = io->asyncWriteForFile(folder / "missing.jpg", folder / "out.jpg", 3, false);
    missing->start();
    missing->waitUntilDone();
    EXPECT_EQ(missing->result(), ImportIO::kWriteFailed);
}

}  // namespace
