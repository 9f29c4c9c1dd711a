#include "platform/Foundation/KRPropertyListCodec.h"

#include "platform/Foundation/KRUTF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace kr::plist {

namespace {

constexpr int kMaxDepth = 512;
// A binary file may reference one object from many places; expanding such a
// file into a tree is capped so that a small hostile file cannot explode.
constexpr size_t kMaxExpandedNodes = size_t(1) << 22;

// Sets a dictionary entry; a repeated key replaces the earlier value. `index`
// maps the keys set so far to their positions.
using KeyIndex = std::unordered_map<std::u16string, size_t>;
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

// ---- Binary writer -----------------------------------------------------------

class BinaryWriter {
public:
    explicit BinaryWriter(const Node& root) : mRoot(root) {}

    std::string run() {
        size_t count = countObjects(mRoot);
        mRefSize = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFFFFull ? 4 : 8;
        mObjects.resize(count);
        mNext = 0;
        encode(mRoot);
        std::string out = "bplist00";
        std::vector<uint64_t> offsets;
        offsets.reserve(count);
        for (const std::string& o : mObjects) {
            offsets.push_back(out.size());
            out += o;
        }
        uint64_t tableOffset = out.size();
        int offsetSize = tableOffset <= 0xFF ? 1 : tableOffset <= 0xFFFF ? 2 : tableOffset <= 0xFFFFFFFFull ? 4 : 8;
        for (uint64_t off : offsets) putBE(out, off, offsetSize);
        out.append(6, '\0');
        out += char(offsetSize);
        out += char(mRefSize);
        putBE(out, count, 8);
        putBE(out, 0, 8);
        putBE(out, tableOffset, 8);
        return out;
    }

private:
    const Node& mRoot;
    std::vector<std::string> mObjects;
    size_t mNext = 0;
    int mRefSize = 1;

    static void putBE(std::string& out, uint64_t v, int size) {
        for (int i = size - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
    }

    static size_t countObjects(const Node& n) {
        size_t c = 1;
        if (n.kind == Kind::Array) for (const Node& e : n.array) c += countObjects(e);
        if (n.kind == Kind::Dictionary) for (const auto& kv : n.dictionary) c += 1 + countObjects(kv.second);
        return c;
    }

    static void putMarker(std::string& out, uint8_t type, uint64_t count) {
        if (count < 15) {
            out += char(type | count);
        } else {
            out += char(type | 0x0F);
            putInt(out, count);
        }
    }

    static void putInt(std::string& out, uint64_t v) {
        if (v <= 0xFF) { out += char(0x10); putBE(out, v, 1); }
        else if (v <= 0xFFFF) { out += char(0x11); putBE(out, v, 2); }
        else if (v <= 0xFFFFFFFFull) { out += char(0x12); putBE(out, v, 4); }
        else { out += char(0x13); putBE(out, v, 8); }
    }

    static void putString(std::string& out, const std::u16string& s) {
        bool ascii = std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
        if (ascii) {
            putMarker(out, 0x50, s.size());
            for (char16_t c : s) out += char(c);
        } else {
            putMarker(out, 0x60, s.size());
            for (char16_t c : s) { out += char(c >> 8); out += char(c & 0xFF); }
        }
    }

    static void putDouble(std::string& out, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putBE(out, bits, 8);
    }

    size_t encode(const Node& n) {
        size_t index = mNext++;
        std::string o;
        switch (n.kind) {
        case Kind::Boolean: o += char(n.boolean ? 0x09 : 0x08); break;
        case Kind::Integer:
            if (n.isUnsigned) { o += char(0x14); putBE(o, 0, 8); putBE(o, uint64_t(n.integer), 8); }
            else if (n.integer < 0) { o += char(0x13); putBE(o, uint64_t(n.integer), 8); }
            else putInt(o, uint64_t(n.integer));
            break;
        case Kind::Real:
            if (n.singlePrecision) {
                float f = static_cast<float>(n.real);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                o += char(0x22);
                putBE(o, bits, 4);
            } else {
                o += char(0x23);
                putDouble(o, n.real);
            }
            break;
        case Kind::Date: o += char(0x33); putDouble(o, n.real); break;
        case Kind::String: putString(o, n.string); break;
        case Kind::Data: putMarker(o, 0x40, n.data.size()); o += n.data; break;
        case Kind::Array: {
            std::vector<size_t> refs;
            refs.reserve(n.array.size());
            for (const Node& e : n.array) refs.push_back(encode(e));
            putMarker(o, 0xA0, refs.size());
            for (size_t r : refs) putBE(o, r, mRefSize);
            break;
        }
        case Kind::Dictionary: {
            std::vector<size_t> keys, values;
            for (const auto& kv : n.dictionary) {
                size_t k = mNext++;
                putString(mObjects[k], kv.first);
                keys.push_back(k);
                values.push_back(encode(kv.second));
            }
            putMarker(o, 0xD0, keys.size());
            for (size_t r : keys) putBE(o, r, mRefSize);
            for (size_t r : values) putBE(o, r, mRefSize);
            break;
        }
        }
        mObjects[index] = std::move(o);
        return index;
    }
};

// ---- Binary reader -----------------------------------------------------------

class BinaryReader {
public:
    BinaryReader(const uint8_t* p, size_t n) : mData(p), mLength(n) {}

    bool run(Node& out, std::string& error) {
        if (!readTrailer() || !readObject(mTop, out, 0)) {
            error = mError.empty() ? "malformed binary property list" : mError;
            return false;
        }
        return true;
    }

private:
    const uint8_t* mData;
    size_t mLength;
    int mOffsetSize = 0;
    int mRefSize = 0;
    uint64_t mCount = 0;
    uint64_t mTop = 0;
    uint64_t mTableOffset = 0;
    std::vector<bool> mActive;  // objects on the current decoding path (cycle check)
    size_t mExpanded = 0;
    std::string mError;

    bool setError(const char* msg) { if (mError.empty()) mError = msg; return false; }

    uint64_t be(size_t at, int size) const {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) v = (v << 8) | mData[at + size_t(i)];
        return v;
    }

    bool readTrailer() {
        if (mLength < 8 + 1 + 32 || std::memcmp(mData, "bplist0", 7) != 0)
            return setError("not a binary property list");
        size_t t = mLength - 32;
        mOffsetSize = mData[t + 6];
        mRefSize = mData[t + 7];
        mCount = be(t + 8, 8);
        mTop = be(t + 16, 8);
        mTableOffset = be(t + 24, 8);
        if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8)
            return setError("bad integer sizes in trailer");
        if (mCount == 0 || mTop >= mCount) return setError("bad object count in trailer");
        if (mTableOffset < 9 || mTableOffset > t) return setError("bad offset table position");
        if (mCount > (t - mTableOffset) / uint64_t(mOffsetSize)) return setError("offset table overruns the file");
        if (mRefSize < 8 && mCount > (uint64_t(1) << (8 * mRefSize))) return setError("object references too small");
        mActive.assign(static_cast<size_t>(mCount), false);
        return true;
    }

    // Bytes of the object region: [8, mTableOffset).
    bool need(uint64_t at, uint64_t n) const { return at <= mTableOffset && n <= mTableOffset - at; }

    bool readCount(uint64_t& at, uint8_t info, uint64_t& count) {
        if (info != 0x0F) { count = info; return true; }
        if (!need(at, 1)) return setError("truncated object");
        uint8_t m = mData[at];
        if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return setError("bad length marker");
        int size = 1 << (m & 0x0F);
        if (!need(at + 1, uint64_t(size))) return setError("truncated object");
        count = be(static_cast<size_t>(at + 1), size);
        at += 1 + uint64_t(size);
        return true;
    }

    bool readRefs(uint64_t at, uint64_t count, std::vector<uint64_t>& refs) {
        if (count > mTableOffset / uint64_t(mRefSize) || !need(at, count * uint64_t(mRefSize)))
            return setError("container overruns the file");
        refs.resize(static_cast<size_t>(count));
        for (uint64_t i = 0; i < count; ++i) refs[i] = be(static_cast<size_t>(at + i * uint64_t(mRefSize)), mRefSize);
        return true;
    }

    bool readObject(uint64_t index, Node& out, int depth) {
        if (index >= mCount) return setError("object reference out of range");
        if (depth > kMaxDepth) return setError("property list nested too deeply");
        if (++mExpanded > kMaxExpandedNodes) return setError("property list too large when expanded");
        if (mActive[index]) return setError("property list refers to itself");
        uint64_t at = be(static_cast<size_t>(mTableOffset + index * uint64_t(mOffsetSize)), mOffsetSize);
        if (at < 8 || at >= mTableOffset) return setError("object offset out of range");
        uint8_t marker = mData[at++];
        uint8_t type = marker >> 4, info = marker & 0x0F;
        switch (type) {
        case 0x0:
            if (info == 0x8 || info == 0x9) { out = Node::makeBool(info == 0x9); return true; }
            return setError("unsupported simple object");
        case 0x1: {
            if (info > 4) return setError("bad integer size");
            int size = 1 << info;
            if (!need(at, uint64_t(size))) return setError("truncated integer");
            if (size <= 4) { out = Node::makeInt(int64_t(be(static_cast<size_t>(at), size))); return true; }
            if (size == 8) { out = Node::makeInt(static_cast<int64_t>(be(static_cast<size_t>(at), 8))); return true; }
            uint64_t high = be(static_cast<size_t>(at), 8), low = be(static_cast<size_t>(at + 8), 8);
            if (high == 0) { out = Node::makeUInt(low); return true; }
            if (high == ~uint64_t(0) && (low >> 63)) { out = Node::makeInt(static_cast<int64_t>(low)); return true; }
            return setError("integer out of range");
        }
        case 0x2: {
            if (info == 2) {
                if (!need(at, 4)) return setError("truncated real");
                uint32_t bits = uint32_t(be(static_cast<size_t>(at), 4));
                float f;
                std::memcpy(&f, &bits, 4);
                out = Node::makeReal(f);
                out.singlePrecision = true;
                return true;
            }
            if (info == 3) {
                if (!need(at, 8)) return setError("truncated real");
                uint64_t bits = be(static_cast<size_t>(at), 8);
                double d;
                std::memcpy(&d, &bits, 8);
                out = Node::makeReal(d);
                return true;
            }
            return setError("bad real size");
        }
        case 0x3: {
            if (info != 3 || !need(at, 8)) return setError("bad date");
            uint64_t bits = be(static_cast<size_t>(at), 8);
            double d;
            std::memcpy(&d, &bits, 8);
            out = Node::makeDate(d);
            return true;
        }
        case 0x4: {
            uint64_t count;
            if (!readCount(at, info, count)) return false;
            if (!need(at, count)) return setError("truncated data");
            out = Node::makeData(std::string(reinterpret_cast<const char*>(mData + at), static_cast<size_t>(count)));
            return true;
        }
        case 0x5: {
            uint64_t count;
            if (!readCount(at, info, count)) return false;
            if (!need(at, count)) return setError("truncated string");
            std::u16string s;
            s.reserve(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count; ++i) s += char16_t(mData[at + i]);  // ASCII (Latin-1 tolerated)
            out = Node::makeString(std::move(s));
            return true;
        }
        case 0x6: {
            uint64_t count;
            if (!readCount(at, info, count)) return false;
            if (count > mTableOffset / 2 || !need(at, count * 2)) return setError("truncated string");
            std::u16string s;
            s.reserve(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count; ++i) s += char16_t(be(static_cast<size_t>(at + 2 * i), 2));
            out = Node::makeString(std::move(s));
            return true;
        }
        case 0x8: {
            // Keyed-archive object reference: kept in the platform's XML shape.
            int size = info + 1;
            if (size > 8 || !need(at, uint64_t(size))) return setError("bad UID");
            out = Node::makeDictionary();
            Node::Entry& uid = out.dictionary.emplace_back();
            uid.first = u"CF$UID";
            uid.second = Node::makeUInt(be(static_cast<size_t>(at), size));
            return true;
        }
        case 0xA: {
            uint64_t count;
            if (!readCount(at, info, count)) return false;
            std::vector<uint64_t> refs;
            if (!readRefs(at, count, refs)) return false;
            out = Node::makeArray();
            out.array.reserve(refs.size());
            mActive[index] = true;
            for (uint64_t r : refs) {
                Node child;
                if (!readObject(r, child, depth + 1)) return false;
                out.array.push_back(std::move(child));
            }
            mActive[index] = false;
            return true;
        }
        case 0xD: {
            uint64_t count;
            if (!readCount(at, info, count)) return false;
            if (count > UINT64_MAX / 2) return setError("container overruns the file");
            std::vector<uint64_t> refs;
            if (!readRefs(at, count * 2, refs)) return false;
            out = Node::makeDictionary();
            out.dictionary.reserve(static_cast<size_t>(count));
            mActive[index] = true;
            KeyIndex keys;
            for (uint64_t i = 0; i < count; ++i) {
                Node key, value;
                if (!readObject(refs[i], key, depth + 1)) return false;
                if (key.kind != Kind::String) return setError("dictionary key is not a string");
                if (!readObject(refs[count + i], value, depth + 1)) return false;
                setEntry(out, keys, std::move(key.string), std::move(value));
            }
            mActive[index] = false;
            return true;
        }
        default:
            return setError("unknown object type");
        }
    }
};

// ---- Old text form reader ----------------------------------------------------

class OpenStepReader {
public:
    explicit OpenStepReader(std::u16string text) : mText(std::move(text)) {}

    bool run(Node& out, bool stringsTable, std::string& error) {
        bool ok = parseTop(out, stringsTable);
        if (!ok) error = mError.empty() ? "malformed text property list" : mError;
        return ok;
    }

private:
    std::u16string mText;
    size_t mPos = 0;
    std::string mError;

    bool setError(const std::string& msg) {
        if (mError.empty()) mError = msg + " at character " + std::to_string(mPos);
        return false;
    }
    bool atEnd() const { return mPos >= mText.size(); }
    char16_t peek() const { return atEnd() ? 0 : mText[mPos]; }

    bool skipSpace() {
        while (!atEnd()) {
            char16_t c = mText[mPos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xFEFF) { ++mPos; continue; }
            if (c == '/' && mPos + 1 < mText.size() && mText[mPos + 1] == '/') {
                while (!atEnd() && mText[mPos] != '\n') ++mPos;
                continue;
            }
            if (c == '/' && mPos + 1 < mText.size() && mText[mPos + 1] == '*') {
                size_t end = mText.find(u"*/", mPos + 2);
                if (end == std::u16string::npos) return setError("unterminated comment");
                mPos = end + 2;
                continue;
            }
            break;
        }
        return true;
    }

    static bool isUnquoted(char16_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    static int hexValue(char16_t c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool parseQuoted(std::u16string& s) {
        char16_t quote = mText[mPos++];
        while (!atEnd()) {
            char16_t c = mText[mPos++];
            if (c == quote) return true;
            if (c != '\\') { s += c; continue; }
            if (atEnd()) break;
            c = mText[mPos++];
            switch (c) {
            case 'a': s += u'\a'; break;
            case 'b': s += u'\b'; break;
            case 'f': s += u'\f'; break;
            case 'n': s += u'\n'; break;
            case 'r': s += u'\r'; break;
            case 't': s += u'\t'; break;
            case 'v': s += u'\v'; break;
            case 'U': case 'u': {
                uint32_t v = 0;
                int digits = 0;
                while (digits < 4 && !atEnd() && hexValue(mText[mPos]) >= 0) {
                    v = v * 16 + uint32_t(hexValue(mText[mPos++]));
                    ++digits;
                }
                if (digits == 0) return setError("malformed \\U escape");
                s += char16_t(v);
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    uint32_t v = c - '0';
                    for (int i = 0; i < 2 && !atEnd() && mText[mPos] >= '0' && mText[mPos] <= '7'; ++i)
                        v = v * 8 + uint32_t(mText[mPos++] - '0');
                    s += char16_t(v & 0xFF);
                } else {
                    s += c;  // \" \' \\ and any other character stand for themselves
                }
            }
        }
        return setError("unterminated string");
    }

    bool parseString(std::u16string& s) {
        if (peek() == '"' || peek() == '\'') return parseQuoted(s);
        size_t start = mPos;
        while (!atEnd() && isUnquoted(mText[mPos])) ++mPos;
        if (mPos == start) return setError("expected a string");
        s.assign(mText, start, mPos - start);
        return true;
    }

    bool parseDictBody(Node& out, char16_t close, int depth) {
        out = Node::makeDictionary();
        KeyIndex index;
        for (;;) {
            if (!skipSpace()) return false;
            if (close ? peek() == close : atEnd()) {
                if (close) ++mPos;
                return true;
            }
            if (atEnd()) return setError("unterminated dictionary");
            std::u16string key;
            if (!parseString(key)) return false;
            if (!skipSpace()) return false;
            Node value;
            if (peek() == '=') {
                ++mPos;
                if (!skipSpace() || !parseValue(value, depth + 1) || !skipSpace()) return false;
            } else if (!close) {
                value = Node::makeString(key);  // strings file: "key"; means the key itself
            } else {
                return setError("expected '='");
            }
            if (peek() == ';') ++mPos;
            else if (close ? peek() != close : !atEnd()) return setError("expected ';'");
            setEntry(out, index, std::move(key), std::move(value));
        }
    }

    bool parseValue(Node& out, int depth) {
        if (depth > kMaxDepth) return setError("property list nested too deeply");
        if (!skipSpace()) return false;
        char16_t c = peek();
        if (c == '{') { ++mPos; return parseDictBody(out, '}', depth); }
        if (c == '(') {
            ++mPos;
            out = Node::makeArray();
            for (;;) {
                if (!skipSpace()) return false;
                if (peek() == ')') { ++mPos; return true; }
                if (atEnd()) return setError("unterminated array");
                Node e;
                if (!parseValue(e, depth + 1) || !skipSpace()) return false;
                out.array.push_back(std::move(e));
                if (peek() == ',') ++mPos;
                else if (peek() != ')') return setError("expected ',' or ')'");
            }
        }
        if (c == '<') {
            ++mPos;
            std::string bytes;
            int high = -1;
            for (;;) {
                if (atEnd()) return setError("unterminated data");
                char16_t d = mText[mPos++];
                if (d == '>') break;
                if (d == ' ' || d == '\t' || d == '\n' || d == '\r') continue;
                int v = hexValue(d);
                if (v < 0) return setError("malformed data");
                if (high < 0) high = v;
                else { bytes += char(high * 16 + v); high = -1; }
            }
            if (high >= 0) return setError("odd number of hex digits in data");
            out = Node::makeData(std::move(bytes));
            return true;
        }
        std::u16string s;
        if (!parseString(s)) return false;
        out = Node::makeString(std::move(s));
        return true;
    }

    bool parseTop(Node& out, bool stringsTable) {
        if (!skipSpace()) return false;
        if (atEnd()) {
            if (stringsTable) { out = Node::makeDictionary(); return true; }
            return setError("empty property list");
        }
        char16_t c = peek();
        if (c != '{' && c != '(' && c != '<') {
            // A bare string, or a dictionary body without braces (.strings).
            size_t save = mPos;
            std::u16string first;
            if (!parseString(first) || !skipSpace()) return false;
            if (peek() == '=' || peek() == ';') {
                mPos = save;
                return parseDictBody(out, 0, 0);
            }
            if (!atEnd()) return setError("unexpected content after the property list");
            out = Node::makeString(std::move(first));
            return true;
        }
        if (!parseValue(out, 0) || !skipSpace()) return false;
        if (!atEnd()) return setError("unexpected content after the property list");
        return true;
    }
};

// Text bytes to UTF-16: byte-order marks select UTF-16 (either order) or
// UTF-8; without one, UTF-16 is recognised by its zero bytes, else UTF-8.
std::u16string decodeText(const uint8_t* p, size_t n) {
    auto utf16 = [&](size_t start, bool bigEndian) {
        std::u16string s;
        for (size_t i = start; i + 1 < n; i += 2)
            s += bigEndian ? char16_t((p[i] << 8) | p[i + 1]) : char16_t((p[i + 1] << 8) | p[i]);
        return s;
    };
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return utf16(2, true);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return utf16(2, false);
    size_t start = (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
    if (start == 0 && n >= 2 && n % 2 == 0) {
        if (p[0] == 0 && p[1] != 0) return utf16(0, true);
        if (p[0] != 0 && p[1] == 0) return utf16(0, false);
    }
    return utf8ToUTF16(std::string(reinterpret_cast<const char*>(p) + start, n - start));
}

bool looksLikeXML(const uint8_t* p, size_t n) {
    size_t i = (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) ++i;
    if (i + 5 <= n && (std::memcmp(p + i, "<?xml", 5) == 0 || std::memcmp(p + i, "<plis", 5) == 0 ||
                       std::memcmp(p + i, "<!DOC", 5) == 0 || std::memcmp(p + i, "<!--", 4) == 0))
        return true;
    return false;
}

}  // namespace

// ---- Public ------------------------------------------------------------------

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

std::u16string utf8ToUTF16(const std::string& s) {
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

bool parse(const void* bytes, size_t length, Node& out, std::string& error, Format* format) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (length == 0 || p == nullptr) {
        error = "no property-list data";
        return false;
    }
    if (length >= 7 && std::memcmp(p, "bplist0", 7) == 0) {
        if (format) *format = Format::Binary;
        return parseBinary(bytes, length, out, error);
    }
    if (looksLikeXML(p, length)) {
        if (format) *format = Format::XML;
        return parseXML(bytes, length, out, error);
    }
    // XML in UTF-16: convert and look again.
    if (length >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        std::string utf8 = kr::utf16ToUtf8(decodeText(p, length));
        if (looksLikeXML(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size())) {
            if (format) *format = Format::XML;
            return parseXML(utf8.data(), utf8.size(), out, error);
        }
    }
    if (format) *format = Format::OpenStep;
    return parseOpenStep(bytes, length, out, error);
}

bool parseXML(const void* bytes, size_t length, Node& out, std::string& error) {
    XMLReader reader(static_cast<const char*>(bytes), length);
    return reader.run(out, error);
}

bool parseBinary(const void* bytes, size_t length, Node& out, std::string& error) {
    BinaryReader reader(static_cast<const uint8_t*>(bytes), length);
    return reader.run(out, error);
}

bool parseOpenStep(const void* bytes, size_t length, Node& out, std::string& error) {
    OpenStepReader reader(decodeText(static_cast<const uint8_t*>(bytes), length));
    return reader.run(out, false, error);
}

bool parseStringsTable(const void* bytes, size_t length, Node& out, std::string& error) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    bool ok;
    if (length >= 7 && std::memcmp(p, "bplist0", 7) == 0) ok = parseBinary(bytes, length, out, error);
    else if (looksLikeXML(p, length)) ok = parseXML(bytes, length, out, error);
    else {
        OpenStepReader reader(decodeText(p, length));
        ok = reader.run(out, true, error);
    }
    if (!ok) return false;
    if (out.kind != Kind::Dictionary) {
        error = "a strings table must be a dictionary";
        return false;
    }
    auto& d = out.dictionary;
    d.erase(std::remove_if(d.begin(), d.end(), [](const auto& kv) { return kv.second.kind != Kind::String; }), d.end());
    return true;
}

bool writeXML(const Node& root, std::string& out, std::string& error) {
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    writeXMLNode(root, out, 0);
    out += "</plist>\n";
    return true;
}

bool writeBinary(const Node& root, std::string& out, std::string& error) {
    BinaryWriter writer(root);
    out = writer.run();
    return true;
}

}  // namespace kr::plist
