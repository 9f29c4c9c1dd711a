#include "platform/Foundation/NSData.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <cerrno>
#include <cstring>

KR_DEFINE_CLASS(NSData, NSObject)
KR_DEFINE_CLASS(NSMutableData, NSData)

namespace {
[[noreturn]] void dataRangeError(const char *method, NSRange r, NSUInteger total) {
    NSException::raise(NSRangeException, "-[NSData %s]: range {%lu, %lu} exceeds data length %lu"_ns, method,
                       r.location, r.length, total);
}

void checkDataRange(NSRange r, NSUInteger total, const char *method) {
    if (r.location > total || r.length > total - r.location) dataRangeError(method, r, total);
}
}  // namespace

bool kr::writeBytesToFile(const std::string &path, const void *bytes, std::size_t length, bool atomically) {
    if (path.empty() || (!bytes && length)) return false;
    return atomically ? fs::writeFileAtomically(path, bytes, length) : fs::writeFile(path, bytes, length);
}

bool kr::readFileBytes(const std::string &path, std::vector<std::uint8_t> &out) {
    out.clear();
    fs::Status status;
    if (fs::readFile(path, out, &status)) return true;
    errno = status.errorCode;
    return false;
}

// ---------------------------------------------------------------------------
// NSData

Ref<NSData> NSData::data() { return makeRef<NSData>(); }

Ref<NSData> NSData::dataWithBytes(const void *bytes, NSUInteger length) {
    if (!bytes && length) kr::raiseInvalidArgument("dataWithBytes: null bytes");
    const auto *p = static_cast<const std::uint8_t *>(bytes);
    return makeRef<NSData>(std::vector<std::uint8_t>(p, p + length));
}

Ref<NSData> NSData::dataWithData(const Ref<NSData> &other) {
    return makeRef<NSData>(other ? other->mBytes : std::vector<std::uint8_t>());
}

Ref<NSData> NSData::dataWithVector(std::vector<std::uint8_t> bytes) { return makeRef<NSData>(std::move(bytes)); }

Ref<NSData> NSData::dataWithContentsOfFile(const Ref<NSString> &path) {
    if (!path) return nullptr;
    std::vector<std::uint8_t> bytes;
    if (!kr::readFileBytes(path->stringByExpandingTildeInPath()->UTF8String(), bytes)) return nullptr;
    return makeRef<NSData>(std::move(bytes));
}

void NSData::getBytes(void *buffer, NSUInteger length) const {
    NSUInteger n = std::min<NSUInteger>(length, mBytes.size());
    if (n) std::memcpy(buffer, mBytes.data(), n);
}

void NSData::getBytes(void *buffer, NSRange range) const {
    checkDataRange(range, mBytes.size(), "getBytes:range:");
    if (range.length) std::memcpy(buffer, mBytes.data() + range.location, range.length);
}

Ref<NSData> NSData::subdataWithRange(NSRange range) const {
    checkDataRange(range, mBytes.size(), "subdataWithRange:");
    return makeRef<NSData>(std::vector<std::uint8_t>(mBytes.begin() + static_cast<std::ptrdiff_t>(range.location),
                                                     mBytes.begin() + static_cast<std::ptrdiff_t>(NSMaxRange(range))));
}

bool NSData::isEqualToData(const Ref<NSData> &other) const { return other && other->mBytes == mBytes; }

bool NSData::writeToFile(const Ref<NSString> &path, bool atomically) const {
    if (!path) return false;
    return kr::writeBytesToFile(path->stringByExpandingTildeInPath()->UTF8String(), mBytes.data(), mBytes.size(),
                                atomically);
}

bool NSData::isEqual(const id &other) const {
    auto d = kr_cast<NSData>(other);
    return d && d->mBytes == mBytes;
}

NSUInteger NSData::hash() const {
    // The first 80 bytes and the length, as the platform did: cheap for big data.
    std::size_t n = std::min<std::size_t>(mBytes.size(), 80);
    std::size_t h = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(mBytes.data()), n));
    return h ^ (mBytes.size() * 0x9e3779b97f4a7c15ULL);
}

Ref<NSString> NSData::description() const {
    static const char digits[] = "0123456789abcdef";
    std::string s = "<";
    s.reserve(mBytes.size() * 2 + mBytes.size() / 4 + 2);
    for (std::size_t i = 0; i < mBytes.size(); ++i) {
        if (i && i % 4 == 0) s += ' ';
        s += digits[mBytes[i] >> 4];
        s += digits[mBytes[i] & 15];
    }
    s += '>';
    return NSString::stringWithUTF8String(s);
}

id NSData::copyWithZone(void *) const { return self(); }

id NSData::mutableCopyWithZone(void *) const { return makeRef<NSMutableData>(mBytes); }

Ref<NSData> NSData::copy() const { return Ref<NSData>(static_cast<NSData *>(copyWithZone(nullptr).get())); }

Ref<NSMutableData> NSData::mutableCopy() const { return makeRef<NSMutableData>(mBytes); }

// ---------------------------------------------------------------------------
// NSMutableData

Ref<NSMutableData> NSMutableData::data() { return makeRef<NSMutableData>(); }

Ref<NSMutableData> NSMutableData::dataWithCapacity(NSUInteger capacity) {
    auto d = makeRef<NSMutableData>();
    d->mBytes.reserve(std::min<NSUInteger>(capacity, 1u << 24));
    return d;
}

Ref<NSMutableData> NSMutableData::dataWithLength(NSUInteger length) {
    return makeRef<NSMutableData>(std::vector<std::uint8_t>(length, 0));
}

Ref<NSMutableData> NSMutableData::dataWithBytes(const void *bytes, NSUInteger length) {
    if (!bytes && length) kr::raiseInvalidArgument("dataWithBytes: null bytes");
    const auto *p = static_cast<const std::uint8_t *>(bytes);
    return makeRef<NSMutableData>(std::vector<std::uint8_t>(p, p + length));
}

Ref<NSMutableData> NSMutableData::dataWithData(const Ref<NSData> &other) {
    return makeRef<NSMutableData>(other ? other->vector() : std::vector<std::uint8_t>());
}

void NSMutableData::setLength(NSUInteger length) { mBytes.resize(length, 0); }

void NSMutableData::increaseLengthBy(NSUInteger extra) { mBytes.resize(mBytes.size() + extra, 0); }

void NSMutableData::appendBytes(const void *bytes, NSUInteger length) {
    if (!length) return;
    if (!bytes) kr::raiseInvalidArgument("appendBytes: null bytes");
    const auto *p = static_cast<const std::uint8_t *>(bytes);
    // The source may lie inside this buffer: copy before growing.
    std::vector<std::uint8_t> tmp(p, p + length);
    mBytes.insert(mBytes.end(), tmp.begin(), tmp.end());
}

void NSMutableData::appendData(const Ref<NSData> &other) {
    if (!other) return;
    std::vector<std::uint8_t> tmp = other->vector();
    mBytes.insert(mBytes.end(), tmp.begin(), tmp.end());
}

void NSMutableData::replaceBytesInRange(NSRange range, const void *bytes) {
    checkDataRange(range, mBytes.size(), "replaceBytesInRange:withBytes:");
    if (range.length && bytes) std::memmove(mBytes.data() + range.location, bytes, range.length);
}

void NSMutableData::replaceBytesInRange(NSRange range, const void *bytes, NSUInteger length) {
    checkDataRange(range, mBytes.size(), "replaceBytesInRange:withBytes:length:");
    if (!bytes && length) kr::raiseInvalidArgument("replaceBytesInRange: null bytes");
    const auto *p = static_cast<const std::uint8_t *>(bytes);
    std::vector<std::uint8_t> tmp(p, p + length);
    auto at = mBytes.begin() + static_cast<std::ptrdiff_t>(range.location);
    mBytes.erase(at, at + static_cast<std::ptrdiff_t>(range.length));
    mBytes.insert(mBytes.begin() + static_cast<std::ptrdiff_t>(range.location), tmp.begin(), tmp.end());
}

void NSMutableData::resetBytesInRange(NSRange range) {
    checkDataRange(range, mBytes.size(), "resetBytesInRange:");
    if (range.length) std::memset(mBytes.data() + range.location, 0, range.length);
}

void NSMutableData::setData(const Ref<NSData> &other) {
    mBytes = other ? other->vector() : std::vector<std::uint8_t>();
}

id NSMutableData::copyWithZone(void *) const { return makeRef<NSData>(mBytes); }
