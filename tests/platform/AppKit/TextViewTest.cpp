// The text view: typed, deleted, moved through and selected by real key and
// mouse events on the virtual screen; copy and paste through the general
// pasteboard; undo of a typing run; the delegate's messages; growing and
// scrolling in a scroll view; caret and layout positions against widths that
// pango measures here on its own.
#include "KitTestSupport.h"
#include "platform/AppKit/KRKitDrawing.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSURL.h"
#include "tests/fixtures/PangoMeasure.h"
#include "tests/fixtures/PdfReader.h"

#include <algorithm>

#include <cmath>

using namespace krtest;

namespace {

NSSize pangoSize(const char *text) { return pangoTextSize(text); }

std::string keyOf(unichar c) {
    std::u16string s(1, static_cast<char16_t>(c));
    return NSString::stringWithCharacters(reinterpret_cast<const unichar *>(s.data()), 1)->UTF8String();
}

// Records the delegate's messages; may refuse to begin or take commands.
class Recorder : public NSObject, public NSTextViewDelegate {
    KR_DECLARE_CLASS(Recorder, NSObject)
public:
    Recorder() = default;
    bool textShouldBeginEditing(NSTextView *) override { return allowBegin; }
    void textDidBeginEditing(NSNotification *) override { ++begins; }
    void textDidChange(NSNotification *) override { ++changes; }
    void textDidEndEditing(NSNotification *note) override {
        ++ends;
        movement = kr_cast<NSNumber>(note->userInfo()->objectForKey(NSTextMovementUserInfoKey.str()))->intValue();
    }
    void textViewDidChangeSelection(NSNotification *) override { ++selections; }
    bool textViewDoCommandBySelector(NSTextView *, SEL command) override {
        commands.push_back(command.name());
        return swallow == command.name();
    }
    bool textViewClickedOnLinkAtIndex(NSTextView *, id link, NSUInteger index) override {
        linkIndexes.push_back(index);
        links.push_back(link);
        return takeLinks;
    }
    bool allowBegin = true;
    bool takeLinks = false;
    std::vector<NSUInteger> linkIndexes;
    std::vector<id> links;
    std::string swallow;
    int begins = 0, changes = 0, ends = 0, selections = 0, movement = -1;
    std::vector<std::string> commands;
};
KR_DEFINE_CLASS(Recorder, NSObject)

}  // namespace

class TextViewTest : public TextViewKitTest {
protected:
    void press(unichar key, unsigned short code, unsigned long modifiers = 0) {
        mScreen->key(keyOf(key), code, modifiers);
        drain();
    }
    void command(char c, unsigned long more = 0) {
        mScreen->key(std::string(1, c), 0, NSCommandKeyMask | more);
        drain();
    }
    void type(const char *s) {
        mScreen->type(s);
        drain();
    }
    // The screen point of a point of the text view (flipped, view coordinates).
    NSPoint screenPoint(NSTextView *view, NSPoint p) {
        return view->window()->convertBaseToScreen(view->convertPointToView(p, nullptr));
    }
    // The point on the first line just after the first `prefix` characters.
    NSPoint afterPrefix(const char *prefix) {
        return NSMakePoint(5 + pangoSize(prefix).width + 0.5f, pangoSize("X").height / 2);
    }
};

// Keys: a character types it; the names stand for the arrows, deletes and
// commands.
struct KeyCase {
    const char *initial;
    std::vector<const char *> keys;
    const char *expected;
    NSRange selection;
};

TEST_F(TextViewTest, KeysTypeDeleteMoveAndSelect) {
    const KeyCase cases[] = {
        {"", {"a", "b", "c"}, "abc", {3, 0}},
        {"", {"a", "b", "c", "left", "left", "X"}, "aXbc", {2, 0}},
        {"", {"a", "b", "c", "left", "shift-left", "backspace"}, "ac", {1, 0}},
        {"", {"a", "b", "home", "delete"}, "b", {0, 0}},
        {"", {"a", "b", "c", "cmd-a", "Z"}, "Z", {1, 0}},
        {"", {"a", "b", "c", "home", "shift-right", "shift-right"}, "abc", {0, 2}},
        {"", {"a", "b", "shift-left", "shift-left", "left"}, "ab", {0, 0}},
        {"", {"a", "return", "b", "up", "x"}, "ax\nb", {2, 0}},
        {"", {"a", "b", "return", "c", "up", "end", "backspace", "backspace", "backspace", "backspace"}, "", {0, 0}},
        {"", {"a", "b", "c", "return", "d", "up", "shift-down"}, "abc\nd", {1, 4}},
        {"😀", {"end", "backspace"}, "", {0, 0}},
        {"😀x", {"home", "right", "y"}, "😀yx", {3, 0}},
    };
    for (const KeyCase &c : cases) {
        text->setString(NSString::stringWithUTF8String(c.initial));
        for (const char *k : c.keys) {
            std::string key = k;
            if (key == "left") press(NSLeftArrowFunctionKey, KRKeyCodeLeftArrow);
            else if (key == "right") press(NSRightArrowFunctionKey, KRKeyCodeRightArrow);
            else if (key == "up") press(NSUpArrowFunctionKey, KRKeyCodeUpArrow);
            else if (key == "down") press(NSDownArrowFunctionKey, KRKeyCodeDownArrow);
            else if (key == "shift-left") press(NSLeftArrowFunctionKey, KRKeyCodeLeftArrow, NSShiftKeyMask);
            else if (key == "shift-right") press(NSRightArrowFunctionKey, KRKeyCodeRightArrow, NSShiftKeyMask);
            else if (key == "shift-down") press(NSDownArrowFunctionKey, KRKeyCodeDownArrow, NSShiftKeyMask);
            else if (key == "home") press(NSHomeFunctionKey, KRKeyCodeHome);
            else if (key == "end") press(NSEndFunctionKey, KRKeyCodeEnd);
            else if (key == "backspace") press(NSDeleteCharacter, KRKeyCodeDelete);
            else if (key == "delete") press(NSDeleteFunctionKey, KRKeyCodeForwardDelete);
            else if (key == "return") press(NSCarriageReturnCharacter, KRKeyCodeReturn);
            else if (key == "cmd-a") command('a');
            else type(k);
        }
        EXPECT_EQ(str(), c.expected) << c.keys.size() << " keys from \"" << c.initial << "\"";
        EXPECT_TRUE(NSEqualRanges(text->selectedRange(), c.selection))
            << c.expected << ": " << text->selectedRange().location << "+" << text->selectedRange().length;
    }
}

TEST_F(TextViewTest, ClicksAndDragsPlaceTheCaretAtMeasuredCharacterBoundaries) {
    text->setString("hello world"_ns);
    window->display();
    mScreen->click(screenPoint(text.get(), afterPrefix("hel")));
    drain();
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(3, 0)));
    // Just left of the middle of the "l" after "he" rounds down to its start.
    NSPoint beforeL = afterPrefix("he");
    beforeL.x += pangoSize("l").width / 2 - 1;
    mScreen->mouseDown(screenPoint(text.get(), beforeL));
    mScreen->mouseMove(screenPoint(text.get(), afterPrefix("hello w")), true);
    mScreen->mouseUp(screenPoint(text.get(), afterPrefix("hello w")));
    drain();
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(2, 5)))
        << text->selectedRange().location << "+" << text->selectedRange().length;
    mScreen->click(screenPoint(text.get(), afterPrefix("h")), NSShiftKeyMask);
    drain();
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(1, 1)));
    // Below the last line: the end of the text.
    mScreen->click(screenPoint(text.get(), NSMakePoint(40, 150)));
    drain();
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(11, 0)));
}

TEST_F(TextViewTest, CopyAndPasteGoThroughTheGeneralPasteboard) {
    type("copy me");
    command('a');
    command('c');
    EXPECT_EQ(NSPasteboard::generalPasteboard()->stringForType(NSStringPboardType)->UTF8String(), "copy me");
    auto board = NSPasteboard::generalPasteboard();
    board->declareTypes(NSArray::arrayWithObjects(NSStringPboardType), nullptr);
    board->setString("pasted"_ns, NSStringPboardType);
    press(NSEndFunctionKey, KRKeyCodeEnd);
    command('v');
    EXPECT_EQ(str(), "copy mepasted");
    command('a');
    command('x');
    EXPECT_EQ(str(), "");
    EXPECT_EQ(board->stringForType(NSStringPboardType)->UTF8String(), "copy mepasted");
}

TEST_F(TextViewTest, TypingIsOneUndoStepTitledUndoTyping) {
    type("abc");
    auto item = makeRef<NSMenuItem>("?"_ns, SEL("undo:"), ""_ns);
    EXPECT_TRUE(window->validateMenuItem(item.get()));
    EXPECT_EQ(item->title()->UTF8String(), "Undo Typing");
    command('z');
    EXPECT_EQ(str(), "");
    command('z', NSShiftKeyMask);
    EXPECT_EQ(str(), "abc");
    // Moving the caret ends the run: the next typing is a step of its own.
    press(NSLeftArrowFunctionKey, KRKeyCodeLeftArrow);
    type("X");
    command('z');
    EXPECT_EQ(str(), "abc");
}

TEST_F(TextViewTest, TheDelegateHearsEditingAndMayTakeCommands) {
    auto recorder = makeRef<Recorder>();
    text->setDelegate(recorder.get());
    type("ab");
    EXPECT_EQ(recorder->begins, 1);
    EXPECT_EQ(recorder->changes, 2);
    recorder->swallow = "insertNewline:";
    press(NSCarriageReturnCharacter, KRKeyCodeReturn);
    EXPECT_EQ(str(), "ab") << "the delegate took Return";
    ASSERT_FALSE(recorder->commands.empty());
    EXPECT_EQ(recorder->commands.back(), "insertNewline:");
    press(NSLeftArrowFunctionKey, KRKeyCodeLeftArrow);
    EXPECT_EQ(recorder->commands.back(), "moveLeft:");
    EXPECT_GE(recorder->selections, 1);
    window->makeFirstResponder(nullptr);
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(recorder->movement, 0);
    // A delegate refusing to begin keeps the text as it is.
    recorder->allowBegin = false;
    window->makeFirstResponder(text.get());
    type("z");
    EXPECT_EQ(str(), "ab");
    EXPECT_EQ(recorder->changes, 2);
}

TEST_F(TextViewTest, AFieldEditorEndsEditingOnReturnAndTab) {
    auto recorder = makeRef<Recorder>();
    text->setDelegate(recorder.get());
    text->setFieldEditor(true);
    type("one");
    press(NSCarriageReturnCharacter, KRKeyCodeReturn);
    EXPECT_EQ(str(), "one");
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(recorder->movement, 16);
    type("!");
    press(NSTabCharacter, KRKeyCodeTab);
    EXPECT_EQ(str(), "one!");
    EXPECT_EQ(recorder->movement, 17);
    EXPECT_EQ(recorder->begins, 2);
}

TEST_F(TextViewTest, LayoutRectsMatchPangosLines) {
    text->setString("ab\ncd"_ns);
    NSSize line = pangoSize("ab");
    NSRect used = text->layoutManager()->usedRectForTextContainer(text->textContainer());
    EXPECT_NEAR(used.size.height, pangoSize("ab\ncd").height, 0.01);
    EXPECT_NEAR(used.size.width, std::max(line.width, pangoSize("cd").width) + 10, 0.01);
    NSRect caret = text->firstRectForCharacterIndex(4);
    EXPECT_NEAR(caret.origin.x, 5 + pangoSize("c").width, 0.01);
    EXPECT_NEAR(caret.origin.y, line.height, 0.01);
    NSRect glyphs = text->layoutManager()->boundingRectForGlyphRange(NSMakeRange(3, 2), text->textContainer());
    EXPECT_NEAR(glyphs.origin.x, 5, 0.01);
    EXPECT_NEAR(glyphs.size.width, pangoSize("cd").width, 0.01);
    // The inset moves the container.
    text->setTextContainerInset(NSMakeSize(7, 3));
    caret = text->firstRectForCharacterIndex(0);
    EXPECT_NEAR(caret.origin.x, 12, 0.01);
    EXPECT_NEAR(caret.origin.y, 3, 0.01);
}

// The ink of each character is its glyphs' as pango measures them: none for
// a blank or for a mark inside the cluster of the letter before it, and it
// follows the text and the width when either changes.
TEST_F(TextViewTest, EachCharactersInkIsItsGlyphsAndFollowsTheTextAndTheWidth) {
    NSLayoutManager *layout = text->layoutManager();
    auto inkOfAll = [&] {
        NSRect all = NSZeroRect;
        for (NSUInteger i = 0; i < text->textStorage()->length(); ++i)
            all = NSUnionRect(all, NSIntegralRect(layout->inkRectForGlyphAtIndex(i)));
        return all;
    };
    const char *accented = "Ab e\xCC\x81";  // e and a combining acute: one cluster
    text->setString(NSString::stringWithUTF8String(accented));
    EXPECT_TRUE(NSIsEmptyRect(layout->inkRectForGlyphAtIndex(2))) << "a space";
    EXPECT_FALSE(NSIsEmptyRect(layout->inkRectForGlyphAtIndex(3)));
    EXPECT_TRUE(NSIsEmptyRect(layout->inkRectForGlyphAtIndex(4))) << "inside the cluster";
    EXPECT_TRUE(NSIsEmptyRect(layout->inkRectForGlyphAtIndex(5))) << "past the text";
    EXPECT_EQ(inkOfAll(), NSOffsetRect(pangoWrappedRects(accented, 290).ink, 5, 0));
    const char *longer = "Harbour lights at dusk over the old pier";
    text->setString(NSString::stringWithUTF8String(longer));
    EXPECT_EQ(inkOfAll(), NSOffsetRect(pangoWrappedRects(longer, 290).ink, 5, 0));
    text->setFrame(NSMakeRect(20, 20, 80, 200));
    const PangoTextRects wrapped = pangoWrappedRects(longer, 70);
    ASSERT_GT(wrapped.logical.size.height, 2 * pangoSize("H").height) << "the narrow view wraps";
    EXPECT_EQ(inkOfAll(), NSOffsetRect(wrapped.ink, 5, 0));
}

TEST_F(TextViewTest, TheParagraphStylesLineHeightBoundsEveryLine) {
    text->setString("ab\ncd\nef"_ns);
    const CGFloat natural = pangoSize("ab").height;  // about 14 at 12 points
    struct Case {
        CGFloat minimum, maximum, line;
    } cases[] = {
        {17, 17, 17}, {30, 0, 30}, {0, 10, 10}, {5, 0, natural}, {0, 0, natural},
    };
    for (const Case &c : cases) {
        auto style = NSMutableParagraphStyle::paragraphStyle();
        style->setMinimumLineHeight(c.minimum);
        style->setMaximumLineHeight(c.maximum);
        text->setDefaultParagraphStyle(style);
        NSRect used = text->layoutManager()->usedRectForTextContainer(text->textContainer());
        EXPECT_NEAR(used.size.height, 3 * c.line, 0.05) << c.minimum << " " << c.maximum;
        // The glyphs sit in the middle of a line taller or shorter than theirs.
        EXPECT_NEAR(text->firstRectForCharacterIndex(6).origin.y, 2 * c.line + (c.line - natural) / 2, 0.05)
            << "third line";
    }
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setMinimumLineHeight(17);
    text->setDefaultParagraphStyle(style);
    style->setMinimumLineHeight(40);
    EXPECT_EQ(text->defaultParagraphStyle()->minimumLineHeight(), 17) << "the view keeps a copy";
}

TEST_F(TextViewTest, TheCaretAndSelectionAreDrawnWhereMeasured) {
    type("ab ");
    window->display();
    auto at = [&](CGFloat x, CGFloat y) {
        return pixel(window.get(), text->convertPointToView(NSMakePoint(x, y), nullptr));
    };
    CGFloat caretX = std::floor(5 + pangoSize("ab ").width);
    CGFloat mid = std::floor(pangoSize("X").height / 2);
    EXPECT_EQ(at(caretX + 0.5f, mid), (std::vector<uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(at(caretX + 2.5f, mid), (std::vector<uint8_t>{255, 255, 255, 255}));
    command('a');
    window->display();
    CGFloat r, g, b, a;
    kr::look::accentLight()->getRed(&r, &g, &b, &a);
    std::vector<uint8_t> light{255, uint8_t(std::lround(r * 255)), uint8_t(std::lround(g * 255)),
                               uint8_t(std::lround(b * 255))};
    // Inside the selected space, right of the glyphs.
    std::vector<uint8_t> got = at(std::floor(5 + pangoSize("ab").width) + 1.5f, mid);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], light[i], 1) << "channel " << i;
    EXPECT_NE(at(caretX + 0.5f, mid), (std::vector<uint8_t>{255, 0, 0, 0})) << "no caret over a selection";
}

TEST_F(TextViewTest, InAScrollViewTheViewGrowsAndKeepsTheCaretInSight) {
    text->removeFromSuperview();
    auto scroll = makeRef<NSScrollView>(NSMakeRect(20, 20, 300, 100));
    scroll->setHasVerticalScroller(true);
    auto view = makeRef<NSTextView>(NSMakeRect(0, 0, scroll->contentSize().width, scroll->contentSize().height));
    scroll->setDocumentView(view);
    window->contentView()->addSubview(scroll);
    window->makeFirstResponder(view.get());
    drain();
    for (int i = 0; i < 12; ++i) {
        mScreen->type("line");
        mScreen->key("\r", KRKeyCodeReturn);
    }
    drain();
    CGFloat lineHeight = pangoSize("X").height;
    EXPECT_NEAR(view->frame().size.height, std::ceil(13 * lineHeight), 1);
    NSRect visible = scroll->documentVisibleRect();
    NSRect caret = view->firstRectForCharacterIndex(view->selectedRange().location);
    EXPECT_GE(NSMaxY(visible) + 0.01, NSMaxY(caret));
    EXPECT_GT(visible.origin.y, 0);
    // Home goes back to the top and scrolls there.
    press(NSHomeFunctionKey, KRKeyCodeHome);
    EXPECT_EQ(scroll->documentVisibleRect().origin.y, 0);
}

TEST_F(TextViewTest, SelectionsNeverSplitACharacterAndStayInsideTheText) {
    text->setString("a😀b"_ns);
    const struct {
        NSRange set, expected;
    } cases[] = {
        {{2, 0}, {1, 0}},   // inside the surrogate pair: before it
        {{1, 2}, {1, 2}},   // the whole pair
        {{0, 99}, {0, 4}},  // past the end: clamped
        {{99, 0}, {4, 0}},
    };
    for (const auto &c : cases) {
        text->setSelectedRange(c.set);
        EXPECT_TRUE(NSEqualRanges(text->selectedRange(), c.expected))
            << c.set.location << "+" << c.set.length << " -> " << text->selectedRange().location << "+"
            << text->selectedRange().length;
    }
}

namespace {
// Takes the view out of its window and lets it go when told of a change.
class Dropper : public NSObject, public NSTextViewDelegate {
    KR_DECLARE_CLASS(Dropper, NSObject)
public:
    Dropper() = default;
    void textDidChange(NSNotification *) override {
        if (!held) return;
        held->removeFromSuperview();
        held = nullptr;
    }
    Ref<NSTextView> held;
};
KR_DEFINE_CLASS(Dropper, NSObject)
}  // namespace

TEST_F(TextViewTest, ADelegateReleasingTheViewInsideTextDidChangeIsSafe) {
    auto dropper = makeRef<Dropper>();
    text->setDelegate(dropper.get());
    dropper->held = text;
    KRWeak<NSTextView> weak(text.get());
    text = nullptr;
    type("x");
    EXPECT_FALSE(weak.strong()) << "the view is gone after the key";
}

// Links: "go to site" with "site" (characters 6 to 9) a link; the opener is
// a fake that records what it is given.
TEST_F(TextViewTest, AClickOnALinksGlyphsOpensItAndAPixelPastItDoesNot) {
    std::string calls = mHome + "/calls";
    kr::fs::createDirectory(calls, true);
    writeExecutable(mHome + "/opener", recorderScript(calls));
    NSWorkspace::setOpenCommand(mHome + "/opener");
    auto recorder = makeRef<Recorder>();
    text->setDelegate(recorder.get());
    text->setEditable(false);
    // the middle of the "i" of "site"
    NSPoint onLink = NSMakePoint(5 + pangoSize("go to s").width + pangoSize("i").width / 2, pangoSize("X").height / 2);
    NSPoint pastIt = NSMakePoint(5 + pangoSize("go to site").width + 1, onLink.y);
    struct Case {
        const char *what;
        id link;
        bool delegateTakes;
    } cases[] = {
        {"a URL", NSURL::URLWithString("https://example.org/a"), false},
        {"a mailto string", "mailto:someone@example.org"_ns, false},
        {"scheme in capitals", "HTTP://example.org/b"_ns, false},
        {"a file URL is refused", "file:///etc/passwd"_ns, false},
        {"a script is refused", "javascript:alert(1)"_ns, false},
        {"no scheme is refused", "-x"_ns, false},
        {"the delegate opens it itself", "https://example.org/taken"_ns, true},
    };
    size_t asked = 0;
    for (const Case &c : cases) {
        auto string = NSMutableAttributedString::attributedStringWithString("go to site"_ns);
        string->addAttribute(NSLinkAttributeName.str(), c.link, NSMakeRange(6, 4));
        text->setAttributedString(string);
        recorder->takeLinks = c.delegateTakes;
        window->display();
        mScreen->click(screenPoint(text.get(), pastIt));
        drain();
        EXPECT_EQ(recorder->links.size(), asked) << c.what << ": a pixel past the link";
        mScreen->click(screenPoint(text.get(), onLink));
        drain();
        ASSERT_EQ(recorder->links.size(), ++asked) << c.what;
        EXPECT_EQ(recorder->links.back().get(), c.link.get()) << c.what;
        EXPECT_EQ(recorder->linkIndexes.back(), 7u) << c.what;
    }
    // Editing drops the links.
    text->setEditable(true);
    text->insertText("!"_ns);
    mScreen->click(screenPoint(text.get(), onLink));
    drain();
    EXPECT_EQ(recorder->links.size(), asked);
    // A last open marks the end: a refused link's start would have come before it.
    NSWorkspace::sharedWorkspace()->openURL("https://example.org/last"_ns);
    std::vector<std::string> got = waitForCalls(calls, 4);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1|HTTP://example.org/b|", "1|https://example.org/a|",
                                             "1|https://example.org/last|", "1|mailto:someone@example.org|"}));
    NSWorkspace::setOpenCommand("xdg-open");
}

TEST_F(TextViewTest, TheCursorAttributeShowsOverItsGlyphs) {
    auto string = NSMutableAttributedString::attributedStringWithString("go to site"_ns);
    string->addAttribute(NSCursorAttributeName.str(), id(NSCursor::pointingHandCursor()), NSMakeRange(6, 4));
    text->setAttributedString(string);
    window->display();
    CGFloat y = pangoSize("X").height / 2;
    struct Case {
        const char *what;
        CGFloat x;
        NSCursor *cursor;
    } cases[] = {
        {"over the link", 5 + pangoSize("go to ").width + 2, NSCursor::pointingHandCursor()},
        {"over plain text", 5 + pangoSize("g").width, NSCursor::IBeamCursor()},
        {"past the text", 5 + pangoSize("go to site").width + 2, NSCursor::IBeamCursor()},
    };
    for (const Case &c : cases) {
        mScreen->mouseMove(screenPoint(text.get(), NSMakePoint(c.x, y)));
        drain();
        EXPECT_EQ(NSCursor::currentCursor(), c.cursor) << c.what;
    }
    // New text without attributes: the old cursor rects go.
    text->setString("go to site"_ns);
    mScreen->mouseMove(screenPoint(text.get(), NSMakePoint(cases[0].x, y)));
    drain();
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::IBeamCursor());
}

// A text view whose bounds do not start at zero lays its text out from the
// bounds' origin: in a PDF of the view that holds it, the text is there and
// in the view's place, as poppler reads it.
TEST(TextViewBoundsTest, TextShowsInsideBoundsThatDoNotStartAtZero) {
    auto host = makeRef<NSView>(NSMakeRect(0, 0, 400, 400));
    auto text = makeRef<NSTextView>(NSMakeRect(20, 30, 300, 40));
    text->setBounds(NSMakeRect(20, 30, 300, 40));
    text->setString("Harbour at dusk"_ns);
    host->addSubview(text);
    EXPECT_EQ(text->textContainerOrigin().x, 20 + text->textContainerInset().width);
    EXPECT_EQ(text->textContainerOrigin().y, 30 + text->textContainerInset().height);
    const std::string path = kr::fs::joinPath(kr::fs::temporaryDirectory(), "bounds-text.pdf");
    ASSERT_TRUE(host->dataWithPDFInsideRect(host->bounds())->writeToFile(NSString::stringWithUTF8String(path), true));
    // The view's top edge is 400 - 70 = 330 points from the page's top.
    const std::string found = krtest::commandOutput("pdftotext -bbox '" + path + "' -");
    kr::fs::removeItem(path);
    const size_t at = found.find(">Harbour<");
    ASSERT_NE(at, std::string::npos) << found;
    const size_t x = found.rfind("xMin=\"", at), y = found.rfind("yMin=\"", at);
    ASSERT_NE(x, std::string::npos);
    EXPECT_NEAR(std::stod(found.substr(x + 6)), 20, 8) << "the text starts at the view's left edge";
    EXPECT_NEAR(std::stod(found.substr(y + 6)), 330, 8) << "the text starts at the view's top edge";
}
