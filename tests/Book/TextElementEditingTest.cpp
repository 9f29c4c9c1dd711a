// Text boxes being edited: the editors made for a box, typed text reaching the
// box, deselection trimming line breaks, the clipping test with its badge
// region, shrinking a style until the text fits, filling with sample text,
// and what the box draws on screen.
#include "BookElementFakes.h"

#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/CoreGraphics.h"

#include "tests/fixtures/PangoMeasure.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <string>
#include <vector>

namespace {

using book_test::dict;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

struct EditPage : FakePage {
    std::vector<KRPageElement *> selection;
    int userText = 0;
    void addToSelection(const Ref<KRPageElement> &e) override { selection.push_back(e.get()); }
    void removeFromSelection(const Ref<KRPageElement> &e) override { std::erase(selection, e.get()); }
    void setProjectHasUserText(bool flag) override { userText += flag; }
    NSPoint total{0, 0};
    NSPoint totalElementOriginOffset() const override { return total; }
};

// A view that shows a page at a scale, as the page views do.
struct HostView : NSView, KRTextEditorHostView {
    CGFloat scale = 1;
    NSPoint origin{0, 0};
    int installs = 0;
    CGFloat localDrawingScale() const override { return scale; }
    NSPoint originOffset() const override { return origin; }
    void installEditor(KRTextElementView *editor) override {
        ++installs;
        addSubview(editor);
    }
};

// A box of the given size at (0, 0) with its own style (shared by nothing else).
Ref<KRTextElement> box(EditPage &page, CGFloat w, CGFloat h, const char *text, const char *style = "Body,Helvetica,12,14,Black,Left,Top") {
    auto d = dict({{"Class", ns("KRTextElement")}, {"X", book_test::num(w / 2)}, {"Y", book_test::num(h / 2)},
                   {"Width", book_test::num(w)}, {"Height", book_test::num(h)}, {"Text", ns(text)}});
    auto e = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
    e->setTextStyle(KRTextElementStyle::styleWithString(ns(style), "Body"_ns, nullptr).get());
    e->reconvertRawText();
    return e;
}

// What a user's typing does: the text replaced and the change announced.
void type(KRTextElementView *editor, const char *text) {
    editor->replaceCharactersInRange(NSMakeRange(0, editor->textStorage()->length()),
                                     NSAttributedString::attributedStringWithString(ns(text), editor->typingAttributes()));
    editor->didChangeText();
}

const char *kLong = "The quick brown fox jumps over the lazy dog and keeps running far beyond the box";

TEST(TextElementEditing, ClippedOnlyWhenTheTextOutgrowsItsBox) {
    struct Case {
        const char *text;
        CGFloat w, h;
        bool clipped;
    } cases[] = {
        {"Hi", 200, 50, false},
        {kLong, 60, 20, true},
        {"", 60, 20, false},
        {"                                                                ", 20, 5, false},  // spaces only
    };
    for (const Case &c : cases) {
        EditPage page;
        auto e = box(page, c.w, c.h, c.text);
        e->textEditor();
        e->checkForClipping();
        EXPECT_EQ(e->textIsClipped(), c.clipped) << '"' << c.text << '"';
    }
}

TEST(TextElementEditing, NoTestOnAPageOfNoSizeNorForALockedBox) {
    EditPage page;
    auto e = box(page, 60, 20, kLong);
    page.size = {0, 0};
    e->textEditor();
    e->checkForClipping();
    EXPECT_FALSE(e->textIsClipped());
    page.size = {600, 800};
    e->setLocked(true);
    e->checkForClipping();
    EXPECT_FALSE(e->textIsClipped());
    e->setLocked(false);
    e->checkForClipping();
    EXPECT_TRUE(e->textIsClipped());
}

TEST(TextElementEditing, BadgeRegionRedrawsOnlyWhenTheClippedStateChanges) {
    EditPage page;
    auto e = box(page, 100, 40, "Hi");
    KRTextElementView *editor = e->textEditor();
    const NSRect badge = NSMakeRect(100 - 32, 0, 32, 32);
    type(editor, kLong);  // becomes clipped
    ASSERT_TRUE(e->textIsClipped());
    editor->clearInvalidRect();
    e->checkForClipping();  // still clipped: nothing redrawn
    EXPECT_TRUE(NSIsEmptyRect(editor->invalidRect()));
    editor->replaceCharactersInRange(NSMakeRange(0, editor->textStorage()->length()), "Hi"_ns);
    editor->clearInvalidRect();
    e->checkForClipping();  // fits again: the badge square redraws
    EXPECT_FALSE(e->textIsClipped());
    EXPECT_TRUE(NSContainsRect(editor->invalidRect(), badge));
}

TEST(TextElementEditing, ShrinkingStartsBelowTheBoxHeightAndStopsWhenTheTextFits) {
    EditPage page;
    auto e = box(page, 200, 10, "ace");
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "KRTextStyleChanged"_ns, nullptr, [&](NSNotification *) { ++posted; });
    e->setShouldShrinkTextToFit(true);
    e->checkForClipping();
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    // 12 point in a box 10 high: the first try is 10 - 1 = 9, which fits.
    EXPECT_EQ(e->textStyle()->size(), 9);
    EXPECT_EQ(e->textStyle()->font()->pointSize(), 9);
    EXPECT_FALSE(e->textIsClipped());
    EXPECT_EQ(posted, 1);
}

TEST(TextElementEditing, ShrinkingStopsAtOnePointAndKeepsTheBadge) {
    EditPage page;
    std::string huge;
    for (int i = 0; i < 40; ++i) huge += "wide words that never fit ";
    auto e = box(page, 30, 3, huge.c_str());
    e->setShouldShrinkTextToFit(true);
    e->checkForClipping();
    EXPECT_EQ(e->textStyle()->size(), 1);
    EXPECT_TRUE(e->textIsClipped());
}

// Where each line of a box's text starts, as its measuring editor lays it
// out: the characters whose caret drops below the one before.
std::vector<NSUInteger> lineStarts(KRTextElement &e) {
    Ref<KRTextElementView> editor = e.testEditor();
    std::vector<NSUInteger> starts;
    // The editor's bounds are the box's rectangle: its lines may lie below zero.
    CGFloat y = -std::numeric_limits<CGFloat>::infinity();
    for (NSUInteger i = 0; i < editor->textStorage()->length(); ++i) {
        const CGFloat at = editor->firstRectForCharacterIndex(i).origin.y;
        if (at > y) starts.push_back(i);
        y = std::max(y, at);
    }
    return starts;
}

// Pango's own answer whether a text fits a box of w x h at a size, as the
// clipping test puts it: laid out in the editor's whole points less 5 points
// of padding at each end, the lines within the box, or else the glyphs' ink
// within the editor.
bool pangoFits(const char *text, CGFloat w, CGFloat h, double size) {
    const CGFloat W = std::floor(w), H = std::floor(h);
    const krtest::PangoTextRects r = krtest::pangoWrappedRects(text, W - 10, "DejaVu Sans", size);
    if (r.logical.size.width + 10 <= w && r.logical.size.height <= h) return true;
    return NSContainsRect(NSMakeRect(0, 0, W, H), NSOffsetRect(r.ink, 5, 0));
}

const char *kHarbour =
    "harbour light on the old pier at dusk with gulls and boats summer holiday 2009 grandmother's garden a long "
    "walk through mountains snow";

// Sizes and line breaks the shrinking gives a table of texts and boxes; for
// the left- and top-aligned ones pango itself says that the chosen size fits
// and that the size tried before it did not.
TEST(TextElementEditing, ShrinkingChoosesTheSizeAndLineBreaksOfTheTable) {
    struct Case {
        const char *text;
        CGFloat w, h;
        const char *style;
        CGFloat size;
        std::vector<NSUInteger> lines;
    } cases[] = {
        {"Hi", 200, 50, nullptr, 12, {0}},
        {"ace", 200, 10, nullptr, 9, {0}},
        {"Tiny", 100, 6, nullptr, 5, {0}},
        {kHarbour, 120, 40, nullptr, 6, {0, 38, 66, 100, 130}},
        {kHarbour, 300, 100, nullptr, 12, {0, 49, 93}},
        {kHarbour, 75.5f, 12.4f, nullptr, 2, {0, 59, 112}},
        {"grandmother's garden", 60, 14, nullptr, 6, {0, 14}},
        {"Summer 2009\nThe harbour at dusk\nwith gulls", 100, 30, nullptr, 8, {0, 12, 32}},
        {"Grüße aus Köln — été à la plage ☀ 🌊 and 😀 too", 90, 20, nullptr, 6, {0, 26, 34}},
        {"שלום עולם זה טקסט ארוך מאוד על החוף", 80, 14, nullptr, 6, {0, 23}},
        {kHarbour, 150, 30, "Body,Helvetica,12,14,Black,Center,Middle", 6, {0, 49, 79, 120}},
        {kHarbour, 140, 36, "Body,Helvetica,12,14,Black,Right,Bottom", 7, {0, 38, 74, 107}},
        {kHarbour, 110, 50, "Body,Helvetica,12,14,Black,Justified,Top", 7, {0, 30, 59, 79, 102, 120}},
        {kLong, 30, 3, nullptr, 1, {0, 35, 73}},
    };
    for (const Case &c : cases) {
        EditPage page;
        const char *style = c.style ? c.style : "Body,Helvetica,12,14,Black,Left,Top";
        auto e = box(page, c.w, c.h, c.text, style);
        e->setShouldShrinkTextToFit(true);
        e->checkForClipping();
        const CGFloat size = e->textStyle()->size();
        EXPECT_EQ(size, c.size) << c.text << " in " << c.w << " x " << c.h;
        EXPECT_EQ(lineStarts(*e), c.lines) << c.text << " in " << c.w << " x " << c.h;
        if (c.style) continue;
        // The sizes tried: 12, then from the box's rounded height when 12 is taller, a point less each time.
        const CGFloat first = (12 > c.h ? std::round(c.h) : 12) - 1;
        const CGFloat before = size == 12 ? 0 : size == first ? 12 : size + 1;
        EXPECT_EQ(e->textIsClipped(), !pangoFits(c.text, c.w, c.h, size)) << c.text << " at " << size;
        if (size > 1) {
            EXPECT_FALSE(e->textIsClipped()) << c.text;
        }
        if (before > 0) {
            EXPECT_FALSE(pangoFits(c.text, c.w, c.h, before)) << c.text << " at " << before;
        }
    }
}

TEST(TextElementEditing, TypedTextReachesTheBoxAndMarksTheProject) {
    EditPage page;
    auto e = box(page, 200, 50, "Placeholder");
    KRTextElementView *editor = e->textEditor();
    EXPECT_TRUE(editor->isPrimaryEditor());
    EXPECT_EQ(editor->targetElement(), e.get());
    type(editor, "Typed");
    EXPECT_EQ(str(e->attributedString()->string()), "Typed");
    EXPECT_EQ(str(e->rawTextType()), "Text");
    EXPECT_TRUE(editor->textDidChange());
    EXPECT_EQ(page.userText, 1);
    EXPECT_GE(page.modified, 1);
    // The secondary editor follows the primary one.
    KRTextElementView *secondary = e->secondaryEditor(true);
    type(editor, "Again");
    EXPECT_EQ(str(secondary->string()), "Again");
    type(secondary, "From the inspector");
    EXPECT_EQ(str(editor->string()), "From the inspector");
    EXPECT_EQ(str(e->attributedString()->string()), "From the inspector");
}

TEST(TextElementEditing, RestoringTheDefaultTextRequiresTheUsersEditAgain) {
    EditPage page;
    auto d = dict({{"Class", ns("KRTextElement")}, {"X", book_test::num(100)}, {"Y", book_test::num(25)},
                   {"Width", book_test::num(200)}, {"Height", book_test::num(50)}, {"Text", ns("Your title")},
                   {"RequiresUserEdit", NSNumber::numberWithBool(true)}});
    auto e = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
    ASSERT_TRUE(e->requiresUserEdit());
    KRTextElementView *editor = e->textEditor();
    type(editor, "My holiday");
    EXPECT_FALSE(e->requiresUserEdit());
    type(editor, "Your title");
    EXPECT_TRUE(e->requiresUserEdit());
}

TEST(TextElementEditing, DeselectingTrimsTrailingLineBreaksOnly) {
    struct Case {
        const char *text, *left;
        bool modified;
    } cases[] = {{"Hello\n\n", "Hello", true}, {"Hello\r\n", "Hello", true}, {"Hel\nlo", "Hel\nlo", false}};
    for (const Case &c : cases) {
        EditPage page;
        auto e = box(page, 200, 50, "x");
        KRTextElementView *editor = e->textEditor();
        type(editor, c.text);
        e->selectInParent(true);
        EXPECT_EQ(page.selection.size(), 1u);
        const int before = page.modified;
        e->selectInParent(false);
        EXPECT_EQ(str(editor->string()), c.left);
        EXPECT_EQ(page.modified > before, c.modified) << c.text;
        EXPECT_TRUE(page.selection.empty());
    }
}

TEST(TextElementEditing, ACaptionEditedInTheInspectorIsDecoratedInTheBoxAndBareInTheCell) {
    EditPage page;
    auto e = box(page, 200, 50, "x");
    auto cell = makeRef<KRCalendarElementCell>();
    e->setRawTextType("Caption Below"_ns);
    e->setRawText("Old"_ns);
    e->setCaptionOwner(cell.get());
    KRTextElementView *primary = e->textEditor();
    KRTextElementView *secondary = e->secondaryEditor(true);
    type(secondary, "Beach");
    EXPECT_EQ(str(primary->string()), "Beach ↓");  // "CalendarCaptionBelow" = "%@ ↓"
    EXPECT_EQ(str(cell->captionText()), "Beach");
    EXPECT_EQ(str(e->rawTextType()), "Caption Below");
}

TEST(TextElementEditing, AnEditorOutlivingItsBoxNoLongerReachesIt) {
    EditPage page;
    Ref<KRTextElementView> editor;
    {
        auto e = box(page, 200, 50, "x");
        editor = e->textEditor();
    }
    EXPECT_EQ(editor->targetElement(), nullptr);
    type(editor.get(), "typed after the box went");  // must not touch the freed box
    EXPECT_EQ(str(editor->string()), "typed after the box went");
}

TEST(TextElementEditing, EditorsTakeTheBoxFrameAndInstallOnceInTheirView) {
    EditPage page;
    auto e = box(page, 101.7f, 40.4f, "x");
    e->setLocation({10.6f, 20.2f});
    auto view = makeRef<HostView>();
    view->scale = 2;
    e->installEditorForView(view.get());
    e->installEditorForView(view.get());
    EXPECT_EQ(view->installs, 1);
    KRTextElementView *editor = e->textEditor();
    EXPECT_EQ(editor->superview(), view.get());
    const NSRect at2 = e->drawingRect(2);
    EXPECT_TRUE(NSEqualRects(editor->frame(), NSIntegralRect(at2)));
    EXPECT_TRUE(editor->isEditable());
    e->setLocked(true);
    e->installEditorForView(view.get());
    EXPECT_FALSE(editor->isEditable());
    // The test editor is new on every call and laid out at scale 1.
    Ref<KRTextElementView> a = e->testEditor(), b = e->testEditor();
    EXPECT_NE(a.get(), b.get());
    const NSRect r = e->drawingRect(1);
    const NSRect floored = NSMakeRect(std::floor(r.origin.x), std::floor(r.origin.y), std::floor(r.size.width),
                                      std::floor(r.size.height));
    EXPECT_TRUE(NSEqualRects(a->frame(), floored));
}

// The shortest text of the fill plus the string's next character no longer fits.
bool clipsWith(KRTextElement &e, const std::string &text) {
    KRTextElementView *editor = e.textEditor();
    editor->replaceCharactersInRange(NSMakeRange(0, editor->textStorage()->length()), ns(text.c_str()));
    e.checkForClipping();
    return e.textIsClipped();
}

TEST(TextElementEditing, FillingTakesAsMuchOfTheStringAsFits) {
    const std::string sample = "Lorem ipsum dolor sit amet. ";
    for (bool exact : {true, false}) {
        EditPage page;
        auto e = box(page, 120, 30, "x");
        e->fillElementWithString(ns(sample.c_str()), exact);
        const std::string filled = str(e->textEditor()->string());
        ASSERT_FALSE(filled.empty()) << exact;
        EXPECT_FALSE(e->textIsClipped()) << exact;
        EXPECT_EQ(str(e->rawText()), filled);
        EXPECT_EQ(str(e->rawTextType()), "Text");
        for (size_t i = 0; i < filled.size(); ++i) ASSERT_EQ(filled[i], sample[i % sample.size()]) << exact;
        EXPECT_TRUE(clipsWith(*e, filled + sample[filled.size() % sample.size()])) << exact;
    }
}

// Where clipping is not tested (a page of no size; a locked box that does
// not shrink to fit) nothing would end the fill: the box takes the string
// once, however small it is (it went on to a hundred thousand characters,
// each added one by one to the whole text).
TEST(TextElementEditing, ABoxWhoseClippingIsNotTestedTakesTheStringOnce) {
    const std::string sample = "Lorem ipsum dolor sit amet. ";
    const struct Case {
        const char *what;
        NSSize page;
        bool locked;
    } cases[] = {{"page of no width", {0, 800}, false}, {"page of no height", {600, 0}, false},
                 {"locked, not shrinking", {600, 800}, true}};
    for (const Case &c : cases)
        for (bool exact : {true, false}) {
            EditPage page;
            page.size = c.page;
            auto e = box(page, 40, 10, "x");
            e->setLocked(c.locked);
            ASSERT_FALSE(e->shouldShrinkTextToFit()) << c.what;
            e->fillElementWithString(ns(sample.c_str()), exact);
            EXPECT_EQ(str(e->textEditor()->string()), sample) << c.what << " " << exact;
            EXPECT_EQ(str(e->rawText()), sample) << c.what << " " << exact;
        }
}

TEST(TextElementEditing, EmptyAndSpacesOnlyStringsAreNotFilled) {
    for (const char *s : {"", "   "}) {
        EditPage page;
        auto e = box(page, 120, 30, "Kept");
        e->fillElementWithString(ns(s), true);
        e->fillElementWithString(ns(s), false);
        EXPECT_EQ(str(e->attributedString()->string()), "Kept");
    }
}

struct Bitmap {
    static constexpr int w = 100, h = 60;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(w * h * 4, 0);
    CGContextRef context;
    Bitmap() {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Bitmap() { CGContextRelease(context); }
    // The pixel at a point of user space (y up).
    const uint8_t *at(int x, int y) const { return &pixels[((h - 1 - y) * w + x) * 4]; }
    bool blank() const {
        for (uint8_t v : pixels)
            if (v) return false;
        return true;
    }
};

TEST(TextElementEditing, AnEmptyBoxShowsItsGuideUnlessItsColourIsTransparent) {
    struct Case {
        const char *colour;
        bool drawn;
    } cases[] = {{"0,0,0,1", true}, {"0,0,0,0", false}};
    for (const Case &c : cases) {
        EditPage page;
        auto d = dict({{"Class", ns("KRTextElement")}, {"X", book_test::num(25)}, {"Y", book_test::num(10)},
                       {"Width", book_test::num(50)}, {"Height", book_test::num(20)}, {"Text", ns("")},
                       {"Color", ns(c.colour)}});
        auto e = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
        Bitmap bitmap;
        CGContextSetLineWidth(bitmap.context, 2);
        e->fillPageContext(bitmap.context, nullptr, {10, 10}, 1, 1, false, 1);
        EXPECT_EQ(!bitmap.blank(), c.drawn) << c.colour;
        if (c.drawn) {  // grey 0.608 on the left edge x = 10
            const uint8_t *p = bitmap.at(10, 20);
            EXPECT_NEAR(p[0], 155, 2);
            EXPECT_NEAR(p[1], 155, 2);
            EXPECT_NEAR(p[3], 255, 2);
        }
        Bitmap printed;  // the page renders the text itself at other codes
        e->fillPageContext(printed.context, nullptr, {10, 10}, 1, 1, false, 5);
        EXPECT_TRUE(printed.blank());
    }
}

TEST(TextElementEditing, SelectionFrameIsThreePointsOutAndBlue) {
    EditPage page;
    auto e = box(page, 50, 20, "x");
    Bitmap bitmap;
    e->drawSelectionInContext(bitmap.context, {20, 20}, 1);
    const uint8_t *edge = bitmap.at(17, 30);  // left edge of (17, 17, 56, 26), 3 wide
    EXPECT_NEAR(edge[0], 61, 3);
    EXPECT_NEAR(edge[1], 120, 3);
    EXPECT_NEAR(edge[2], 214, 3);
    EXPECT_EQ(bitmap.at(45, 30)[3], 0);  // inside: nothing
    EXPECT_FALSE(e->drawSelectionBehindElement());
}

TEST(TextElementEditing, OutsideAProjectViewTheSecondaryEditorIsShownMovedByBothOffsets) {
    EditPage page;
    page.total = {5, 0};
    auto e = box(page, 50, 20, "Text");
    auto view = makeRef<HostView>();
    view->scale = 2;
    view->origin = {3, 4};
    Bitmap bitmap;
    e->fillPageContext(bitmap.context, view, {0, 0}, 1, 2, false, 1);
    KRTextElementView *secondary = e->existingSecondaryEditor();
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(secondary->superview(), view.get());
    EXPECT_EQ(view->installs, 1);
    // (0, 0, 100, 40) at scale 2, moved by the view's (3, 4) and the page's (5, 0) x 2.
    EXPECT_TRUE(NSEqualRects(secondary->frame(), NSMakeRect(13, 4, 100, 40)));
    EXPECT_TRUE(secondary->isEditable());
}

TEST(TextElementView, ATurnedEditorKeepsTheCentreOfItsFrame) {
    struct Case {
        CGFloat degrees;
        NSPoint origin;  // by hand: origin - (T(c) - c), c = (50, 25)
    } cases[] = {{0, {0, 0}}, {90, {75, -25}}, {180, {100, 50}}};
    for (const Case &c : cases) {
        auto editor = makeRef<KRTextElementView>(NSMakeRect(0, 0, 100, 50));
        editor->setFrameRotation(c.degrees);
        editor->setFrame(NSMakeRect(0, 0, 100, 50));
        EXPECT_NEAR(editor->frame().origin.x, c.origin.x, 1e-3) << c.degrees;
        EXPECT_NEAR(editor->frame().origin.y, c.origin.y, 1e-3) << c.degrees;
        EXPECT_EQ(editor->frame().size.width, 100);
    }
}

TEST(TextElementView, TakesItsBoxsTypingAttributesAndWeight) {
    EditPage page;
    auto e = box(page, 100, 40, "x", "Body,Helvetica,20,22,Black,Left,Top");
    auto editor = makeRef<KRTextElementView>(NSMakeRect(0, 0, 100, 40));
    editor->setTargetElement(e.get());
    auto font = kr_cast<NSFont>(editor->typingAttributes()->objectForKey(Ref<NSString>(NSFontAttributeName)));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 20);
    EXPECT_EQ(editor->verticalAlignmentWeight(), 0.5f);
    EXPECT_FALSE(editor->drawsBackground());
    EXPECT_FALSE(editor->allowsUndo());
}

TEST(TextElementEditing, KeysInjectedOnTheVirtualScreenReachTheBox) {
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
    NSApplication::sharedApplication();
    {
        EditPage page;
        auto e = box(page, 160, 20, "");
        auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 300, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        KRTextElementView *editor = e->textEditor();
        editor->setFrame(NSMakeRect(10, 10, 160, 20));
        window->contentView()->addSubview(editor);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(window->makeFirstResponder(editor));
        auto *screen = KRVirtualScreen::current();
        screen->type("Hello");
        KRVirtualScreen::drain();
        EXPECT_EQ(str(e->attributedString()->string()), "Hello");
        EXPECT_FALSE(e->textIsClipped());
        screen->type(" and a great deal more text than the box holds");
        KRVirtualScreen::drain();
        EXPECT_TRUE(e->textIsClipped());
        window->orderOut(nullptr);
    }
    NSApplication::resetSharedApplication();
}

}  // namespace
