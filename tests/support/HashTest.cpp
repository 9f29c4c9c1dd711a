#include <gtest/gtest.h>

#include <string>

#include "support/Hash.h"

namespace {
struct DigestCase {
    uint32_t kind;
    std::string message;
    const char* hex;
};

std::string Digest(HashRef h, const std::string& message, size_t piece) {
    for (size_t at = 0; at < message.size(); at += piece)
        EXPECT_EQ(HashUpdate(h, message.data() + at, std::min(piece, message.size() - at)), 0);
    HashDigest d;
    EXPECT_EQ(HashFinal(h, &d), 0);
    EXPECT_EQ(d.length, 16u);
    char text[33];
    EXPECT_EQ(HashDigestToHexString(&d, text), 16u);
    return text;
}

class HashVectorTest : public ::testing::TestWithParam<DigestCase> {};
}  // namespace

// Kind 2 vectors come from an independent implementation with the one
// changed constant; kind 1 vectors are the published MD5 ones.
TEST_P(HashVectorTest, DigestIsTheSameWholeOrFedInPieces) {
    const DigestCase& c = GetParam();
    HashRef h = nullptr;
    ASSERT_EQ(HashCreate(0, c.kind, &h), 0);
    for (size_t piece : {size_t(1), size_t(7), size_t(63), size_t(64), size_t(100000)})
        EXPECT_EQ(Digest(h, c.message, piece), c.hex) << "pieces of " << piece;
    EXPECT_EQ(HashDispose(h), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, HashVectorTest,
    ::testing::Values(DigestCase{kHashMD5, "", "D41D8CD98F00B204E9800998ECF8427E"},
                      DigestCase{kHashMD5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
                      DigestCase{kHashMD5, "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
                      DigestCase{kHashMD5, std::string(1000, 'a'), "CABE45DCC9AE5B66BA86600CCA6B8BA8"},
                      DigestCase{kHashMD5Sharing, "", "266D57A72C6A117357CAD6652B5CAE5E"},
                      DigestCase{kHashMD5Sharing, "abc", "7A52013F36E20879854D250CCAB132F0"},
                      DigestCase{kHashMD5Sharing, "message digest", "969166687A95EC8E5CB1355CBEDCEF57"},
                      DigestCase{kHashMD5Sharing, std::string(1000, 'a'), "C24E3D97963798A3E50C0812F5B7E90E"}));

TEST(HashTest, BadArgumentsAreAllTheDigestError) {
    HashRef h = reinterpret_cast<HashRef>(1);
    EXPECT_EQ(HashCreate(0, 3, &h), supHashInvalidErr);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(HashCreate(0, 1, nullptr), supHashInvalidErr);
    EXPECT_EQ(HashUpdate(nullptr, "x", 1), supHashInvalidErr);
    EXPECT_EQ(HashDispose(nullptr), supHashInvalidErr);
    ASSERT_EQ(HashCreate(0, kHashMD5, &h), 0);
    EXPECT_EQ(HashUpdate(h, nullptr, 0), supHashInvalidErr);
    EXPECT_EQ(HashFinal(h, nullptr), supHashInvalidErr);
    EXPECT_EQ(HashUpdate(h, "x", 0), 0);  // length 0 changes nothing
    HashDigest d;
    HashFinal(h, &d);
    char text[33];
    HashDigestToHexString(&d, text);
    EXPECT_STREQ(text, "D41D8CD98F00B204E9800998ECF8427E");
    HashUpdate(h, "junk", 4);
    HashReset(h);
    HashFinal(h, &d);
    HashDigestToHexString(&d, text);
    EXPECT_STREQ(text, "D41D8CD98F00B204E9800998ECF8427E");
    HashDispose(h);
}

TEST(HashTest, OverlongDigestIsNotConverted) {
    HashDigest d{};
    d.length = 33;
    char text[80] = "unchanged";
    EXPECT_EQ(HashDigestToHexString(&d, text), 0u);
    EXPECT_STREQ(text, "");
}
