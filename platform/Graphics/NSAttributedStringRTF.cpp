// RTF reading and writing of attributed strings: the subset the text system
// writes (font and colour tables, character runs, paragraph alignment and line
// height), read as outside input with every length bounded.
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kMaxGroupDepth = 100;
constexpr size_t kMaxWordLetters = 32;
constexpr size_t kMaxParamDigits = 10;
constexpr char16_t kReplacement = 0xFFFD;
constexpr const char* kDefaultFont = "Helvetica";

// Code page 1252 at 0x80-0x9F (the rest is Latin-1); U+FFFD marks the unused codes.
constexpr char16_t kCP1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char16_t fromCP1252(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kCP1252High[b - 0x80] : char16_t(b); }

// The code page 1252 byte of a character, or -1.
int toCP1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kCP1252High[i] == c && c != kReplacement) return 0x80 + i;
    return -1;
}

// Control words that stand for one character.
const std::map<std::string, char16_t>& symbolWords() {
    static const std::map<std::string, char16_t> words = {
        {"par", u'\n'},       {"line", 0x2028},      {"tab", u'\t'},        {"emdash", 0x2014},
        {"endash", 0x2013},   {"lquote", 0x2018},    {"rquote", 0x2019},    {"ldblquote", 0x201C},
        {"rdblquote", 0x201D}, {"bullet", 0x2022},   {"emspace", 0x2003},   {"enspace", 0x2002}};
    return words;
}

// Destinations whose text is not part of the document.
bool isSkippedDestination(const std::string& w) {
    static const char* const skipped[] = {"stylesheet", "info",   "pict",    "header",   "footer",  "headerl",
                                          "headerr",    "footerl", "footerr", "footnote", "listtable",
                                          "listoverridetable",    "object",  "field",    "fldinst", "xe",
                                          "themedata",  "colorschememapping", "latentstyles", "datastore"};
    return std::any_of(std::begin(skipped), std::end(skipped), [&](const char* s) { return w == s; });
}

enum class Dest { Text, FontTable, ColourTable, Skip };

struct CharProps {
    int font = -1;  // -1: the default font
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false;
    int colour = 0;  // 0: automatic
    bool operator==(const CharProps&) const = default;
};

struct ParaProps {
    int align = -1;  // -1: none given
    int lineTwips = 0;  // \sl: > 0 at least, < 0 exactly
    bool operator==(const ParaProps&) const = default;
};

struct GroupState {
    Dest dest = Dest::Text;
    CharProps chars;
    ParaProps para;
    int unicodeSkip = 1;
};

struct Segment {
    std::u16string text;
    CharProps chars;
    ParaProps para;
};

struct Colour {
    int r = -1, g = -1, b = -1;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool read();
    Ref<NSAttributedString> result() const;

private:
    bool readGroupOpen();
    bool readControl();
    bool readWord(std::string& word, bool& hasParam, long long& param);
    void applyWord(const std::string& word, bool hasParam, long long param);
    void applyCharWord(const std::string& word, bool hasParam, long long param);
    void applyParaWord(const std::string& word, long long param);
    void text(uint8_t byte);
    void unicode(long long value);
    void emit(char16_t c);
    void put(char16_t c);
    Ref<NSDictionary> attributesOf(const Segment& s) const;
    std::string fontNameOf(const CharProps& c) const;

    GroupState& state() { return mStack.back(); }
    bool skipping() {
        if (mPendingSkip == 0) return false;
        --mPendingSkip;
        return true;
    }

    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
    std::vector<GroupState> mStack;
    bool mGroupStart = false;  // the last token opened a group
    int mPendingSkip = 0;      // characters still to skip after \u
    char16_t mPendingHigh = 0;  // a high surrogate waiting for its low half
    int mDefaultFont = 0;
    std::map<int, std::string> mFonts;
    int mTableFont = 0;
    std::string mTableName;
    std::vector<Colour> mColours;
    Colour mTableColour;
    std::vector<Segment> mSegments;
};

bool Reader::read() {
    static const char header[] = "{\\rtf";
    if (mSize < 5 || !std::equal(header, header + 5, mData)) return false;
    while (mAt < mSize) {
        uint8_t c = mData[mAt++];
        if (c == '{') {
            if (!readGroupOpen()) return false;
        } else if (c == '}') {
            mPendingSkip = 0;
            mStack.pop_back();
            if (mStack.empty()) break;  // the document's group closed
            mGroupStart = false;
        } else if (mStack.empty()) {
            continue;
        } else if (c == '\\') {
            if (!readControl()) return false;
        } else if (c != '\r' && c != '\n') {
            mGroupStart = false;
            if (!skipping()) text(c);
        }
    }
    if (mPendingHigh) {
        if (mStack.empty()) mStack.emplace_back();
        put(kReplacement);
    }
    return true;
}

bool Reader::readGroupOpen() {
    if (int(mStack.size()) >= kMaxGroupDepth) return false;
    mPendingSkip = 0;
    mStack.push_back(mStack.empty() ? GroupState() : mStack.back());
    mGroupStart = true;
    return true;
}

bool Reader::readWord(std::string& word, bool& hasParam, long long& param) {
    while (mAt < mSize && std::isalpha(mData[mAt])) {
        if (word.size() == kMaxWordLetters) return false;
        word += char(mData[mAt++]);
    }
    bool negative = mAt < mSize && mData[mAt] == '-';
    if (negative) ++mAt;
    size_t digits = 0;
    param = 0;
    while (mAt < mSize && std::isdigit(mData[mAt])) {
        if (++digits > kMaxParamDigits) return false;
        param = param * 10 + (mData[mAt++] - '0');
    }
    hasParam = digits > 0;
    if (negative) param = -param;
    if (mAt < mSize && mData[mAt] == ' ') ++mAt;
    return true;
}

bool Reader::readControl() {
    if (mAt >= mSize || mStack.empty()) return mAt >= mSize;
    bool groupStart = mGroupStart;
    mGroupStart = false;
    uint8_t c = mData[mAt];
    if (!std::isalpha(c)) {
        ++mAt;
        if (c == '*' && groupStart) {
            state().dest = Dest::Skip;
        } else if (c == '\'') {
            if (mAt + 2 > mSize) return false;
            std::string hex(reinterpret_cast<const char*>(mData + mAt), 2);
            mAt += 2;
            char* end = nullptr;
            long v = std::strtol(hex.c_str(), &end, 16);
            if (!skipping() && end == hex.c_str() + 2) text(uint8_t(v));
        } else if (!skipping()) {
            if (c == '\\' || c == '{' || c == '}') emit(c);
            else if (c == '~') emit(0x00A0);
            else if (c == '_') emit(0x2011);
            else if (c == '\n' || c == '\r') emit(u'\n');
        }
        return true;
    }
    std::string word;
    bool hasParam = false;
    long long param = 0;
    if (!readWord(word, hasParam, param)) return false;
    if (word == "bin") {
        if (!hasParam || param < 0 || size_t(param) > mSize - mAt) return false;
        mAt += size_t(param);
        return true;
    }
    if (groupStart && isSkippedDestination(word)) state().dest = Dest::Skip;
    if (state().dest == Dest::Skip) return true;
    if (word == "fonttbl") state().dest = Dest::FontTable;
    else if (word == "colortbl") state().dest = Dest::ColourTable;
    if (skipping()) return true;
    applyWord(word, hasParam, param);
    return true;
}

void Reader::applyWord(const std::string& word, bool hasParam, long long param) {
    GroupState& s = state();
    if (s.dest == Dest::FontTable) {
        if (word == "f" && hasParam) mTableFont = int(param), mTableName.clear();
        return;
    }
    if (s.dest == Dest::ColourTable) {
        int v = int(std::clamp<long long>(param, 0, 255));
        if (word == "red") mTableColour.r = v;
        else if (word == "green") mTableColour.g = v;
        else if (word == "blue") mTableColour.b = v;
        return;
    }
    if (s.dest != Dest::Text) return;
    if (word == "deff" && hasParam) mDefaultFont = int(param);
    else if (word == "u" && hasParam) unicode(param), mPendingSkip = s.unicodeSkip;
    else if (word == "uc" && hasParam) s.unicodeSkip = int(std::clamp<long long>(param, 0, 16));
    else if (auto found = symbolWords().find(word); found != symbolWords().end()) emit(found->second);
    else applyCharWord(word, hasParam, param);
}

void Reader::applyCharWord(const std::string& word, bool hasParam, long long param) {
    CharProps& c = state().chars;
    bool on = !hasParam || param != 0;
    if (word == "plain") c = CharProps();
    else if (word == "f" && hasParam) c.font = int(param);
    else if (word == "fs" && hasParam && param > 0) c.halfPoints = int(std::min<long long>(param, 3200));
    else if (word == "b") c.bold = on;
    else if (word == "i") c.italic = on;
    else if (word == "ul") c.underline = on;
    else if (word == "ulnone") c.underline = false;
    else if (word == "cf" && hasParam && param >= 0) c.colour = int(std::min<long long>(param, 1 << 16));
    else applyParaWord(word, hasParam ? param : 0);
}

void Reader::applyParaWord(const std::string& word, long long param) {
    ParaProps& p = state().para;
    static const std::map<std::string, int> alignments = {
        {"ql", NSLeftTextAlignment},      {"qr", NSRightTextAlignment},     {"qc", NSCenterTextAlignment},
        {"qj", NSJustifiedTextAlignment}, {"qnatural", NSNaturalTextAlignment}};
    if (word == "pard") p = ParaProps();
    else if (auto a = alignments.find(word); a != alignments.end()) p.align = a->second;
    else if (word == "sl") p.lineTwips = int(std::clamp<long long>(param, -32767, 32767));
}

void Reader::text(uint8_t byte) {
    GroupState& s = state();
    if (s.dest == Dest::Text) {
        emit(fromCP1252(byte));
    } else if (s.dest == Dest::FontTable) {
        if (byte != ';') {
            mTableName += char(byte);
            return;
        }
        size_t first = mTableName.find_first_not_of(' ');
        size_t last = mTableName.find_last_not_of(' ');
        if (first != std::string::npos) mFonts[mTableFont] = mTableName.substr(first, last - first + 1);
        mTableName.clear();
    } else if (s.dest == Dest::ColourTable && byte == ';') {
        mColours.push_back(mTableColour);
        mTableColour = Colour();
    }
}

void Reader::unicode(long long value) {
    if (value < -32768 || value > 65535) return emit(kReplacement);
    emit(char16_t(value < 0 ? value + 65536 : value));
}

// Characters in order; a surrogate half without its partner reads U+FFFD.
void Reader::emit(char16_t c) {
    if (state().dest != Dest::Text) return;
    bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
    if (mPendingHigh) {
        char16_t h = mPendingHigh;
        mPendingHigh = 0;
        if (low) {
            put(h);
            return put(c);
        }
        put(kReplacement);
    }
    if (high) mPendingHigh = c;
    else put(low ? kReplacement : c);
}

void Reader::put(char16_t c) {
    const GroupState& s = state();
    if (mSegments.empty() || !(mSegments.back().chars == s.chars) || !(mSegments.back().para == s.para))
        mSegments.push_back({std::u16string(), s.chars, s.para});
    mSegments.back().text += c;
}

// The table's name of a run's font, with the bold and italic the run adds.
std::string Reader::fontNameOf(const CharProps& c) const {
    auto found = mFonts.find(c.font < 0 ? mDefaultFont : c.font);
    std::string name = found != mFonts.end() ? found->second : kDefaultFont;
    KRFontFace face = KRResolveFontName(name);
    bool bold = face.bold || c.bold, italic = face.italic || c.italic;
    if (bold == face.bold && italic == face.italic) return name;
    return name.substr(0, name.find('-')) + (bold && italic ? "-BoldItalic" : bold ? "-Bold" : "-Italic");
}

Ref<NSDictionary> Reader::attributesOf(const Segment& s) const {
    auto attrs = NSMutableDictionary::dictionary();
    // A table name that is not text (bytes of another code page) names the default font.
    auto name = NSString::stringWithUTF8String(fontNameOf(s.chars));
    if (!name) name = NSString::stringWithUTF8String(kDefaultFont);
    Ref<NSFont> font = NSFont::fontWithName(name, s.chars.halfPoints / 2.0);
    if (!font) font = NSFont::systemFontOfSize(s.chars.halfPoints / 2.0);
    attrs->setObject(font, NSFontAttributeName);
    if (s.chars.colour > 0 && size_t(s.chars.colour) < mColours.size()) {
        const Colour& k = mColours[size_t(s.chars.colour)];
        if (k.r >= 0 || k.g >= 0 || k.b >= 0)
            attrs->setObject(NSColor::colorWithCalibratedRed(std::max(k.r, 0) / 255.0, std::max(k.g, 0) / 255.0,
                                                             std::max(k.b, 0) / 255.0, 1),
                             NSForegroundColorAttributeName);
    }
    if (s.chars.underline) attrs->setObject(NSNumber::numberWithInt(1), NSUnderlineStyleAttributeName);
    if (s.para.align >= 0 || s.para.lineTwips != 0) {
        auto style = NSMutableParagraphStyle::paragraphStyle();
        style->setAlignment(s.para.align >= 0 ? NSTextAlignment(s.para.align) : NSLeftTextAlignment);
        CGFloat height = std::abs(s.para.lineTwips) / 20.0;
        style->setMinimumLineHeight(height);
        if (s.para.lineTwips < 0) style->setMaximumLineHeight(height);
        attrs->setObject(style, NSParagraphStyleAttributeName);
    }
    return attrs;
}

Ref<NSAttributedString> Reader::result() const {
    auto out = NSMutableAttributedString::attributedStringWithString(NSString::string());
    for (const Segment& s : mSegments)
        out->appendAttributedString(
            NSAttributedString::attributedStringWithString(NSString::stringWithUTF16(s.text), attributesOf(s)));
    return out;
}

// ---------------------------------------------------------------- writing

struct RunStyle {
    std::string font = kDefaultFont;
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false;
    int colour = 0;
};

class Writer {
public:
    std::string write(const NSAttributedString& s, NSRange range);

private:
    RunStyle styleOf(const Ref<NSDictionary>& attrs);
    int fontIndex(const std::string& name);
    int colourIndex(const Ref<NSColor>& colour);
    static std::string paragraphWords(const Ref<NSDictionary>& attrs);
    static std::string runWords(const RunStyle& r);
    static void character(std::string& out, char16_t c);
    static std::string tableName(const std::string& name);

    std::vector<std::string> mFonts;
    std::vector<std::string> mColours;  // "\\redN\\greenN\\blueN"
};

int Writer::fontIndex(const std::string& name) {
    auto found = std::find(mFonts.begin(), mFonts.end(), name);
    if (found != mFonts.end()) return int(found - mFonts.begin());
    mFonts.push_back(name);
    return int(mFonts.size()) - 1;
}

int Writer::colourIndex(const Ref<NSColor>& colour) {
    if (!colour) return 0;
    CGFloat rgba[4];
    colour->getRed(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    auto byte = [](CGFloat v) { return int(std::lround(std::clamp<CGFloat>(v, 0, 1) * 255)); };
    std::string entry = "\\red" + std::to_string(byte(rgba[0])) + "\\green" + std::to_string(byte(rgba[1])) +
                        "\\blue" + std::to_string(byte(rgba[2]));
    auto found = std::find(mColours.begin(), mColours.end(), entry);
    if (found != mColours.end()) return int(found - mColours.begin()) + 1;
    mColours.push_back(entry);
    return int(mColours.size());
}

RunStyle Writer::styleOf(const Ref<NSDictionary>& attrs) {
    RunStyle r;
    if (auto font = kr_cast<NSFont>(attrs->objectForKey(NSFontAttributeName))) {
        r.font = font->fontName()->UTF8String();
        r.halfPoints = int(std::lround(font->pointSize() * 2));
    }
    KRFontFace face = KRResolveFontName(r.font);
    r.bold = face.bold;
    r.italic = face.italic;
    r.font = std::to_string(fontIndex(r.font));
    auto underline = kr_cast<NSNumber>(attrs->objectForKey(NSUnderlineStyleAttributeName));
    r.underline = underline && underline->integerValue() != 0;
    r.colour = colourIndex(kr_cast<NSColor>(attrs->objectForKey(NSForegroundColorAttributeName)));
    return r;
}

std::string Writer::paragraphWords(const Ref<NSDictionary>& attrs) {
    auto style = kr_cast<NSParagraphStyle>(attrs->objectForKey(NSParagraphStyleAttributeName));
    if (!style) return "\\pard";
    static const char* const align[] = {"\\ql", "\\qr", "\\qc", "\\qj", "\\ql\\qnatural"};
    std::string out = std::string("\\pard") + align[std::clamp(int(style->alignment()), 0, 4)];
    long twips = std::lround(std::min<CGFloat>(style->minimumLineHeight(), 1600) * 20);
    if (twips > 0) {
        bool exact = style->maximumLineHeight() == style->minimumLineHeight();
        out += "\\sl" + std::string(exact ? "-" : "") + std::to_string(twips) + "\\slmult0";
    }
    return out;
}

std::string Writer::runWords(const RunStyle& r) {
    return "\\f" + r.font + "\\fs" + std::to_string(r.halfPoints) + (r.bold ? "\\b" : "\\b0") +
           (r.italic ? "\\i" : "\\i0") + (r.underline ? "\\ul" : "\\ulnone") + "\\cf" + std::to_string(r.colour) +
           " ";
}

void Writer::character(std::string& out, char16_t c) {
    if (c == u'\\' || c == u'{' || c == u'}') out += '\\', out += char(c);
    else if (c == u'\n') out += "\\par\n";
    else if (c == u'\t') out += "\\tab ";
    else if (c == 0x2028) out += "\\line ";
    else if (c >= 0x20 && c < 0x7F) out += char(c);
    else if (int b = toCP1252(c); b >= 0x80) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\'%02x", b);
        out += hex;
    } else {
        out += "\\u" + std::to_string(int(int16_t(c))) + "?";
    }
}

// A font name as the font table holds it: plain ASCII, the bytes of other
// characters and the table's own marks as \'xx (which a reader puts back
// byte for byte); the entry's end mark and control characters left out.
std::string Writer::tableName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c == ';' || c < 0x20 || c == 0x7F) continue;
        if (c >= 0x80 || c == '\\' || c == '{' || c == '}') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string Writer::write(const NSAttributedString& s, NSRange range) {
    const std::u16string& chars = s.string()->utf16();
    std::string body;
    for (size_t i = range.location; i < range.location + range.length;) {
        NSRange run;
        Ref<NSDictionary> attrs = s.attributesAtIndex(i, &run);
        size_t start = i, end = std::min(run.location + run.length, range.location + range.length);
        for (; i < end; ++i) {
            if (i == range.location || chars[i - 1] == u'\n') body += paragraphWords(attrs) + " ";
            if (i == start) body += runWords(styleOf(attrs));
            character(body, chars[i]);
        }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl";
    if (mFonts.empty()) fontIndex(kDefaultFont);
    for (size_t f = 0; f < mFonts.size(); ++f)
        out += "\\f" + std::to_string(f) + "\\fnil\\fcharset0 " + tableName(mFonts[f]) + ";";
    out += "}\n{\\colortbl;";
    for (const std::string& k : mColours) out += k + ";";
    return out + "}\n" + body + "}";
}

}  // namespace

Ref<NSAttributedString> NSAttributedString::attributedStringWithRTF(const Ref<NSData>& data) {
    if (!data) return nullptr;
    Reader reader(data->bytes(), data->length());
    if (!reader.read()) return nullptr;
    return reader.result();
}

Ref<NSData> NSAttributedString::RTFFromRange(NSRange range) const {
    NSUInteger n = length();
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    std::string rtf = Writer().write(*this, range);
    return NSData::dataWithBytes(rtf.data(), rtf.size());
}

Ref<NSAttributedString> KRAttributedStringFromRTFSource(const Ref<NSString>& source,
                                                        const Ref<NSDictionary>& plainAttributes) {
    if (!source) return NSAttributedString::attributedStringWithString(NSString::string(), plainAttributes);
    if (source->hasPrefix("{\\rtf"_ns)) {
        std::string bytes;
        for (char16_t c : source->utf16()) bytes += c < 0x100 ? char(c) : '?';
        if (auto read = NSAttributedString::attributedStringWithRTF(NSData::dataWithBytes(bytes.data(), bytes.size())))
            return read;
    }
    return NSAttributedString::attributedStringWithString(source, plainAttributes);
}
