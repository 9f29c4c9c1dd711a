#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/SupportFrame.h"

namespace {

// Runs body in a forked child (the library's globals stay untouched here) and
// answers what it wrote to the pipe.
std::string RunInChild(void (*body)(int fd)) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

int gChildFd = -1;
void Say(const std::string& s) { (void)!write(gChildFd, s.data(), s.size()); }

void RecordSlot(SupportWord a, SupportWord, SupportWord) { Say(std::to_string(a) + ","); }

void CleanupTakingLibraryLock(SupportWord, SupportWord, SupportWord) {
    // Cleanups run without the library lock held: taking it must not block.
    Say(SupportLibraryLock() == 0 && SupportLibraryUnlock() == 0 ? "lock-ok," : "lock-fail,");
}

}  // namespace

TEST(SupportLibraryTest, ExitCleanupsRunLastRegisteredFirstOnTheBalancingTerminate) {
    std::string out = RunInChild([](int fd) {
        gChildFd = fd;
        Say(RegisterExitCleanup(RecordSlot, 0, 0, 0, nullptr) == supParamErr ? "early-refused;" : "early-taken;");
        Say(SupportLibraryInitialize() == 0 && SupportLibraryInitialize() == 0 ? "init;" : "init-fail;");
        Say(RegisterExitCleanup(nullptr, 0, 0, 0, nullptr) == supParamErr ? "null-refused;" : "null-taken;");
        for (int i = 0; i < kExitCleanupSlots; i++) {
            int32_t slot = -1;
            ExitCleanupProc proc = i == 25 ? CleanupTakingLibraryLock : RecordSlot;
            if (RegisterExitCleanup(proc, SupportWord(i), 0, 0, &slot) != 0 || slot != i) Say("bad-slot;");
        }
        Say(RegisterExitCleanup(RecordSlot, 99, 0, 0, nullptr) == supMemFullErr ? "full;" : "not-full;");
        SupportLibraryTerminate();  // balances the second initialise only
        Say("|");
        SupportLibraryTerminate();
        Say("|");
        SupportLibraryTerminate();  // unbalanced: nothing
    });
    std::string expected = "early-refused;init;null-refused;full;|";
    for (int i = kExitCleanupSlots - 1; i >= 0; i--) expected += i == 25 ? "lock-ok," : std::to_string(i) + ",";
    expected += "|";
    EXPECT_EQ(out, expected);
}

TEST(SupportLibraryTest, CleanupSlotsAreFreeAgainAfterTerminate) {
    std::string out = RunInChild([](int fd) {
        gChildFd = fd;
        SupportLibraryInitialize();
        RegisterExitCleanup(RecordSlot, 1, 0, 0, nullptr);
        SupportLibraryTerminate();
        SupportLibraryInitialize();
        int32_t slot = -1;
        RegisterExitCleanup(RecordSlot, 2, 0, 0, &slot);
        Say("slot" + std::to_string(slot) + ";");
        SupportLibraryTerminate();
    });
    EXPECT_EQ(out, "1,slot0;2,");
}

TEST(MemHandleTest, GrowByCreatesAndZeroFillsAddedBytes) {
    MemHandle h = nullptr;
    ASSERT_EQ(MemHandleGrowBy(&h, 10), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemHandleGetSize(h), 10u);
    EXPECT_EQ(std::vector<char>(static_cast<char*>(h->data), static_cast<char*>(h->data) + 10),
              std::vector<char>(10, 0));
    std::memcpy(h->data, "ABCDEFGHIJ", 10);
    ASSERT_EQ(MemHandleGrowBy(&h, 6), 0);
    EXPECT_EQ(std::string(static_cast<char*>(h->data), 16), std::string("ABCDEFGHIJ") + std::string(6, '\0'));
    EXPECT_EQ(MemHandleGrowBy(&h, -17), supParamErr);
    EXPECT_EQ(MemHandleGetSize(h), 16u);
    MemHandleDispose(h);
}

TEST(MemHandleTest, RefusesNullAndWrongSignature) {
    MemHandle none = nullptr;
    EXPECT_EQ(MemHandleGrowBy(&none, -1), supMemFullErr);
    EXPECT_EQ(none, nullptr);
    MemHandleRecord fake = {nullptr, 0x12345678, 4};
    EXPECT_EQ(MemHandleGetSize(&fake), 0u);
    EXPECT_EQ(MemHandleSetSize(&fake, 8), supParamErr);
    MemHandleDispose(&fake);  // ignored
    EXPECT_EQ(MemHandleGetSize(nullptr), 0u);
}

TEST(MemoryHelpersTest, NullAndNegativeSizesAreIgnored) {
    char buf[40];
    MemFill(buf, sizeof buf, 0x5A);
    ZeroMemory(buf, -1);
    ZeroMemory(nullptr, 10);
    BlockMoveChecked(nullptr, buf, 4);
    BlockMoveChecked(buf, buf + 1, -3);
    EXPECT_EQ(buf[0], 0x5A);
    ZeroMemory(buf, 33);
    EXPECT_EQ(buf[32], 0);
    EXPECT_EQ(buf[33], 0x5A);
    BlockMoveChecked(buf + 30, buf + 32, 4);  // overlapping
    EXPECT_TRUE(MemEqual(buf + 32, "\0\0\0Z", 4));
}

struct PoolSizeCase {
    uint32_t requested;
    uint32_t actual;
};
class FixedPoolSizeTest : public ::testing::TestWithParam<PoolSizeCase> {};

TEST_P(FixedPoolSizeTest, BlockSizeRoundsUpToSixteen) {
    FixedPool* pool = nullptr;
    ASSERT_EQ(FixedPoolCreate(GetParam().requested, 4, &pool), 0);
    EXPECT_EQ(pool->blockSize, GetParam().actual);
    auto* a = static_cast<char*>(FixedPoolAlloc(pool));
    auto* b = static_cast<char*>(FixedPoolAlloc(pool));
    EXPECT_EQ(std::abs(b - a), long(GetParam().actual));
    FixedPoolDispose(pool);
}
INSTANTIATE_TEST_SUITE_P(Sizes, FixedPoolSizeTest,
                         ::testing::Values(PoolSizeCase{0, 16}, PoolSizeCase{1, 16}, PoolSizeCase{16, 16},
                                           PoolSizeCase{17, 32}, PoolSizeCase{20, 32}));

TEST(FixedPoolTest, EmptiedOlderChunkIsReleasedButTheOnlyChunkStays) {
    FixedPool* pool = nullptr;
    ASSERT_EQ(FixedPoolCreate(8, 2, &pool), 0);
    void* older[2] = {FixedPoolAlloc(pool), FixedPoolAlloc(pool)};
    void* newer[2] = {FixedPoolAlloc(pool), FixedPoolAlloc(pool)};
    ASSERT_NE(pool->chunks->next, nullptr);
    std::memset(older[0], 0x77, 8);
    FixedPoolFree(pool, older[0]);
    FixedPoolFree(pool, older[1]);
    EXPECT_EQ(pool->chunks->next, nullptr);  // older chunk freed
    FixedPoolFree(pool, newer[0]);
    FixedPoolFree(pool, newer[1]);
    ASSERT_NE(pool->chunks, nullptr);  // the only chunk stays
    EXPECT_EQ(pool->chunks->freeCount, 2u);
    int outside = 0;
    FixedPoolFree(pool, &outside);  // not in any chunk: ignored
    EXPECT_EQ(pool->chunks->freeCount, 2u);
    auto* held = static_cast<char*>(FixedPoolAlloc(pool));
    FixedPoolFree(pool, held + 4);  // inside a block but not its start: ignored
    EXPECT_EQ(pool->chunks->freeCount, 1u);
    FixedPoolFree(pool, held);
    EXPECT_EQ(pool->chunks->freeCount, 2u);
    auto* again = static_cast<uint8_t*>(FixedPoolAlloc(pool));
    for (int i = 0; i < 16; i++) EXPECT_EQ(again[i], 0) << i;  // zero-filled
    FixedPoolDispose(pool);
}

// ---- resource flippers ----

namespace {
struct FlipCase {
    const char* type;
    uint8_t kind;
    int16_t count;
    uint32_t size;
    OSStatus status;
    uint32_t swappedEnd;  // bytes from 16 on that are swapped as 16-bit values
};

class PBUTFlipTest : public ::testing::TestWithParam<FlipCase> {};
}  // namespace

TEST_P(PBUTFlipTest, SwapsExactlyTheEntriesTheCountNames) {
    const FlipCase& c = GetParam();
    InstallResourceFlippers();
    std::vector<uint8_t> data(c.size + 8);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i);
    data[13] = c.kind;
    data[14] = uint8_t(uint16_t(c.count) >> 8);  // big-endian count
    data[15] = uint8_t(c.count);
    std::vector<uint8_t> before = data;
    EXPECT_EQ(FlipResourceData(kResourceDomain, FourCC("PBUT"), data.data(), c.size, false), c.status);
    if (c.status != 0) {
        EXPECT_EQ(data, before);
        return;
    }
    EXPECT_EQ(data[0], before[1]);
    EXPECT_EQ(data[4], before[7]);
    for (int i = 8; i < 14; i++) EXPECT_EQ(data[i], before[i]) << i;
    EXPECT_EQ(data[14], before[15]);
    for (uint32_t i = 16; i < 16 + c.swappedEnd; i += 2) {
        EXPECT_EQ(data[i], before[i + 1]) << i;
        EXPECT_EQ(data[i + 1], before[i]) << i;
    }
    for (size_t i = 16 + c.swappedEnd; i < data.size(); i++) EXPECT_EQ(data[i], before[i]) << i;
    // Back to big-endian: the count is read before its own swap.
    EXPECT_EQ(FlipResourceData(kResourceDomain, FourCC("PBUT"), data.data(), c.size, true), 0);
    EXPECT_EQ(data, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PBUTFlipTest,
                         ::testing::Values(FlipCase{"kind 1", 1, 2, 16 + 64, 0, 64},
                                           FlipCase{"kind 0", 0, 2, 16 + 48 + 10, 0, 48},
                                           FlipCase{"negative count", 0, -3, 16, 0, 0},
                                           FlipCase{"count past data", 1, 3, 16 + 64, supParamErr, 0},
                                           FlipCase{"huge count", 0, 32767, 100, supParamErr, 0},
                                           FlipCase{"short header", 0, 0, 15, supParamErr, 0}));

TEST(ResourceFlipperTest, MenuItemsAreWalkedByTheirLengthsAndCheckedAgainstTheData) {
    InstallResourceFlippers();
    // Two items of lengths 16 and 20 behind the 340-byte header.
    std::vector<uint8_t> data(340 + 18 + 22, 0xEE);
    data[338] = 0, data[339] = 2;
    data[340] = 0, data[341] = 16;
    data[358] = 0, data[359] = 20;
    data[358 + 2] = 0x11, data[358 + 5] = 0x44;
    std::vector<uint8_t> before = data;
    ASSERT_EQ(FlipResourceData(kResourceDomain, FourCC("xMNU"), data.data(), uint32_t(data.size()), false), 0);
    EXPECT_EQ(data[339], 0);  // count swapped to native
    EXPECT_EQ(data[359], 0);  // second item's length swapped
    EXPECT_EQ(data[358 + 2], 0x44);
    EXPECT_EQ(data[358 + 5], 0x11);
    ASSERT_EQ(FlipResourceData(kResourceDomain, FourCC("xMNU"), data.data(), uint32_t(data.size()), true), 0);
    EXPECT_EQ(data, before);

    // A length that runs past the end refuses the whole resource untouched.
    data[359] = 21;
    before = data;
    EXPECT_EQ(FlipResourceData(kResourceDomain, FourCC("xMNU"), data.data(), uint32_t(data.size()), false),
              supParamErr);
    EXPECT_EQ(data, before);
    EXPECT_EQ(FlipResourceData(kResourceDomain, FourCC("zzzz"), data.data(), 4, false), supParamErr);
}
