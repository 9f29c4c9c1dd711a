// Text boxes: which raw text a stored dictionary gives, the display texts made
// from it, the keys written back, alignment, colours, replacing and copying
// text, and the notifications that rebuild linked text and page numbers.
#include "BookElementFakes.h"

#include "Book/Elements/KRTextElement.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
std::string text(const Ref<NSAttributedString> &t) { return t ? t->string()->UTF8String() : "(nil)"; }

Ref<NSDictionary> dict(std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, ns(key));
    return d;
}

// A page of a project: the two objects notifications come from, a page
// number, a side, and the text the project fills in for linked boxes.
struct TextPage : FakePage {
    Ref<NSObject> project = makeRef<NSObject>();
    Ref<NSObject> pageObject = makeRef<NSObject>();
    NSInteger number = 7;
    bool laysToLeft = false, transient = false, prototype = false, contactSheet = false;
    int clippingResets = 0, fills = 0;
    std::string linked = "From the photo";

    const NSObject *notifyingPage() const override { return pageObject.get(); }
    const NSObject *notifyingProject() const override { return project.get(); }
    bool isTransient() const override { return transient; }
    bool projectIsPrototype() const override { return prototype; }
    bool themeIsContactSheet() const override { return contactSheet; }
    NSInteger pageNumber() const override { return number; }
    bool pageLaysToLeft() const override { return laysToLeft; }
    void setHasCheckedForClipping(bool flag) override { clippingResets += !flag; }
    Ref<NSString> filledTextForRawText(const Ref<NSString> &kind, const Ref<NSString> &raw,
                                       const KRPageElement *) const override {
        ++const_cast<TextPage *>(this)->fills;
        return kind->isEqualToString("LinkedText"_ns) ? ns(linked.c_str()) : nullptr;
    }
};

Ref<KRTextElement> box(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    auto base = dict({{"Class", ns("KRTextElement")}, {"X", NSNumber::numberWithInt(10)},
                      {"Y", NSNumber::numberWithInt(20)}, {"Width", NSNumber::numberWithInt(200)},
                      {"Height", NSNumber::numberWithInt(50)}});
    auto all = kr_cast<NSMutableDictionary>(base->mutableCopy());
    all->addEntriesFromDictionary(d);
    return kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(all, page, "Test Theme"_ns, nullptr));
}

Ref<NSMutableDictionary> written(const KRTextElement &e) {
    auto d = NSMutableDictionary::dictionary();
    e.encodeWithDictionary(d);
    return d;
}

Ref<KRTextElementStyle> styleNamed(const char *name, const char *string) {
    return KRTextElementStyle::styleWithString(ns(string), ns(name), nullptr);
}

TEST(TextElement, RawTextKindFromTheFirstKeyPresent) {
    TextPage page;
    struct Case {
        std::vector<std::pair<const char *, const char *>> keys;
        const char *kind, *raw;
    } cases[] = {
        {{{"SmartText", "PageNumber"}, {"Text", "ignored"}}, "SmartText", "PageNumber"},
        {{{"LinkedText", "Caption"}, {"LocalizedText", "Greeting"}}, "LocalizedText", "Greeting"},
        {{{"LinkedIndexText", "1"}}, "LinkedIndexText", "1"},
        {{{"Text", "Hello"}}, "Text", "Hello"},
        {{}, "Text", "Type your text here"},
    };
    for (const Case &c : cases) {
        auto d = NSMutableDictionary::dictionary();
        for (const auto &[k, v] : c.keys) d->setObject(ns(v), ns(k));
        auto e = box(d, &page);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->isTextElement());
        EXPECT_EQ(str(e->rawTextType()), c.kind);
        EXPECT_EQ(str(e->rawText()), c.raw);
    }
}

TEST(TextElement, PlainTextIsWrittenAsRTFAndReadBack) {
    TextPage page;
    auto e = box(dict({{"Text", ns("Hello, world")}}), &page);
    ASSERT_EQ(text(e->attributedString()), "Hello, world");
    std::string stored = str(kr_cast<NSString>(written(*e)->objectForKey("Text"_ns)));
    EXPECT_EQ(stored.rfind("{\\rtf", 0), 0u) << stored;

    auto again = box(dict({{"Text", ns(stored.c_str())}}), &page);
    auto shown = again->attributedString();
    ASSERT_EQ(text(shown), "Hello, world");
    auto font = kr_cast<NSFont>(shown->attributeAtIndex(NSFontAttributeName, 0, nullptr));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 12);
    EXPECT_EQ(str(font->familyName()), str(KRTextElementStyle::defaultStyle()->font()->familyName()));

    // A shown but empty text is stored as an empty string.
    auto empty = box(dict({}), &page);
    empty->replaceTextWithAttributedString(NSAttributedString::attributedStringWithString(""_ns, nullptr));
    EXPECT_EQ(str(kr_cast<NSString>(written(*empty)->objectForKey("Text"_ns))), "");
    // Unreadable RTF shows as its plain characters.
    std::string deep = "{\\rtf1 " + std::string(150, '{') + "deep" + std::string(151, '}');
    auto broken = box(dict({{"Text", ns(deep.c_str())}}), &page);
    EXPECT_EQ(text(broken->attributedString()), deep);
}

// The stored "Text" is RTF an outside reader takes: unrtf's text output (Latin-1
// after a header ending in a dashed line) has the box's characters.
TEST(TextElement, StoredRTFReadsBackThroughAnOutsideReader) {
    TextPage page;
    const std::string typed = "Caf\u00e9 na\u00efve {braces} back\\slash";
    auto e = box(dict({{"Text", ns(typed.c_str())}}), &page);
    ASSERT_EQ(text(e->attributedString()), typed);
    std::string stored = str(kr_cast<NSString>(written(*e)->objectForKey("Text"_ns)));
    for (unsigned char ch : stored) ASSERT_LT(ch, 0x80) << "stored as ASCII";
    std::string path = book_test::scratchFolder() + "/text-element.rtf";
    std::ofstream(path, std::ios::binary) << stored;
    std::string out = book_test::commandOutput("unrtf --text " + path +
                                               " | /usr/bin/python3 -c \"import sys; "
                                               "t=sys.stdin.buffer.read().decode('latin-1'); "
                                               "sys.stdout.write(t.split('-----------------\\n',1)[1])\"");
    EXPECT_EQ(out, typed);
}

TEST(TextElement, OwnKeysWrittenBack) {
    TextPage page;
    auto e = box(dict({{"LinkedText", ns("Caption")},
                       {"TextStyle", ns("Body")},
                       {"RequiresUserEdit", NSNumber::numberWithBool(true)},
                       {"Uppercase", NSNumber::numberWithBool(true)},
                       {"BookTitle", NSNumber::numberWithBool(true)},
                       {"ShrinkToFit", NSNumber::numberWithBool(true)},
                       {"DrawGuides", NSNumber::numberWithBool(false)},
                       {"Align", ns("Right")},
                       {"AlignVertical", ns("Bottom")},
                       {"AlignVerticalWeight", NSNumber::numberWithDouble(0.25)},
                       {"Color", ns("255,0,0,1")}}),
                  &page);
    auto d = written(*e);
    EXPECT_EQ(str(kr_cast<NSString>(d->objectForKey("LinkedText"_ns))), "Caption");
    EXPECT_FALSE(d->objectForKey("Text"_ns));
    EXPECT_EQ(str(kr_cast<NSString>(d->objectForKey("TextStyle"_ns))), "Body");
    for (const char *yes : {"RequiresUserEdit", "Uppercase", "BookTitle", "ShrinkToFit"})
        EXPECT_TRUE(kr_cast<NSNumber>(d->objectForKey(ns(yes)))->boolValue()) << yes;
    for (const char *absent : {"IsSpecialPurpose", "InvertColor", "BookSubtitle", "IsClipped"})
        EXPECT_FALSE(d->objectForKey(ns(absent))) << absent;
    EXPECT_FALSE(kr_cast<NSNumber>(d->objectForKey("DrawGuides"_ns))->boolValue());
    EXPECT_EQ(str(kr_cast<NSString>(d->objectForKey("Align"_ns))), "Right");
    EXPECT_EQ(str(kr_cast<NSString>(d->objectForKey("AlignVertical"_ns))), "Bottom");
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(d->objectForKey("AlignVerticalWeight"_ns))->floatValue(), 0.25f);
    EXPECT_EQ(str(kr_cast<NSString>(d->objectForKey("Color"_ns))), "255.000000,0.000000,0.000000,1.000000");

    auto plain = box(dict({{"Text", ns("x")}}), &page);
    auto p = written(*plain);
    EXPECT_FALSE(p->objectForKey("DrawGuides"_ns));
    EXPECT_FALSE(p->objectForKey("Align"_ns));
    EXPECT_FALSE(p->objectForKey("Color"_ns));
}

TEST(TextElement, AlignmentWeight) {
    TextPage page;
    struct Case {
        id stored;
        float weight;
    } cases[] = {{nullptr, 0.5f}, {NSNumber::numberWithDouble(0), 0.5f}, {NSNumber::numberWithDouble(-2), 0.5f},
                 {NSNumber::numberWithDouble(0.3), 0.3f}, {NSNumber::numberWithDouble(NAN), 0.5f}};
    for (const Case &c : cases) {
        auto e = c.stored ? box(dict({{"AlignVerticalWeight", c.stored}}), &page) : box(dict({}), &page);
        EXPECT_FLOAT_EQ(e->verticalTextAlignmentWeight(), c.weight);
    }
}

TEST(TextElement, PageNumberBoxesCentreTheirStyleAndFollowPageOrder) {
    TextPage page;
    auto style = styleNamed("Numbers", "Num,Helvetica,10,12,Black,Center,Top");
    page.textStyles["Numbers"] = style;
    int posts = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(KRTextStyleChangedNotification, style.get(),
                                                                           [&](NSNotification *) { ++posts; });
    auto e = box(dict({{"SmartText", ns("PageNumber")}, {"TextStyle", ns("Numbers")}}), &page);
    EXPECT_EQ(style->verticalAlignment(), 1u);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(text(e->attributedString()), "7");

    page.number = 8;
    page.laysToLeft = true;
    NSNotificationCenter::defaultCenter()->postNotificationName("BookPageOrderChanged"_ns, page.project);
    EXPECT_EQ(text(e->attributedString()), "8");
    EXPECT_TRUE(e->shouldFlipX());
    // Another object's order change is not the box's.
    page.number = 9;
    NSNotificationCenter::defaultCenter()->postNotificationName("BookPageOrderChanged"_ns, makeRef<NSObject>());
    EXPECT_EQ(text(e->attributedString()), "8");
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

// A page number without a theme style centres its own copy of the default
// style; the shared default stays as it is for every other box.
TEST(TextElement, PageNumbersLeaveTheSharedDefaultStyleAlone) {
    TextPage page;
    auto e = box(dict({{"SmartText", ns("PageNumber")}}), &page);
    EXPECT_EQ(e->textStyle()->verticalAlignment(), 1u);
    EXPECT_NE(e->textStyle(), KRTextElementStyle::defaultStyle());
    EXPECT_EQ(str(e->textStyle()->name()), "KRTextElementStyle-Default");
    EXPECT_EQ(KRTextElementStyle::defaultStyle()->verticalAlignment(), 0u);
    EXPECT_FALSE(written(*e)->objectForKey("TextStyle"_ns));
    auto plain = box(dict({{"Text", ns("x")}}), &page);
    EXPECT_EQ(plain->verticalTextAlignment(), 0u);
}

TEST(TextElement, LinkedTextStopsObservingOnceItsKindChanges) {
    TextPage page;
    auto center = NSNotificationCenter::defaultCenter();
    size_t before = center->observerCount();
    auto e = box(dict({{"LinkedText", ns("Caption")}}), &page);
    EXPECT_EQ(center->observerCount(), before + 2);
    EXPECT_EQ(text(e->attributedString()), "From the photo");

    page.linked = "Another photo";
    center->postNotificationName("BookPageContentsChanged"_ns, page.pageObject);
    EXPECT_EQ(text(e->attributedString()), "Another photo");

    e->setRawTextType("Text"_ns);
    center->postNotificationName("BookPageContentsChanged"_ns, page.pageObject);
    EXPECT_EQ(center->observerCount(), before);

    // Transient pages and prototypes register nothing.
    TextPage transient;
    transient.transient = true;
    auto quiet = box(dict({{"LinkedText", ns("Caption")}}), &transient);
    EXPECT_EQ(center->observerCount(), before);
    e = nullptr;
    quiet = nullptr;
    EXPECT_EQ(center->observerCount(), before);
}

TEST(TextElement, UppercaseAndCaptions) {
    TextPage page;
    auto upper = box(dict({{"Text", ns("Summer days")}, {"Uppercase", NSNumber::numberWithBool(true)}}), &page);
    EXPECT_EQ(text(upper->attributedString()), "SUMMER DAYS");
    EXPECT_EQ(text(upper->attributedString(true)), "Summer days");
    auto rtf = box(dict({{"Text", ns("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 Mixed Case}")},
                         {"Uppercase", NSNumber::numberWithBool(true)}}),
                   &page);
    EXPECT_EQ(text(rtf->attributedString()), "Mixed Case");

    auto caption = box(dict({}), &page);
    caption->setRawTextType("Caption Below"_ns);
    caption->setRawText("Dad"_ns);
    caption->reconvertRawText();
    EXPECT_EQ(text(caption->attributedString()), "Dad \u2193");
    EXPECT_EQ(text(caption->attributedString(true)), "Dad");
    // Replacing a caption's text keeps its kind; any other box becomes "Text".
    caption->replaceTextWithString("Mum"_ns);
    EXPECT_EQ(str(caption->rawTextType()), "Caption Below");
    auto linked = box(dict({{"LinkedText", ns("Caption")}, {"RequiresUserEdit", NSNumber::numberWithBool(true)}}), &page);
    linked->replaceTextWithString("Typed"_ns);
    EXPECT_EQ(str(linked->rawTextType()), "Text");
    EXPECT_EQ(str(linked->rawText()), "Typed");
    EXPECT_FALSE(linked->requiresUserEdit());
    EXPECT_EQ(text(linked->attributedString()), "Typed");
}

TEST(TextElement, DefaultTextOfABoxThatRequiresAnEdit) {
    TextPage page;
    auto e = box(dict({{"Text", ns("Your title")}, {"RequiresUserEdit", NSNumber::numberWithBool(true)}}), &page);
    EXPECT_FALSE(e->hasUserText());
    e->attributedString();
    EXPECT_EQ(str(e->defaultText()), "Your title");
    auto none = box(dict({{"Text", ns("")}}), &page);
    EXPECT_FALSE(none->attributedString());
}

TEST(TextElement, AlignmentOnLeftHandPages) {
    struct Case {
        const char *styleWord, *local;
        bool left, flipped;
        uint32_t code;
    } cases[] = {
        {"Left", "", false, false, 0}, {"Left", "", true, true, 1},        {"Right", "", true, true, 0},
        {"Center", "", true, true, 2}, {"Left", "", true, false, 0},       {"Left", "Left", true, true, 0},
        {"Left", "Justified", false, false, 3}, {"Left", "middle", false, false, 4},
    };
    for (const Case &c : cases) {
        TextPage page;
        page.laysToLeft = c.left;
        std::string s = std::string("S,Helvetica,12,14,Black,") + c.styleWord + ",Top";
        page.textStyles["S"] = styleNamed("S", s.c_str());
        auto e = box(dict({{"TextStyle", ns("S")}, {"Align", ns(c.local)}}), &page);
        e->setShouldFlipX(c.flipped);
        EXPECT_EQ(e->textAlignment(), c.code) << c.styleWord << " " << c.local << " " << c.left << c.flipped;
    }
    TextPage page;
    struct VCase {
        const char *local;
        uint32_t code;
    } vertical[] = {{"Top", 0}, {"Middle", 1}, {"Bottom", 2}, {"Weighted", 3}, {"Center", 0}, {"", 0}};
    page.textStyles["S"] = styleNamed("S", "S,Helvetica,12,14,Black,Left,Bottom");
    for (const VCase &c : vertical) {
        auto e = box(dict({{"TextStyle", ns("S")}, {"AlignVertical", ns(c.local)}}), &page);
        EXPECT_EQ(e->verticalTextAlignment(), *c.local ? c.code : 2u) << c.local;
    }
}

TEST(TextElement, AttributesColoursAndLeading) {
    TextPage page;
    auto style = styleNamed("S", "S,Helvetica,12,14,Black,Center,Top");
    style->setLeadingEnabled(true);
    page.textStyles["S"] = style;
    struct Case {
        const char *color;
        bool invert;
        double r, g, b, a;
    } cases[] = {{"", false, 0, 0, 0, 1}, {"", true, 1, 1, 1, 1}, {"51,102,153,0.5", true, 0.8, 0.6, 0.4, 0.5}};
    for (const Case &c : cases) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject("S"_ns, "TextStyle"_ns);
        if (*c.color) d->setObject(ns(c.color), "Color"_ns);
        if (c.invert) d->setObject(NSNumber::numberWithBool(true), "InvertColor"_ns);
        auto attributes = box(d, &page)->textAttributes();
        auto color = kr_cast<NSColor>(attributes->objectForKey(NSForegroundColorAttributeName));
        ASSERT_TRUE(color) << c.color;
        EXPECT_NEAR(color->redComponent(), c.r, 0.01) << c.color << c.invert;
        EXPECT_NEAR(color->greenComponent(), c.g, 0.01) << c.color << c.invert;
        EXPECT_NEAR(color->blueComponent(), c.b, 0.01) << c.color << c.invert;
        EXPECT_NEAR(color->alphaComponent(), c.a, 0.01) << c.color << c.invert;
        auto paragraph = kr_cast<NSParagraphStyle>(attributes->objectForKey(NSParagraphStyleAttributeName));
        EXPECT_EQ(paragraph->minimumLineHeight(), 14);
        EXPECT_EQ(paragraph->maximumLineHeight(), 14);
        EXPECT_EQ(int(paragraph->alignment()), 2);
    }
    // An unknown style name gives the default style.
    auto unknown = box(dict({{"TextStyle", ns("Nope")}}), &page);
    EXPECT_EQ(unknown->textStyle(), KRTextElementStyle::defaultStyle());
}

TEST(TextElement, StyleChangeRebuildsFromTheShownText) {
    TextPage page;
    auto style = styleNamed("S", "S,Helvetica,12,14,Black,Center,Top");
    page.textStyles["S"] = style;
    auto e = box(dict({{"TextStyle", ns("S")}, {"Text", ns("Body text")}}), &page);
    e->attributedString();
    style->setFont(NSFont::fontWithName("Helvetica"_ns, 20));
    e->textStyleChanged();
    auto font = kr_cast<NSFont>(e->attributedString()->attributeAtIndex(NSFontAttributeName, 0, nullptr));
    EXPECT_EQ(font->pointSize(), 20);
    EXPECT_EQ(str(e->rawText()), "Body text");
}

TEST(TextElement, CopyingTextFromAnotherBox) {
    TextPage page;
    page.textStyles["Big"] = styleNamed("Big", "Big,Helvetica,30,32,Black,Right,Top");
    auto source = box(dict({{"Text", ns("Copied")}, {"TextStyle", ns("Big")}}), &page);
    struct Case {
        bool formatting, alignment;
        CGFloat size;
        int align;
    } cases[] = {{false, false, 12, 2}, {true, false, 30, 2}, {true, true, 30, 1}};
    for (const Case &c : cases) {
        auto target = box(dict({{"Text", ns("Old")}, {"RequiresUserEdit", NSNumber::numberWithBool(true)}}), &page);
        target->copyTextFromTextElement(source.get(), c.formatting, c.alignment);
        auto shown = target->attributedString();
        ASSERT_EQ(text(shown), "Copied");
        auto font = kr_cast<NSFont>(shown->attributeAtIndex(NSFontAttributeName, 0, nullptr));
        EXPECT_EQ(font->pointSize(), c.size) << c.formatting << c.alignment;
        auto paragraph = kr_cast<NSParagraphStyle>(shown->attributeAtIndex(NSParagraphStyleAttributeName, 0, nullptr));
        EXPECT_EQ(int(paragraph->alignment()), c.align) << c.formatting << c.alignment;
        EXPECT_FALSE(target->requiresUserEdit());
    }
    EXPECT_EQ(page.clippingResets, 3);
    // A source without user text copies nothing.
    auto placeholder = box(dict({{"Text", ns("Tap here")}, {"RequiresUserEdit", NSNumber::numberWithBool(true)}}), &page);
    auto target = box(dict({{"Text", ns("Mine")}}), &page);
    target->copyTextFromTextElement(placeholder.get(), true, true);
    EXPECT_EQ(text(target->attributedString()), "Mine");
}

TEST(TextElement, CopiesKeepTheStoredValuesButNotTheDisplay) {
    TextPage page;
    page.contactSheet = true;
    auto e = box(dict({{"Text", ns("Hi")}, {"Align", ns("Left")}, {"IsClipped", NSNumber::numberWithBool(true)}}), &page);
    e->attributedString();
    auto copy = kr_cast<KRTextElement>(e->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(str(copy->rawText()), "Hi");
    EXPECT_EQ(str(copy->localTextAlignment()), "Left");
    EXPECT_TRUE(copy->textIsClipped());
    EXPECT_TRUE(e->isLocked());
    page.cutSheet = true;
    EXPECT_TRUE(e->shouldShrinkTextToFit());
}

}  // namespace
