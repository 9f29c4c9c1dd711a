#include "Utils/TextEncodings.h"

#include "platform/Foundation/NSUUID.h"
#include "support/Hash.h"

#include <cctype>
#include <string>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string hexOf(const uint8_t *bytes, size_t length) {
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 15];
    }
    return out;
}

int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The bytes of a text of digit pairs; false for an odd length or a non-digit.
bool bytesOfHex(const Ref<NSString> &text, std::string &out) {
    if (!text) return false;
    const std::u16string &chars = text->utf16();
    if (chars.size() % 2 != 0) return false;
    out.clear();
    out.reserve(chars.size() / 2);
    for (size_t i = 0; i < chars.size(); i += 2) {
        const int hi = digitValue(chars[i]), lo = digitValue(chars[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

Ref<NSString> ascii(const std::string &text) { return NSString::stringWithUTF8String(text); }

}  // namespace

// ---- Hexadecimal forms ------------------------------------------------------------------

Ref<NSString> hexStringRepresentation(const Ref<NSData> &data) {
    return data ? ascii(hexOf(data->bytes(), data->length())) : nullptr;
}

Ref<NSData> dataWithHexString(const Ref<NSString> &text) {
    std::string bytes;
    if (!bytesOfHex(text, bytes)) return nullptr;
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

Ref<NSString> hexStringRepresentation(const Ref<NSString> &text) {
    if (!text) return nullptr;
    const std::string utf8 = text->UTF8String();
    return ascii(hexOf(reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size()));
}

Ref<NSString> stringWithHexString(const Ref<NSString> &text) {
    std::string bytes;
    if (!bytesOfHex(text, bytes)) return nullptr;
    return NSString::stringWithUTF8String(bytes);
}

Ref<NSData> convertHexStringToData(const Ref<NSString> &text) { return dataWithHexString(text); }

bool isCharacterHexAtIndex(const Ref<NSString> &text, NSUInteger index) {
    return text && index < text->length() && digitValue(text->characterAtIndex(index)) >= 0;
}

uint32_t hexValueInRange(const Ref<NSString> &text, NSRange range) {
    uint32_t value = 0;
    if (!text) return 0;
    for (NSUInteger i = range.location; i < range.location + range.length && i < text->length(); ++i) {
        const int d = digitValue(text->characterAtIndex(i));
        value = value * 16 + static_cast<uint32_t>(d < 0 ? 255 : d);
    }
    return value;
}

void appendUnsignedChar(const Ref<NSMutableData> &data, uint8_t byte) {
    if (data) data->appendBytes(&byte, 1);
}

void appendUnsignedShort(const Ref<NSMutableData> &data, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xff)};
    if (data) data->appendBytes(bytes, 2);
}

void appendUnsignedChar(const Ref<NSMutableString> &text, uint8_t byte) {
    if (!text || byte == 0) return;
    const char c = static_cast<char>(byte);
    if (auto s = NSString::stringWithBytes(&c, 1, NSMacOSRomanStringEncoding)) text->appendString(s);
}

// ---- Hexadecimal text forms ----------------------------------------------------------------

Ref<NSString> krh_convertToUTF8Hexa(const Ref<NSString> &text) {
    if (!text) return nullptr;
    const std::string utf8 = text->UTF8String();
    if (utf8.size() > 9999) return nullptr;
    return ascii(hexOf(reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size()));
}

Ref<NSString> krh_stringFromUTF8HexaString(const Ref<NSString> &hex) {
    if (!hex || hex->UTF8String().size() >= 10000) return nullptr;
    return stringWithHexString(hex);  // nil for bytes that are not UTF-8
}

Ref<NSString> krh_convertToUCS2Hexa(const Ref<NSString> &text) {
    if (!text) return nullptr;
    auto data = text->dataUsingEncoding(NSUTF16BigEndianStringEncoding, true);
    if (!data || data->length() == 0) return nullptr;
    return hexStringRepresentation(data);
}

Ref<NSString> krh_stringFromUCS2HexaString(const Ref<NSString> &hex) {
    std::string bytes;
    if (!bytesOfHex(hex, bytes)) return nullptr;
    return NSString::stringWithBytes(bytes.data(), bytes.size(), NSUTF16BigEndianStringEncoding);
}

// ---- Encodings and numbers -------------------------------------------------------------------

Ref<NSString> uuidString() { return NSUUID::UUID()->UUIDString(); }

Ref<NSString> stringFromCFUUID() { return uuidString(); }

uint32_t unsignedIntValue(const Ref<NSString> &text) {
    if (!text) return 0;
    uint32_t value = 0;
    for (char16_t c : text->utf16()) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10u + static_cast<uint32_t>(c - u'0');
    }
    return value;
}

Ref<NSString> stringWithLossyASCIIConversion(const Ref<NSString> &text) {
    if (!text) return nullptr;
    auto data = text->dataUsingEncoding(NSASCIIStringEncoding, true);
    return data ? NSString::stringWithData(data, NSASCIIStringEncoding) : nullptr;
}

Ref<NSString> stringWithUTF8Conversion(const Ref<NSString> &text) {
    if (!text) return nullptr;
    auto data = text->dataUsingEncoding(NSUTF8StringEncoding, true);
    return data ? NSString::stringWithData(data, NSUTF8StringEncoding) : nullptr;
}

bool krh_canReallyBeEncodedLosslessInEncoding(const Ref<NSString> &text, NSStringEncoding encoding) {
    if (!text) return false;
    auto data = text->dataUsingEncoding(encoding, false);
    if (!data) return false;
    auto back = NSString::stringWithData(data, encoding);
    return back && back->isEqualToString(text);
}

// ---- Digests ---------------------------------------------------------------------------------------

Ref<NSString> md5Digest(const Ref<NSData> &data) {
    HashRef hash = nullptr;
    if (HashCreate(0, kHashMD5, &hash) != 0) return nullptr;
    HashDigest digest{};
    const bool empty = !data || data->length() == 0;
    const bool ok = (empty || HashUpdate(hash, data->bytes(), data->length()) == 0) && HashFinal(hash, &digest) == 0;
    HashDispose(hash);
    return ok ? ascii(hexOf(digest.bytes, digest.length)) : nullptr;
}

Ref<NSString> md5Digest(const Ref<NSString> &text) {
    const std::string utf8 = text ? text->UTF8String() : std::string();
    return md5Digest(NSData::dataWithBytes(utf8.data(), utf8.size()));
}

// ---- Base64 ------------------------------------------------------------------------------------------

Ref<NSString> stringByBase64EncodingBytes(const void *bytes, NSUInteger length, bool breakLines) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto *p = static_cast<const uint8_t *>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4 + length / 57 + 1);
    size_t written = 0;
    for (NSUInteger i = 0; p && i < length; i += 3) {
        const size_t n = std::min<NSUInteger>(3, length - i);
        const uint32_t group = (uint32_t{p[i]} << 16) | (n > 1 ? uint32_t{p[i + 1]} << 8 : 0) | (n > 2 ? p[i + 2] : 0);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
        written += 4;
        // A complete group that ends a line of 76 characters.
        if (breakLines && n == 3 && written % 76 == 0) out += '\n';
    }
    return ascii(out);
}

Ref<NSString> stringByBase64EncodingBytes(const void *bytes, NSUInteger length) {
    return stringByBase64EncodingBytes(bytes, length, false);
}

Ref<NSString> encodeStringBase64(const Ref<NSString> &text) {
    const std::string utf8 = text ? text->UTF8String() : std::string();
    return stringByBase64EncodingBytes(utf8.data(), utf8.size(), false);
}
