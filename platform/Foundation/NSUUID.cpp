#include "platform/Foundation/NSUUID.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <cstring>
#include <sys/random.h>
#include <map>
#include <mutex>
#include <uuid/uuid.h>

KR_DEFINE_CLASS(NSUUID, NSObject)

namespace {

// Random bytes of the kernel's source, read a block at a time for the
// thread: a library upgrade names every photo, one read each would be a
// system call a photo. A forked child starts a new block, so that parent and
// child never hand out the same bytes.
std::atomic<unsigned> gForkGeneration{0};

struct RandomBlock {
    std::array<std::uint8_t, 4096> bytes{};
    std::size_t used = bytes.size();
    unsigned generation = 0;

    bool take(std::uint8_t *out, std::size_t count) {
        const unsigned now = gForkGeneration.load(std::memory_order_relaxed);
        if (generation != now || used + count > bytes.size()) {
            if (!fill()) return false;
            generation = now;
        }
        std::memcpy(out, bytes.data() + used, count);
        // What was handed out is not kept.
        std::memset(bytes.data() + used, 0, count);
        used += count;
        return true;
    }

    bool fill() {
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
            if (n > 0) got += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EINTR) {
                used = bytes.size();
                return false;
            }
        }
        used = 0;
        return true;
    }
};

const bool gForkHandlerInstalled = [] {
    pthread_atfork(nullptr, nullptr, [] { gForkGeneration.fetch_add(1, std::memory_order_relaxed); });
    return true;
}();

}  // namespace

NSUUID::NSUUID() {
    // Version 4: random bytes, then the version and variant bits.
    thread_local RandomBlock block;
    (void)gForkHandlerInstalled;
    if (!block.take(mBytes.data(), mBytes.size())) {
        uuid_t u;
        uuid_generate_random(u);
        std::memcpy(mBytes.data(), u, 16);
        return;
    }
    mBytes[6] = static_cast<std::uint8_t>((mBytes[6] & 0x0F) | 0x40);
    mBytes[8] = static_cast<std::uint8_t>((mBytes[8] & 0x3F) | 0x80);
}

NSUUID::NSUUID(const std::array<std::uint8_t, 16> &bytes) : mBytes(bytes) {}

Ref<NSUUID> NSUUID::UUID() { return makeRef<NSUUID>(); }

Ref<NSUUID> NSUUID::UUIDWithUUIDString(const Ref<NSString> &text) {
    if (!text || text->length() != 36) return nullptr;
    std::string s = text->UTF8String();
    uuid_t u;
    // uuid_parse accepts exactly the 8-4-4-4-12 layout of hex digits.
    if (s.size() != 36 || uuid_parse(s.c_str(), u) != 0) return nullptr;
    std::array<std::uint8_t, 16> b;
    std::memcpy(b.data(), u, 16);
    return makeRef<NSUUID>(b);
}

Ref<NSUUID> NSUUID::UUIDWithBytes(const std::uint8_t bytes[16]) {
    std::array<std::uint8_t, 16> b;
    std::memcpy(b.data(), bytes, 16);
    return makeRef<NSUUID>(b);
}

Ref<NSString> NSUUID::UUIDString() const {
    char text[37];
    uuid_unparse_upper(mBytes.data(), text);
    return NSString::stringWithUTF8String(text);
}

void NSUUID::getUUIDBytes(std::uint8_t bytes[16]) const { std::memcpy(bytes, mBytes.data(), 16); }

bool NSUUID::isEqual(const id &other) const {
    auto o = kr_cast<NSUUID>(other);
    return o && o->mBytes == mBytes;
}

NSUInteger NSUUID::hash() const {
    NSUInteger h;
    std::memcpy(&h, mBytes.data(), sizeof h);
    return h;
}

Ref<NSString> NSUUID::description() const { return UUIDString(); }

id NSUUID::copyWithZone(void *) const { return self(); }

CFUUIDRef CFUUIDCreate(CFAllocatorRef) { return NSUUID::UUID(); }

Ref<NSString> CFUUIDCreateString(CFAllocatorRef, const CFUUIDRef &uuid) { return uuid ? uuid->UUIDString() : nullptr; }

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, const Ref<NSString> &text) { return NSUUID::UUIDWithUUIDString(text); }

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
    std::uint8_t b[16];
    std::memcpy(b, &bytes, 16);
    return NSUUID::UUIDWithBytes(b);
}

CFUUIDBytes CFUUIDGetUUIDBytes(const CFUUIDRef &uuid) {
    CFUUIDBytes out{};
    if (uuid) std::memcpy(&out, uuid->bytes().data(), 16);
    return out;
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                         std::uint8_t b3, std::uint8_t b4, std::uint8_t b5, std::uint8_t b6,
                                         std::uint8_t b7, std::uint8_t b8, std::uint8_t b9, std::uint8_t b10,
                                         std::uint8_t b11, std::uint8_t b12, std::uint8_t b13, std::uint8_t b14,
                                         std::uint8_t b15) {
    static std::mutex lock;
    // Never destroyed: constants may be used during static destruction.
    static auto *constants = new std::map<std::array<std::uint8_t, 16>, CFUUIDRef>();
    std::array<std::uint8_t, 16> key{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    std::lock_guard<std::mutex> guard(lock);
    auto it = constants->find(key);
    if (it != constants->end()) return it->second;
    CFUUIDRef u = makeRef<NSUUID>(key);
    constants->emplace(key, u);
    return u;
}
