// The shared value layer of the property-list codec: the value tree, text
// and calendar conversions, and the reader that recognises a list's format.
#include "platform/Foundation/KRPropertyListCodecPrivate.h"

#include "platform/Foundation/KRUTF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kr::plist {

namespace {

// ---- Calendar (proleptic Gregorian, any year) ------------------------------

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kUnixTo2001 = 978307200;  // seconds from 1970-01-01 to 2001-01-01

}  // namespace

namespace detail {

void setEntry(Node& dict, KeyIndex& index, std::u16string key, Node value) {
    auto found = index.find(key);
    if (found != index.end()) {
        dict.dictionary[found->second].second = std::move(value);
        return;
    }
    index.emplace(key, dict.dictionary.size());
    Node::Entry& entry = dict.dictionary.emplace_back();
    entry.first = std::move(key);
    entry.second = std::move(value);
}

bool looksLikeBinary(const uint8_t* p, size_t n) { return n >= 7 && std::memcmp(p, "bplist0", 7) == 0; }

bool looksLikeXML(const uint8_t* p, size_t n) {
    size_t i = (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) ++i;
    if (i + 5 <= n && (std::memcmp(p + i, "<?xml", 5) == 0 || std::memcmp(p + i, "<plis", 5) == 0 ||
                       std::memcmp(p + i, "<!DOC", 5) == 0 || std::memcmp(p + i, "<!--", 4) == 0))
        return true;
    return false;
}

}  // namespace detail

const Node* Node::find(const std::u16string& key) const {
    for (const auto& kv : dictionary)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

bool operator==(const Node& a, const Node& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Kind::Boolean: return a.boolean == b.boolean;
    case Kind::Integer: return a.integer == b.integer && a.isUnsigned == b.isUnsigned;
    case Kind::Real:
    case Kind::Date: return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
    case Kind::String: return a.string == b.string;
    case Kind::Data: return a.data == b.data;
    case Kind::Array: return a.array == b.array;
    case Kind::Dictionary: {
        if (a.dictionary.size() != b.dictionary.size()) return false;
        for (const auto& kv : a.dictionary) {
            const Node* other = b.find(kv.first);
            if (!other || !(*other == kv.second)) return false;
        }
        return true;
    }
    }
    return false;
}

std::u16string utf8ToUTF16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        uint8_t c = uint8_t(s[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out += char16_t(0xFFFD); ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= s.size() || (uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        kr::appendUtf16(out, cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string formatISODate(double secondsSince2001) {
    double whole = std::isnan(secondsSince2001) ? 0.0 : std::floor(secondsSince2001);
    // Clamp to years 0001..9999 (the text form has four-digit years).
    whole = std::clamp(whole, -63113904000.0, 252423993599.0);
    int64_t t = static_cast<int64_t>(whole) + kUnixTo2001;
    int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    int64_t rem = t - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  int(rem / 3600), int(rem / 60 % 60), int(rem % 60));
    return buf;
}

bool parseISODate(const std::string& text, double& secondsSince2001) {
    // YYYY-MM-DD, optionally followed by THH:MM:SS with an optional fraction,
    // and a final Z.
    auto digits = [&](size_t at, size_t n, int& v) {
        if (at + n > text.size()) return false;
        v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!digits(0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' ||
        !digits(8, 2, d))
        return false;
    size_t i = 10;
    double fraction = 0;
    if (i < text.size() && text[i] == 'T') {
        if (!digits(11, 2, h) || text.size() < 19 || text[13] != ':' || !digits(14, 2, mi) || text[16] != ':' ||
            !digits(17, 2, s))
            return false;
        i = 19;
        if (i < text.size() && text[i] == '.') {
            double scale = 0.1;
            ++i;
            size_t start = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') { fraction += (text[i] - '0') * scale; scale /= 10; ++i; }
            if (i == start) return false;
        }
    }
    if (i < text.size() && text[i] == 'Z') ++i;
    if (i != text.size()) return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 60) return false;
    int64_t days = daysFromCivil(y, unsigned(mo), unsigned(d));
    int64_t t = days * 86400 + h * 3600 + mi * 60 + s - kUnixTo2001;
    secondsSince2001 = double(t) + fraction;
    return true;
}

namespace detail {

bool parseInto(const void* bytes, size_t length, Node& out, ValueSink* xml, std::string& error, Format* format) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (length == 0 || p == nullptr) {
        error = "no property-list data";
        return false;
    }
    auto readXMLList = [&](const void* text, size_t n) {
        if (format) *format = Format::XML;
        return xml ? readXML(text, n, *xml, error) : parseXML(text, n, out, error);
    };
    if (looksLikeBinary(p, length)) {
        if (format) *format = Format::Binary;
        return parseBinary(bytes, length, out, error);
    }
    if (looksLikeXML(p, length)) return readXMLList(bytes, length);
    // XML in UTF-16: convert and look again.
    if (length >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        std::string utf8 = kr::utf16ToUtf8(decodeText(p, length));
        if (looksLikeXML(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()))
            return readXMLList(utf8.data(), utf8.size());
    }
    if (format) *format = Format::OpenStep;
    return parseOpenStep(bytes, length, out, error);
}

}  // namespace detail

bool parse(const void* bytes, size_t length, Node& out, std::string& error, Format* format) {
    return detail::parseInto(bytes, length, out, nullptr, error, format);
}

}  // namespace kr::plist
