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
        double back = 0;
        std::from_chars(buf, r.ptr, back);
        if (back == v) return std::string(buf, r.ptr);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void writeXMLNode(const Node& n, XMLOut& out, int depth) {
    switch (n.kind) {
    case Kind::Boolean: out.putBool(depth, n.boolean); break;
    case Kind::Integer: out.putInteger(depth, n.integer, n.isUnsigned); break;
    case Kind::Real: out.putReal(depth, n.real); break;
    case Kind::Date: out.putDate(depth, n.real); break;
    case Kind::String: out.putString(depth, n.string); break;
    case Kind::Data: out.putData(depth, n.data.data(), n.data.size()); break;
    case Kind::Array:
        if (n.array.empty()) { out.putEmpty(depth, false); break; }
        out.open(depth, false);
        for (const Node& c : n.array) writeXMLNode(c, out, depth + 1);
        out.close(depth, false);
        break;
    case Kind::Dictionary:
        if (n.dictionary.empty()) { out.putEmpty(depth, true); break; }
        out.open(depth, true);
        for (const auto& [k, v] : n.dictionary) {
            out.putKey(depth, k);
            writeXMLNode(v, out, depth + 1);
        }
        out.close(depth, true);
        break;
    }
}

// ---- XML reader --------------------------------------------------------------

class XMLReader {
public:
    XMLReader(const char* p, size_t n, ValueSink& sink) : mP(p), mEnd(p + n), mSink(sink) {}

    bool run(std::string& error) {
        if (remaining() >= 3 && std::memcmp(mP, "\xEF\xBB\xBF", 3) == 0) mP += 3;
        if (!skipMisc(true)) return fail(error);
        bool wrapped = false;
        if (startsWith("<plist")) {
            std::string_view name;
            bool selfClosing = false;
            if (!readStartTag(name, selfClosing)) return fail(error);
            if (selfClosing) { mError = "empty plist element"; return fail(error); }
            wrapped = true;
        }
        if (!parseValue(0)) return fail(error);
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
    ValueSink& mSink;
    std::string mError;
    std::string mText;  // the text of the element being read

    size_t remaining() const { return static_cast<size_t>(mEnd - mP); }
    bool startsWith(std::string_view s) const {
        return remaining() >= s.size() && std::memcmp(mP, s.data(), s.size()) == 0;
    }
    bool fail(std::string& error) {
        error = mError.empty() ? "malformed XML property list" : mError;
        return false;
    }
    bool setError(const char* msg) { if (mError.empty()) mError = msg; return false; }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace() { while (mP < mEnd && isSpace(*mP)) ++mP; }

    bool skipPast(std::string_view terminator) {
        while (remaining() >= terminator.size()) {
            if (std::memcmp(mP, terminator.data(), terminator.size()) == 0) { mP += terminator.size(); return true; }
            ++mP;
        }
        return setError("unterminated markup");
    }

    // Whitespace, comments, processing instructions and (in the prolog) the
    // document type declaration.
    bool skipMisc(bool prolog) {
        for (;;) {
            skipSpace();
            if (mP >= mEnd || *mP != '<' || remaining() < 2 || (mP[1] != '!' && mP[1] != '?')) return true;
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

    bool readStartTag(std::string_view& name, bool& selfClosing) {
        if (mP >= mEnd || *mP != '<') return setError("expected an element");
        ++mP;
        const char* start = mP;
        while (mP < mEnd && !isSpace(*mP) && *mP != '>' && *mP != '/') ++mP;
        name = std::string_view(start, static_cast<size_t>(mP - start));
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

    bool expectEndTag(std::string_view name) {
        if (!startsWith("</") || remaining() - 2 < name.size() || std::memcmp(mP + 2, name.data(), name.size()) != 0)
            return setError("missing end tag");
        mP += 2 + name.size();
        skipSpace();
        if (mP >= mEnd || *mP != '>') return setError("malformed end tag");
        ++mP;
        return true;
    }

    // Character content up to the next "</", with entities, CDATA sections and
    // comments handled.
    bool readText(std::string& text) {
        while (mP < mEnd) {
            const char* run = mP;
            while (mP < mEnd && *mP != '<' && *mP != '&' && *mP != '\r') ++mP;
            text.append(run, mP);
            if (mP == mEnd) break;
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
            // XML line-end normalisation
            text += '\n';
            ++mP;
            if (mP < mEnd && *mP == '\n') ++mP;
        }
        return setError("unterminated element");
    }

    bool readEntity(std::string& text) {
        const char* semi = static_cast<const char*>(std::memchr(mP, ';', std::min<size_t>(remaining(), 16)));
        if (!semi) return setError("malformed entity");
        const std::string_view ent(mP + 1, static_cast<size_t>(semi - mP - 1));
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

    // The element's text into mText (empty for a self-closing element).
    bool textElement(std::string_view name, bool selfClosing) {
        mText.clear();
        if (selfClosing) return true;
        if (!readText(mText)) return false;
        return expectEndTag(name);
    }

    static std::string_view trim(std::string_view s) {
        size_t b = 0, e = s.size();
        while (b < e && isSpace(s[b])) ++b;
        while (e > b && isSpace(s[e - 1])) --e;
        return s.substr(b, e - b);
    }

    bool parseInteger(std::string_view s) {
        s = trim(s);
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
            mSink.integer(static_cast<int64_t>(0 - magnitude), false);
        } else {
            mSink.integer(static_cast<int64_t>(magnitude), magnitude > uint64_t(INT64_MAX));
        }
        return true;
    }

    bool parseReal(std::string_view s) {
        s = trim(s);
        size_t skip = (!s.empty() && s[0] == '+') ? 1 : 0;
        double v = 0;
        auto r = std::from_chars(s.data() + skip, s.data() + s.size(), v);
        if (s.size() == skip || r.ec != std::errc() || r.ptr != s.data() + s.size()) return setError("malformed real");
        mSink.real(v);
        return true;
    }

    bool parseDictionary(int depth) {
        mSink.beginDictionary();
        for (;;) {
            if (!skipMisc(false)) return false;
            if (startsWith("</")) {
                if (!expectEndTag("dict")) return false;
                mSink.end();
                return true;
            }
            std::string_view keyName;
            bool keyClosed = false;
            if (!readStartTag(keyName, keyClosed)) return false;
            if (keyName != "key") return setError("expected a key in a dictionary");
            if (!textElement(keyName, keyClosed)) return false;
            mSink.key(mText);
            if (!parseValue(depth + 1)) return false;
        }
    }

    bool parseArray(int depth) {
        mSink.beginArray();
        for (;;) {
            if (!skipMisc(false)) return false;
            if (startsWith("</")) {
                if (!expectEndTag("array")) return false;
                mSink.end();
                return true;
            }
            if (!parseValue(depth + 1)) return false;
        }
    }

    bool parseValue(int depth) {
        if (depth > kMaxDepth) return setError("property list nested too deeply");
        if (!skipMisc(false)) return false;
        std::string_view name;
        bool selfClosing = false;
        if (!readStartTag(name, selfClosing)) return false;
        if (name == "true" || name == "false") {
            if (!selfClosing) { skipSpace(); if (!expectEndTag(name)) return false; }
            mSink.boolean(name == "true");
            return true;
        }
        if (name == "dict" || name == "array") {
            const bool dictionary = name == "dict";
            if (!selfClosing) return dictionary ? parseDictionary(depth) : parseArray(depth);
            if (dictionary) mSink.beginDictionary();
            else mSink.beginArray();
            mSink.end();
            return true;
        }
        if (name == "string" || name == "key" || name == "ustring") {
            if (!textElement(name, selfClosing)) return false;
            mSink.string(mText);
            return true;
        }
        if (name == "data") {
            if (!textElement(name, selfClosing)) return false;
            std::string bytes;
            if (!base64Decode(mText, bytes)) return setError("malformed base64 data");
            mSink.data(std::move(bytes));
            return true;
        }
        if (name == "integer") return textElement(name, selfClosing) && parseInteger(mText);
        if (name == "real") return textElement(name, selfClosing) && parseReal(mText);
        if (name == "date") {
            if (!textElement(name, selfClosing)) return false;
            double v = 0;
            if (!parseISODate(std::string(trim(mText)), v)) return setError("malformed date");
            mSink.date(v);
            return true;
        }
        return setError("unknown element in property list");
    }
};

// The value tree of what the reader finds: each open container on a stack
// of its own until it ends, then moved into its parent.
class TreeSink : public ValueSink {
public:
    explicit TreeSink(Node& root) : mRoot(root) {}

    void boolean(bool v) override { put(Node::makeBool(v)); }
    void integer(int64_t v, bool isUnsigned) override {
        put(isUnsigned ? Node::makeUInt(static_cast<uint64_t>(v)) : Node::makeInt(v));
    }
    void real(double v) override { put(Node::makeReal(v)); }
    void date(double v) override { put(Node::makeDate(v)); }
    void string(std::string_view utf8) override { put(Node::makeString(utf8ToUTF16(utf8))); }
    void data(std::string bytes) override { put(Node::makeData(std::move(bytes))); }
    void beginArray() override { mOpen.push_back({Node::makeArray(), {}, {}}); }
    void beginDictionary() override { mOpen.push_back({Node::makeDictionary(), {}, {}}); }
    void key(std::string_view utf8) override { mOpen.back().key = utf8ToUTF16(utf8); }
    void end() override {
        Node done = std::move(mOpen.back().node);
        mOpen.pop_back();
        put(std::move(done));
    }

private:
    struct Open {
        Node node;
        KeyIndex index;
        std::u16string key;  // a dictionary's key for its next value
    };
    Node& mRoot;
    std::vector<Open> mOpen;

    void put(Node value) {
        if (mOpen.empty()) { mRoot = std::move(value); return; }
        Open& parent = mOpen.back();
        if (parent.node.kind == Kind::Array) parent.node.array.push_back(std::move(value));
        else setEntry(parent.node, parent.index, std::move(parent.key), std::move(value));
    }
};

}  // namespace

namespace detail {

bool readXML(const void* bytes, size_t length, ValueSink& sink, std::string& error) {
    XMLReader reader(static_cast<const char*>(bytes), length, sink);
    return reader.run(error);
}

XMLOut::XMLOut() { append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"); }

void XMLOut::append(std::string_view s) { mOut.insert(mOut.end(), s.begin(), s.end()); }

void XMLOut::tabs(int depth) { mOut.insert(mOut.end(), static_cast<size_t>(depth), uint8_t('\t')); }

// UTF-8 with the markup characters as entities; an unpaired surrogate
// becomes U+FFFD.
void XMLOut::escaped(std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp < 0x80) {
            switch (cp) {
            case '&': append("&amp;"); break;
            case '<': append("&lt;"); break;
            case '>': append("&gt;"); break;
            case '\r': append("&#13;"); break;  // a raw CR would come back as LF
            default: mOut.push_back(uint8_t(cp));
            }
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            mOut.push_back(uint8_t(0xC0 | (cp >> 6)));
        } else if (cp < 0x10000) {
            mOut.push_back(uint8_t(0xE0 | (cp >> 12)));
            mOut.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
        } else {
            mOut.push_back(uint8_t(0xF0 | (cp >> 18)));
            mOut.push_back(uint8_t(0x80 | ((cp >> 12) & 0x3F)));
            mOut.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
        }
        mOut.push_back(uint8_t(0x80 | (cp & 0x3F)));
    }
}

void XMLOut::putBool(int depth, bool v) {
    tabs(depth);
    append(v ? "<true/>\n" : "<false/>\n");
}

void XMLOut::putInteger(int depth, int64_t v, bool isUnsigned) {
    char buf[24];
    auto r = isUnsigned ? std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(v))
                        : std::to_chars(buf, buf + sizeof buf, v);
    tabs(depth);
    append("<integer>");
    append(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    append("</integer>\n");
}

void XMLOut::putReal(int depth, double v) {
    tabs(depth);
    append("<real>");
    append(formatReal(v));
    append("</real>\n");
}

void XMLOut::putDate(int depth, double secondsSince2001) {
    tabs(depth);
    append("<date>");
    append(formatISODate(secondsSince2001));
    append("</date>\n");
}

void XMLOut::putString(int depth, std::u16string_view s) {
    tabs(depth);
    append("<string>");
    escaped(s);
    append("</string>\n");
}

void XMLOut::putData(int depth, const char* bytes, size_t length) {
    const std::string b64 = base64Encode(std::string(bytes, length));
    tabs(depth);
    append("<data>\n");
    for (size_t i = 0; i < b64.size(); i += 68) {
        tabs(depth);
        append(std::string_view(b64).substr(i, 68));
        append("\n");
    }
    tabs(depth);
    append("</data>\n");
}

void XMLOut::putEmpty(int depth, bool dictionary) {
    tabs(depth);
    append(dictionary ? "<dict/>\n" : "<array/>\n");
}

void XMLOut::open(int depth, bool dictionary) {
    tabs(depth);
    append(dictionary ? "<dict>\n" : "<array>\n");
}

void XMLOut::putKey(int depth, std::u16string_view key) {
    tabs(depth + 1);
    append("<key>");
    escaped(key);
    append("</key>\n");
}

void XMLOut::close(int depth, bool dictionary) {
    tabs(depth);
    append(dictionary ? "</dict>\n" : "</array>\n");
}

std::vector<uint8_t> XMLOut::finish() {
    append("</plist>\n");
    return std::move(mOut);
}

}  // namespace detail

bool parseXML(const void* bytes, size_t length, Node& out, std::string& error) {
    TreeSink sink(out);
    return readXML(bytes, length, sink, error);
}

bool writeXML(const Node& root, std::string& out, std::string& error) {
    XMLOut xml;
    writeXMLNode(root, xml, 0);
    const std::vector<uint8_t> bytes = xml.finish();
    out.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace kr::plist
