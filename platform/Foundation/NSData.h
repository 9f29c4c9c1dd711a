// NSData / NSMutableData: byte buffers.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"

#include <cstdint>
#include <string>
#include <vector>

class NSString;
class NSMutableData;

class NSData : public NSObject {
    KR_DECLARE_CLASS(NSData, NSObject)
public:
    NSData() = default;
    explicit NSData(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}

    static Ref<NSData> data();
    static Ref<NSData> dataWithBytes(const void *bytes, NSUInteger length);
    static Ref<NSData> dataWithData(const Ref<NSData> &other);
    static Ref<NSData> dataWithVector(std::vector<std::uint8_t> bytes);
    // nil when the file cannot be read.
    static Ref<NSData> dataWithContentsOfFile(const Ref<NSString> &path);

    NSUInteger length() const noexcept { return mBytes.size(); }
    const std::uint8_t *bytes() const noexcept { return mBytes.data(); }
    const std::vector<std::uint8_t> &vector() const noexcept { return mBytes; }
    void getBytes(void *buffer, NSUInteger length) const;  // at most length() bytes
    void getBytes(void *buffer, NSRange range) const;      // NSRangeException past the end
    Ref<NSData> subdataWithRange(NSRange range) const;     // NSRangeException past the end
    bool isEqualToData(const Ref<NSData> &other) const;
    // Writes the bytes; atomically: a temporary file in the same folder,
    // flushed, then renamed over the target.
    bool writeToFile(const Ref<NSString> &path, bool atomically) const;

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    // "<0a0b0c0d 0e0f>": hex bytes in groups of four.
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;
    Ref<NSData> copy() const;
    Ref<NSMutableData> mutableCopy() const;

protected:
    std::vector<std::uint8_t> mBytes;
};

class NSMutableData : public NSData {
    KR_DECLARE_CLASS(NSMutableData, NSData)
public:
    NSMutableData() = default;
    explicit NSMutableData(std::vector<std::uint8_t> bytes) : NSData(std::move(bytes)) {}

    static Ref<NSMutableData> data();
    static Ref<NSMutableData> dataWithCapacity(NSUInteger capacity);
    static Ref<NSMutableData> dataWithLength(NSUInteger length);  // zero-filled
    static Ref<NSMutableData> dataWithBytes(const void *bytes, NSUInteger length);
    static Ref<NSMutableData> dataWithData(const Ref<NSData> &other);

    std::uint8_t *mutableBytes() noexcept { return mBytes.data(); }
    std::vector<std::uint8_t> &mutableVector() noexcept { return mBytes; }
    void setLength(NSUInteger length);  // new bytes are zero
    void increaseLengthBy(NSUInteger extra);
    void appendBytes(const void *bytes, NSUInteger length);
    void appendData(const Ref<NSData> &other);
    void replaceBytesInRange(NSRange range, const void *bytes);  // NSRangeException past the end
    void replaceBytesInRange(NSRange range, const void *bytes, NSUInteger length);
    void resetBytesInRange(NSRange range);
    void setData(const Ref<NSData> &other);

    id copyWithZone(void *zone) const override;
};

namespace kr {
// Writes bytes to a file. atomically: a temporary file in the same folder,
// written, flushed (fsync) and renamed over the target, so readers see the
// old or the new content, never a part. Answers false on any failure (and
// leaves no temporary file behind).
bool writeBytesToFile(const std::string &path, const void *bytes, std::size_t length, bool atomically);
// Reads a whole file; false when it cannot be read (errno tells why).
bool readFileBytes(const std::string &path, std::vector<std::uint8_t> &out);
}  // namespace kr
