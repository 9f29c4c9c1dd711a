// UTF-8 and UTF-16: encoding one code point, and converting whole texts
// between the two forms. Plain C++, shared by NSString, string formatting and
// the property-list codec.
#pragma once

#include <string>
#include <string_view>

namespace kr {

// Appends a code point (at most U+10FFFF) as one UTF-16 unit, or a surrogate
// pair above U+FFFF.
inline void appendUtf16(std::u16string &out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Appends a code point (at most U+10FFFF) as one to four UTF-8 bytes.
inline void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-8 to UTF-16. Each invalid sequence (bad lead or continuation byte,
// overlong form, surrogate, value past U+10FFFF) becomes U+FFFD and sets
// *valid to false.
std::u16string utf8ToUtf16(std::string_view utf8, bool *valid = nullptr);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace kr
