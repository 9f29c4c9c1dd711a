#include "SqDB/IFFStream.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes chunk(IFFType type, const Bytes &payload)
{
    Bytes b(8);
    IFFChunkSetType(b.data(), type);
    IFFChunkSetLength(b.data(), uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes header(IFFType type, uint32_t length)
{
    Bytes b(8);
    IFFChunkSetType(b.data(), type);
    IFFChunkSetLength(b.data(), length);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Walk {
    std::vector<IFFType> types;
    std::vector<uint32_t> lengths;
    bool complete = false;
};

Walk walk(IFFStream *s)
{
    Walk w;
    IFFIteratorPtr it(IFFIteratorCreate(s));
    while (IFFIteratorNext(it.get())) {
        w.types.push_back(IFFIteratorChunkType(it.get()));
        w.lengths.push_back(IFFIteratorChunkLength(it.get()));
    }
    w.complete = IFFStreamIsComplete(s);
    return w;
}

// A temporary file holding the bytes, positioned anywhere (the reader rewinds).
struct TempFile {
    FILE *f = std::tmpfile();
    explicit TempFile(const Bytes &b)
    {
        if (!b.empty())
            std::fwrite(b.data(), 1, b.size(), f);
        std::fflush(f);
    }
    ~TempFile() { std::fclose(f); }
};

constexpr IFFType kA = IFFTypeCode("aaaa");
constexpr IFFType kB = IFFTypeCode("bbbb");

}  // namespace

TEST(IFFStreamTest, GoldenBytes)
{
    IFFStreamPtr w(IFFWriterCreate());
    IFFWriterAppendU32(w.get(), IFFTypeCode("idVR"), 18);
    EXPECT_EQ(IFFStreamCopyBytes(w.get()), (Bytes{0x69, 0x64, 0x56, 0x52, 0, 0, 0, 4, 0, 0, 0, 0x12}));

    IFFStreamPtr t(IFFWriterCreate());
    IFFWriterAppendString(t.get(), kA, "abc"_ns);
    IFFWriterAppendString(t.get(), kB, NSString::string());
    EXPECT_EQ(IFFStreamCopyBytes(t.get()), cat({chunk(kA, {0, 0x61, 0, 0x62, 0, 0x63}), header(kB, 0)}));
    IFFIteratorPtr it(IFFIteratorCreate(t.get()));
    ASSERT_TRUE(IFFIteratorNext(it.get()));
    EXPECT_TRUE(IFFIteratorCopyString(it.get())->isEqualToString("abc"_ns));
    ASSERT_TRUE(IFFIteratorNext(it.get()));
    EXPECT_EQ(IFFIteratorCopyString(it.get())->length(), 0u);
    EXPECT_FALSE(IFFIteratorNext(it.get()));

    // Doubles are their IEEE bits, high word first; floats likewise.
    IFFStreamPtr d(IFFWriterCreate());
    IFFWriterAppendDouble(d.get(), kA, 1.0);
    IFFWriterAppendFloat(d.get(), kB, -2.0f);
    EXPECT_EQ(IFFStreamCopyBytes(d.get()),
              cat({chunk(kA, {0x3f, 0xf0, 0, 0, 0, 0, 0, 0}), chunk(kB, {0xc0, 0, 0, 0})}));
}

TEST(IFFStreamTest, WriterGrowth)
{
    struct Case {
        uint32_t firstPayload;  // bytes needed = 8 + payload
        uint32_t expectedCapacity;
    } cases[] = {{2040, 2048}, {2041, 6144}, {12992, 14336}};
    for (const auto &c : cases) {
        IFFStreamPtr w(IFFWriterCreate());
        EXPECT_EQ(IFFStreamCapacity(w.get()), 2048u);
        IFFWriterAppendChunk(w.get(), kA, c.firstPayload);
        EXPECT_EQ(IFFStreamCapacity(w.get()), c.expectedCapacity) << c.firstPayload;
    }
    // From 6144, needing 13000 bytes gives 14336.
    IFFStreamPtr w(IFFWriterCreate());
    IFFWriterAppendChunk(w.get(), kA, 2041);
    ASSERT_EQ(IFFStreamCapacity(w.get()), 6144u);
    IFFWriterAppendChunk(w.get(), kB, 13000 - 2049 - 8);
    EXPECT_EQ(IFFStreamCapacity(w.get()), 14336u);
    EXPECT_EQ(IFFStreamLength(w.get()), 13000u);
    EXPECT_TRUE(IFFStreamIsComplete(w.get()));
}

// Memory readers: chunks that run past the end are never delivered.
TEST(IFFStreamTest, MemoryReaderCases)
{
    Bytes two = cat({chunk(kA, {1, 2, 3}), chunk(kB, {1, 2, 3, 4, 5})});
    Bytes cut(two.begin(), two.end() - 1);
    struct Case {
        const char *name;
        Bytes bytes;
        std::vector<IFFType> types;
        bool complete;
    } cases[] = {
        {"empty", {}, {}, true},
        {"two chunks, no padding", two, {kA, kB}, true},
        {"last byte dropped", cut, {kA}, false},
        {"half a header", Bytes{0x61, 0x61, 0x61}, {}, false},
        {"length past the end", header(kA, 0xFFFFFFFF), {}, false},
        {"trailing bytes", cat({chunk(kA, {7}), Bytes{0, 0}}), {kA}, false},
    };
    for (auto &c : cases) {
        IFFStreamPtr r(IFFReaderCreateWithBytes(c.bytes.data(), c.bytes.size()));
        Walk w = walk(r.get());
        EXPECT_EQ(w.types, c.types) << c.name;
        EXPECT_EQ(w.complete, c.complete) << c.name;
    }
    EXPECT_EQ(two.size(), 24u);
}

// File readers: the completeness check against the caller's size, the size
// limit and the empty-file step.
TEST(IFFStreamTest, FileReaderCases)
{
    Bytes first = chunk(kA, {9, 9});
    struct Case {
        const char *name;
        Bytes bytes;
        std::vector<IFFType> types;
        bool complete;
    } cases[] = {
        {"empty file: one type-0 step", {}, {0}, false},
        {"two chunks", cat({first, chunk(kB, {1, 2, 3})}), {kA, kB}, true},
        {"truncated payload", cat({first, header(kB, 4), Bytes{1, 2}}), {kA}, false},
        {"truncated header", cat({first, Bytes{1, 2, 3}}), {kA}, false},
        {"second chunk over the size limit", cat({first, header(kB, 262143993), Bytes(16, 0)}), {kA}, false},
        {"second chunk at the limit, file shorter", cat({first, header(kB, 262143992), Bytes(16, 0)}), {kA}, false},
        {"huge length claimed by the first chunk", header(kA, 0xFFFFFFF0), {}, false},
    };
    for (auto &c : cases) {
        TempFile tf(c.bytes);
        IFFStreamPtr r(IFFReaderCreateWithFile(tf.f, c.bytes.size()));
        Walk w = walk(r.get());
        EXPECT_EQ(w.types, c.types) << c.name;
        EXPECT_EQ(w.complete, c.complete) << c.name;
        // The buffer never grew for a length the file does not hold.
        EXPECT_EQ(IFFStreamCapacity(r.get()), kIFFFileReaderCapacity) << c.name;
    }

    // No file at all reads as an empty file.
    IFFStreamPtr none(IFFReaderCreateWithFile(nullptr, 12));
    EXPECT_EQ(walk(none.get()).types, std::vector<IFFType>{0});
    EXPECT_FALSE(IFFStreamIsComplete(none.get()));

    // A caller's size larger than the file: incomplete.
    Bytes ok = cat({first, chunk(kB, {1})});
    TempFile tf(ok);
    IFFStreamPtr r(IFFReaderCreateWithFile(tf.f, ok.size() + 1));
    EXPECT_FALSE(IFFStreamIsComplete(r.get()));
}

TEST(IFFStreamTest, FileReaderReadsPayloadsAndGrowsForLargeChunk)
{
    Bytes big(kIFFFileReaderCapacity + 100, 0x5a);
    Bytes file = cat({chunk(kA, {1, 2}), chunk(kB, big)});
    TempFile tf(file);
    IFFStreamPtr r(IFFReaderCreateWithFile(tf.f, file.size()));
    IFFIteratorPtr it(IFFIteratorCreate(r.get()));
    ASSERT_TRUE(IFFIteratorNext(it.get()));
    EXPECT_EQ(IFFIteratorCopyData(it.get())->length(), 2u);
    ASSERT_TRUE(IFFIteratorNext(it.get()));
    EXPECT_EQ(IFFIteratorChunkLength(it.get()), big.size());
    EXPECT_EQ(IFFIteratorChunkData(it.get())[big.size() - 1], 0x5a);
    EXPECT_EQ(IFFStreamCapacity(r.get()), big.size() + 8);
    EXPECT_FALSE(IFFIteratorNext(it.get()));
    // A new iterator rewinds the file.
    Walk w = walk(r.get());
    EXPECT_EQ(w.types, (std::vector<IFFType>{kA, kB}));
    EXPECT_TRUE(w.complete);
}

TEST(IFFStreamTest, FindAndCopyChunks)
{
    for (bool list : {false, true}) {
        IFFStreamPtr w(list ? IFFListWriterCreate() : IFFWriterCreate());
        IFFWriterAppendU32(w.get(), kA, 1);
        IFFWriterAppendU32(w.get(), kB, 2);
        IFFWriterAppendU32(w.get(), kA, 3);
        EXPECT_EQ(IFFStreamFindChunk(w.get(), IFFTypeCode("none")), nullptr);
        const uint8_t *a = IFFStreamFindChunk(w.get(), kA);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(IFFReadU32(a + 8), 1u);
        EXPECT_EQ(IFFStreamFindChunk(w.get(), kA), a);  // cached hit
        // The cache must not outlive a move of the buffer.
        IFFWriterAppendChunk(w.get(), kB, 5000);
        const uint8_t *b = IFFStreamFindChunk(w.get(), kB);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(IFFReadU32(b + 8), 2u);

        IFFStreamPtr dest(IFFWriterCreate());
        IFFStreamCopyChunk(w.get(), kA, dest.get());
        IFFStreamCopyChunk(w.get(), IFFTypeCode("none"), dest.get());
        EXPECT_EQ(IFFStreamCopyBytes(dest.get()), chunk(kA, {0, 0, 0, 1}));
    }
}

TEST(IFFStreamTest, NestingAndFlattening)
{
    IFFStreamPtr inner(IFFListWriterCreate());
    IFFWriterAppendU16(inner.get(), kA, 7);
    IFFWriterAppendBytes(inner.get(), kB, "xyz", 3);
    Bytes innerBytes = IFFStreamCopyBytes(inner.get());
    EXPECT_EQ(IFFStreamFetch(inner.get()).length, innerBytes.size());

    IFFStreamPtr outer(IFFWriterCreate());
    IFFWriterAppendStream(outer.get(), inner.get(), IFFTypeCode("idE7"));
    IFFWriterAppendStream(outer.get(), inner.get(), 0);
    Walk w = walk(outer.get());
    EXPECT_EQ(w.types, (std::vector<IFFType>{IFFTypeCode("idE7"), kA, kB}));
    EXPECT_TRUE(w.complete);

    // A memory reader over the nested payload walks the same chunks.
    const uint8_t *nested = IFFStreamFindChunk(outer.get(), IFFTypeCode("idE7"));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(Bytes(nested + 8, nested + 8 + IFFChunkLength(nested)), innerBytes);
    IFFStreamPtr r(IFFReaderCreateWithBytes(nested + 8, IFFChunkLength(nested)));
    EXPECT_EQ(walk(r.get()).types, (std::vector<IFFType>{kA, kB}));

    // Setting bytes: a list stream keeps only whole chunks.
    IFFStreamPtr list(IFFListWriterCreate());
    Bytes withTail = cat({innerBytes, Bytes{1, 2}});
    IFFStreamSetBytes(list.get(), withTail.data(), withTail.size());
    EXPECT_EQ(IFFStreamCopyBytes(list.get()), innerBytes);
    IFFListWriterClear(list.get());
    EXPECT_EQ(IFFStreamLength(list.get()), 0u);

    IFFStreamPtr contiguous(IFFWriterCreate());
    IFFStreamSetBytes(contiguous.get(), innerBytes.data(), innerBytes.size());
    IFFWriterAppendU32(contiguous.get(), kA, 1);
    EXPECT_EQ(IFFStreamLength(contiguous.get()), innerBytes.size() + 12);
    EXPECT_TRUE(IFFStreamIsComplete(contiguous.get()));
}

TEST(IFFStreamTest, MemoryReaderNeverWritesTheCallersBlock)
{
    Bytes block = chunk(kA, {1, 2, 3});
    Bytes before = block;
    IFFStream *r = IFFReaderCreateWithBytes(block.data(), block.size());
    IFFWriterAppendU32(r, kB, 9);  // takes a copy first
    EXPECT_EQ(IFFStreamLength(r), block.size() + 12);
    IFFStreamFree(r);
    EXPECT_EQ(block, before);
}

TEST(IFFStreamTest, DataAndArchivedObjects)
{
    IFFStreamPtr w(IFFWriterCreate());
    IFFWriterAppendData(w.get(), kA, NSData::data());
    IFFWriterAppendArchivedObject(w.get(), kB, NSArray::arrayWithObjects("x"_ns, NSNumber::numberWithInt(4)));
    IFFWriterAppendBytes(w.get(), IFFTypeCode("junk"), "\x04\x0bnot an archive", 16);
    IFFIteratorPtr it(IFFIteratorCreate(w.get()));
    ASSERT_TRUE(IFFIteratorNext(it.get()));
    EXPECT_EQ(IFFIteratorChunkLength(it.get()), 0u);
    ASSERT_TRUE(IFFIteratorNext(it.get()));
    id obj = IFFIteratorUnarchiveObject(it.get());
    ASSERT_TRUE(obj);
    EXPECT_TRUE(obj->isEqual(NSArray::arrayWithObjects("x"_ns, NSNumber::numberWithInt(4))));
    ASSERT_TRUE(IFFIteratorNext(it.get()));
    EXPECT_FALSE(IFFIteratorUnarchiveObject(it.get()));
}

// The status form tells an empty payload from a damaged archive, which the
// plain form both answers with nil.
TEST(IFFStreamTest, UnarchivingTellsDamageFromAbsence)
{
    IFFStreamPtr w(IFFWriterCreate());
    IFFWriterAppendData(w.get(), kA, NSData::data());
    IFFWriterAppendArchivedObject(w.get(), kB, "x"_ns);
    IFFWriterAppendBytes(w.get(), IFFTypeCode("junk"), "\x04\x0bnot an archive", 16);
    const IFFArchiveStatus expected[] = {IFFArchiveStatus::empty, IFFArchiveStatus::object, IFFArchiveStatus::damaged};
    IFFIteratorPtr it(IFFIteratorCreate(w.get()));
    for (IFFArchiveStatus want : expected) {
        ASSERT_TRUE(IFFIteratorNext(it.get()));
        IFFArchiveStatus status = IFFArchiveStatus::object;
        id object = IFFIteratorUnarchiveObject(it.get(), status);
        EXPECT_EQ(status, want) << int(want);
        EXPECT_EQ(bool(object), want == IFFArchiveStatus::object);
    }
}

// A pipe has no size to hold a claimed length against: the reader's buffer
// grows only by the bytes that arrive, whatever the header claims.
TEST(IFFStreamTest, PipeReaderAllocatesOnlyForBytesThatArrive)
{
    struct Case {
        const char *name;
        uint32_t claimed;
        size_t sent;
        std::vector<IFFType> types;
    } cases[] = {
        {"200 MB claimed, nothing sent", 200u << 20, 0, {}},
        {"200 MB claimed, 3 MB sent", 200u << 20, 3u << 20, {}},
        {"3 MB claimed and sent", 3u << 20, 3u << 20, {kB}},
    };
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);  // the reader may close first
    for (const Case &c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        FILE *in = ::fdopen(fds[0], "rb");
        ASSERT_TRUE(in);
        std::thread writer([&] {
            Bytes bytes = cat({header(kB, c.claimed), Bytes(c.sent, 0x5a)});
            for (size_t at = 0; at < bytes.size();) {
                ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
                if (n <= 0)
                    break;
                at += size_t(n);
            }
            ::close(fds[1]);
        });
        IFFStreamPtr r(IFFReaderCreateWithFile(in, c.claimed + 8u));
        Walk w = walk(r.get());
        std::fclose(in);  // ends a writer the reader stopped listening to
        writer.join();
        EXPECT_EQ(w.types, c.types) << c.name;
        EXPECT_LE(IFFStreamCapacity(r.get()), std::max<size_t>(kIFFFileReaderCapacity, 8 + c.sent)) << c.name;
    }
    std::signal(SIGPIPE, previous);
}
