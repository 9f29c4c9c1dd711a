// Styled text in a text view: runs of fonts, colours and paragraph styles in
// its storage, typing attributes, styled insertion and replacement, undo of
// styled text, and the layout manager's lines, glyph ranges and drawing of a
// range, against widths pango measures here on its own.
#include "KitTestSupport.h"

#include "tests/fixtures/PangoMeasure.h"

#include <cmath>

using namespace krtest;

namespace {

Ref<NSDictionary> attrs(const Ref<NSFont> &font, const Ref<NSColor> &colour = nullptr) {
    auto d = NSMutableDictionary::dictionary();
    if (font) d->setObject(font, NSFontAttributeName.str());
    if (colour) d->setObject(colour, NSForegroundColorAttributeName.str());
    return d;
}

Ref<NSAttributedString> styled(const char *text, const Ref<NSDictionary> &attributes) {
    return NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(text), attributes);
}

Ref<NSColor> colourAt(NSTextView *view, NSUInteger index) {
    return kr_cast<NSColor>(view->textStorage()->attributeAtIndex(NSForegroundColorAttributeName.str(), index, nullptr));
}

CGFloat fontSizeAt(NSTextView *view, NSUInteger index) {
    return kr_cast<NSFont>(view->textStorage()->attributeAtIndex(NSFontAttributeName.str(), index, nullptr))->pointSize();
}

// Draws a text view's glyph range through its layout manager: backgrounds,
// then glyphs, with the container's corner at (10, 10).
class RangeView : public NSView {
    KR_DECLARE_CLASS(RangeView, NSView)
public:
    explicit RangeView(NSRect frame) : NSView(frame) {}
    bool isFlipped() const override { return true; }
    void drawRect(NSRect) override {
        NSColor::whiteColor()->setFill();
        NSRectFill(bounds());
        source->layoutManager()->drawBackgroundForGlyphRange(backgroundRange, NSMakePoint(10, 10));
        source->layoutManager()->drawGlyphsForGlyphRange(glyphRange, NSMakePoint(10, 10));
    }
    Ref<NSTextView> source;
    NSRange backgroundRange{0, 0}, glyphRange{0, 0};
};
KR_DEFINE_CLASS(RangeView, NSView)

}  // namespace

class TextStorageTest : public TextViewKitTest {
protected:
    void type(const char *s) {
        mScreen->type(s);
        drain();
    }
    NSRect usedRect() { return text->layoutManager()->usedRectForTextContainer(text->textContainer()); }
};

TEST_F(TextStorageTest, RunsOfFontsReachTheLayout) {
    auto big = NSFont::fontWithName("Helvetica"_ns, 24);
    auto s = NSMutableAttributedString::attributedStringWithString("Big small"_ns);
    s->addAttribute(NSFontAttributeName.str(), big, NSMakeRange(0, 4));
    text->setAttributedString(s);
    NSRect used = usedRect();
    CGFloat width = pangoTextSize("Big ", "DejaVu Sans", 24).width + pangoTextSize("small").width;
    EXPECT_NEAR(used.size.width, width + 10, 0.5);
    EXPECT_NEAR(used.size.height, pangoTextSize("Big", "DejaVu Sans", 24).height, 0.5);
    // Characters without a font of their own take the view's.
    text->setFont(NSFont::fontWithName("Helvetica"_ns, 6));
    EXPECT_EQ(fontSizeAt(text.get(), 0), 6);
    EXPECT_NEAR(usedRect().size.width, pangoTextSize("Big small", "DejaVu Sans", 6).width + 10, 0.5);
}

TEST_F(TextStorageTest, StorageEditsLayTheTextOutAgain) {
    text->setString("one line"_ns);
    CGFloat small = usedRect().size.height;
    NSTextStorage *storage = text->textStorage();
    storage->beginEditing();
    storage->addAttribute(NSFontAttributeName.str(), NSFont::fontWithName("Helvetica"_ns, 30), NSMakeRange(0, 3));
    EXPECT_EQ(text->string()->UTF8String(), "one line");
    storage->replaceCharactersInRange(NSMakeRange(4, 4), "row"_ns);
    storage->endEditing();
    EXPECT_EQ(text->string()->UTF8String(), "one row");
    EXPECT_NEAR(usedRect().size.height, pangoTextSize("one", "DejaVu Sans", 30).height, 0.5);
    EXPECT_GT(usedRect().size.height, small);
    storage->appendAttributedString(styled(" more", attrs(NSFont::fontWithName("Helvetica"_ns, 8))));
    EXPECT_EQ(text->string()->UTF8String(), "one row more");
    EXPECT_EQ(fontSizeAt(text.get(), 9), 8);
}

TEST_F(TextStorageTest, TypedTextTakesTheTypingAttributesOfTheCaretsPlace) {
    auto red = NSColor::redColor();
    auto s = NSMutableAttributedString::attributedStringWithString("abcd"_ns);
    s->addAttribute(NSForegroundColorAttributeName.str(), red, NSMakeRange(0, 2));
    s->addAttribute(NSLinkAttributeName.str(), "https://example.org"_ns, NSMakeRange(0, 2));
    text->setAttributedString(s);
    struct Case {
        NSUInteger caret;
        const char *typed;
        NSUInteger at;
        bool red;
    } cases[] = {
        {1, "X", 1, true},   // after red text
        {0, "Y", 0, true},   // at the start: the first character's
        {6, "Z", 6, false},  // after plain text
    };
    for (const Case &c : cases) {
        text->setSelectedRange(NSMakeRange(c.caret, 0));
        EXPECT_FALSE(text->typingAttributes()->objectForKey(NSLinkAttributeName.str())) << c.typed;
        type(c.typed);
        EXPECT_EQ(bool(colourAt(text.get(), c.at)), c.red) << c.typed;
    }
    EXPECT_EQ(text->string()->UTF8String(), "YaXbcdZ");
    // Set typing attributes style what comes next, a set string too.
    text->setTypingAttributes(attrs(NSFont::fontWithName("Helvetica"_ns, 20), NSColor::blueColor()));
    type("!");
    EXPECT_EQ(fontSizeAt(text.get(), 7), 20);
    text->setString("fresh"_ns);
    EXPECT_EQ(fontSizeAt(text.get(), 2), 20);
    EXPECT_TRUE(colourAt(text.get(), 2)->isEqual(NSColor::blueColor()));
}

TEST_F(TextStorageTest, StyledInsertAndReplaceKeepTheirAttributes) {
    text->setString("hello world"_ns);
    auto bold = attrs(NSFont::fontWithName("Helvetica-Bold"_ns, 16), NSColor::greenColor());
    text->replaceCharactersInRange(NSMakeRange(6, 5), styled("there", bold));
    EXPECT_EQ(text->string()->UTF8String(), "hello there");
    EXPECT_EQ(fontSizeAt(text.get(), 7), 16);
    EXPECT_EQ(fontSizeAt(text.get(), 2), 12);
    text->setSelectedRange(NSMakeRange(5, 0));
    text->insertText(styled(",", attrs(NSFont::fontWithName("Helvetica"_ns, 9))));
    EXPECT_EQ(text->string()->UTF8String(), "hello, there");
    EXPECT_EQ(fontSizeAt(text.get(), 5), 9);
    EXPECT_EQ(text->selectedRange().location, 6u);
    NSRange run;
    text->textStorage()->attributesAtIndex(8, &run);
    EXPECT_EQ(run.location, 7u);
    EXPECT_EQ(run.length, 5u);
}

TEST_F(TextStorageTest, UndoBringsBackTheStyledText) {
    auto s = NSMutableAttributedString::attributedStringWithString("plain"_ns);
    s->addAttribute(NSForegroundColorAttributeName.str(), NSColor::redColor(), NSMakeRange(0, 5));
    text->setAttributedString(s);
    text->setSelectedRange(NSMakeRange(0, 5));
    type("new");
    EXPECT_EQ(text->string()->UTF8String(), "new");
    mScreen->key("z", 0, NSCommandKeyMask);
    drain();
    EXPECT_EQ(text->string()->UTF8String(), "plain");
    ASSERT_TRUE(colourAt(text.get(), 4));
    EXPECT_TRUE(colourAt(text.get(), 4)->isEqual(NSColor::redColor()));
}

// Three lines by newline: each line's glyphs, fragment and used part; the
// glyphs of the lines a container's height holds.
TEST_F(TextStorageTest, LineFragmentsAndTheContainersGlyphRange) {
    text->setString("first\nsecond line\nthird"_ns);
    NSLayoutManager *layout = text->layoutManager();
    CGFloat line = pangoTextSize("X").height;
    struct Case {
        NSUInteger index;
        NSRange glyphs;
        const char *shown;
    } cases[] = {{0, {0, 6}, "first"}, {9, {6, 12}, "second line"}, {20, {18, 5}, "third"}};
    for (size_t i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        NSRange range;
        NSRect fragment = layout->lineFragmentRectForGlyphAtIndex(c.index, &range);
        EXPECT_EQ(range.location, c.glyphs.location) << c.shown;
        EXPECT_EQ(range.length, c.glyphs.length) << c.shown;
        EXPECT_NEAR(fragment.origin.y, line * CGFloat(i), 0.5) << c.shown;
        EXPECT_NEAR(fragment.size.width, 300, 0.01) << c.shown;
        NSRect used = layout->lineFragmentUsedRectForGlyphAtIndex(c.index, nullptr);
        EXPECT_NEAR(used.size.width, pangoTextSize(c.shown).width + 10, 0.5) << c.shown;
        EXPECT_NEAR(used.size.height, line, 0.5) << c.shown;
    }
    EXPECT_TRUE(NSIsEmptyRect(layout->lineFragmentRectForGlyphAtIndex(23, nullptr)));
    text->textContainer()->setWidthTracksTextView(false);
    for (auto [height, length] : {std::pair{line * 2 + 1, 18u}, {line * 3, 23u}, {line - 1, 0u}, {1e7, 23u}}) {
        text->textContainer()->setContainerSize(NSMakeSize(300, height));
        NSRange r = layout->glyphRangeForTextContainer(text->textContainer());
        EXPECT_EQ(r.location, 0u);
        EXPECT_EQ(r.length, length) << height;
    }
}

// A range's backgrounds and glyphs drawn alone: "ab" with a yellow background
// on "a", glyphs of "b" only.
TEST_F(TextStorageTest, BackgroundAndGlyphsOfARangeAreDrawnAlone) {
    auto source = makeRef<NSTextView>(NSMakeRect(0, 0, 200, 100));
    auto big = NSFont::fontWithName("Helvetica"_ns, 40);
    auto s = NSMutableAttributedString::attributedStringWithString("ab"_ns, attrs(big));
    s->addAttribute(NSBackgroundColorAttributeName.str(), NSColor::yellowColor(), NSMakeRange(0, 2));
    source->setAttributedString(s);
    auto view = makeRef<RangeView>(NSMakeRect(0, 0, 300, 200));
    view->source = source;
    view->backgroundRange = NSMakeRange(0, 1);
    view->glyphRange = NSMakeRange(1, 1);
    window->contentView()->addSubview(view);
    window->display();
    PangoTextRects a = pangoTextRects("a", "DejaVu Sans", 40), ab = pangoTextRects("ab", "DejaVu Sans", 40);
    CGFloat left = 10 + 5;  // the container's corner and its padding
    auto at = [&](CGFloat x, CGFloat y) { return pixel(window.get(), view->convertPointToView(NSMakePoint(x, y), nullptr)); };
    // A corner of a's box, clear of its ink: yellow; the same corner of b's: white.
    EXPECT_EQ(at(left + 1.5, 11.5), (std::vector<uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(at(left + a.logical.size.width + 1.5, 11.5), (std::vector<uint8_t>{255, 255, 255, 255}));
    // Ink: b's is drawn, a's is not.
    auto darkIn = [&](CGFloat x0, CGFloat x1, CGFloat y0, CGFloat y1) {
        int dark = 0;
        for (CGFloat y = std::ceil(y0); y < y1; y += 1)
            for (CGFloat x = std::ceil(x0); x < x1; x += 1) dark += at(x + 0.5, y + 0.5)[1] < 128;
        return dark;
    };
    CGFloat bX = left + a.logical.size.width;
    EXPECT_GT(darkIn(bX + 2, left + ab.logical.size.width - 2, 10 + ab.ink.origin.y + 2, 10 + NSMaxY(ab.ink) - 2), 10);
    EXPECT_EQ(darkIn(left + a.ink.origin.x + 1, left + NSMaxX(a.ink) - 1, 10 + a.ink.origin.y + 1, 10 + NSMaxY(a.ink) - 1),
              0);
}
