#include "support/Crypto.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <mutex>

struct CryptoProvider {
    bool attached = true;
};

struct CryptoContext {
    EVP_CIPHER_CTX *cipher = nullptr;
    EVP_MD_CTX *digest = nullptr;
};

namespace {

std::mutex gSaltMutex;
std::string gSalt = kCryptoDefaultSalt;

const EVP_CIPHER *CipherFor(const CryptoKey &key) {
    switch (key.algorithm) {
    case kCryptoDES: return EVP_des_cbc();
    case kCrypto3DES: return EVP_des_ede3_cbc();
    case kCryptoRC2: return EVP_rc2_cbc();
    case kCryptoRC4: return EVP_rc4();
    case kCryptoAES:
        return key.bytes.size() == 16 ? EVP_aes_128_cbc()
               : key.bytes.size() == 24 ? EVP_aes_192_cbc()
               : key.bytes.size() == 32 ? EVP_aes_256_cbc() : nullptr;
    default: return nullptr;  // RC5 and ASC are not available
    }
}

const EVP_MD *DigestFor(uint32_t algorithm) {
    switch (algorithm) {
    case kCryptoMD5: return EVP_md5();
    case kCryptoSHA1: return EVP_sha1();
    case kCryptoSHA256: return EVP_sha256();
    default: return nullptr;
    }
}

void Free(CryptoContext *c) {
    if (!c) return;
    EVP_CIPHER_CTX_free(c->cipher);
    EVP_MD_CTX_free(c->digest);
    delete c;
}

}  // namespace

uint32_t CryptoAttach(CryptoProvider **outProvider) {
    if (!outProvider) return kCryptoInvalidArgument;
    // Loaded once for the process: loading one provider ends the implicit
    // default one, so both stay; unloading them would break every other
    // user of the library's digests.
    static std::once_flag once;
    [[maybe_unused]] static OSSL_PROVIDER *providers[2];  // kept reachable for the process
    std::call_once(once, [] {
        providers[0] = OSSL_PROVIDER_load(nullptr, "default");
        providers[1] = OSSL_PROVIDER_load(nullptr, "legacy");  // DES, RC2, RC4
    });
    *outProvider = new CryptoProvider;
    return 0;
}

uint32_t CryptoDetach(CryptoProvider *provider) {
    if (!provider) return kCryptoInvalidArgument;
    delete provider;
    return 0;
}

void CryptoSetPassphraseSalt(const std::string &salt) {
    std::lock_guard<std::mutex> guard(gSaltMutex);
    gSalt = salt.empty() ? kCryptoDefaultSalt : salt;
}

std::string CryptoPassphraseSalt() {
    std::lock_guard<std::mutex> guard(gSaltMutex);
    return gSalt;
}

uint32_t CryptoDeriveKeyFromPassphrase(CryptoProvider *provider, const void *passphrase, uint32_t length,
                                       uint32_t algorithm, uint32_t keyBits, CryptoKey *outKey) {
    if (!provider || !outKey || (!passphrase && length) || keyBits == 0 || keyBits % 8) return kCryptoInvalidArgument;
    std::string salt = CryptoPassphraseSalt();
    CryptoKey key;
    key.algorithm = algorithm;
    key.label = "tempKey";
    key.bytes.resize(keyBits / 8);
    if (PKCS5_PBKDF2_HMAC_SHA1(static_cast<const char *>(passphrase), int(length),
                               reinterpret_cast<const unsigned char *>(salt.data()), int(salt.size()), 1000,
                               int(key.bytes.size()), key.bytes.data()) != 1)
        return kCryptoFailed;
    *outKey = std::move(key);
    return 0;
}

uint32_t CryptoCipherBegin(CryptoProvider *provider, const CryptoKey *key, const uint8_t iv[16], uint32_t direction,
                           CryptoContext **outContext) {
    if (!outContext) return kCryptoInvalidArgument;
    *outContext = nullptr;
    if (!provider || !key) return kCryptoInvalidArgument;
    const EVP_CIPHER *cipher = CipherFor(*key);
    if (!cipher) return kCryptoUnsupportedAlgorithm;
    if (direction > 1) return kCryptoInvalidDirection;
    auto *c = new CryptoContext;
    c->cipher = EVP_CIPHER_CTX_new();
    bool ok = c->cipher && EVP_CipherInit_ex(c->cipher, cipher, nullptr, nullptr, nullptr, direction == 0) == 1 &&
              EVP_CIPHER_CTX_set_key_length(c->cipher, int(key->bytes.size())) == 1 &&
              EVP_CipherInit_ex(c->cipher, nullptr, nullptr, key->bytes.data(), iv, -1) == 1;
    if (!ok) {
        Free(c);
        return kCryptoFailed;
    }
    *outContext = c;
    return 0;
}

uint32_t CryptoCipherUpdate(CryptoContext *c, const void *data, uint32_t length, std::vector<uint8_t> *out) {
    if (!c || !c->cipher || !out || (!data && length)) return kCryptoInvalidArgument;
    std::size_t at = out->size();
    out->resize(at + length + EVP_MAX_BLOCK_LENGTH);
    int written = 0;
    if (EVP_CipherUpdate(c->cipher, out->data() + at, &written, static_cast<const unsigned char *>(data),
                         int(length)) != 1) {
        out->resize(at);
        return kCryptoFailed;
    }
    out->resize(at + std::size_t(written));
    return 0;
}

uint32_t CryptoCipherFinish(CryptoContext *c, std::vector<uint8_t> *out) {
    if (!c || !c->cipher || !out) return kCryptoInvalidArgument;
    std::size_t at = out->size();
    out->resize(at + EVP_MAX_BLOCK_LENGTH);
    int written = 0;
    bool ok = EVP_CipherFinal_ex(c->cipher, out->data() + at, &written) == 1;
    out->resize(at + (ok ? std::size_t(written) : 0));
    Free(c);
    return ok ? 0 : kCryptoFailed;
}

uint32_t CryptoDigest(CryptoProvider *provider, uint32_t algorithm, const void *data, uint32_t length,
                      std::vector<uint8_t> *outDigest) {
    CryptoContext *c = nullptr;
    uint32_t err = CryptoDigestBegin(provider, algorithm, &c);
    return err ? err : CryptoDigestUpdateFinish(c, data, length, true, outDigest);
}

uint32_t CryptoDigestBegin(CryptoProvider *provider, uint32_t algorithm, CryptoContext **outContext) {
    if (!outContext) return kCryptoInvalidArgument;
    *outContext = nullptr;
    if (!provider) return kCryptoInvalidArgument;
    const EVP_MD *md = DigestFor(algorithm);
    if (!md) return kCryptoUnsupportedAlgorithm;
    auto *c = new CryptoContext;
    c->digest = EVP_MD_CTX_new();
    if (!c->digest || EVP_DigestInit_ex(c->digest, md, nullptr) != 1) {
        Free(c);
        return kCryptoFailed;
    }
    *outContext = c;
    return 0;
}

uint32_t CryptoDigestUpdateFinish(CryptoContext *c, const void *data, uint32_t length, bool finish,
                                  std::vector<uint8_t> *outDigest) {
    if (!c || !c->digest || (!data && length)) return kCryptoInvalidArgument;
    bool ok = !length || EVP_DigestUpdate(c->digest, data, length) == 1;
    if (!finish) return ok ? 0 : kCryptoFailed;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && outDigest && EVP_DigestFinal_ex(c->digest, digest, &size) == 1;
    if (ok) outDigest->assign(digest, digest + size);
    Free(c);
    return ok ? 0 : kCryptoFailed;
}
