#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Gzip.h"

namespace {
std::vector<uint8_t> Compress(const std::string& text) {
    std::vector<uint8_t> out(GzipCompressBound(text.size()));
    size_t n = 0;
    EXPECT_EQ(GzipCompress(text.data(), text.size(), out.data(), out.size(), &n), 0);
    out.resize(n);
    return out;
}

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = char('a' + (x >> 16) % 7);  // compressible but not trivial
    }
    return s;
}

struct InflateResult {
    OSStatus status;
    std::string data;
};
InflateResult Inflate(const std::vector<uint8_t>& member, size_t cap = kGzipDefaultInflateLimit) {
    void* out = nullptr;
    size_t n = 0;
    OSStatus err = GzipInflateLimited(member.data(), member.size(), &out, &n, kGzipAllocStandard, cap);
    InflateResult r{err, out ? std::string(static_cast<char*>(out), n) : std::string()};
    if (err) {
        EXPECT_EQ(out, nullptr);
    }
    std::free(out);
    return r;
}
}  // namespace

TEST(GzipTest, CompressBound) {
    const std::pair<size_t, size_t> cases[] = {{0, 31}, {999, 1030}, {1000, 1031}, {10000, 10040}};
    for (auto [length, bound] : cases) EXPECT_EQ(GzipCompressBound(length), bound) << length;
}

TEST(GzipTest, CompressNeedsTheFullBoundAndWritesHeaderAndTrailer) {
    std::string source = Pattern(100);
    std::vector<uint8_t> out(131);
    size_t n = 0;
    EXPECT_EQ(GzipCompress(source.data(), 100, out.data(), 130, &n), supParamErr);
    ASSERT_EQ(GzipCompress(source.data(), 100, out.data(), 131, &n), 0);
    ASSERT_GE(n, 18u);
    EXPECT_EQ(out[0], 0x1F);
    EXPECT_EQ(out[1], 0x8B);
    EXPECT_EQ(out[2], 0x08);
    EXPECT_EQ(out[9], 0xFF);
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(source.data()), 100));
    EXPECT_EQ(out[n - 8] | out[n - 7] << 8 | out[n - 6] << 16 | uint32_t(out[n - 5]) << 24, crc);
    EXPECT_EQ(out[n - 4], 100);
    n = 77;
    EXPECT_EQ(GzipCompress(nullptr, 5, out.data(), 131, &n), 0);
    EXPECT_EQ(n, 77u);  // nothing to do
}

TEST(GzipTest, RoundTripsAndCutsTheBufferToTheOutput) {
    for (size_t size : {size_t(1), size_t(65536), size_t(100000), size_t(300000)}) {
        std::string source = Pattern(size);
        InflateResult r = Inflate(Compress(source));
        EXPECT_EQ(r.status, 0) << size;
        EXPECT_EQ(r.data, source) << size;
    }
}

// Damaged members: each is refused with no output.
struct DamageCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    size_t cap;
    OSStatus status;
};
class GzipDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(GzipDamageTest, IsRefusedWithoutOutput) {
    std::vector<uint8_t> member = Compress(Pattern(200000));
    GetParam().damage(member);
    EXPECT_EQ(Inflate(member, GetParam().cap).status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GzipDamageTest,
    ::testing::Values(
        DamageCase{"CorruptCRC", [](std::vector<uint8_t>& m) { m[m.size() - 8] ^= 1; }, kGzipDefaultInflateLimit,
                   supParamErr},
        DamageCase{"CorruptLength", [](std::vector<uint8_t>& m) { m[m.size() - 2] ^= 1; },
                   kGzipDefaultInflateLimit, supParamErr},
        DamageCase{"MissingTrailer", [](std::vector<uint8_t>& m) { m.resize(m.size() - 8); },
                   kGzipDefaultInflateLimit, supParamErr},
        DamageCase{"TruncatedData", [](std::vector<uint8_t>& m) { m.resize(m.size() / 2); },
                   kGzipDefaultInflateLimit, supParamErr},
        DamageCase{"GarbledData", [](std::vector<uint8_t>& m) { for (size_t i = 12; i < 40; i++) m[i] = 0xFF; },
                   kGzipDefaultInflateLimit, supParamErr},
        DamageCase{"BadMagic", [](std::vector<uint8_t>& m) { m[1] = 0x8C; }, kGzipDefaultInflateLimit,
                   supParamErr},
        DamageCase{"OverTheCap", [](std::vector<uint8_t>&) {}, 199999, supMemFullErr},
        DamageCase{"ExactlyTheCap", [](std::vector<uint8_t>&) {}, 200000, 0}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(GzipTest, BombOverTheCapStopsAtTheCap) {
    // 64 MB of zeros compress to about 64 KB; a 1 MB cap refuses it early.
    std::string zeros(size_t(64) << 20, '\0');
    std::vector<uint8_t> bomb = Compress(zeros);
    EXPECT_LT(bomb.size(), size_t(128) << 10);
    EXPECT_EQ(Inflate(bomb, size_t(1) << 20).status, supMemFullErr);
}

TEST(GzipTest, HeaderFieldsAreParsedWithinTheData) {
    std::vector<uint8_t> plain = Compress("hello, hello, hello");
    // Rebuild the member with extra field, name, comment and header CRC.
    std::vector<uint8_t> member = {0x1F, 0x8B, 8, 4 | 8 | 16 | 2, 0x10, 0, 0, 0, 0, 3};
    member.insert(member.end(), {3, 0, 'x', 'y', 'z'});
    for (char c : std::string("photo.jpg")) member.push_back(uint8_t(c));
    member.push_back(0);
    for (char c : std::string("note")) member.push_back(uint8_t(c));
    member.push_back(0);
    member.insert(member.end(), {0x34, 0x12});
    size_t headerLength = member.size();
    member.insert(member.end(), plain.begin() + 10, plain.end());

    GzipHeader h{};
    char extra[8] = {}, name[6] = {}, comment[16] = {};
    uint16_t extraLength = 0, crc = 0;
    const uint8_t* start = nullptr;
    ASSERT_EQ(GzipParseHeader(member.data(), member.size(), &h, extra, &extraLength, name, sizeof name, comment,
                              sizeof comment, &crc, &start),
              0);
    EXPECT_EQ(h.modificationTime, 16u + 2082844800u);
    EXPECT_EQ(h.operatingSystem, 3);
    EXPECT_EQ(extraLength, 3);
    EXPECT_EQ(std::string(extra, 3), "xyz");
    EXPECT_STREQ(name, "photo");  // cut to the buffer
    EXPECT_STREQ(comment, "note");
    EXPECT_EQ(crc, 0x1234);
    EXPECT_EQ(start, member.data() + headerLength);
    EXPECT_EQ(Inflate(member).data, "hello, hello, hello");

    // The header must end within the given length.
    for (size_t cut : {size_t(9), size_t(12), size_t(20), size_t(headerLength - 1)})
        EXPECT_EQ(GzipParseHeader(member.data(), cut, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                  nullptr),
                  supParamErr)
            << cut;
}

TEST(GzipTest, UnsupportedAllocationKindIsRefused) {
    std::vector<uint8_t> member = Compress("abc");
    void* out = reinterpret_cast<void*>(1);
    size_t n = 0;
    EXPECT_EQ(GzipInflate(member.data(), member.size(), &out, &n, 2), supParamErr);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(GzipInflate(member.data(), member.size(), &out, &n, kGzipAllocLibrary), 0);
    EXPECT_EQ(std::string(static_cast<char*>(out), n), "abc");
    std::free(out);
}

struct EncodingCase {
    const char* header;
    int gzipLayers;
    OSStatus status;
    bool changed;
};
class ContentEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ContentEncodingTest, DecodesGzipCodingsLastFirst) {
    const EncodingCase& c = GetParam();
    std::string body = "the body";
    std::vector<uint8_t> encoded(body.begin(), body.end());
    for (int i = 0; i < c.gzipLayers; i++) encoded = Compress(std::string(encoded.begin(), encoded.end()));
    void* out = nullptr;
    size_t n = 0;
    EXPECT_EQ(HTTPDecodeContentEncoding(c.header, encoded.data(), encoded.size(), &out, &n), c.status);
    if (c.changed) {
        EXPECT_EQ(std::string(static_cast<char*>(out), n), body);
    } else {
        EXPECT_EQ(out, nullptr);
    }
    std::free(out);
}
INSTANTIATE_TEST_SUITE_P(Cases, ContentEncodingTest,
                         ::testing::Values(EncodingCase{nullptr, 0, 0, false}, EncodingCase{"", 0, 0, false},
                                           EncodingCase{"gzip", 1, 0, true}, EncodingCase{" X-GZIP ", 1, 0, true},
                                           EncodingCase{"gzip, gzip", 2, 0, true},
                                           EncodingCase{"gzip, identity", 1, supParamErr, false},
                                           EncodingCase{"identity, gzip", 1, supParamErr, false},
                                           EncodingCase{"deflate", 1, supParamErr, false},
                                           EncodingCase{"gzip", 0, supParamErr, false}));

// ---- chunked transfer decoding ----

namespace {
struct ChunkedResult {
    OSStatus status;
    std::string decoded;
    uint32_t state;
};

ChunkedResult DecodeInPieces(std::string wire, const std::vector<size_t>& cuts) {
    ChunkedDecoder d;
    ChunkedDecoderInit(&d);
    ChunkedResult r{0, "", 0};
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(wire.size());
    for (size_t to : ends) {
        std::string piece = wire.substr(from, to - from);
        size_t n = 0;
        r.status = ChunkedDecode(&d, reinterpret_cast<uint8_t*>(piece.data()), piece.size(), &n);
        r.decoded += piece.substr(0, n);
        from = to;
        if (r.status) break;
    }
    r.state = d.state;
    return r;
}

const std::string kWiki = "4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n";
}  // namespace

TEST(ChunkedDecodeTest, DecodesTheSameSplitAtEveryByte) {
    for (size_t cut = 0; cut <= kWiki.size(); cut++) {
        ChunkedResult r = DecodeInPieces(kWiki, {cut});
        EXPECT_EQ(r.status, 0) << cut;
        EXPECT_EQ(r.decoded, "Wikipedia") << cut;
        EXPECT_EQ(r.state, kChunkedDone) << cut;
    }
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < kWiki.size(); i++) everyByte.push_back(i);
    ChunkedResult r = DecodeInPieces(kWiki, everyByte);
    EXPECT_EQ(r.decoded, "Wikipedia");
    EXPECT_EQ(r.state, kChunkedDone);
}

TEST(ChunkedDecodeTest, FramingCases) {
    struct Case {
        const char* name;
        std::string wire;
        OSStatus status;
        std::string decoded;
    };
    const Case cases[] = {
        {"extension and upper-case size", "A;name=v\r\n0123456789\r\n0\r\n\r\n", 0, "0123456789"},
        {"trailer lines", "3\r\nabc\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", 0, "abc"},
        {"no size digit", "\r\nabc", supEOFErr, ""},
        {"nine size digits", "000000001\r\na", supEOFErr, ""},
        {"missing line feed after size", "3\rxabc", supEOFErr, ""},
        {"data longer than its size", "2\r\nabc\r\n", supEOFErr, "ab"},
        {"bytes after the end", kWiki + "x", supEOFErr, "Wikipedia"},
    };
    for (const Case& c : cases) {
        ChunkedResult r = DecodeInPieces(c.wire, {});
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.decoded, c.decoded) << c.name;
    }
}
