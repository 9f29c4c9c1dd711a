#include "platform/Foundation/KRUTF.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kr {

namespace {
// Eight ASCII bytes as eight UTF-16 units.
inline void widenEight(const unsigned char *from, char16_t *to) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
    for (int k = 0; k < 8; ++k) to[k] = from[k];
#endif
}
// Appends a run of ASCII units, each as the one unit of the other form.
template <class Out, class In>
void appendAscii(Out &out, const In *from, const In *to) {
    const std::size_t at = out.size();
    out.resize(at + std::size_t(to - from));
    for (auto *d = out.data() + at; from != to;) *d++ = static_cast<typename Out::value_type>(*from++);
}
}  // namespace

std::u16string utf8ToUtf16(std::string_view in, bool *valid) {
    // Never more UTF-16 units than UTF-8 bytes: written in place, then cut
    // to what was written.
    std::u16string out(in.size(), u'\0');
    char16_t *d = out.data();
    bool ok = true;
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const auto *end = p + in.size();
    while (p < end) {
        // ASCII goes over eight bytes at a time, then byte by byte.
        for (std::uint64_t eight; end - p >= 8; p += 8, d += 8) {
            std::memcpy(&eight, p, 8);
            if (eight & 0x8080808080808080u) break;
            widenEight(p, d);
        }
        if (p == end) break;
        if (*p < 0x80) {
            *d++ = *p++;
            continue;
        }
        unsigned c = *p++;
        char32_t cp;
        int extra;
        if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; extra = 1; }
        else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; extra = 2; }
        else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; extra = 3; }
        else { ok = false; *d++ = 0xFFFD; continue; }
        bool bad = false;
        for (int i = 0; i < extra; ++i) {
            if (p >= end || (*p & 0xC0) != 0x80) { bad = true; break; }
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        if (!bad) {
            // Overlong forms, surrogates and values past U+10FFFF are invalid.
            if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                (cp >= 0xD800 && cp <= 0xDFFF))
                bad = true;
        }
        if (bad) {
            ok = false;
            *d++ = 0xFFFD;
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *d++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(std::size_t(d - out.data()));
    if (valid) *valid = ok;
    return out;
}

std::string utf16ToUtf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A run of ASCII goes over in one step.
        std::size_t ascii = i;
        while (ascii < in.size() && in[ascii] < 0x80) ++ascii;
        if (ascii != i) {
            appendAscii(out, in.data() + i, in.data() + ascii);
            i = ascii - 1;
            continue;
        }
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

}  // namespace kr
