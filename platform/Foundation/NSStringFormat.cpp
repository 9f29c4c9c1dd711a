// printf-style formatting with the object directive %@.
#include "platform/Foundation/NSString.h"

#include "platform/Foundation/NSValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {
using kr::FormatArg;

enum class Length { None, HH, H, L, LL, LD, Z, T, J };

const FormatArg kMissing;

long long asLongLong(const FormatArg &a) {
    switch (a.kind) {
    case FormatArg::Int: return a.i;
    case FormatArg::UInt: return static_cast<long long>(a.u);
    case FormatArg::Double:
        if (std::isnan(a.d)) return 0;
        if (a.d >= 9.2e18) return LLONG_MAX;
        if (a.d <= -9.2e18) return LLONG_MIN;
        return static_cast<long long>(a.d);
    case FormatArg::Object:
        if (auto n = kr_cast<NSNumber>(a.obj)) return n->longLongValue();
        if (auto s = kr_cast<NSString>(a.obj)) return s->longLongValue();
        return 0;
    case FormatArg::Pointer: return static_cast<long long>(reinterpret_cast<std::uintptr_t>(a.p));
    default: return 0;
    }
}

unsigned long long asUnsigned(const FormatArg &a, Length len) {
    if (a.kind == FormatArg::UInt) return a.u;
    if (a.kind == FormatArg::Object)
        if (auto n = kr_cast<NSNumber>(a.obj)) return n->unsignedLongLongValue();
    long long v = asLongLong(a);
    // A plain int directive shows a negative int as its 32-bit pattern.
    if (len == Length::None && v >= INT_MIN && v < 0) return static_cast<unsigned int>(v);
    if (len == Length::H) return static_cast<unsigned short>(v);
    if (len == Length::HH) return static_cast<unsigned char>(v);
    return static_cast<unsigned long long>(v);
}

double asDouble(const FormatArg &a) {
    switch (a.kind) {
    case FormatArg::Double: return a.d;
    case FormatArg::Int: return static_cast<double>(a.i);
    case FormatArg::UInt: return static_cast<double>(a.u);
    case FormatArg::Object:
        if (auto n = kr_cast<NSNumber>(a.obj)) return n->doubleValue();
        if (auto s = kr_cast<NSString>(a.obj)) return s->doubleValue();
        return 0;
    default: return 0;
    }
}

std::u16string decodeCString(const char *s) {
    bool ok = false;
    std::u16string out = kr::utf8ToUtf16(s, &ok);
    if (!ok) {  // not UTF-8: take the bytes as Latin-1
        out.clear();
        for (const char *p = s; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    }
    return out;
}

std::u16string asText(const FormatArg &a) {
    switch (a.kind) {
    case FormatArg::CString: return a.s ? decodeCString(a.s) : u"(null)";
    case FormatArg::UniString: return a.us ? std::u16string(a.us) : u"(null)";
    case FormatArg::Object: {
        if (!a.obj) return u"(null)";
        auto d = a.obj->description();
        return d ? d->utf16() : u"(null)";
    }
    case FormatArg::Int: return kr::utf8ToUtf16(std::to_string(a.i));
    case FormatArg::UInt: return kr::utf8ToUtf16(std::to_string(a.u));
    case FormatArg::Double: return NSNumber::numberWithDouble(a.d)->description()->utf16();
    case FormatArg::Pointer: {
        if (!a.p) return u"(null)";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", a.p);
        return kr::utf8ToUtf16(buf);
    }
    default: return u"(null)";
    }
}

// A plain integer directive (no flags, width or precision) in the given base:
// the digits are written straight, printf being slow for the common case.
template <class T>
void appendInteger(std::u16string &out, T value, int base, bool upper) {
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    for (char *c = digits; c != end; ++c)
        out.push_back(static_cast<char16_t>(upper && *c >= 'a' ? *c - 'a' + 'A' : *c));
}

void appendAscii(std::u16string &out, const char *s) {
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
}

void appendPadded(std::u16string &out, std::u16string text, int width, int precision, bool left) {
    if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) {
        std::size_t n = static_cast<std::size_t>(precision);
        if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;  // keep pairs whole
        text.resize(n);
    }
    std::size_t pad = width > 0 && text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0;
    if (!left) out.append(pad, u' ');
    out += text;
    if (left) out.append(pad, u' ');
}

void appendCodePoint(std::u16string &out, unsigned long long v) {
    char32_t cp = static_cast<char32_t>(v);
    if (cp > 0x10FFFF) cp = 0xFFFD;
    kr::appendUtf16(out, cp);
}
}  // namespace

Ref<NSString> kr::formatString(const std::u16string &f, const FormatArg *args, std::size_t count) {
    std::u16string out;
    out.reserve(f.size() + 16 * count);
    std::size_t next = 0;  // next sequential argument
    auto argAt = [&](std::size_t index) -> const FormatArg & { return index < count ? args[index] : kMissing; };
    auto readNumber = [&](std::size_t &i) {
        long long v = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
            v = v * 10 + (f[i] - '0');
            if (v > 100000) v = 100000;  // widths beyond this are nonsense
            ++i;
        }
        return static_cast<int>(v);
    };
    for (std::size_t i = 0; i < f.size();) {
        char16_t c = f[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t start = i++;
        if (i >= f.size()) {  // a lone '%' at the end is kept
            out.push_back('%');
            break;
        }
        if (f[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Position "n$".
        long position = -1;
        {
            std::size_t j = i;
            int n = readNumber(j);
            if (j < f.size() && f[j] == '$' && j > i && n > 0) {
                position = n - 1;
                i = j + 1;
            }
        }
        std::string flags;
        while (i < f.size() && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0' || f[i] == '\'')) {
            if (flags.find(static_cast<char>(f[i])) == std::string::npos) flags.push_back(static_cast<char>(f[i]));
            ++i;
        }
        int width = -1, precision = -1;
        auto starArg = [&](std::size_t &j) -> int {
            ++j;  // '*'
            std::size_t k = j;
            int n = readNumber(k);
            long long v;
            if (k < f.size() && f[k] == '$' && n > 0) {
                v = asLongLong(argAt(n - 1));
                j = k + 1;
            } else {
                v = asLongLong(argAt(next++));
            }
            return static_cast<int>(std::max<long long>(-100000, std::min<long long>(v, 100000)));
        };
        if (i < f.size() && f[i] == '*') {
            width = starArg(i);
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
        } else if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
            width = readNumber(i);
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                precision = starArg(i);
                if (precision < 0) precision = -1;
            } else {
                precision = readNumber(i);
            }
        }
        Length len = Length::None;
        while (i < f.size()) {
            char16_t m = f[i];
            if (m == 'h') len = (len == Length::H) ? Length::HH : Length::H;
            else if (m == 'l') len = (len == Length::L) ? Length::LL : Length::L;
            else if (m == 'q') len = Length::LL;
            else if (m == 'L') len = Length::LD;
            else if (m == 'z') len = Length::Z;
            else if (m == 't') len = Length::T;
            else if (m == 'j') len = Length::J;
            else break;
            ++i;
        }
        if (i >= f.size()) {
            out.append(f, start, std::u16string::npos);
            break;
        }
        char16_t conv = f[i++];
        const bool left = flags.find('-') != std::string::npos;
        auto take = [&]() -> const FormatArg & { return position >= 0 ? argAt(position) : argAt(next++); };
        auto spec = [&](const char *lengthAndConv) {
            std::string s = "%" + flags;
            if (width >= 0) s += std::to_string(width);
            if (precision >= 0) s += "." + std::to_string(precision);
            return s + lengthAndConv;
        };
        char buf[512];
        const bool plain = flags.empty() && width < 0 && precision < 0;
        switch (conv) {
        case 'd':
        case 'i':
        case 'D': {
            long long v = asLongLong(take());
            if (len == Length::H) v = static_cast<short>(v);
            else if (len == Length::HH) v = static_cast<signed char>(v);
            if (plain) {
                appendInteger(out, v, 10, false);
                break;
            }
            std::snprintf(buf, sizeof buf, spec("lld").c_str(), v);
            appendAscii(out, buf);
            break;
        }
        case 'u':
        case 'U':
        case 'x':
        case 'X':
        case 'o':
        case 'O': {
            unsigned long long v = asUnsigned(take(), len);
            const char *cs = (conv == 'u' || conv == 'U') ? "llu" : (conv == 'x') ? "llx" : (conv == 'X') ? "llX" : "llo";
            if (plain) {
                appendInteger(out, v, cs[2] == 'u' ? 10 : cs[2] == 'o' ? 8 : 16, cs[2] == 'X');
                break;
            }
            std::snprintf(buf, sizeof buf, spec(cs).c_str(), v);
            appendAscii(out, buf);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double v = asDouble(take());
            char cs[2] = {static_cast<char>(conv), 0};
            std::snprintf(buf, sizeof buf, spec(cs).c_str(), v);
            appendAscii(out, buf);
            break;
        }
        case 'c': {
            std::u16string t(1, static_cast<char16_t>(static_cast<unsigned char>(asLongLong(take()))));
            appendPadded(out, t, width, -1, left);
            break;
        }
        case 'C': {
            std::u16string t;
            appendCodePoint(t, static_cast<unsigned long long>(asLongLong(take())));
            appendPadded(out, t, width, -1, left);
            break;
        }
        case 's':
        case 'S':
        case '@': appendPadded(out, asText(take()), width, precision, left); break;
        case 'p': {
            const FormatArg &a = take();
            const void *p = a.kind == FormatArg::Object ? static_cast<const void *>(a.obj.get())
                            : a.kind == FormatArg::Pointer ? a.p
                            : a.kind == FormatArg::CString ? static_cast<const void *>(a.s)
                                                           : nullptr;
            std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
            appendPadded(out, kr::utf8ToUtf16(buf), width, -1, left);
            break;
        }
        case 'n': take(); break;  // never writes through a pointer
        default:                  // unknown directive: copied as written
            out.append(f, start, i - start);
            break;
        }
    }
    return NSString::stringWithUTF16(std::move(out));
}
