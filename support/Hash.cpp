#include "support/Hash.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kHashMagic = FourCC("Hash");
}

struct HashObject {
    uint32_t magic;
    uint32_t kind;
    OSStatus (*init)(HashObject*);
    void (*finish)(HashObject*, uint8_t out[16]);
    void (*update)(HashObject*, const uint8_t*, size_t);
    // Own block transform (the sharing variant).
    uint64_t byteCount;
    uint32_t state[4];
    uint8_t block[64];
    // Standard MD5 goes through the library digest interface.
    EVP_MD_CTX* evp;
};

namespace {

// ---- MD5 block transform with a replaceable constant table ----
constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

struct ConstantTable {
    uint32_t k[64];
};

constexpr ConstantTable MakeSharingTable() {
    ConstantTable t = {{
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
    }};
    // The sharing peers' digest differs from MD5 in this one constant.
    t.k[34] = 0x6d9d6121;
    return t;
}
constexpr ConstantTable kSharingTable = MakeSharingTable();

inline uint32_t Rotl(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

void Transform(uint32_t state[4], const uint8_t* p, const ConstantTable& table) {
    uint32_t m[16];
    for (int i = 0; i < 16; i++)
        m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
               uint32_t(p[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; i++) {
        uint32_t f, g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + table.k[i] + m[g], kShift[i]);
        a = t;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

OSStatus SharingInit(HashObject* h) {
    h->byteCount = 0;
    h->state[0] = 0x67452301, h->state[1] = 0xefcdab89, h->state[2] = 0x98badcfe, h->state[3] = 0x10325476;
    std::memset(h->block, 0, sizeof h->block);
    return supNoErr;
}

void SharingUpdate(HashObject* h, const uint8_t* bytes, size_t length) {
    size_t used = size_t(h->byteCount & 63);
    h->byteCount += length;
    if (used) {
        size_t take = 64 - used < length ? 64 - used : length;
        std::memcpy(h->block + used, bytes, take);
        bytes += take, length -= take, used += take;
        if (used < 64) return;
        Transform(h->state, h->block, kSharingTable);
    }
    for (; length >= 64; bytes += 64, length -= 64) Transform(h->state, bytes, kSharingTable);
    std::memcpy(h->block, bytes, length);
}

void SharingFinish(HashObject* h, uint8_t out[16]) {
    uint64_t bits = h->byteCount * 8;
    uint8_t pad[72] = {0x80};
    size_t used = size_t(h->byteCount & 63);
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    uint8_t count[8];
    for (int i = 0; i < 8; i++) count[i] = uint8_t(bits >> (8 * i));
    SharingUpdate(h, pad, padLength);
    SharingUpdate(h, count, 8);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out[4 * i + j] = uint8_t(h->state[i] >> (8 * j));
}

OSStatus Md5Init(HashObject* h) {
    return EVP_DigestInit_ex(h->evp, EVP_md5(), nullptr) == 1 ? supNoErr : supHashInvalidErr;
}
void Md5Update(HashObject* h, const uint8_t* bytes, size_t length) { EVP_DigestUpdate(h->evp, bytes, length); }
void Md5Finish(HashObject* h, uint8_t out[16]) {
    unsigned int n = 0;
    EVP_DigestFinal_ex(h->evp, out, &n);
}

bool Valid(const HashObject* h) { return h && h->magic == kHashMagic; }
}  // namespace

OSStatus HashCreate(uint32_t, uint32_t kind, HashRef* outHash) {
    if (!outHash) return supHashInvalidErr;
    *outHash = nullptr;
    if (kind != kHashMD5 && kind != kHashMD5Sharing) return supHashInvalidErr;
    auto* h = static_cast<HashObject*>(std::calloc(1, sizeof(HashObject)));
    if (!h) return supNoErr;  // a failed allocation leaves outHash null
    h->kind = kind;
    if (kind == kHashMD5) {
        h->evp = EVP_MD_CTX_new();
        if (!h->evp) {
            std::free(h);
            return supNoErr;
        }
        h->init = Md5Init, h->update = Md5Update, h->finish = Md5Finish;
    } else {
        h->init = SharingInit, h->update = SharingUpdate, h->finish = SharingFinish;
    }
    if (h->init(h) != supNoErr) {
        EVP_MD_CTX_free(h->evp);
        std::free(h);
        return supHashInvalidErr;
    }
    h->magic = kHashMagic;
    *outHash = h;
    return supNoErr;
}

OSStatus HashUpdate(HashRef hash, const void* bytes, size_t length) {
    if (!Valid(hash) || !bytes) return supHashInvalidErr;
    if (length) hash->update(hash, static_cast<const uint8_t*>(bytes), length);
    return supNoErr;
}

OSStatus HashFinal(HashRef hash, HashDigest* digest) {
    if (!Valid(hash) || !digest) return supHashInvalidErr;
    std::memset(digest, 0, sizeof *digest);
    digest->kind = hash->kind;
    digest->length = 16;
    hash->finish(hash, digest->bytes);
    return hash->init(hash);
}

OSStatus HashReset(HashRef hash) {
    if (!Valid(hash)) return supHashInvalidErr;
    return hash->init(hash);
}

OSStatus HashDispose(HashRef hash) {
    if (!Valid(hash)) return supHashInvalidErr;
    EVP_MD_CTX_free(hash->evp);
    std::memset(hash, 0, sizeof *hash);
    std::free(hash);
    return supNoErr;
}

uint32_t HashDigestToHexString(const HashDigest* digest, char* outText) {
    if (!outText) return 0;
    if (!digest || digest->length > sizeof digest->bytes) {
        outText[0] = 0;
        return 0;
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < digest->length; i++) {
        outText[2 * i] = kHex[digest->bytes[i] >> 4];
        outText[2 * i + 1] = kHex[digest->bytes[i] & 15];
    }
    outText[2 * digest->length] = 0;
    return digest->length;
}
