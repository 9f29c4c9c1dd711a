// Cryptographic services on OpenSSL's EVP interface (the legacy provider
// loaded for DES and RC2): symmetric cipher contexts, keys derived from a
// passphrase, digests, RSA and DSA key pairs and signatures, and
// Diffie-Hellman key agreement. Results are the service's return codes: 0 for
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
    kCryptoRSA = 8,
    kCryptoDSA = 9,
    kCryptoDH = 10,
    kCryptoMD5 = 20,
    kCryptoSHA1 = 21,
    kCryptoSHA256 = 22,
};

constexpr uint32_t kCryptoUnsupportedAlgorithm = 0x80010801;
constexpr uint32_t kCryptoInvalidDirection = 0x80010807;
constexpr uint32_t kCryptoInvalidArgument = 0x80010004;
constexpr uint32_t kCryptoFailed = 0x80010001;
constexpr uint32_t kCryptoVerifyFailed = 0x80010811;
enum : uint32_t { kCryptoSignMode = 2, kCryptoVerifyMode = 3 };
constexpr const char *kCryptoDefaultSalt = "dewGrain";

struct CryptoProvider;
struct CryptoContext;

enum CryptoKeyClass : uint32_t { kCryptoSessionKey = 0, kCryptoPublicKey = 1, kCryptoPrivateKey = 2 };

// Session keys hold their raw bytes; public keys their DER SubjectPublicKeyInfo,
// private keys their DER PKCS #8 form, Diffie-Hellman parameters their DER
// PKCS #3 form.
struct CryptoKey {
    uint32_t algorithm = 0;
    uint32_t keyClass = kCryptoSessionKey;
    std::vector<uint8_t> bytes;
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
// An RSA key makes an asymmetric context with PKCS #1 padding (the public key
// encrypts, the private key decrypts): its updates gather the data, the finish
// transforms it.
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

// RSA or DSA (whose parameters are generated first); both keys labelled "tempKey".
uint32_t CryptoGenerateKeyPair(CryptoProvider *provider, uint32_t algorithm, uint32_t keyBits, CryptoKey *outPublic,
                               CryptoKey *outPrivate);
// Exactly one of params (given) and outParams (generated) must be present.
uint32_t CryptoGenerateDHKeyPair(CryptoProvider *provider, uint32_t keyBits, const CryptoKey *params,
                                 CryptoKey *outParams, CryptoKey *outPublic, CryptoKey *outPrivate);
// Key agreement with the peer's public key (DER SubjectPublicKeyInfo): the
// first keyBits / 8 bytes of the shared secret become a session key of the
// given algorithm.
uint32_t CryptoDeriveDHKey(CryptoProvider *provider, const CryptoKey *privateKey, const void *peerPublic,
                           uint32_t peerLength, uint32_t keyBits, uint32_t keyAlgorithm, CryptoKey *outKey);
uint32_t CryptoFreeKey(CryptoProvider *provider, CryptoKey *key);

// Signatures: algorithm names the digest (kCryptoSHA1, kCryptoSHA256, kCryptoMD5);
// the key says RSA (PKCS #1) or DSA.
uint32_t CryptoSign(CryptoProvider *provider, const CryptoKey *key, uint32_t algorithm, const void *data,
                    uint32_t length, std::vector<uint8_t> *outSignature);
// mode kCryptoSignMode with a private key, kCryptoVerifyMode with a public one.
uint32_t CryptoSignVerifyBegin(CryptoProvider *provider, const CryptoKey *key, uint32_t algorithm, uint32_t mode,
                               CryptoContext **outContext);
// Adds data; with an output the signature is written and the context freed.
uint32_t CryptoSignUpdateFinish(CryptoContext *context, const void *data, uint32_t length,
                                std::vector<uint8_t> *outSignature);
// Adds data; with a signature it is checked (0 or kCryptoVerifyFailed) and the context freed.
uint32_t CryptoVerifyUpdateFinish(CryptoContext *context, const void *data, uint32_t length,
                                  const std::vector<uint8_t> *signature);
