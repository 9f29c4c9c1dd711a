#include "platform/Foundation/KRUTF.h"

namespace kr {

namespace {
// Appends a run of ASCII units, each as the one unit of the other form.
template <class Out, class In>
void appendAscii(Out &out, const In *from, const In *to) {
    const std::size_t at = out.size();
    out.resize(at + std::size_t(to - from));
    for (auto *d = out.data() + at; from != to;) *d++ = static_cast<typename Out::value_type>(*from++);
}
}  // namespace

std::u16string utf8ToUtf16(std::string_view in, bool *valid) {
    std::u16string out;
    out.reserve(in.size());
    bool ok = true;
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const auto *end = p + in.size();
    while (p < end) {
        // A run of ASCII goes over in one step.
        const auto *ascii = p;
        while (ascii < end && *ascii < 0x80) ++ascii;
        if (ascii != p) {
            appendAscii(out, p, ascii);
            p = ascii;
            continue;
        }
        unsigned c = *p++;
        char32_t cp;
        int extra;
        if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; extra = 1; }
        else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; extra = 2; }
        else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; extra = 3; }
        else { ok = false; out.push_back(0xFFFD); continue; }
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
            out.push_back(0xFFFD);
            continue;
        }
        appendUtf16(out, cp);
    }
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
