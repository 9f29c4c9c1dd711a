// Cryptographic services against python3's hashlib, the FIPS 180 test vector
// and the openssl command (signatures, RSA decryption, key agreement).
#include "support/Crypto.h"
#include "tests/support/ShellOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string Hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) std::snprintf(two, sizeof two, "%02x", b), out += two;
    return out;
}

std::string Shell(const std::string &command) {
    std::string out = ShellOutput(command);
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

// Keys and signatures go through files, so the openssl command can check them.
struct CryptoKeyTest : CryptoTest {
    std::string folder;
    void SetUp() override {
        CryptoTest::SetUp();
        char name[] = "/tmp/kr-crypto-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        folder = name;
    }
    void TearDown() override {
        std::system(("rm -rf " + folder).c_str());
        CryptoTest::TearDown();
    }
    std::string Save(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        return path;
    }
};

TEST_F(CryptoKeyTest, SignaturesCheckWithOpenSSL) {
    const std::string text = "The quick brown fox";
    struct Case {
        uint32_t algorithm, digest;
        const char *digestName;
    } cases[] = {{kCryptoRSA, kCryptoSHA256, "-sha256"}, {kCryptoDSA, kCryptoSHA1, "-sha1"}};
    for (const Case &c : cases) {
        CryptoKey publicKey, privateKey;
        ASSERT_EQ(CryptoGenerateKeyPair(provider, c.algorithm, 1024, &publicKey, &privateKey), 0u);
        EXPECT_EQ(publicKey.label, "tempKey");
        std::vector<uint8_t> signature;
        ASSERT_EQ(CryptoSign(provider, &privateKey, c.digest, text.data(), uint32_t(text.size()), &signature), 0u);
        std::string data = Save("data", std::vector<uint8_t>(text.begin(), text.end()));
        std::string command = std::string("openssl dgst ") + c.digestName + " -keyform DER -verify " +
                              Save("pub.der", publicKey.bytes) + " -signature " + Save("sig", signature) + " " + data;
        EXPECT_EQ(Shell(command + " 2>&1"), "Verified OK") << c.algorithm;

        CryptoContext *verify = nullptr;  // piecewise, then a changed text
        ASSERT_EQ(CryptoSignVerifyBegin(provider, &publicKey, c.digest, kCryptoVerifyMode, &verify), 0u);
        ASSERT_EQ(CryptoVerifyUpdateFinish(verify, text.data(), 4, nullptr), 0u);
        EXPECT_EQ(CryptoVerifyUpdateFinish(verify, text.data() + 4, uint32_t(text.size() - 4), &signature), 0u);
        ASSERT_EQ(CryptoSignVerifyBegin(provider, &publicKey, c.digest, kCryptoVerifyMode, &verify), 0u);
        EXPECT_EQ(CryptoVerifyUpdateFinish(verify, "the quick", 9, &signature), kCryptoVerifyFailed);
    }
    CryptoKey publicKey, privateKey;
    ASSERT_EQ(CryptoGenerateKeyPair(provider, kCryptoRSA, 1024, &publicKey, &privateKey), 0u);
    CryptoContext *context = nullptr;
    EXPECT_EQ(CryptoSignVerifyBegin(provider, &privateKey, kCryptoSHA1, 4, &context), kCryptoInvalidDirection);
    EXPECT_EQ(CryptoSignVerifyBegin(provider, &publicKey, kCryptoSHA1, kCryptoSignMode, &context),
              kCryptoInvalidArgument);  // a public key does not sign
    EXPECT_EQ(CryptoGenerateKeyPair(provider, kCryptoRC5, 1024, &publicKey, &privateKey), kCryptoUnsupportedAlgorithm);
}

TEST_F(CryptoKeyTest, RSAEncryptsForOpenSSLAndDecryptsItsOwn) {
    CryptoKey publicKey, privateKey;
    ASSERT_EQ(CryptoGenerateKeyPair(provider, kCryptoRSA, 1024, &publicKey, &privateKey), 0u);
    auto run = [&](const CryptoKey &key, uint32_t direction, const std::vector<uint8_t> &in) {
        CryptoContext *c = nullptr;
        std::vector<uint8_t> out;
        EXPECT_EQ(CryptoCipherBegin(provider, &key, nullptr, direction, &c), 0u);
        EXPECT_EQ(CryptoCipherUpdate(c, in.data(), uint32_t(in.size()), &out), 0u);
        EXPECT_EQ(CryptoCipherFinish(c, &out), 0u);
        return out;
    };
    std::vector<uint8_t> secret = {'s', 'e', 'c', 'r', 'e', 't'};
    std::vector<uint8_t> sealed = run(publicKey, 0, secret);
    EXPECT_EQ(sealed.size(), 128u);
    EXPECT_EQ(Shell("openssl pkeyutl -decrypt -pkeyopt rsa_padding_mode:pkcs1 -keyform DER -inkey " +
                    Save("priv.der", privateKey.bytes) + " -in " + Save("sealed", sealed)),
              "secret");
    EXPECT_EQ(run(privateKey, 1, sealed), secret);
    CryptoContext *c = nullptr;
    EXPECT_EQ(CryptoCipherBegin(provider, &privateKey, nullptr, 0, &c), kCryptoInvalidArgument);
    EXPECT_EQ(CryptoCipherBegin(provider, &publicKey, nullptr, 2, &c), kCryptoInvalidDirection);
}

TEST_F(CryptoKeyTest, DiffieHellmanPeersAgreeWithOpenSSL) {
    CryptoKey params, publicA, privateA, publicB, privateB, unused;
    EXPECT_EQ(CryptoGenerateDHKeyPair(provider, 512, nullptr, nullptr, &publicA, &privateA), kCryptoInvalidArgument);
    ASSERT_EQ(CryptoGenerateDHKeyPair(provider, 512, nullptr, &params, &publicA, &privateA), 0u);
    EXPECT_EQ(CryptoGenerateDHKeyPair(provider, 512, &params, &unused, &publicB, &privateB), kCryptoInvalidArgument);
    ASSERT_EQ(CryptoGenerateDHKeyPair(provider, 512, &params, nullptr, &publicB, &privateB), 0u);
    CryptoKey keyA, keyB;
    ASSERT_EQ(CryptoDeriveDHKey(provider, &privateA, publicB.bytes.data(), uint32_t(publicB.bytes.size()), 128,
                                kCryptoAES, &keyA),
              0u);
    ASSERT_EQ(CryptoDeriveDHKey(provider, &privateB, publicA.bytes.data(), uint32_t(publicA.bytes.size()), 128,
                                kCryptoAES, &keyB),
              0u);
    EXPECT_EQ(keyA.bytes, keyB.bytes);
    EXPECT_EQ(keyA.algorithm, kCryptoAES);
    std::string shared = Shell("openssl pkeyutl -derive -keyform DER -inkey " + Save("a.der", privateA.bytes) +
                               " -peerform DER -peerkey " + Save("b.der", publicB.bytes) + " | od -An -tx1 -v | tr -d ' \\n'");
    EXPECT_EQ(shared.substr(0, 32), Hex(keyA.bytes));
    ASSERT_EQ(CryptoFreeKey(provider, &keyA), 0u);
    EXPECT_TRUE(keyA.bytes.empty());
}

}  // namespace
