// Text styles: the seven-field style string read and written, the fixed
// styles, font changes, the sample height and the settings panel's row.
#include "Book/Elements/KRTextElementStyle.h"

#include "platform/AppKit/NSFontManager.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<KRTextElementStyle> decoded(const char *string, const KRTextStyleTemplate *t = nullptr) {
    return KRTextElementStyle::styleWithString(ns(string), ns("KRTextElementStyle-Test"), t);
}

struct ThemeColors : KRTextStyleTemplate {
    Ref<NSColor> colorForName(const Ref<NSString> &name) const override {
        if (name->isEqualToString("Red"_ns)) return NSColor::colorWithCalibratedRed(1, 0, 0, 1);
        return NSColor::blackColor();
    }
};

// Counts "KRTextStyleChanged" posts for one style while it lives.
struct ChangeCounter {
    explicit ChangeCounter(KRTextElementStyle *style) {
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            KRTextStyleChangedNotification, style, [this](NSNotification *) { ++count; });
    }
    ~ChangeCounter() { NSNotificationCenter::defaultCenter()->removeObserver(token.get()); }
    int count = 0;
    id token;
};

TEST(TextElementStyle, DecodesAndEncodesTheDefaultString) {
    auto style = decoded("Default,Helvetica,12,14,Black,Center,Top");
    EXPECT_EQ(str(style->label()), "Default");
    EXPECT_EQ(style->size(), 12);
    EXPECT_EQ(style->previousSize(), 12);
    EXPECT_EQ(style->targetSize(), 12);
    EXPECT_EQ(style->lineSpacing(), 14);
    EXPECT_EQ(style->alignment(), 2u);
    EXPECT_EQ(style->verticalAlignment(), 0u);
    EXPECT_EQ(str(style->colorName()), "Black");
    EXPECT_EQ(str(style->font()->fontName()), "Helvetica");
    EXPECT_EQ(style->font()->pointSize(), 12);
    EXPECT_TRUE(style->needsUpdate());
    EXPECT_EQ(str(style->encodedString()), "Default,Helvetica,12.000000,14.000000,Black,Center,Top");
}

TEST(TextElementStyle, AlignmentWords) {
    struct Case {
        const char *horizontal, *vertical;
        uint32_t h, v;
        const char *written;
    } cases[] = {
        {"Left", "Top", 0, 0, "L,Helvetica,10.000000,12.000000,Black,Left,Top"},
        {"Right", "Middle", 1, 1, "L,Helvetica,10.000000,12.000000,Black,Right,Middle"},
        {"Center", "Center", 2, 1, "L,Helvetica,10.000000,12.000000,Black,Center,Middle"},
        {"Justified", "", 3, 1, "L,Helvetica,10.000000,12.000000,Black,Justified,Middle"},
        {"", "Bottom", 4, 2, "L,Helvetica,10.000000,12.000000,Black,,Bottom"},
        {"left", "Weighted", 4, 3, "L,Helvetica,10.000000,12.000000,Black,,Weighted"},
        {"CENTER", "top", 4, 1, "L,Helvetica,10.000000,12.000000,Black,,Middle"},
    };
    for (const Case &c : cases) {
        std::string s = std::string("L,Helvetica,10,12,Black,") + c.horizontal + "," + c.vertical;
        auto style = decoded(s.c_str());
        EXPECT_EQ(style->alignment(), c.h) << s;
        EXPECT_EQ(style->verticalAlignment(), c.v) << s;
        EXPECT_EQ(str(style->encodedString()), c.written) << s;
    }
}

TEST(TextElementStyle, StringsWithoutSevenFieldsChangeNothing) {
    for (const char *bad : {"A,Helvetica,12,14,Black,Center", "A,Helvetica,12,14,Black,Center,Top,X", "", "A"}) {
        auto fresh = decoded(bad);
        EXPECT_FALSE(fresh->font()) << bad;
        EXPECT_FALSE(fresh->color()) << bad;
        EXPECT_EQ(fresh->size(), 0) << bad;
        EXPECT_FALSE(fresh->needsUpdate()) << bad;

        auto kept = decoded("Body,Helvetica,11,13,Black,Left,Bottom");
        kept->updateFromEncodedString(ns(bad), nullptr);
        EXPECT_EQ(str(kept->encodedString()), "Body,Helvetica,11.000000,13.000000,Black,Left,Bottom") << bad;
    }
}

TEST(TextElementStyle, UnknownFontGivesTheSystemFontAndBadNumbersReadZero) {
    auto style = decoded("Body,NoSuchFaceAnywhere-Bold,15,nan,Black,Left,Top");
    EXPECT_EQ(str(style->font()->fontName()), KRSystemFontName());
    EXPECT_EQ(style->font()->pointSize(), 15);
    EXPECT_EQ(style->lineSpacing(), 0);
    auto huge = decoded("Body,Helvetica,1e39,14,Black,Left,Top");
    EXPECT_EQ(huge->size(), 0);
}

TEST(TextElementStyle, ColoursComeFromTheTemplateButNotIntoCopies) {
    ThemeColors theme;
    auto red = decoded("Caption,Helvetica,12,14,Red,Center,Top", &theme);
    EXPECT_EQ(red->color()->redComponent(), 1);
    EXPECT_EQ(red->color()->greenComponent(), 0);
    auto copy = kr_cast<KRTextElementStyle>(red->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), red.get());
    EXPECT_EQ(str(copy->colorName()), "Red");
    EXPECT_EQ(copy->color()->redComponent(), 0);
    EXPECT_EQ(str(copy->name()), "KRTextElementStyle-Test");
    EXPECT_EQ(str(copy->encodedString()), str(red->encodedString()));

    auto noTheme = decoded("Caption,Helvetica,12,14,Red,Center,Top");
    EXPECT_EQ(noTheme->color()->redComponent(), 0);
    EXPECT_EQ(noTheme->color()->alphaComponent(), 1);
}

TEST(TextElementStyle, EqualityIsByName) {
    auto a = KRTextElementStyle::styleWithString(ns("A,Helvetica,12,14,Black,Center,Top"), ns("Same"), nullptr);
    auto b = KRTextElementStyle::styleWithString(ns("B,Times-Roman,30,31,White,Left,Bottom"), ns("Same"), nullptr);
    auto c = KRTextElementStyle::styleWithString(ns("A,Helvetica,12,14,Black,Center,Top"), ns("Other"), nullptr);
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(c));
    EXPECT_FALSE(a->isEqual(ns("Same")));
}

TEST(TextElementStyle, FixedStyles) {
    struct Case {
        KRTextElementStyle *style;
        const char *name, *encoded;
    } cases[] = {
        {KRTextElementStyle::defaultStyle(), "KRTextElementStyle-Default",
         "Default,Helvetica,12.000000,14.000000,Black,Center,Top"},
        {KRTextElementStyle::defaultTitleStyle(), "KRTextElementStyle-DefaultTitle",
         "DefaultTitle,Helvetica,36.000000,36.000000,Black,Center,Bottom"},
        {KRTextElementStyle::defaultSubtitleStyle(), "KRTextElementStyle-DefaultSubtitle",
         "DefaultSubTitle,Helvetica,18.000000,18.000000,Black,Center,Top"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(str(c.style->name()), c.name);
        EXPECT_EQ(str(c.style->encodedString()), c.encoded);
        EXPECT_EQ(c.style->color()->redComponent(), 0);
    }
    EXPECT_EQ(KRTextElementStyle::defaultStyle(), KRTextElementStyle::defaultStyle());
}

TEST(TextElementStyle, SetFontTakesItsSizeAndPostsNothing) {
    auto style = decoded("Body,Helvetica,12,14,Black,Left,Top");
    ChangeCounter changes(style.get());
    style->setFont(NSFont::fontWithName("Times-Roman"_ns, 9));
    EXPECT_EQ(str(style->font()->fontName()), "Times-Roman");
    EXPECT_EQ(style->previousSize(), 12);
    EXPECT_EQ(style->size(), 9);
    EXPECT_EQ(style->targetSize(), 9);
    EXPECT_EQ(style->lineSpacing(), 14);
    EXPECT_EQ(changes.count, 0);
    style->notify();
    EXPECT_EQ(changes.count, 1);
}

TEST(TextElementStyle, DescriptionNamesFontAndSize) {
    auto style = decoded("Body,Helvetica,12,14,Black,Left,Top");
    std::string d = str(style->description());
    EXPECT_EQ(d.rfind("KRTextElementStyle <", 0), 0u) << d;
    EXPECT_NE(d.find("> [name = KRTextElementStyle-Test, font = Helvetica, size=12.000000]"), std::string::npos) << d;
}

// The digits' glyphs stand on the baseline and reach the cap height; the
// line is the font's line height: the sample height lies 0.9 of the way
// from the one to the other.
TEST(TextElementStyle, SampleHeightFromTheFontsMetrics) {
    for (CGFloat size : {12.0, 30.0}) {
        auto style = decoded("Body,Helvetica,12,14,Black,Left,Top");
        style->setFont(NSFont::fontWithName("Helvetica"_ns, size));
        double cap = style->font()->capHeight(), line = style->font()->defaultLineHeightForFont();
        EXPECT_NEAR(style->cachedSampleHeight(), cap + 0.9 * (line - cap), 0.06 * size) << size;
        EXPECT_EQ(str(style->sampleString()), "0123456789");
    }
    NSRect used;
    EXPECT_EQ(KRTextElementStyle::frameForAttributedString(NSAttributedString::attributedStringWithString(""_ns, nullptr), &used),
              NSZeroRect);
}

// A sample of two lines is a line higher (glyphs and used rect both grow
// by a line); a changed string in the same
// object keeps the cached height.
TEST(TextElementStyle, SampleHeightIsKeptForTheSameStringObject) {
    auto style = decoded("Body,Helvetica,40,44,Black,Left,Top");
    auto sample = NSMutableString::stringWithString("0123456789"_ns);
    style->setSampleString(sample);
    CGFloat digits = style->cachedSampleHeight();
    sample->setString("0\n1"_ns);
    style->setSampleString(sample);
    EXPECT_EQ(style->cachedSampleHeight(), digits);
    style->setSampleString(NSString::stringWithString(sample));
    EXPECT_NEAR(style->cachedSampleHeight(), digits + style->font()->defaultLineHeightForFont(), 3);
}

struct EditorRow : ::testing::Test {
    Ref<KRTextElementStyle> style = decoded("Body,Helvetica,12,14,Black,Left,Top");
    Ref<NSView> row = makeTextStyleEditorRow(style.get());
};

TEST_F(EditorRow, AwakeFillsAndShiftsTheControls) {
    EXPECT_EQ(row->frame().size.width, 424);
    EXPECT_EQ(style->textStyleLabel()->frame().size.width, 120);
    EXPECT_EQ(style->fontNamePopup()->frame().origin.x, 124);
    EXPECT_EQ(style->fontStylePopup()->frame().origin.x, 258);
    EXPECT_EQ(style->fontSizeCombo()->frame().origin.x, 362);
    EXPECT_EQ(str(style->textStyleLabel()->stringValue()), "Body:");
    std::vector<int> sizes;
    for (NSInteger i = 0; i < style->fontSizeCombo()->numberOfItems(); ++i)
        sizes.push_back(kr_cast<NSNumber>(style->fontSizeCombo()->itemObjectValueAtIndex(i))->intValue());
    EXPECT_EQ(sizes, (std::vector<int>{6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 36, 48, 72}));
    EXPECT_EQ(style->fontSizeCombo()->floatValue(), 12);
    EXPECT_FALSE(style->needsUpdate());

    auto families = NSFontManager::sharedFontManager()->availableFontFamilies();
    EXPECT_EQ(style->fontNamePopup()->numberOfItems(), NSInteger(families->count()));
    ASSERT_TRUE(style->fontNamePopup()->selectedItem());
    EXPECT_EQ(str(style->fontNamePopup()->selectedItem()->title()), str(style->font()->familyName()));
    EXPECT_GT(style->fontStylePopup()->numberOfItems(), 1);
    EXPECT_EQ(NSInteger(style->fontFamilyMembers()->count()), style->fontStylePopup()->numberOfItems());
}

TEST_F(EditorRow, TakingValues) {
    ChangeCounter changes(style.get());
    style->takeValuesFromEditorView();
    EXPECT_EQ(changes.count, 0) << "nothing changed";

    // Another typeface at the same size keeps the line spacing.
    NSInteger bold = -1;
    for (NSUInteger i = 0; i < style->fontFamilyMembers()->count(); ++i) {
        auto member = kr_cast<NSArray>(style->fontFamilyMembers()->objectAtIndex(i));
        if (str(kr_cast<NSString>(member->objectAtIndex(1))) == "Bold") bold = NSInteger(i);
    }
    ASSERT_GE(bold, 0);
    style->fontStylePopup()->selectItemAtIndex(bold);
    style->takeValuesFromEditorView();
    EXPECT_EQ(changes.count, 1);
    auto member = kr_cast<NSArray>(style->fontFamilyMembers()->objectAtIndex(NSUInteger(bold)));
    EXPECT_EQ(str(style->font()->fontName()), str(kr_cast<NSString>(member->objectAtIndex(0))));
    EXPECT_EQ(style->size(), 12);
    EXPECT_EQ(style->lineSpacing(), 14);

    style->fontSizeCombo()->setFloatValue(20);
    style->takeValuesFromEditorView();
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(style->previousSize(), 12);
    EXPECT_EQ(style->size(), 20);
    EXPECT_EQ(style->targetSize(), 24);
    EXPECT_EQ(style->lineSpacing(), 24);
    EXPECT_EQ(style->font()->pointSize(), 20);
}

TEST_F(EditorRow, ADecodedStringIsTakenEvenUnchanged) {
    ChangeCounter changes(style.get());
    style->updateFromEncodedString("Body,Helvetica,12,14,Black,Left,Top"_ns, nullptr);
    EXPECT_TRUE(style->needsUpdate());
    style->takeValuesFromEditorView();
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(style->needsUpdate());
    EXPECT_EQ(style->lineSpacing(), 14);
}

}  // namespace
