// UUIDs: NSUUID (random version-4 identifiers, 16 raw bytes, the 36-character
// upper-case text form "E621E1F8-C36C-495A-93FC-0C247A3E6E5F") and the
// Core Foundation style functions over it.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <array>
#include <cstdint>

class NSUUID : public NSObject {
    KR_DECLARE_CLASS(NSUUID, NSObject)
public:
    NSUUID();  // a new random (version 4) UUID
    explicit NSUUID(const std::array<std::uint8_t, 16> &bytes);

    static Ref<NSUUID> UUID();
    // nil unless the text is 32 hex digits in the 8-4-4-4-12 layout (either case).
    static Ref<NSUUID> UUIDWithUUIDString(const Ref<NSString> &text);
    static Ref<NSUUID> UUIDWithBytes(const std::uint8_t bytes[16]);

    Ref<NSString> UUIDString() const;  // upper case
    void getUUIDBytes(std::uint8_t bytes[16]) const;
    const std::array<std::uint8_t, 16> &bytes() const noexcept { return mBytes; }

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;  // the text form
    id copyWithZone(void *zone) const override;  // immutable: answers itself

private:
    std::array<std::uint8_t, 16> mBytes{};
};

// ---- Core Foundation style -------------------------------------------------

using CFUUIDRef = Ref<NSUUID>;
using CFAllocatorRef = const void *;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

struct CFUUIDBytes {
    std::uint8_t byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    std::uint8_t byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

CFUUIDRef CFUUIDCreate(CFAllocatorRef allocator);
Ref<NSString> CFUUIDCreateString(CFAllocatorRef allocator, const CFUUIDRef &uuid);  // nil for nil
CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef allocator, const Ref<NSString> &text);  // nil when malformed
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef allocator, CFUUIDBytes bytes);
CFUUIDBytes CFUUIDGetUUIDBytes(const CFUUIDRef &uuid);  // zeros for nil
// The same object for the same bytes, for the life of the process.
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef allocator, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                         std::uint8_t b3, std::uint8_t b4, std::uint8_t b5, std::uint8_t b6,
                                         std::uint8_t b7, std::uint8_t b8, std::uint8_t b9, std::uint8_t b10,
                                         std::uint8_t b11, std::uint8_t b12, std::uint8_t b13, std::uint8_t b14,
                                         std::uint8_t b15);
