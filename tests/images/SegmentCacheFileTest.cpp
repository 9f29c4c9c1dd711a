#include "images/SegmentCacheFile.h"
#include "ImagesTestSupport.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>

using kr_test::be32;
using kr_test::readAll;
using kr_test::writeAll;

namespace {

// While it lives, the calling thread cannot write past a file's mode bits even
// as the administrator (its effective override capability is set aside, and
// given back at the end), so that read-only files are read-only for the test.
class ModeBitsHold {
public:
    ModeBitsHold() {
        mHeader.version = _LINUX_CAPABILITY_VERSION_3;
        mHeader.pid = 0;
        if (::syscall(SYS_capget, &mHeader, mSaved) != 0) return;
        __user_cap_data_struct lowered[2] = {mSaved[0], mSaved[1]};
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        mLowered = ::syscall(SYS_capset, &mHeader, lowered) == 0;
    }
    ~ModeBitsHold() {
        if (mLowered) ::syscall(SYS_capset, &mHeader, mSaved);
    }
    ModeBitsHold(const ModeBitsHold &) = delete;
    ModeBitsHold &operator=(const ModeBitsHold &) = delete;

private:
    __user_cap_header_struct mHeader{};
    __user_cap_data_struct mSaved[2]{};
    bool mLowered = false;
};

bool openableForWriting(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

class SegmentCacheFileTest : public ::testing::Test {
protected:
    std::string path() const { return mFolder.file("cache.data"); }
    std::unique_ptr<SegmentCacheFile> fresh(int32_t size, bool variable) {
        auto file = std::make_unique<SegmentCacheFile>(NSSTR(path()), size, variable);
        EXPECT_EQ(file->resetAndOpen(), 0);
        return file;
    }
    // A header of the given size and count followed by `tail` bytes.
    void writeHeader(uint32_t size, uint32_t count, std::vector<uint8_t> tail = {}) {
        std::vector<uint8_t> bytes(4096, 0);
        for (int i = 0; i < 4; ++i) {
            bytes[i] = uint8_t(size >> (24 - 8 * i));
            bytes[4 + i] = uint8_t(count >> (24 - 8 * i));
        }
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        writeAll(path(), bytes);
    }
    kr_test::ScratchFolder mFolder;
};

TEST_F(SegmentCacheFileTest, ResetWritesAnEmptyHeaderOnly) {
    auto file = fresh(8192, true);
    auto bytes = readAll(path());
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(std::all_of(bytes.begin() + 8, bytes.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(file->segmentCount(), 0);
}

TEST_F(SegmentCacheFileTest, NewIndexRewritesTheCountWithoutGrowing) {
    writeHeader(8192, 7);
    SegmentCacheFile file(NSSTR(path()), 8192, true);
    ASSERT_EQ(file.open(true), 0);
    EXPECT_EQ(file.newIndex(), 7);
    auto bytes = readAll(path());
    EXPECT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(be32(bytes, 4), 8u);
    EXPECT_EQ(file.segmentCount(), 8);
}

TEST_F(SegmentCacheFileTest, VariableRecordIsLengthDataAndZeroTail) {
    auto file = fresh(8192, true);
    for (int i = 0; i < 4; ++i) file->newIndex();
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i + 1);
    ASSERT_TRUE(file->writeSegment(3, data.data(), 100));
    auto bytes = readAll(path());
    const size_t at = 4096 + 3 * 8192;
    ASSERT_EQ(bytes.size(), at + 8192);
    EXPECT_EQ(be32(bytes, at), 100u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + at + 4));
    EXPECT_TRUE(std::all_of(bytes.begin() + at + 104, bytes.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(bytes.size() - (at + 104), 8088u);
    int32_t length = -1;
    auto back = file->readSegment(3, &length);
    ASSERT_TRUE(back);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(*back, data);
}

// Records written together (more than one gathered write can take) lay out
// the bytes that writing them one by one does; a record that cannot be
// written refuses the whole batch.
TEST_F(SegmentCacheFileTest, SegmentsWrittenTogetherAreSegmentsWrittenOneByOne) {
    struct Case {
        int32_t size;
        bool variable;
        std::vector<int32_t> lengths;
    };
    std::vector<int32_t> many(700);
    for (size_t i = 0; i < many.size(); ++i) many[i] = int32_t(i * 37 % 500);
    const Case cases[] = {{8192, true, {100, 0, 8188, 1}}, {512, true, many}, {64, false, {64, 64, 64}}};
    for (const Case &c : cases) {
        std::vector<std::vector<uint8_t>> data;
        for (size_t i = 0; i < c.lengths.size(); ++i) data.emplace_back(size_t(c.lengths[i]) + 1, uint8_t(i * 13 + 1));
        std::vector<SegmentCacheFile::Record> records;
        for (size_t i = 0; i < data.size(); ++i) records.push_back({data[i].data(), c.lengths[i]});
        const std::string together = mFolder.file("together.data");
        SegmentCacheFile one(NSSTR(path()), c.size, c.variable), all(NSSTR(together), c.size, c.variable);
        ASSERT_EQ(one.resetAndOpen(), 0);
        ASSERT_EQ(all.resetAndOpen(), 0);
        for (size_t i = 0; i < data.size() + 2; ++i) one.newIndex(), all.newIndex();
        for (size_t i = 0; i < data.size(); ++i) one.writeSegment(int32_t(i + 2), data[i].data(), c.lengths[i]);
        ASSERT_TRUE(all.writeSegments(2, records));
        EXPECT_EQ(readAll(together), readAll(path())) << c.size;
        EXPECT_EQ(readAll(together).size(), 4096 + (data.size() + 2) * size_t(c.size)) << c.size;
    }
    auto file = fresh(64, false);
    std::vector<uint8_t> shortRecord(63), longRecord(8190);
    EXPECT_FALSE(file->writeSegments(0, {{shortRecord.data(), 63}}));  // the next would not follow on
    auto variable = fresh(8192, true);
    EXPECT_FALSE(variable->writeSegments(0, {{shortRecord.data(), 63}, {longRecord.data(), 8190}}));
    EXPECT_EQ(readAll(path()).size(), 4096u);
}

TEST_F(SegmentCacheFileTest, VariableRecordLimitIsSegmentLessFour) {
    auto file = fresh(8192, true);
    file->newIndex();
    std::vector<uint8_t> data(8189, 0xAB);
    EXPECT_FALSE(file->writeSegment(0, data.data(), 8189));
    ASSERT_TRUE(file->writeSegment(0, data.data(), 8188));
    EXPECT_EQ(readAll(path()).size(), 4096u + 8192u);
    int32_t length = 0;
    ASSERT_TRUE(file->readSegment(0, &length));
    EXPECT_EQ(length, 8188);
}

TEST_F(SegmentCacheFileTest, MissingSegmentsReadNull) {
    auto file = fresh(16384, false);
    for (int i = 0; i < 3; ++i) file->newIndex();
    std::vector<uint8_t> record(16384, 7);
    ASSERT_TRUE(file->writeSegment(0, record.data(), 16384));
    int32_t length = 99;
    EXPECT_FALSE(file->readSegment(3, &length));  // the count
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(file->readSegment(-1));
    EXPECT_FALSE(file->readSegment(2));  // handed out, beyond the end of the file
    ASSERT_TRUE(file->readSegment(0, &length));
    EXPECT_EQ(length, 16384);
}

TEST_F(SegmentCacheFileTest, HostileHeadersFailOpen) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"four bytes", {0x00, 0x00, 0x20, 0x00}},
        {"segment size 0", {0, 0, 0, 0, 0, 0, 0, 1}},
        {"segment size 16384", {0, 0, 0x40, 0, 0, 0, 0, 1}},
        {"count 0x80000000", {0, 0, 0x20, 0, 0x80, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        writeAll(path(), c.bytes);
        SegmentCacheFile file(NSSTR(path()), 8192, true);
        EXPECT_EQ(file.open(true), 1) << c.what;
        EXPECT_FALSE(file.isOpen()) << c.what;
        EXPECT_FALSE(file.readSegment(0)) << c.what;
    }
}

TEST_F(SegmentCacheFileTest, StoredLengthPastTheSegmentReadsNull) {
    std::vector<uint8_t> segment(8192, 0);
    segment[0] = segment[1] = segment[2] = segment[3] = 0xFF;
    writeHeader(8192, 2, segment);
    segment[0] = segment[1] = 0, segment[2] = 0x1F, segment[3] = 0xFD;  // 8189
    auto bytes = readAll(path());
    bytes.insert(bytes.end(), segment.begin(), segment.end());
    writeAll(path(), bytes);
    SegmentCacheFile file(NSSTR(path()), 8192, true);
    ASSERT_EQ(file.open(true), 0);
    EXPECT_FALSE(file.readSegment(0));
    EXPECT_FALSE(file.readSegment(1));
}

TEST_F(SegmentCacheFileTest, ReserveAllocatesWithoutMovingTheEnd) {
    writeHeader(16384, 10);
    SegmentCacheFile file(NSSTR(path()), 16384, false);
    ASSERT_EQ(file.open(true), 0);
    file.reserveSegments(5);
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
    EXPECT_GE(int64_t(st.st_blocks) * 512, 4096 + 15 * 16384);
}

TEST_F(SegmentCacheFileTest, DeferredHeaderStaysZeroUntilFlushed) {
    auto file = fresh(8192, true);
    file->setDeferHeaderWrites(true);
    for (int i = 0; i < 5; ++i) file->newIndex();
    EXPECT_EQ(be32(readAll(path()), 4), 0u);
    EXPECT_EQ(file->segmentCount(), 5);
    file->setDeferHeaderWrites(false);
    ASSERT_EQ(file->flushHeader(), 0);
    EXPECT_EQ(be32(readAll(path()), 4), 5u);
}

TEST_F(SegmentCacheFileTest, ReadOnlyFileReadsButRefusesWrites) {
    {
        auto file = fresh(8192, true);
        file->newIndex();
        uint8_t data[3] = {1, 2, 3};
        ASSERT_TRUE(file->writeSegment(0, data, 3));
        file->close();
    }
    ::chmod(path().c_str(), 0444);
    ModeBitsHold modeBits;
    ASSERT_FALSE(openableForWriting(path())) << "the file is still writable";
    SegmentCacheFile file(NSSTR(path()), 8192, true);
    ASSERT_EQ(file.open(true), 0);
    EXPECT_TRUE(file.isReadOnly());
    EXPECT_TRUE(file.readSegment(0));
    uint8_t data[3] = {4, 5, 6};
    EXPECT_FALSE(file.writeSegment(0, data, 3));
}

// A link named like the cache (to a file outside, or to nothing) is never
// written through: opening refuses it, a reset replaces the link itself with
// a new cache, and the target keeps its bytes or stays absent.
TEST_F(SegmentCacheFileTest, LinksNamedLikeTheCacheAreReplacedNotFollowed) {
    kr_test::ScratchFolder outside;
    const std::vector<uint8_t> precious = {0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x09, 'k', 'e', 'e', 'p'};
    struct Case {
        const char *what;
        bool targetExists;
    } cases[] = {{"a link to a file outside", true}, {"a dangling link", false}};
    for (const Case &c : cases) {
        const std::string target = outside.file(c.targetExists ? "photo.jpg" : "missing.data");
        if (c.targetExists) writeAll(target, precious);
        ::unlink(path().c_str());
        ASSERT_EQ(::symlink(target.c_str(), path().c_str()), 0) << c.what;

        SegmentCacheFile file(NSSTR(path()), 8192, true);
        EXPECT_EQ(file.open(true), 1) << c.what;
        EXPECT_EQ(file.open(false), 1) << c.what;
        ASSERT_EQ(file.resetAndOpen(), 0) << c.what;
        const uint8_t data[3] = {7, 8, 9};
        file.newIndex();
        EXPECT_TRUE(file.writeSegment(0, data, 3)) << c.what;
        file.close();

        struct stat st {};
        ASSERT_EQ(::lstat(path().c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        EXPECT_EQ(readAll(path()).size(), 4096u + 8192) << c.what;
        if (c.targetExists) EXPECT_EQ(readAll(target), precious) << c.what;
        else EXPECT_NE(::access(target.c_str(), F_OK), 0) << c.what << ": the link's target was created";
        EXPECT_NE(::access((path() + ".new").c_str(), F_OK), 0) << c.what << ": the new file's name stays behind";
    }
}

TEST(SegmentCacheFileThreadTest, IndexesAndRecordsFromManyThreads) {
    kr_test::ScratchFolder folder;
    SegmentCacheFile file(folder / "threads.data", 64, true);
    ASSERT_EQ(file.resetAndOpen(), 0);
    constexpr int kThreads = 6, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                int32_t index = file.newIndex();
                uint8_t record[8];
                for (int b = 0; b < 8; ++b) record[b] = uint8_t(index >> (b % 4 * 8));
                EXPECT_TRUE(file.writeSegment(index, record, 8));
                EXPECT_TRUE(file.readSegment(index));
            }
        });
    for (auto &thread : threads) thread.join();
    ASSERT_EQ(file.segmentCount(), kThreads * kEach);
    for (int32_t index = 0; index < kThreads * kEach; ++index) {
        auto record = file.readSegment(index);
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)[0], uint8_t(index)) << index;
        EXPECT_EQ((*record)[1], uint8_t(index >> 8)) << index;
    }
}

}  // namespace
