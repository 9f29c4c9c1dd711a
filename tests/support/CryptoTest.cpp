// Cryptographic services against python3's hashlib and the FIPS 180 test vector.
#include "support/Crypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) std::snprintf(two, sizeof two, "%02x", b), out += two;
    return out;
}

std::string Shell(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) out += line;
    if (p) pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

struct CryptoTest : ::testing::Test {
    CryptoProvider *provider = nullptr;
    void SetUp() override { ASSERT_EQ(CryptoAttach(&provider), 0u); }
    void TearDown() override {
        CryptoSetPassphraseSalt(kCryptoDefaultSalt);
        CryptoDetach(provider);
    }
};

TEST_F(CryptoTest, PassphraseKeyUsesTheSaltSetting) {
    CryptoKey key;
    ASSERT_EQ(CryptoDeriveKeyFromPassphrase(provider, "secret", 6, kCryptoAES, 128, &key), 0u);
    EXPECT_EQ(key.label, "tempKey");
    EXPECT_EQ(Hex(key.bytes),
              Shell("LC_ALL=C.UTF-8 python3 -c \"import hashlib;print(hashlib.pbkdf2_hmac('sha1',b'secret',"
                  "b'dewGrain',1000,16).hex())\""));
    CryptoSetPassphraseSalt("otherSlt");
    CryptoKey other;
    ASSERT_EQ(CryptoDeriveKeyFromPassphrase(provider, "secret", 6, kCryptoAES, 128, &other), 0u);
    EXPECT_NE(key.bytes, other.bytes);
}

TEST_F(CryptoTest, AESRoundTripAndUnsupportedAlgorithms) {
    CryptoKey key;
    ASSERT_EQ(CryptoDeriveKeyFromPassphrase(provider, "pw", 2, kCryptoAES, 128, &key), 0u);
    uint8_t iv[16] = {1, 2, 3};
    std::string plain = "Wikipedia, the free encyclopedia";
    CryptoContext *c = nullptr;
    ASSERT_EQ(CryptoCipherBegin(provider, &key, iv, 0, &c), 0u);
    std::vector<uint8_t> sealed, opened;
    ASSERT_EQ(CryptoCipherUpdate(c, plain.data(), uint32_t(plain.size()), &sealed), 0u);
    ASSERT_EQ(CryptoCipherFinish(c, &sealed), 0u);
    EXPECT_EQ(sealed.size(), 48u);  // 32 bytes and a whole block of padding
    ASSERT_EQ(CryptoCipherBegin(provider, &key, iv, 1, &c), 0u);
    ASSERT_EQ(CryptoCipherUpdate(c, sealed.data(), uint32_t(sealed.size()), &opened), 0u);
    ASSERT_EQ(CryptoCipherFinish(c, &opened), 0u);
    EXPECT_EQ(std::string(opened.begin(), opened.end()), plain);
    key.algorithm = kCryptoRC5;
    EXPECT_EQ(CryptoCipherBegin(provider, &key, iv, 0, &c), kCryptoUnsupportedAlgorithm);
    key.algorithm = kCryptoASC;
    EXPECT_EQ(CryptoCipherBegin(provider, &key, iv, 0, &c), kCryptoUnsupportedAlgorithm);
    key.algorithm = kCryptoAES;
    EXPECT_EQ(CryptoCipherBegin(provider, &key, iv, 2, &c), kCryptoInvalidDirection);
}

TEST_F(CryptoTest, DESNeedsTheLegacyProvider) {
    CryptoKey key;
    key.algorithm = kCryptoDES;
    key.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t iv[16] = {};
    CryptoContext *c = nullptr;
    ASSERT_EQ(CryptoCipherBegin(provider, &key, iv, 0, &c), 0u);
    std::vector<uint8_t> sealed;
    ASSERT_EQ(CryptoCipherUpdate(c, "12345678", 8, &sealed), 0u);
    ASSERT_EQ(CryptoCipherFinish(c, &sealed), 0u);
    EXPECT_EQ(sealed.size(), 16u);
}

TEST_F(CryptoTest, DigestsInOneGoAndPiecewise) {
    std::vector<uint8_t> one, pieces;
    ASSERT_EQ(CryptoDigest(provider, kCryptoSHA1, "abc", 3, &one), 0u);
    EXPECT_EQ(Hex(one), "a9993e364706816aba3e25717850c26c9cd0d89d");
    CryptoContext *c = nullptr;
    ASSERT_EQ(CryptoDigestBegin(provider, kCryptoSHA1, &c), 0u);
    ASSERT_EQ(CryptoDigestUpdateFinish(c, "a", 1, false, nullptr), 0u);
    ASSERT_EQ(CryptoDigestUpdateFinish(c, "bc", 2, true, &pieces), 0u);
    EXPECT_EQ(pieces, one);
    EXPECT_EQ(CryptoDigestBegin(provider, 999, &c), kCryptoUnsupportedAlgorithm);
}

}  // namespace
