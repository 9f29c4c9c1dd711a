#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/BufferedStream.h"

namespace {
// The stream under test: bytes in a string, reads short at the end.
struct Bytes {
    std::string data;
    uint64_t position = 0;
};
Bytes* B(void* c) { return static_cast<Bytes*>(c); }
const ByteStreamOps kBytesOps = {
    [](void* c, void* d, uint32_t n, uint32_t* out) {
        uint64_t left = B(c)->position < B(c)->data.size() ? B(c)->data.size() - B(c)->position : 0;
        *out = uint32_t(std::min<uint64_t>(n, left));
        std::memcpy(d, B(c)->data.data() + B(c)->position, *out);
        B(c)->position += *out;
        return OSStatus(*out < n ? supEOFErr : 0);
    },
    [](void* c, const void* s, uint32_t n, uint32_t* out) {
        if (B(c)->data.size() < B(c)->position + n) B(c)->data.resize(B(c)->position + n);
        std::memcpy(B(c)->data.data() + B(c)->position, s, n);
        B(c)->position += n;
        *out = n;
        return OSStatus(0);
    },
    [](void* c, uint64_t* p) { return *p = B(c)->position, OSStatus(0); },
    [](void* c, uint64_t p) { return p > B(c)->data.size() ? OSStatus(supParamErr) : (B(c)->position = p, OSStatus(0)); },
    [](void* c, uint64_t* s) { return *s = B(c)->data.size(), OSStatus(0); },
    [](void*) { return OSStatus(0); },
    nullptr,
};

// A stream that counts the calls reaching it.
struct Counting {
    ByteStream inner;
    int reads = 0, writes = 0, seeks = 0, flushes = 0;
    std::vector<uint32_t> writeSizes;
};

Counting* C(void* c) { return static_cast<Counting*>(c); }
const ByteStreamOps kCountingOps = {
    [](void* c, void* d, uint32_t n, uint32_t* out) {
        C(c)->reads++;
        return C(c)->inner.ops->read(C(c)->inner.context, d, n, out);
    },
    [](void* c, const void* s, uint32_t n, uint32_t* out) {
        C(c)->writes++;
        C(c)->writeSizes.push_back(n);
        return C(c)->inner.ops->write(C(c)->inner.context, s, n, out);
    },
    [](void* c, uint64_t* p) { return C(c)->inner.ops->getPosition(C(c)->inner.context, p); },
    [](void* c, uint64_t p) {
        C(c)->seeks++;
        return C(c)->inner.ops->setPosition(C(c)->inner.context, p);
    },
    [](void* c, uint64_t* s) { return C(c)->inner.ops->getSize(C(c)->inner.context, s); },
    [](void* c) { return C(c)->inner.ops->close(C(c)->inner.context); },
    [](void* c) {
        C(c)->flushes++;
        return OSStatus(0);
    },
};

class BufferedStreamTest : public ::testing::Test {
protected:
    void SetUp() override { counting.inner = {&kBytesOps, &bytes}; }
    // Fills the underlying stream directly and rewinds it.
    void Preload(const std::string& data) {
        uint32_t n = 0;
        counting.inner.ops->write(counting.inner.context, data.data(), uint32_t(data.size()), &n);
        counting.inner.ops->setPosition(counting.inner.context, 0);
    }
    ByteStream Stream() { return {&kCountingOps, &counting}; }
    std::string Read(uint32_t n, OSStatus expect = 0) {
        std::string out(n, '\0');
        EXPECT_EQ(BufferedStreamRead(&bs, &n, out.data()), expect);
        out.resize(n);
        return out;
    }
    Bytes bytes;
    Counting counting;
    BufferedStream bs{};
};

std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += char('0' + i % 10);
    return s;
}
}  // namespace

TEST_F(BufferedStreamTest, ReadOnlyStreamRefusesWrites) {
    Preload("abc");
    ASSERT_EQ(BufferedStreamOpen(&bs, true, 16, Stream()), 0);
    uint32_t n = 1;
    EXPECT_EQ(BufferedStreamWrite(&bs, &n, "x"), supWritePermErr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(BufferedStreamClose(&bs), 0);
    EXPECT_EQ(counting.flushes, 0);
    EXPECT_EQ(BufferedStreamClose(&bs), supParamErr);
}

TEST_F(BufferedStreamTest, WritingExactlyTheFreeRoomFlushesAtOnce) {
    ASSERT_EQ(BufferedStreamOpen(&bs, false, 16, Stream()), 0);
    uint32_t n = 10;
    ASSERT_EQ(BufferedStreamWrite(&bs, &n, "0123456789"), 0);
    EXPECT_EQ(counting.writes, 0);
    n = 6;
    ASSERT_EQ(BufferedStreamWrite(&bs, &n, "abcdef"), 0);
    EXPECT_EQ(counting.writes, 1);
    EXPECT_EQ(counting.writeSizes, std::vector<uint32_t>{16});
    std::string big = Digits(40);  // larger than the buffer: straight through after a fill
    n = 40;
    ASSERT_EQ(BufferedStreamWrite(&bs, &n, big.data()), 0);
    EXPECT_EQ(n, 40u);
    EXPECT_EQ(counting.writeSizes, (std::vector<uint32_t>{16, 16, 24}));
    uint64_t size = 0, position = 0;
    BufferedStreamGetSize(&bs, &size);
    BufferedStreamGetPosition(&bs, &position);
    EXPECT_EQ(size, 56u);
    EXPECT_EQ(position, 56u);
    EXPECT_EQ(BufferedStreamClose(&bs), 0);
    EXPECT_EQ(counting.flushes, 1);
}

TEST_F(BufferedStreamTest, SeekingBackInsideTheReadAheadDoesNotTouchTheStream) {
    Preload(Digits(100));
    ASSERT_EQ(BufferedStreamOpen(&bs, true, 32, Stream()), 0);
    EXPECT_EQ(Read(5), "01234");
    EXPECT_EQ(Read(5), "56789");
    int reads = counting.reads, seeks = counting.seeks;
    ASSERT_EQ(BufferedStreamSetPosition(&bs, 2), 0);
    EXPECT_EQ(Read(3), "234");
    EXPECT_EQ(counting.reads, reads);
    EXPECT_EQ(counting.seeks, seeks);
    ASSERT_EQ(BufferedStreamSetPosition(&bs, 95), 0);  // outside: the stream moves
    EXPECT_EQ(counting.seeks, seeks + 1);
    EXPECT_EQ(Read(10, supEOFErr), "56789");
    uint64_t position = 0;
    BufferedStreamGetPosition(&bs, &position);
    EXPECT_EQ(position, 100u);
    BufferedStreamClose(&bs);
}

TEST_F(BufferedStreamTest, LargeReadsGoStraightToTheCaller) {
    Preload(Digits(100));
    ASSERT_EQ(BufferedStreamOpen(&bs, true, 16, Stream()), 0);
    EXPECT_EQ(Read(3), "012");
    EXPECT_EQ(Read(50), Digits(53).substr(3));
    EXPECT_EQ(Read(100, supEOFErr), Digits(100).substr(53));
    BufferedStreamClose(&bs);
}
