// The byte layer of sequential archives: number forms, strings, references,
// type strings, and the reader's checks against short or malformed input.
#include "platform/Foundation/TypedStream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace kr::ts;

namespace {

std::vector<uint8_t> header() {
    std::vector<uint8_t> h = {0x04, 0x0b};
    for (char c : std::string("streamtyped"))
        h.push_back(static_cast<uint8_t>(c));
    h.insert(h.end(), {0x81, 0xe8, 0x03});
    return h;
}

// The bytes a writer produced after the header.
std::vector<uint8_t> body(const std::vector<uint8_t>& all) {
    return std::vector<uint8_t>(all.begin() + static_cast<long>(header().size()), all.end());
}

struct IntCase {
    int64_t value;
    bool isUnsigned;
    std::vector<uint8_t> bytes;
};

class TypedStreamIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(TypedStreamIntegerTest, WritesTheShortestFormAndReadsItBack) {
    const IntCase& c = GetParam();
    std::vector<uint8_t> out;
    Writer w(out);
    if (c.isUnsigned)
        w.writeUnsigned(static_cast<uint64_t>(c.value));
    else
        w.writeSigned(c.value);
    EXPECT_EQ(body(out), c.bytes);
    Reader r(out.data(), out.size());
    EXPECT_EQ(r.readInteger(c.isUnsigned), c.value);
    EXPECT_TRUE(r.atEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TypedStreamIntegerTest,
    ::testing::Values(IntCase{0, false, {0x00}}, IntCase{127, false, {0x7f}},
                      // -110 is the lowest value that fits in the head byte;
                      // -111 .. -128 are tags and need the 16-bit form.
                      IntCase{-110, false, {0x92}}, IntCase{-111, false, {0x81, 0x91, 0xff}},
                      IntCase{-128, false, {0x81, 0x80, 0xff}}, IntCase{128, false, {0x81, 0x80, 0x00}},
                      IntCase{-32768, false, {0x81, 0x00, 0x80}},
                      IntCase{32768, false, {0x82, 0x00, 0x80, 0x00, 0x00}},
                      IntCase{INT32_MIN, false, {0x82, 0x00, 0x00, 0x00, 0x80}},
                      IntCase{int64_t(1) << 40, false, {0x80, 0, 0, 0, 0, 0, 1, 0, 0}},
                      // Unsigned values use only forms that every reader
                      // takes the same way: 128..255 are not one byte.
                      IntCase{200, true, {0x81, 0xc8, 0x00}}, IntCase{40000, true, {0x82, 0x40, 0x9c, 0x00, 0x00}},
                      IntCase{0xffffffffLL, true, {0x82, 0xff, 0xff, 0xff, 0xff}}));

TEST(TypedStreamTest, HeaderIsVersionFourLittleEndianSystem1000) {
    std::vector<uint8_t> out;
    Writer w(out);
    EXPECT_EQ(out, header());
    Reader r(out.data(), out.size());
    EXPECT_EQ(r.streamerVersion(), 4);
    EXPECT_EQ(r.systemVersion(), 1000);
    EXPECT_FALSE(r.bigEndian());
}

TEST(TypedStreamTest, ReadsBigEndianArchives) {
    std::vector<uint8_t> in = {0x04, 0x0b};
    for (char c : std::string("typedstream"))
        in.push_back(static_cast<uint8_t>(c));
    in.insert(in.end(), {0x81, 0x03, 0xe8, 0x82, 0x00, 0x01, 0x00, 0x00, 0x83, 0x3f, 0xc0, 0x00, 0x00});
    Reader r(in.data(), in.size());
    EXPECT_TRUE(r.bigEndian());
    EXPECT_EQ(r.systemVersion(), 1000);
    EXPECT_EQ(r.readInteger(false), 65536);
    EXPECT_EQ(r.readFloat(), 1.5f);
}

TEST(TypedStreamTest, RealsUseTheIntegerFormOnlyForWholeNumbers) {
    std::vector<uint8_t> out;
    Writer w(out);
    w.writeFloat(1.5f);
    w.writeFloat(-3.0f);
    w.writeDouble(0.25);
    w.writeDouble(-0.0);
    w.writeDouble(4294967296.0);
    w.writeFloat(2147483648.0f);
    const std::vector<uint8_t> expected = {
        0x83, 0x00, 0x00, 0xc0, 0x3f,                          // 1.5f
        0xfd,                                                  // -3 as an integer
        0x83, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd0, 0x3f,  // 0.25
        0x83, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  // -0.0 keeps its sign
        0x83, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x41,  // 2^32: beyond 32 bits
        0x83, 0x00, 0x00, 0x00, 0x4f,                          // 2^31f: beyond 32 bits
    };
    EXPECT_EQ(body(out), expected);
    Reader r(out.data(), out.size());
    EXPECT_EQ(r.readFloat(), 1.5f);
    EXPECT_EQ(r.readFloat(), -3.0f);
    EXPECT_EQ(r.readDouble(), 0.25);
    double z = r.readDouble();
    EXPECT_TRUE(z == 0.0 && std::signbit(z));
    EXPECT_EQ(r.readDouble(), 4294967296.0);
    EXPECT_EQ(r.readFloat(), 2147483648.0f);
}

TEST(TypedStreamTest, SharedStringsAreWrittenOnceThenReferenced) {
    std::vector<uint8_t> out;
    Writer w(out);
    w.writeSharedString("@");
    w.writeSharedString("i");
    w.writeSharedString("@");
    w.writeSharedString("i");
    const std::vector<uint8_t> expected = {0x84, 0x01, '@', 0x84, 0x01, 'i', 0x92, 0x93};
    EXPECT_EQ(body(out), expected);
    Reader r(out.data(), out.size());
    EXPECT_EQ(*r.readSharedString(), "@");
    EXPECT_EQ(*r.readSharedString(), "i");
    EXPECT_EQ(*r.readSharedString(), "@");
    EXPECT_EQ(*r.readSharedString(), "i");
}

TEST(TypedStreamTest, CStringsJoinTheObjectTable) {
    std::vector<uint8_t> out;
    Writer w(out);
    EXPECT_EQ(w.takeObjectNumber(), 0u);
    w.writeCString("q");
    w.writeCString("q");
    w.writeCString(nullptr);
    // Number 1 went to the C string: the reference is 0x92 + 1.
    const std::vector<uint8_t> expected = {0x84, 0x84, 0x01, 'q', 0x93, 0x85};
    EXPECT_EQ(body(out), expected);
    EXPECT_EQ(w.takeObjectNumber(), 2u);
}

TEST(TypedStreamTest, ReferencesPastTheHeadByteUseTheIntegerForms) {
    std::vector<uint8_t> out;
    Writer w(out);
    w.writeReference(237);
    w.writeReference(238);
    const std::vector<uint8_t> expected = {0x7f, 0x81, 0x80, 0x00};
    EXPECT_EQ(body(out), expected);
    Reader r(out.data(), out.size());
    EXPECT_EQ(r.readReferenceAfterHead(r.readHead()), 237u);
    EXPECT_EQ(r.readReferenceAfterHead(r.readHead()), 238u);
}

struct BadInput {
    const char* what;
    std::vector<uint8_t> afterHeader;
    int op;  // 0 integer, 1 shared string, 2 unshared string, 3 float
};

class TypedStreamRejectTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(TypedStreamRejectTest, RaisesFormatErrorWithoutReadingPastTheEnd) {
    std::vector<uint8_t> in = header();
    in.insert(in.end(), GetParam().afterHeader.begin(), GetParam().afterHeader.end());
    // An exact-size heap copy lets the address sanitizer see any overrun.
    std::vector<uint8_t> exact(in);
    Reader r(exact.data(), exact.size());
    size_t n = 0;
    switch (GetParam().op) {
    case 0: EXPECT_THROW(r.readInteger(false), FormatError); break;
    case 1: EXPECT_THROW(r.readSharedString(), FormatError); break;
    case 2: EXPECT_THROW(r.readUnsharedString(&n), FormatError); break;
    default: EXPECT_THROW(r.readFloat(), FormatError); break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedStreamRejectTest,
    ::testing::Values(BadInput{"empty", {}, 0}, BadInput{"short int16", {0x81, 0x01}, 0},
                      BadInput{"short int32", {0x82, 0x01, 0x02, 0x03}, 0},
                      BadInput{"tag as integer", {0x84}, 0}, BadInput{"end tag as integer", {0x86}, 0},
                      BadInput{"string longer than data", {0x05, 'a', 'b'}, 2},
                      BadInput{"huge string length", {0x82, 0xff, 0xff, 0xff, 0x7f, 'a'}, 2},
                      BadInput{"reference to no string", {0x92}, 1},
                      BadInput{"reference number at the 64-bit limit",
                               {0x80, 0xdf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, 1},
                      BadInput{"reference number past the 32-bit limit",
                               {0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}, 1},
                      BadInput{"nil inside shared string", {0x84, 0x85}, 1},
                      BadInput{"short float", {0x83, 0x00, 0x00}, 3}),
    [](const ::testing::TestParamInfo<BadInput>& info) {
        std::string s = info.param.what;
        for (char& c : s)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return s;
    });

TEST(TypedStreamTest, RejectsForeignHeaders) {
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {0x04},
        {0x03, 0x0b, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 'd', 0x00},
        {0x04, 0x0b, 's', 't', 'r', 'e', 'a', 'm', 'x', 'y', 'p', 'e', 'd', 0x00},
        {0x04, 0x0a, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 0x00},
        {0x04, 0x0b, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 'd'},
    };
    for (const auto& b : bad) {
        std::vector<uint8_t> exact(b);
        EXPECT_THROW(Reader(exact.data(), exact.size()), FormatError) << b.size();
    }
}

struct TypeCase {
    const char* text;
    const char* canonical;
    size_t size;
    size_t count;  // number of types in the string
};

class TypedStreamTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypedStreamTypeTest, ParsesLayoutAndCanonicalText) {
    const TypeCase& c = GetParam();
    std::vector<Type> t = parseTypes(c.text);
    ASSERT_EQ(t.size(), c.count);
    std::string text;
    for (const Type& one : t)
        text += one.text;
    EXPECT_EQ(text, c.canonical);
    if (c.count == 1) {
        EXPECT_EQ(t[0].size, c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, TypedStreamTypeTest,
    ::testing::Values(TypeCase{"i", "i", 4, 1}, TypeCase{"l", "l", 4, 1}, TypeCase{"q", "q", 8, 1},
                      TypeCase{"iI", "iI", 0, 2}, TypeCase{"rni", "i", 4, 1}, TypeCase{"[12c]", "[12c]", 12, 1},
                      TypeCase{"[3d]", "[3d]", 24, 1}, TypeCase{"{_NSRange=II}", "{_NSRange=II}", 8, 1},
                      TypeCase{"{_NSRect={_NSPoint=ff}{_NSSize=ff}}", "{_NSRect={_NSPoint=ff}{_NSSize=ff}}", 16, 1},
                      // C layout: the double is aligned to 8.
                      TypeCase{"{pair=cd}", "{pair=cd}", 16, 1}, TypeCase{"[2{s=ci}]", "[2{s=ci}]", 16, 1},
                      TypeCase{"@#:*", "@#:*", 0, 4}));

TEST(TypedStreamTest, RejectsBadTypeStrings) {
    for (const char* bad : {"", "x", "[c]", "[3c", "{s=i", "{s=}", "[4294967296c]", "[2[0c]]", "{s=[0c]}", "^i",
                            "(u=ic)", "b4", "[2+]"})
        EXPECT_THROW(parseTypes(bad), FormatError) << bad;
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "[1";
    deep += "i";
    for (int i = 0; i < 40; ++i)
        deep += "]";
    EXPECT_THROW(parseTypes(deep), FormatError);
}

}  // namespace
