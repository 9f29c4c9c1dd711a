// The old text form of property lists (read only, as on the platform), which
// .strings files and some defaults values use.
#include "platform/Foundation/KRPropertyListCodecPrivate.h"

#include <string>

namespace kr::plist {

using namespace detail;

namespace {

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

}  // namespace

namespace detail {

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

bool parseOpenStepText(const void* bytes, size_t length, bool stringsTable, Node& out, std::string& error) {
    OpenStepReader reader(decodeText(static_cast<const uint8_t*>(bytes), length));
    return reader.run(out, stringsTable, error);
}

}  // namespace detail

bool parseOpenStep(const void* bytes, size_t length, Node& out, std::string& error) {
    return parseOpenStepText(bytes, length, false, out, error);
}

}  // namespace kr::plist
