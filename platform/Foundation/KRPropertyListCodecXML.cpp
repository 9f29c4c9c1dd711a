// XML property lists: the reader (with entities, CDATA and comments) and the
// writer in the platform's layout.
#include "platform/Foundation/KRPropertyListCodecPrivate.h"

#include "platform/Foundation/KRUTF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kr::plist {

using namespace detail;

namespace {

// ---- Base64 ------------------------------------------------------------------

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::string& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += kB64[v >> 18]; out += kB64[(v >> 12) & 63]; out += kB64[(v >> 6) & 63]; out += kB64[v & 63];
    }
    if (i + 1 == in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        out += kB64[v >> 18]; out += kB64[(v >> 12) & 63]; out += "==";
    } else if (i + 2 == in.size()) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += kB64[v >> 18]; out += kB64[(v >> 12) & 63]; out += kB64[(v >> 6) & 63]; out += '=';
    }
    return out;
}

bool base64Decode(const std::string& in, std::string& out) {
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') { padding = true; continue; }
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        else return false;
        if (padding) return false;  // data after padding
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return true;
}

// ---- XML writer --------------------------------------------------------------

std::string formatReal(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
    char buf[64];
    for (int precision = 15; precision <= 17; ++precision) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
        std::string s(buf, r.ptr);
        double back = 0;
        std::from_chars(s.data(), s.data() + s.size(), back);
        if (back == v) return s;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void xmlEscape(std::string& out, const std::u16string& s) {
    std::string utf8 = kr::utf16ToUtf8(s);
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;  // a raw CR would come back as LF
        default: out += c;
        }
    }
}

void writeXMLNode(const Node& n, std::string& out, int indent) {
    std::string tabs(static_cast<size_t>(indent), '\t');
    out += tabs;
    switch (n.kind) {
    case Kind::Boolean:
        out += n.boolean ? "<true/>\n" : "<false/>\n";
        break;
    case Kind::Integer:
        out += "<integer>";
        out += n.isUnsigned ? std::to_string(static_cast<uint64_t>(n.integer)) : std::to_string(n.integer);
        out += "</integer>\n";
        break;
    case Kind::Real:
        out += "<real>" + formatReal(n.real) + "</real>\n";
        break;
    case Kind::Date:
        out += "<date>" + formatISODate(n.real) + "</date>\n";
        break;
    case Kind::String:
        out += "<string>";
        xmlEscape(out, n.string);
        out += "</string>\n";
        break;
    case Kind::Data: {
        std::string b64 = base64Encode(n.data);
        out += "<data>\n";
        for (size_t i = 0; i < b64.size(); i += 68) out += tabs + b64.substr(i, 68) + "\n";
        out += tabs + "</data>\n";
        break;
    }
    case Kind::Array:
        if (n.array.empty()) { out += "<array/>\n"; break; }
        out += "<array>\n";
        for (const Node& c : n.array) writeXMLNode(c, out, indent + 1);
        out += tabs + "</array>\n";
        break;
    case Kind::Dictionary:
        if (n.dictionary.empty()) { out += "<dict/>\n"; break; }
        out += "<dict>\n";
        for (const auto& [k, v] : n.dictionary) {
            out += tabs + "\t<key>";
            xmlEscape(out, k);
            out += "</key>\n";
            writeXMLNode(v, out, indent + 1);
        }
        out += tabs + "</dict>\n";
        break;
    }
}

// ---- XML reader --------------------------------------------------------------

class XMLReader {
public:
    XMLReader(const char* p, size_t n) : mP(p), mEnd(p + n) {}

    bool run(Node& out, std::string& error) {
        if (remaining() >= 3 && std::memcmp(mP, "\xEF\xBB\xBF", 3) == 0) mP += 3;
        if (!skipMisc(true)) return fail(error);
        bool wrapped = false;
        if (startsWith("<plist")) {
            std::string name;
            bool selfClosing = false;
            if (!readStartTag(name, selfClosing)) return fail(error);
            if (selfClosing) { mError = "empty plist element"; return fail(error); }
            wrapped = true;
        }
        if (!parseValue(out, 0)) return fail(error);
        if (wrapped) {
            if (!skipMisc(false)) return fail(error);
            if (!expectEndTag("plist")) return fail(error);
        }
        if (!skipMisc(false)) return fail(error);
        if (mP != mEnd) { mError = "unexpected content after the property list"; return fail(error); }
        return true;
    }

private:
    const char* mP;
    const char* mEnd;
    std::string mError;

    size_t remaining() const { return static_cast<size_t>(mEnd - mP); }
    bool startsWith(const char* s) const {
        size_t n = std::strlen(s);
        return remaining() >= n && std::memcmp(mP, s, n) == 0;
    }
    bool fail(std::string& error) {
        error = mError.empty() ? "malformed XML property list" : mError;
        return false;
    }
    bool setError(const char* msg) { if (mError.empty()) mError = msg; return false; }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace() { while (mP < mEnd && isSpace(*mP)) ++mP; }

    bool skipPast(const char* terminator) {
        size_t n = std::strlen(terminator);
        while (remaining() >= n) {
            if (std::memcmp(mP, terminator, n) == 0) { mP += n; return true; }
            ++mP;
        }
        return setError("unterminated markup");
    }

    // Whitespace, comments, processing instructions and (in the prolog) the
    // document type declaration.
    bool skipMisc(bool prolog) {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) { mP += 4; if (!skipPast("-->")) return false; }
            else if (startsWith("<?")) { mP += 2; if (!skipPast("?>")) return false; }
            else if (prolog && startsWith("<!DOCTYPE")) {
                int bracket = 0;
                for (mP += 9; mP < mEnd; ++mP) {
                    if (*mP == '[') ++bracket;
                    else if (*mP == ']') --bracket;
                    else if (*mP == '>' && bracket <= 0) break;
                }
                if (mP == mEnd) return setError("unterminated document type");
                ++mP;
            } else return true;
        }
    }

    bool readStartTag(std::string& name, bool& selfClosing) {
        if (mP >= mEnd || *mP != '<') return setError("expected an element");
        ++mP;
        const char* start = mP;
        while (mP < mEnd && !isSpace(*mP) && *mP != '>' && *mP != '/') ++mP;
        name.assign(start, mP);
        if (name.empty()) return setError("expected an element name");
        // Attributes are ignored; quoted values may hold '>'.
        char quote = 0;
        while (mP < mEnd) {
            char c = *mP;
            if (quote) { if (c == quote) quote = 0; }
            else if (c == '"' || c == '\'') quote = c;
            else if (c == '>') break;
            ++mP;
        }
        if (mP == mEnd) return setError("unterminated start tag");
        selfClosing = mP[-1] == '/' && mP - 1 >= start;
        ++mP;
        return true;
    }

    bool expectEndTag(const char* name) {
        std::string want = std::string("</") + name;
        if (!startsWith(want.c_str())) return setError("missing end tag");
        mP += want.size();
        skipSpace();
        if (mP >= mEnd || *mP != '>') return setError("malformed end tag");
        ++mP;
        return true;
    }

    // Character content up to the next "</", with entities, CDATA sections and
    // comments handled.
    bool readText(std::string& text) {
        while (mP < mEnd) {
            char c = *mP;
            if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    mP += 9;
                    const char* start = mP;
                    while (remaining() >= 3 && std::memcmp(mP, "]]>", 3) != 0) ++mP;
                    if (remaining() < 3) return setError("unterminated CDATA section");
                    text.append(start, mP);
                    mP += 3;
                    continue;
                }
                if (startsWith("<!--")) { mP += 4; if (!skipPast("-->")) return false; continue; }
                if (startsWith("</")) return true;
                return setError("unexpected element in text");
            }
            if (c == '&') {
                if (!readEntity(text)) return false;
                continue;
            }
            if (c == '\r') {  // XML line-end normalisation
                text += '\n';
                ++mP;
                if (mP < mEnd && *mP == '\n') ++mP;
                continue;
            }
            text += c;
            ++mP;
        }
        return setError("unterminated element");
    }

    bool readEntity(std::string& text) {
        const char* semi = static_cast<const char*>(std::memchr(mP, ';', std::min<size_t>(remaining(), 16)));
        if (!semi) return setError("malformed entity");
        std::string ent(mP + 1, semi);
        mP = semi + 1;
        if (ent == "lt") text += '<';
        else if (ent == "gt") text += '>';
        else if (ent == "amp") text += '&';
        else if (ent == "quot") text += '"';
        else if (ent == "apos") text += '\'';
        else if (ent.size() > 1 && ent[0] == '#') {
            uint32_t cp = 0;
            const char* b = ent.data() + 1;
            const char* e = ent.data() + ent.size();
            int base = 10;
            if (*b == 'x' || *b == 'X') { base = 16; ++b; }
            auto r = std::from_chars(b, e, cp, base);
            if (b == e || r.ec != std::errc() || r.ptr != e || cp > 0x10FFFF || cp == 0 ||
                (cp >= 0xD800 && cp <= 0xDFFF))
                return setError("malformed character reference");
            kr::appendUtf8(text, cp);
        } else {
            return setError("unknown entity");
        }
        return true;
    }

    bool textElement(const std::string& name, bool selfClosing, std::string& text) {
        if (selfClosing) return true;
        if (!readText(text)) return false;
        return expectEndTag(name.c_str());
    }

    static std::string trim(const std::string& s) {
        size_t b = 0, e = s.size();
        while (b < e && isSpace(s[b])) ++b;
        while (e > b && isSpace(s[e - 1])) --e;
        return s.substr(b, e - b);
    }

    bool parseInteger(const std::string& raw, Node& out) {
        std::string s = trim(raw);
        bool negative = false;
        size_t i = 0;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) { negative = s[i] == '-'; ++i; }
        int base = 10;
        if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { base = 16; i += 2; }
        uint64_t magnitude = 0;
        const char* b = s.data() + i;
        const char* e = s.data() + s.size();
        auto r = std::from_chars(b, e, magnitude, base);
        if (b == e || r.ec != std::errc() || r.ptr != e) return setError("malformed integer");
        if (negative) {
            if (magnitude > uint64_t(INT64_MAX) + 1) return setError("integer out of range");
            out = Node::makeInt(static_cast<int64_t>(0 - magnitude));
        } else {
            out = Node::makeUInt(magnitude);
        }
        return true;
    }

    bool parseValue(Node& out, int depth) {
        if (depth > kMaxDepth) return setError("property list nested too deeply");
        if (!skipMisc(false)) return false;
        std::string name;
        bool selfClosing = false;
        if (!readStartTag(name, selfClosing)) return false;
        if (name == "true" || name == "false") {
            out = Node::makeBool(name == "true");
            if (!selfClosing) { skipSpace(); return expectEndTag(name.c_str()); }
            return true;
        }
        if (name == "dict") {
            out = Node::makeDictionary();
            if (selfClosing) return true;
            KeyIndex index;
            for (;;) {
                if (!skipMisc(false)) return false;
                if (startsWith("</")) return expectEndTag("dict");
                std::string keyName;
                bool keyClosed = false;
                if (!readStartTag(keyName, keyClosed)) return false;
                if (keyName != "key") return setError("expected a key in a dictionary");
                std::string key;
                if (!textElement(keyName, keyClosed, key)) return false;
                Node value;
                if (!parseValue(value, depth + 1)) return false;
                std::u16string k = utf8ToUTF16(key);
                setEntry(out, index, std::move(k), std::move(value));
            }
        }
        if (name == "array") {
            out = Node::makeArray();
            if (selfClosing) return true;
            for (;;) {
                if (!skipMisc(false)) return false;
                if (startsWith("</")) return expectEndTag("array");
                Node value;
                if (!parseValue(value, depth + 1)) return false;
                out.array.push_back(std::move(value));
            }
        }
        std::string text;
        if (name == "string" || name == "key" || name == "ustring") {
            if (!textElement(name, selfClosing, text)) return false;
            out = Node::makeString(utf8ToUTF16(text));
            return true;
        }
        if (name == "data") {
            if (!textElement(name, selfClosing, text)) return false;
            std::string bytes;
            if (!base64Decode(text, bytes)) return setError("malformed base64 data");
            out = Node::makeData(std::move(bytes));
            return true;
        }
        if (name == "integer") {
            if (!textElement(name, selfClosing, text)) return false;
            return parseInteger(text, out);
        }
        if (name == "real") {
            if (!textElement(name, selfClosing, text)) return false;
            std::string s = trim(text);
            size_t skip = (!s.empty() && s[0] == '+') ? 1 : 0;
            double v = 0;
            auto r = std::from_chars(s.data() + skip, s.data() + s.size(), v);
            if (s.size() == skip || r.ec != std::errc() || r.ptr != s.data() + s.size())
                return setError("malformed real");
            out = Node::makeReal(v);
            return true;
        }
        if (name == "date") {
            if (!textElement(name, selfClosing, text)) return false;
            double v = 0;
            if (!parseISODate(trim(text), v)) return setError("malformed date");
            out = Node::makeDate(v);
            return true;
        }
        return setError("unknown element in property list");
    }
};

}  // namespace

bool parseXML(const void* bytes, size_t length, Node& out, std::string& error) {
    XMLReader reader(static_cast<const char*>(bytes), length);
    return reader.run(out, error);
}

bool writeXML(const Node& root, std::string& out, std::string& error) {
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    writeXMLNode(root, out, 0);
    out += "</plist>\n";
    return true;
}

}  // namespace kr::plist
