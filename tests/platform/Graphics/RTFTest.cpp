// RTF reading against documents written by hand (rtf_fixtures.py), writing
// against an outside reader (unrtf), and the limits of reading outside input.
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSJSONSerialization.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string tempDir(const char* tag) {
    std::string d = testing::TempDir() + tag + std::to_string(getpid());
    std::system(("mkdir -p " + d).c_str());
    return d;
}

std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

Ref<NSData> dataOf(const std::string& s) { return NSData::dataWithBytes(s.data(), s.size()); }

std::string utf8(const Ref<NSAttributedString>& s) { return s->string()->UTF8String(); }

// The command's standard output.
std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << command;
    }
    return out;
}

void expectRun(const Ref<NSAttributedString>& s, const Ref<NSDictionary>& want, const std::string& tag) {
    SCOPED_TRACE(tag);
    auto start = NSUInteger(kr_cast<NSNumber>(want->objectForKey("start"_ns))->integerValue());
    auto length = NSUInteger(kr_cast<NSNumber>(want->objectForKey("length"_ns))->integerValue());
    NSRange r;
    Ref<NSDictionary> attrs = s->attributesAtIndex(start, &r);
    EXPECT_EQ(r.location, start);
    EXPECT_EQ(r.length, length);
    auto font = kr_cast<NSFont>(attrs->objectForKey(NSFontAttributeName));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontName()->UTF8String(), kr_cast<NSString>(want->objectForKey("font"_ns))->UTF8String());
    EXPECT_DOUBLE_EQ(font->pointSize(), kr_cast<NSNumber>(want->objectForKey("size"_ns))->doubleValue());
    auto colour = kr_cast<NSColor>(attrs->objectForKey(NSForegroundColorAttributeName));
    auto wantColour = kr_cast<NSArray>(want->objectForKey("colour"_ns));
    EXPECT_EQ(bool(colour), bool(wantColour));
    if (colour && wantColour) {
        CGFloat rgb[3] = {colour->redComponent(), colour->greenComponent(), colour->blueComponent()};
        for (NSUInteger i = 0; i < 3; ++i)
            EXPECT_EQ(std::lround(rgb[i] * 255), kr_cast<NSNumber>(wantColour->objectAtIndex(i))->integerValue());
    }
    auto underline = kr_cast<NSNumber>(attrs->objectForKey(NSUnderlineStyleAttributeName));
    EXPECT_EQ(underline && underline->integerValue() != 0,
              kr_cast<NSNumber>(want->objectForKey("underline"_ns))->boolValue());
    auto style = kr_cast<NSParagraphStyle>(attrs->objectForKey(NSParagraphStyleAttributeName));
    auto align = kr_cast<NSNumber>(want->objectForKey("align"_ns));
    EXPECT_EQ(bool(style), bool(align));
    if (style && align) {
        EXPECT_EQ(int(style->alignment()), align->integerValue());
        EXPECT_DOUBLE_EQ(style->minimumLineHeight(), kr_cast<NSNumber>(want->objectForKey("minLine"_ns))->doubleValue());
        EXPECT_DOUBLE_EQ(style->maximumLineHeight(), kr_cast<NSNumber>(want->objectForKey("maxLine"_ns))->doubleValue());
    }
}

class RTFFixtures : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sDir = tempDir("rtf-fixtures");
        std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/platform/Graphics/rtf_fixtures.py " + sDir;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    static std::string sDir;
};
std::string RTFFixtures::sDir;

TEST_F(RTFFixtures, ReadBackToTheirCharactersAndRuns) {
    for (const char* name : {"tables", "codepage", "unicode", "nested"}) {
        SCOPED_TRACE(name);
        auto want = kr_cast<NSDictionary>(
            NSJSONSerialization::JSONObjectWithData(NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(
                                                        sDir + "/" + name + ".json")),
                                                    0, nullptr));
        ASSERT_TRUE(want);
        auto read = NSAttributedString::attributedStringWithRTF(dataOf(fileText(sDir + "/" + name + ".rtf")));
        ASSERT_TRUE(read);
        EXPECT_EQ(utf8(read), kr_cast<NSString>(want->objectForKey("text"_ns))->UTF8String());
        auto runs = kr_cast<NSArray>(want->objectForKey("runs"_ns));
        for (NSUInteger i = 0; i < runs->count(); ++i)
            expectRun(read, kr_cast<NSDictionary>(runs->objectAtIndex(i)), std::to_string(i));
    }
}

// What the writer makes reads back with the same runs.
TEST_F(RTFFixtures, WrittenTextReadsBackWithItsRuns) {
    for (const char* name : {"tables", "codepage", "unicode", "nested"}) {
        SCOPED_TRACE(name);
        auto first = NSAttributedString::attributedStringWithRTF(dataOf(fileText(sDir + "/" + name + ".rtf")));
        ASSERT_TRUE(first);
        auto again = NSAttributedString::attributedStringWithRTF(first->RTFFromRange(NSMakeRange(0, first->length())));
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isEqual(first)) << utf8(again);
    }
}

Ref<NSAttributedString> styledSample(const std::string& text) {
    auto s = NSMutableAttributedString::attributedStringWithString(NSString::stringWithUTF8String(text));
    s->addAttribute(NSFontAttributeName, NSFont::fontWithName("Times-Bold"_ns, 20), NSMakeRange(0, 4));
    s->addAttribute(NSForegroundColorAttributeName, NSColor::redColor(), NSMakeRange(2, 6));
    return s;
}

std::string writtenFile(const Ref<NSAttributedString>& s, const char* name) {
    std::string path = tempDir("rtf-written") + "/" + name;
    auto rtf = s->RTFFromRange(NSMakeRange(0, s->length()));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rtf->bytes()),
                                                std::streamsize(rtf->length()));
    return path;
}

// unrtf's text output is Latin-1 after a header that ends in a dashed line.
TEST(RTFWriting, OutsideReaderFindsTheSameCharacters) {
    std::string text = "Caf\u00e9 {\u00fcber} back\\slash na\u00efve\nsecond \u00df line";
    std::string path = writtenFile(styledSample(text), "latin.rtf");
    std::string out = output("unrtf --text " + path + " | /usr/bin/python3 -c \"import sys; "
                             "t=sys.stdin.buffer.read().decode('latin-1'); "
                             "sys.stdout.write(t.split('-----------------\\n',1)[1])\"");
    EXPECT_EQ(out, text);
}

// Characters outside Latin-1 (code page 1252 and \u): through unrtf's HTML output,
// whose numeric references are UTF-16 code units.
TEST(RTFWriting, OutsideReaderFindsCodePageAndUnicodeCharacters) {
    std::string text = "\u20ac 5 \u201cq\u201d \u2014 \u0416\u4e2d \U0001F600 end";
    std::string path = writtenFile(styledSample(text), "unicode.rtf");
    std::string out = output("unrtf --html " + path + " | /usr/bin/python3 -c \"import sys, re, html; "
                             "b=sys.stdin.read().split('<body>',1)[1].split('</body>')[0]; "
                             "t=re.sub('&#([0-9]+);',lambda m: chr(int(m.group(1))),re.sub('<[^>]*>','',b)); "
                             "t=html.unescape(t).replace(chr(10),''); "
                             "t=t.encode('utf-16','surrogatepass').decode('utf-16'); sys.stdout.write(t)\"");
    EXPECT_EQ(out, text);
}

// Font names outside plain ASCII or holding the table's marks: the written
// document is plain ASCII and reads back with the same name (an entry's end
// mark cannot stand in a name and is left out).
TEST(RTFWriting, FontNamesOfAnyCharactersStayInTheTable) {
    const struct {
        const char *name, *readBack;
    } rows[] = {{"Hiragino Kaku \u89d2\u30b4", "Hiragino Kaku \u89d2\u30b4"},
                {"Caf\u00e9 Sans", "Caf\u00e9 Sans"},
                {"We{ir}d\\Face", "We{ir}d\\Face"},
                {"Semi;colon", "Semicolon"},
                {"H\ufffd\ufffdelvetica", "H\ufffd\ufffdelvetica"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = NSMutableAttributedString::attributedStringWithString("Text"_ns);
        Ref<NSFont> font = NSFont::fontWithName(NSString::stringWithUTF8String(r.name), 14);
        ASSERT_TRUE(font);
        ASSERT_EQ(std::string(font->fontName()->UTF8String()), r.name);
        s->addAttribute(NSFontAttributeName, font, NSMakeRange(0, 4));
        Ref<NSData> rtf = s->RTFFromRange(NSMakeRange(0, 4));
        const std::string bytes(reinterpret_cast<const char*>(rtf->bytes()), rtf->length());
        for (unsigned char c : bytes) ASSERT_LT(c, 0x80) << bytes;
        ASSERT_TRUE(NSString::stringWithBytes(rtf->bytes(), rtf->length(), NSASCIIStringEncoding)) << bytes;
        auto again = NSAttributedString::attributedStringWithRTF(rtf);
        ASSERT_TRUE(again);
        EXPECT_EQ(utf8(again), "Text");
        auto read = kr_cast<NSFont>(again->attributesAtIndex(0, nullptr)->objectForKey(NSFontAttributeName));
        ASSERT_TRUE(read);
        EXPECT_EQ(std::string(read->fontName()->UTF8String()), r.readBack) << bytes;
    }
}

TEST(RTFWriting, RangeAndEmptyText) {
    auto s = styledSample("Hello world");
    auto part = NSAttributedString::attributedStringWithRTF(s->RTFFromRange(NSMakeRange(6, 100)));
    ASSERT_TRUE(part);
    EXPECT_EQ(utf8(part), "world");
    auto empty = NSAttributedString::attributedStringWithRTF(s->RTFFromRange(NSMakeRange(3, 0)));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
}

std::string nestedGroups(int depth, const std::string& inner) {
    return std::string(size_t(depth - 1), '{').insert(0, "{\\rtf1 ") + inner + std::string(size_t(depth), '}');
}

// Outside input: what cannot be read safely gives nil; bad \u reads U+FFFD.
TEST(RTFReading, BoundsOfOutsideInput) {
    struct Case {
        std::string rtf;
        bool readable;
        std::string text;
    } cases[] = {
        {nestedGroups(100, "deep"), true, "deep"},
        {nestedGroups(101, "deep"), false, ""},
        {nestedGroups(100000, "deep"), false, ""},
        {"{\\rtf1 a\\bin3 {}\\b", true, "ab"},  // unreadable bytes skipped, closing brace missing
        {"{\\rtf1 a\\bin300 xyz}", false, ""},
        {"{\\rtf1 a\\bin-1 xyz}", false, ""},
        {"{\\rtf1 \\" + std::string(32, 'a') + " ok}", true, "ok"},
        {"{\\rtf1 \\" + std::string(33, 'a') + " ok}", false, ""},
        {"{\\rtf1 \\fs1234567890 ok}", true, "ok"},
        {"{\\rtf1 \\fs12345678901 ok}", false, ""},
        {"{\\rtf1 \\u70000?x\\u-40000?y}", true, "\uFFFDx\uFFFDy"},
        {"{\\rtf1 \\u-10179?x\\u-8704?y}", true, "\uFFFDx\uFFFDy"},  // halves of a pair apart
        {"{\\rtf1 \\u-10179?}", true, "\uFFFD"},
        {"{\\rtf1 \\'zzok}", true, "ok"},
        {"{\\rtf1{\\fonttbl{\\f0 Bad\xff\xfe;}}\\f0 ok}", true, "ok"},  // a font name of raw bytes
        {"{\\rtf1 ok\\'4", false, ""},
        {"{\\rtf1 text} trailing", true, "text"},
        {"{\\rtf", true, ""},
        {"plain text", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf.substr(0, 60));
        auto read = NSAttributedString::attributedStringWithRTF(dataOf(c.rtf));
        EXPECT_EQ(bool(read), c.readable);
        if (read) {
            EXPECT_EQ(utf8(read), c.text);
        }
    }
}

TEST(RTFReading, UnreadableSourceShowsAsPlainText) {
    auto attrs = NSDictionary::dictionaryWithObject(NSFont::fontWithName("Courier"_ns, 9), NSFontAttributeName);
    std::string broken = nestedGroups(150, "x");
    struct Case {
        std::string source, text;
        bool plain;
    } cases[] = {
        {"{\\rtf1 {\\b styled}}", "styled", false},
        {broken, broken, true},
        {"just words", "just words", true},
    };
    for (const Case& c : cases) {
        auto s = KRAttributedStringFromRTFSource(NSString::stringWithUTF8String(c.source), attrs);
        EXPECT_EQ(utf8(s), c.text);
        auto font = kr_cast<NSFont>(s->attributeAtIndex(NSFontAttributeName, 0, nullptr));
        ASSERT_TRUE(font);
        EXPECT_EQ(font->pointSize(), c.plain ? 9 : 12);
    }
}

}  // namespace
