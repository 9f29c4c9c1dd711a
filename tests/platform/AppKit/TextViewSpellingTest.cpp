// The text view's continuous spell checking (enchant with the American
// English dictionary, which the test machine must have) and its automatic
// quote substitution: texts typed on the virtual screen, the marked words
// against ranges worked out by hand, the red dots under the marked word
// only (its place measured by pango here), and typed quotes curled by
// context while pasted and set ones stay as they are.
#include "KitTestSupport.h"

#include "platform/AppKit/KRSpellChecker.h"
#include "tests/fixtures/PangoMeasure.h"

#include <cstdlib>

using namespace krtest;

namespace {

// A typed text and the words it leaves marked.
struct SpellingCase {
    const char *typed;
    std::vector<NSRange> marked;
};

bool isMarkRed(const uint8_t argb[4]) { return argb[1] > 180 && argb[2] < 90 && argb[3] < 90; }

}  // namespace

class TextViewSpellingTest : public TextViewKitTest {
protected:
    void SetUp() override {
        // The dictionary follows the locale; the checker is opened once.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        setenv("LANG", "en_US.UTF-8", 1);
        TextViewKitTest::SetUp();
    }
    NSRect textFrame() const override { return NSMakeRect(20, 20, 360, 200); }
    void type(const char *s) {
        mScreen->type(s);
        drain();
    }
    // The runs of characters the layout manager marks as misspelled.
    std::vector<NSRange> marks() {
        std::vector<NSRange> out;
        NSUInteger length = text->string()->length();
        for (NSUInteger i = 0; i < length;) {
            NSRange run{0, 0};
            id flag = text->layoutManager()->temporaryAttributeAtCharacterIndex(NSSpellingStateAttributeName.str(), i, &run);
            if (flag) out.push_back(run);
            if (NSMaxRange(run) <= i) return {};  // a run that does not move on
            i = NSMaxRange(run);
        }
        return out;
    }
};

TEST_F(TextViewSpellingTest, TheAmericanEnglishDictionaryIsThere) {
    KRSpellChecker &checker = KRSpellChecker::shared();
    ASSERT_TRUE(checker.hasDictionary()) << "no en_US dictionary: tools/install-deps installs hunspell-en-us";
    EXPECT_EQ(checker.language(), "en_US");
}

TEST(SpellCheckerLanguage, TheLocaleNamesTheDictionary) {
    const std::pair<const char *, const char *> cases[] = {
        {"en_US.UTF-8", "en_US"}, {"de_DE.UTF-8", "de_DE"}, {"fr_FR@euro", "fr_FR"}, {"en_GB.ISO-8859-1@x", "en_GB"},
        {"C.UTF-8", "en_US"},     {"C", "en_US"},           {"POSIX", "en_US"},      {"", "en_US"},
    };
    for (const auto &[locale, language] : cases) EXPECT_EQ(KRSpellChecker::languageForLocale(locale), language) << locale;
}

TEST(SpellCheckerLanguage, ALanguageWithoutADictionaryFallsBackToAmericanEnglish) {
    KRSpellChecker checker("xx_YY");
    ASSERT_TRUE(checker.hasDictionary());
    EXPECT_EQ(checker.language(), "en_US");
    EXPECT_FALSE(checker.isCorrect("speling"));
}

TEST_F(TextViewSpellingTest, TypedTextMarksItsMisspelledWordsOnceTheyEnd) {
    ASSERT_TRUE(KRSpellChecker::shared().hasDictionary());
    const SpellingCase cases[] = {
        {"a speling mistake", {{2, 7}}},
        {"correct text here", {}},
        {"a speling", {}},  // still being typed
        {"a speling ", {{2, 7}}},
        {"don't worry ", {}},
        {"I wrte well.", {{2, 4}}},
        {"recieve teh cat", {{0, 7}, {8, 3}}},
        {"abc123 xyzzyq", {}},
        {"", {}},
    };
    text->setContinuousSpellCheckingEnabled(true);
    for (const SpellingCase &c : cases) {
        text->setString(NSString::string());
        type(c.typed);
        ASSERT_EQ(str(), c.typed);
        std::vector<NSRange> got = marks();
        ASSERT_EQ(got.size(), c.marked.size()) << c.typed;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(NSEqualRanges(got[i], c.marked[i])) << c.typed << " mark " << i;
    }
}

TEST_F(TextViewSpellingTest, TheWordBeingTypedIsMarkedWhenTheCaretLeavesIt) {
    text->setContinuousSpellCheckingEnabled(true);
    type("a spelx");
    mScreen->key(std::string(1, char(NSDeleteCharacter)), KRKeyCodeDelete);
    drain();
    EXPECT_EQ(str(), "a spel");
    EXPECT_TRUE(marks().empty());  // a deletion goes on with the word
    text->setSelectedRange(NSMakeRange(0, 0));
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_TRUE(NSEqualRanges(marks()[0], NSMakeRange(2, 4)));
}

TEST_F(TextViewSpellingTest, SetTextIsCheckedWholeAndNothingIsMarkedWhileOff) {
    text->setString("teh cat sat"_ns);
    EXPECT_TRUE(marks().empty());
    text->setContinuousSpellCheckingEnabled(true);
    EXPECT_TRUE(text->isContinuousSpellCheckingEnabled());
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_TRUE(NSEqualRanges(marks()[0], NSMakeRange(0, 3)));
    text->setString("the cat sat"_ns);
    EXPECT_TRUE(marks().empty());
    text->setContinuousSpellCheckingEnabled(false);
    text->setString("teh cat sat"_ns);
    EXPECT_TRUE(marks().empty());
}

TEST_F(TextViewSpellingTest, RedDotsLieUnderTheMisspelledWordOnly) {
    ASSERT_TRUE(KRSpellChecker::shared().hasDictionary());
    text->setContinuousSpellCheckingEnabled(true);
    text->setString("good speling here"_ns);
    window->display();
    // The word's place as pango lays out the text: after the container's
    // padding of 5 points and the width of "good ".
    const double start = 5 + pangoTextSize("good ").width, end = 5 + pangoTextSize("good speling").width;
    const double lineHeight = pangoTextSize("good speling here").height;
    CGImageRef image = KRCopyViewImage(text.get());
    ASSERT_NE(image, nullptr);
    const double scale = window->backingScaleFactor();
    int red = 0, misplaced = 0;
    for (size_t y = 0; y < CGImageGetHeight(image); ++y)
        for (size_t x = 0; x < CGImageGetWidth(image); ++x) {
            uint8_t argb[4];
            KRImageGetPixelARGB(image, x, y, argb);
            if (!isMarkRed(argb)) continue;
            ++red;
            const double px = x / scale, py = y / scale;
            if (px < start - 1 || px > end + 1 || py < lineHeight / 2 || py > lineHeight + 1) ++misplaced;
        }
    CGImageRelease(image);
    EXPECT_GT(red, 0);
    EXPECT_EQ(misplaced, 0);

    text->setString("good spelling here"_ns);
    window->display();
    image = KRCopyViewImage(text.get());
    red = 0;
    for (size_t y = 0; y < CGImageGetHeight(image); ++y)
        for (size_t x = 0; x < CGImageGetWidth(image); ++x) {
            uint8_t argb[4];
            KRImageGetPixelARGB(image, x, y, argb);
            red += isMarkRed(argb);
        }
    CGImageRelease(image);
    EXPECT_EQ(red, 0);
}

TEST_F(TextViewSpellingTest, APictureOfTheViewHasNoMarks) {
    text->setContinuousSpellCheckingEnabled(true);
    text->setString("good speling here"_ns);
    ASSERT_EQ(marks().size(), 1u);
    const size_t w = 360, h = 200;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef port = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space,
                                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    CGContextTranslateCTM(port, 0, h);
    CGContextScaleCTM(port, 1, -1);
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(port, true));
    text->drawRect(text->bounds());
    NSGraphicsContext::restoreGraphicsState();
    CGImageRef image = CGBitmapContextCreateImage(port);
    CGContextRelease(port);
    int red = 0, ink = 0;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint8_t argb[4];
            KRImageGetPixelARGB(image, x, y, argb);
            red += isMarkRed(argb);
            ink += argb[0] > 128 && argb[1] < 100 && argb[2] < 100 && argb[3] < 100;  // the black text
        }
    CGImageRelease(image);
    EXPECT_GT(ink, 0);
    EXPECT_EQ(red, 0);
}

TEST_F(TextViewSpellingTest, TypedQuotesCurlByTheirPlace) {
    const std::pair<const char *, const char *> cases[] = {
        {"\"hello\"", "\u201Chello\u201D"},
        {"don't", "don\u2019t"},
        {"'tis", "\u2018tis"},
        {"say \"hi\"", "say \u201Chi\u201D"},
        {"(\"x\")", "(\u201Cx\u201D)"},
        {"'a' and 'b'", "\u2018a\u2019 and \u2018b\u2019"},
        {"rock 'n' roll", "rock \u2018n\u2019 roll"},
        {"5'", "5\u2019"},
        {"a - \"b\"", "a - \u201Cb\u201D"},
        {"\"'x'\"", "\u201C\u2018x\u2019\u201D"},
    };
    text->setAutomaticQuoteSubstitutionEnabled(true);
    EXPECT_TRUE(text->isAutomaticQuoteSubstitutionEnabled());
    for (const auto &[typed, expected] : cases) {
        text->setString(NSString::string());
        type(typed);
        EXPECT_EQ(str(), expected) << typed;
    }
    // After set text, the text before the caret decides.
    text->setString("a"_ns);
    type("\"");
    EXPECT_EQ(str(), "a\u201D");
    text->setString("a\u2014"_ns);
    type("'");
    EXPECT_EQ(str(), "a\u2014\u2018");
}

TEST_F(TextViewSpellingTest, PastedSetAndUnsubstitutedQuotesStayStraight) {
    text->setAutomaticQuoteSubstitutionEnabled(true);
    text->setString("\"set\" 'text'"_ns);
    EXPECT_EQ(str(), "\"set\" 'text'");
    text->setString(NSString::string());
    KRSetPasteboardString("\"pasted\" don't"_ns);
    mScreen->key("v", 0, NSCommandKeyMask);
    drain();
    EXPECT_EQ(str(), "\"pasted\" don't");
    text->setAutomaticQuoteSubstitutionEnabled(false);
    text->setString(NSString::string());
    type("\"typed\" don't");
    EXPECT_EQ(str(), "\"typed\" don't");
}
