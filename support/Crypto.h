// Cryptographic services on OpenSSL's EVP interface (the legacy provider
// loaded for DES and RC2): symmetric cipher contexts, keys derived from a
// passphrase, and digests. Results are the service's return codes: 0 for
// success, kCryptoUnsupportedAlgorithm for algorithms not available here
// (RC5 and the provider's own stream cipher ASC among them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    kCryptoDES = 1,
    kCrypto3DES = 2,  // three-key EDE
    kCryptoRC2 = 3,
    kCryptoRC4 = 4,
    kCryptoRC5 = 5,
    kCryptoAES = 6,
    kCryptoASC = 7,
    kCryptoMD5 = 20,
    kCryptoSHA1 = 21,
    kCryptoSHA256 = 22,
};

constexpr uint32_t kCryptoUnsupportedAlgorithm = 0x80010801;
constexpr uint32_t kCryptoInvalidDirection = 0x80010807;
constexpr uint32_t kCryptoInvalidArgument = 0x80010004;
constexpr uint32_t kCryptoFailed = 0x80010001;
constexpr const char *kCryptoDefaultSalt = "dewGrain";

struct CryptoProvider;
struct CryptoContext;

struct CryptoKey {
    uint32_t algorithm = 0;
    std::vector<uint8_t> bytes;  // raw key data
    std::string label;
};

uint32_t CryptoAttach(CryptoProvider **outProvider);
uint32_t CryptoDetach(CryptoProvider *provider);
// The 8-character salt of passphrase keys (a setting; kCryptoDefaultSalt unless changed).
void CryptoSetPassphraseSalt(const std::string &salt);
std::string CryptoPassphraseSalt();
// PBKDF2 with HMAC-SHA1, 1000 iterations; the key is labelled "tempKey".
uint32_t CryptoDeriveKeyFromPassphrase(CryptoProvider *provider, const void *passphrase, uint32_t length,
                                       uint32_t algorithm, uint32_t keyBits, CryptoKey *outKey);
// direction 0 encrypts, 1 decrypts; CBC with PKCS padding for block ciphers.
uint32_t CryptoCipherBegin(CryptoProvider *provider, const CryptoKey *key, const uint8_t iv[16], uint32_t direction,
                           CryptoContext **outContext);
uint32_t CryptoCipherUpdate(CryptoContext *context, const void *data, uint32_t length, std::vector<uint8_t> *out);
// Finishes and frees the context.
uint32_t CryptoCipherFinish(CryptoContext *context, std::vector<uint8_t> *out);
uint32_t CryptoDigest(CryptoProvider *provider, uint32_t algorithm, const void *data, uint32_t length,
                      std::vector<uint8_t> *outDigest);
uint32_t CryptoDigestBegin(CryptoProvider *provider, uint32_t algorithm, CryptoContext **outContext);
// With finish set the digest is written and the context freed (also after a failed update).
uint32_t CryptoDigestUpdateFinish(CryptoContext *context, const void *data, uint32_t length, bool finish,
                                  std::vector<uint8_t> *outDigest);
