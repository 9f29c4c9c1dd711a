#include "support/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include <mutex>

struct CryptoProvider {
    bool attached = true;
};

struct CryptoContext {
    EVP_CIPHER_CTX *cipher = nullptr;
    EVP_MD_CTX *digest = nullptr;
    EVP_PKEY_CTX *asymmetric = nullptr;  // RSA encryption or decryption
    bool encrypt = false;
    std::vector<uint8_t> gathered;
    EVP_MD_CTX *signature = nullptr;  // signing or verifying
    uint32_t mode = 0;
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
    EVP_PKEY_CTX_free(c->asymmetric);
    EVP_MD_CTX_free(c->signature);
    delete c;
}

// ---- asymmetric keys as DER bytes ----

struct PKeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
struct PKeyCtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, PKeyCtxFree>;

PKey PublicFromDER(const uint8_t *bytes, std::size_t length) {
    const unsigned char *p = bytes;
    return PKey(bytes && length ? d2i_PUBKEY(nullptr, &p, long(length)) : nullptr);
}

PKey KeyFrom(const CryptoKey &key) {
    const unsigned char *p = key.bytes.data();
    long length = long(key.bytes.size());
    if (!length) return nullptr;
    if (key.keyClass == kCryptoPublicKey) return PublicFromDER(p, key.bytes.size());
    if (key.keyClass == kCryptoPrivateKey) return PKey(d2i_AutoPrivateKey(nullptr, &p, length));
    return nullptr;
}

template <class Encode>
bool Export(EVP_PKEY *pkey, Encode encode, uint32_t algorithm, uint32_t keyClass, CryptoKey *out) {
    unsigned char *der = nullptr;
    int length = encode(pkey, &der);
    if (length <= 0) return false;
    out->algorithm = algorithm;
    out->keyClass = keyClass;
    out->bytes.assign(der, der + length);
    out->label = "tempKey";
    OPENSSL_free(der);
    return true;
}

int EncodePrivate(EVP_PKEY *pkey, unsigned char **der) {
    PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(pkey);
    int length = info ? i2d_PKCS8_PRIV_KEY_INFO(info, der) : -1;
    PKCS8_PRIV_KEY_INFO_free(info);
    return length;
}

bool ExportPair(EVP_PKEY *pkey, uint32_t algorithm, CryptoKey *outPublic, CryptoKey *outPrivate) {
    return Export(pkey, i2d_PUBKEY, algorithm, kCryptoPublicKey, outPublic) &&
           Export(pkey, EncodePrivate, algorithm, kCryptoPrivateKey, outPrivate);
}

// A key pair from parameters (DSA, DH).
PKey KeygenFrom(EVP_PKEY *params) {
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr));
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) return nullptr;
    return PKey(key);
}

// Parameters of "DSA" or "DH" with a prime of keyBits.
PKey Paramgen(const char *name, uint32_t keyBits) {
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
    if (!ctx || EVP_PKEY_paramgen_init(ctx.get()) != 1) return nullptr;
    bool dsa = std::string(name) == "DSA";
    if ((dsa ? EVP_PKEY_CTX_set_dsa_paramgen_bits(ctx.get(), int(keyBits))
             : EVP_PKEY_CTX_set_dh_paramgen_prime_len(ctx.get(), int(keyBits))) != 1)
        return nullptr;
    EVP_PKEY *params = nullptr;
    if (EVP_PKEY_paramgen(ctx.get(), &params) != 1) return nullptr;
    return PKey(params);
}

uint32_t BeginRSA(const CryptoKey &key, uint32_t direction, CryptoContext **outContext) {
    if (direction > 1) return kCryptoInvalidDirection;
    PKey pkey = KeyFrom(key);
    if (!pkey || key.keyClass != (direction == 0 ? kCryptoPublicKey : kCryptoPrivateKey)) return kCryptoInvalidArgument;
    auto *c = new CryptoContext;
    c->encrypt = direction == 0;
    c->asymmetric = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr);
    bool ok = c->asymmetric &&
              (c->encrypt ? EVP_PKEY_encrypt_init(c->asymmetric) : EVP_PKEY_decrypt_init(c->asymmetric)) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(c->asymmetric, RSA_PKCS1_PADDING) == 1;
    if (!ok) {
        Free(c);
        return kCryptoFailed;
    }
    *outContext = c;
    return 0;
}

uint32_t FinishRSA(CryptoContext *c, std::vector<uint8_t> *out) {
    auto transform = c->encrypt ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
    std::size_t length = 0;
    bool ok = transform(c->asymmetric, nullptr, &length, c->gathered.data(), c->gathered.size()) == 1;
    std::size_t at = out->size();
    if (ok) {
        out->resize(at + length);
        ok = transform(c->asymmetric, out->data() + at, &length, c->gathered.data(), c->gathered.size()) == 1;
    }
    out->resize(at + (ok ? length : 0));
    Free(c);
    return ok ? 0 : kCryptoFailed;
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
    if (key->algorithm == kCryptoRSA) return BeginRSA(*key, direction, outContext);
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
    if (c && c->asymmetric && (data || !length)) {
        auto *bytes = static_cast<const uint8_t *>(data);
        c->gathered.insert(c->gathered.end(), bytes, bytes + length);
        return 0;
    }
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
    if (c && c->asymmetric && out) return FinishRSA(c, out);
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

// ---- key pairs and key agreement ----

uint32_t CryptoGenerateKeyPair(CryptoProvider *provider, uint32_t algorithm, uint32_t keyBits, CryptoKey *outPublic,
                               CryptoKey *outPrivate) {
    if (!provider || !outPublic || !outPrivate || keyBits == 0) return kCryptoInvalidArgument;
    PKey key;
    if (algorithm == kCryptoRSA) {
        key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t(keyBits)));
    } else if (algorithm == kCryptoDSA) {
        PKey params = Paramgen("DSA", keyBits);
        if (params) key = KeygenFrom(params.get());
    } else {
        return kCryptoUnsupportedAlgorithm;
    }
    return key && ExportPair(key.get(), algorithm, outPublic, outPrivate) ? 0 : kCryptoFailed;
}

uint32_t CryptoGenerateDHKeyPair(CryptoProvider *provider, uint32_t keyBits, const CryptoKey *params,
                                 CryptoKey *outParams, CryptoKey *outPublic, CryptoKey *outPrivate) {
    if (!provider || !outPublic || !outPrivate || bool(params) == bool(outParams)) return kCryptoInvalidArgument;
    PKey domain;
    if (params) {
        const unsigned char *p = params->bytes.data();
        if (!params->bytes.empty()) domain.reset(d2i_KeyParams(EVP_PKEY_DH, nullptr, &p, long(params->bytes.size())));
        if (!domain) return kCryptoInvalidArgument;
    } else {
        domain = Paramgen("DH", keyBits);
        if (!domain || !Export(domain.get(), i2d_KeyParams, kCryptoDH, kCryptoSessionKey, outParams))
            return kCryptoFailed;
    }
    PKey key = KeygenFrom(domain.get());
    return key && ExportPair(key.get(), kCryptoDH, outPublic, outPrivate) ? 0 : kCryptoFailed;
}

uint32_t CryptoDeriveDHKey(CryptoProvider *provider, const CryptoKey *privateKey, const void *peerPublic,
                           uint32_t peerLength, uint32_t keyBits, uint32_t keyAlgorithm, CryptoKey *outKey) {
    if (!provider || !privateKey || !outKey || keyBits == 0 || keyBits % 8) return kCryptoInvalidArgument;
    PKey own = KeyFrom(*privateKey);
    PKey peer = PublicFromDER(static_cast<const uint8_t *>(peerPublic), peerLength);
    if (!own || !peer || privateKey->keyClass != kCryptoPrivateKey) return kCryptoInvalidArgument;
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    std::size_t length = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1)
        return kCryptoFailed;
    std::vector<uint8_t> secret(length);
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1) return kCryptoFailed;
    if (keyBits / 8 > length) return kCryptoInvalidArgument;
    outKey->algorithm = keyAlgorithm;
    outKey->keyClass = kCryptoSessionKey;
    outKey->bytes.assign(secret.begin(), secret.begin() + keyBits / 8);
    outKey->label = "tempKey";
    OPENSSL_cleanse(secret.data(), secret.size());
    return 0;
}

uint32_t CryptoFreeKey(CryptoProvider *provider, CryptoKey *key) {
    if (!provider || !key) return kCryptoInvalidArgument;
    if (!key->bytes.empty()) OPENSSL_cleanse(key->bytes.data(), key->bytes.size());
    *key = CryptoKey();
    return 0;
}

// ---- signatures ----

uint32_t CryptoSign(CryptoProvider *provider, const CryptoKey *key, uint32_t algorithm, const void *data,
                    uint32_t length, std::vector<uint8_t> *outSignature) {
    if (!outSignature) return kCryptoInvalidArgument;
    CryptoContext *c = nullptr;
    uint32_t err = CryptoSignVerifyBegin(provider, key, algorithm, kCryptoSignMode, &c);
    return err ? err : CryptoSignUpdateFinish(c, data, length, outSignature);
}

uint32_t CryptoSignVerifyBegin(CryptoProvider *provider, const CryptoKey *key, uint32_t algorithm, uint32_t mode,
                               CryptoContext **outContext) {
    if (!outContext) return kCryptoInvalidArgument;
    *outContext = nullptr;
    if (!provider || !key) return kCryptoInvalidArgument;
    if (mode != kCryptoSignMode && mode != kCryptoVerifyMode) return kCryptoInvalidDirection;
    const EVP_MD *md = DigestFor(algorithm);
    if (!md || (key->algorithm != kCryptoRSA && key->algorithm != kCryptoDSA)) return kCryptoUnsupportedAlgorithm;
    PKey pkey = KeyFrom(*key);
    if (!pkey || key->keyClass != (mode == kCryptoSignMode ? kCryptoPrivateKey : kCryptoPublicKey))
        return kCryptoInvalidArgument;
    auto *c = new CryptoContext;
    c->mode = mode;
    c->signature = EVP_MD_CTX_new();
    bool ok = c->signature && (mode == kCryptoSignMode
                                   ? EVP_DigestSignInit(c->signature, nullptr, md, nullptr, pkey.get())
                                   : EVP_DigestVerifyInit(c->signature, nullptr, md, nullptr, pkey.get())) == 1;
    if (!ok) {
        Free(c);
        return kCryptoFailed;
    }
    *outContext = c;
    return 0;
}

uint32_t CryptoSignUpdateFinish(CryptoContext *c, const void *data, uint32_t length,
                                std::vector<uint8_t> *outSignature) {
    if (!c || !c->signature || c->mode != kCryptoSignMode || (!data && length)) return kCryptoInvalidArgument;
    bool ok = !length || EVP_DigestSignUpdate(c->signature, data, length) == 1;
    if (!outSignature) return ok ? 0 : kCryptoFailed;
    std::size_t size = 0;
    ok = ok && EVP_DigestSignFinal(c->signature, nullptr, &size) == 1;
    std::vector<uint8_t> signature(size);
    ok = ok && EVP_DigestSignFinal(c->signature, signature.data(), &size) == 1;
    if (ok) outSignature->assign(signature.begin(), signature.begin() + std::ptrdiff_t(size));
    Free(c);
    return ok ? 0 : kCryptoFailed;
}

uint32_t CryptoVerifyUpdateFinish(CryptoContext *c, const void *data, uint32_t length,
                                  const std::vector<uint8_t> *signature) {
    if (!c || !c->signature || c->mode != kCryptoVerifyMode || (!data && length)) return kCryptoInvalidArgument;
    bool ok = !length || EVP_DigestVerifyUpdate(c->signature, data, length) == 1;
    if (!signature) return ok ? 0 : kCryptoFailed;
    int verified = ok ? EVP_DigestVerifyFinal(c->signature, signature->data(), signature->size()) : -1;
    Free(c);
    return verified == 1 ? 0 : ok ? kCryptoVerifyFailed : kCryptoFailed;  // a malformed signature fails too
}
