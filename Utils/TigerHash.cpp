#include "Utils/TigerHash.h"

#include <gcrypt.h>

#include <cstring>
#include <mutex>

namespace {
void initialiseCrypto() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

Ref<NSString> stateText(const uint64_t state[3]) {
    auto hi = [](uint64_t w) { return static_cast<unsigned>(w >> 32); };
    auto lo = [](uint64_t w) { return static_cast<unsigned>(w & 0xffffffffu); };
    return NSString::stringWithFormat("%08X%08X %08X%08X %08X%08X", hi(state[0]), lo(state[0]), hi(state[1]),
                                      lo(state[1]), hi(state[2]), lo(state[2]));
}
}  // namespace

void TigerHashBytes(const void *bytes, uint64_t length, uint64_t state[3]) {
    initialiseCrypto();
    // TIGER1 is the original algorithm with the 0x01 padding; its digest is
    // the three state words in little-endian byte order.
    unsigned char digest[24];
    static const unsigned char kNothing = 0;
    gcry_md_hash_buffer(GCRY_MD_TIGER1, digest, bytes ? bytes : &kNothing, static_cast<size_t>(length));
    for (int w = 0; w < 3; ++w) {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b) v = (v << 8) | digest[w * 8 + b];
        state[w] = v;
    }
}

Ref<NSString> TigerHash::hashOfData(const void *bytes, int32_t length) {
    uint64_t state[3];
    TigerHashBytes(bytes, length > 0 ? static_cast<uint64_t>(length) : 0, state);
    return stateText(state);
}

Ref<NSString> TigerHash::hashOfData(const Ref<NSData> &data) {
    uint64_t state[3];
    TigerHashBytes(data ? data->bytes() : nullptr, data ? data->length() : 0, state);
    return stateText(state);
}

Ref<NSString> TigerHash::hashOfBytes(const void *bytes, int32_t length) { return hashOfData(bytes, length); }

Ref<NSString> TigerHash::hashOfString(const Ref<NSString> &string) {
    const std::string utf8 = string ? string->UTF8String() : std::string();
    uint64_t state[3];
    TigerHashBytes(utf8.data(), utf8.size(), state);
    return stateText(state);
}
