// Word completion and digits-only formatters, the example field, the rating
// field and the vertically centred cell.
#include "ui/controls/TextEntryHelpers.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include "tests/fixtures/PangoMeasure.h"

#include <gtest/gtest.h>

namespace {
class TextEntryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
        NSApplication::sharedApplication();
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        window = nullptr;
        NSApplication::resetSharedApplication();
    }
    Ref<NSWindow> window;
};

struct Edit {
    const char *original;
    NSRange originalSelection;
    const char *partial;
    NSRange proposed;
};

Ref<AutoCompleteFormatter> formatterWith(std::initializer_list<const char *> words) {
    auto f = makeRef<AutoCompleteFormatter>();
    auto list = NSMutableArray::array();
    for (const char *w : words) list->addObject(NSSTR(w));
    f->setWordList(list);
    return f;
}
}  // namespace

TEST(AutoCompleteFormatterTest, CompletesWithTheFirstLongerEntryInListOrder) {
    auto f = formatterWith({"Favorite", "Family", "Kids"});
    struct Case { Edit edit; bool accepted; const char *result; NSRange selection; } cases[] = {
        {{"f", {1, 0}, "fa", {2, 0}}, false, "favorite", {2, 6}},   // the a is the entry's own a
        {{"", {0, 0}, "k", {1, 0}}, false, "Kids", {1, 3}},
        {{"fx", {1, 0}, "fax", {2, 0}}, true, "fax", {2, 0}},     // typed in front of a letter
        {{"my f", {4, 0}, "my fa", {5, 0}}, false, "my favorite", {5, 6}},  // the word after the space
        {{"kid", {3, 0}, "kids", {4, 0}}, true, "kids", {4, 0}},  // as long as the entry: no completion
        {{"x", {1, 0}, "x ", {2, 0}}, true, "x ", {2, 0}},        // an empty word
        {{"f", {1, 0}, "fq", {2, 0}}, true, "fq", {2, 0}},        // no entry starts so
        {{"f", {7, 0}, "fa", {2, 0}}, true, "fa", {2, 0}},        // a selection past the original
    };
    for (const auto &c : cases) {
        Ref<NSString> partial = NSSTR(c.edit.partial);
        NSRange proposed = c.edit.proposed;
        bool ok = f->isPartialStringValid(&partial, &proposed, NSSTR(c.edit.original), c.edit.originalSelection, nullptr);
        EXPECT_EQ(ok, c.accepted) << c.edit.partial;
        EXPECT_EQ(std::string(partial->UTF8String()), c.result) << c.edit.partial;
        EXPECT_EQ(proposed.location, c.selection.location) << c.edit.partial;
        EXPECT_EQ(proposed.length, c.selection.length) << c.edit.partial;
    }
}

TEST(AutoCompleteFormatterTest, SampleListIsSortedIgnoringCase) {
    auto f = makeRef<AutoCompleteFormatter>();
    f->useSampleWordList();
    ASSERT_EQ(f->wordList()->count(), 43u);
    for (NSUInteger i = 1; i < f->wordList()->count(); ++i) {
        auto a = kr_cast<NSString>(f->wordList()->objectAtIndex(i - 1));
        auto b = kr_cast<NSString>(f->wordList()->objectAtIndex(i));
        EXPECT_NE(a->caseInsensitiveCompare(b), NSOrderedDescending);
    }
    id value;
    EXPECT_TRUE(f->getObjectValue(&value, "any"_ns, nullptr));
    EXPECT_TRUE(value->isEqual("any"_ns));
}

using CompletionFieldTest = TextEntryFixture;

TEST_F(CompletionFieldTest, TypingIntoAFieldOffersTheCompletionSelected) {
    auto field = makeRef<NSTextField>(NSMakeRect(10, 10, 200, 22));
    field->cell()->setFormatter(formatterWith({"Favorite", "Family"}));
    window->contentView()->addSubview(field);
    auto *screen = KRVirtualScreen::current();
    screen->clickView(field.get());
    screen->type("fa");
    KRVirtualScreen::drain();
    EXPECT_EQ(std::string(field->displayedString()->UTF8String()), "Favorite");
    EXPECT_EQ(field->selectedRange().location, 2u);
    EXPECT_EQ(field->selectedRange().length, 6u);
}

TEST(IntegerOnlyFormatterTest, DigitsAndDeletionsPassLettersAreRefused) {
    auto f = makeRef<IntegerOnlyFormatter>();
    struct Case { Edit edit; bool accepted; } cases[] = {
        {{"12", {2, 0}, "123", {3, 0}}, true},
        {{"123", {2, 1}, "12", {2, 0}}, true},     // deleting
        {{"12", {2, 0}, "12a3", {4, 0}}, false},   // a paste with a letter
        {{"", {0, 0}, "-", {1, 0}}, false},
        {{"5", {0, 0}, "995", {2, 0}}, true},
        {{"5", {9, 0}, "5x", {12, 0}}, true},      // positions past the text read nothing
    };
    for (const auto &c : cases) {
        Ref<NSString> partial = NSSTR(c.edit.partial), error;
        NSRange proposed = c.edit.proposed;
        bool ok = f->isPartialStringValid(&partial, &proposed, NSSTR(c.edit.original), c.edit.originalSelection, &error);
        EXPECT_EQ(ok, c.accepted) << c.edit.partial;
        if (!ok) {
            EXPECT_EQ(std::string(error->UTF8String()), "Input is not an integer.");
        }
    }
    struct Short { const char *text; bool accepted; } shorts[] = {{"", true}, {"12", true}, {"1a", false}, {"a1", true}};
    for (const auto &c : shorts) {
        Ref<NSString> replacement = "keep"_ns, error;
        EXPECT_EQ(f->isPartialStringValid(NSSTR(c.text), &replacement, &error), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(replacement, nullptr);
            EXPECT_EQ(std::string(error->UTF8String()), "Input is not an integer.");
        }
    }
}

using RankingFieldTest = TextEntryFixture;

TEST_F(RankingFieldTest, ClickPositionSetsTheRating) {
    auto field = makeRef<RankingTextField>(NSMakeRect(0, 50, 200, 20));
    window->contentView()->addSubview(field);
    // Share of the width -> rating (0..5): by the rule trunc((f + 0.2) / 0.2).
    struct Case { double share; int rating; } cases[] = {
        {0.03, 0}, {0.05, 1}, {0.19, 1}, {0.2, 2}, {0.5, 3}, {0.79, 4}, {0.8, 5}, {1.0, 5},
    };
    auto *screen = KRVirtualScreen::current();
    for (const auto &c : cases) {
        NSPoint base = field->convertPointToView(NSMakePoint(c.share * 200, 10), nullptr);
        screen->click(window->convertBaseToScreen(base));
        KRVirtualScreen::drain();
        EXPECT_EQ(field->rankingValue(), c.rating) << c.share;
        EXPECT_EQ(field->stringValue()->length(), 5u);
    }
    field->setEnabled(false);
    screen->click(window->convertBaseToScreen(field->convertPointToView(NSMakePoint(20, 10), nullptr)));
    KRVirtualScreen::drain();
    EXPECT_EQ(field->rankingValue(), 5) << "a disabled field keeps its rating";
}

TEST(RankingTextFieldTest, ZeroWidthGivesTheLowestRating) {
    auto field = makeRef<RankingTextField>(NSMakeRect(0, 0, 0, 20));
    EXPECT_EQ(field->_mouseLocToRanking(NSMakePoint(10, 5), 0), 0);
    EXPECT_EQ(field->_mouseLocToRanking(NSMakePoint(0, 5), 0), 0);
    EXPECT_EQ(field->_mouseLocToRanking(NSMakePoint(1e30, 5), 1), 5);
    EXPECT_EQ(field->_mouseLocToRanking(NSMakePoint(-1e30, 5), 1), 0);
}

TEST(RankingTextFieldTest, RangesOutsideZeroToFiveAreRepaired) {
    struct Case { int lo, hi, value, shown; } cases[] = {
        {4, 2, 5, 5}, {-3, 9, 5, 5}, {1, 3, 5, 3}, {2, 4, 0, 2},
    };
    for (const auto &c : cases) {
        auto field = makeRef<RankingTextField>(NSMakeRect(0, 0, 100, 20));
        field->setRankingValue(c.value);
        field->setMinimum(c.lo, c.hi);
        EXPECT_EQ(field->rankingValue(), c.shown) << c.lo << ".." << c.hi;
    }
    auto field = makeRef<RankingTextField>(NSMakeRect(0, 0, 100, 20));
    field->setRankingValue(2);
    const std::u16string &text = field->stringValue()->utf16();
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[0], text[1]);
    EXPECT_NE(text[1], text[2]) << "two stars, then three bullets";
    EXPECT_EQ(text[2], text[4]);
}

using ExampleFieldTest = TextEntryFixture;

TEST_F(ExampleFieldTest, EmptyFieldShowsTheGreyExampleAndAnswersEmpty) {
    auto field = makeRef<ExampleTextField>(NSMakeRect(10, 10, 200, 22));
    field->NSTextField::setStringValue("Search"_ns);  // as the window layout typed it
    window->contentView()->addSubview(field);
    field->awakeFromNib();
    EXPECT_EQ(field->exampleString()->UTF8String(), std::string("Search"));
    field->setStringValue(nullptr);
    EXPECT_TRUE(field->textColor()->isEqual(NSColor::grayColor()));
    EXPECT_EQ(field->stringValue()->length(), 0u);
    EXPECT_EQ(field->displayedString()->UTF8String(), std::string("Search"));

    // Clicking in removes the example; ending the edit empty brings it back.
    auto *screen = KRVirtualScreen::current();
    screen->clickView(field.get());
    EXPECT_EQ(field->displayedString()->length(), 0u);
    auto other = makeRef<NSTextField>(NSMakeRect(10, 50, 200, 22));
    window->contentView()->addSubview(other);
    screen->clickView(other.get());
    EXPECT_EQ(field->stringValue()->length(), 0u);
    EXPECT_TRUE(field->textColor()->isEqual(NSColor::grayColor()));

    field->setStringValue("beach"_ns);
    EXPECT_EQ(field->stringValue()->UTF8String(), std::string("beach"));
    EXPECT_TRUE(field->textColor()->isEqual(NSColor::blackColor()));
    field->setStringValue(""_ns);
    field->setEnabled(false);
    EXPECT_EQ(field->displayedString()->length(), 0u) << "no example on a disabled field";
}

TEST(VAlignedTextFieldCellTest, TakesOverTheFieldAndTruncatesAtTheTail) {
    auto field = makeRef<NSTextField>(NSMakeRect(0, 0, 100, 40));
    field->setStringValue("centred"_ns);
    field->setTextColor(NSColor::redColor());
    auto cell = VAlignedTextFieldCell::initWithTextField(field.get());
    EXPECT_EQ(field->cell(), cell.get());
    EXPECT_EQ(field->stringValue()->UTF8String(), std::string("centred"));
    auto text = cell->attributedStringValue();
    auto style = kr_cast<NSParagraphStyle>(text->attributeAtIndex(NSParagraphStyleAttributeName, 0, nullptr));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->lineBreakMode(), NSLineBreakByTruncatingTail);
    EXPECT_EQ(cell->_alternateTextColor(), nullptr);
    cell->setEnabled(false);
    EXPECT_TRUE(cell->_alternateTextColor());
    __setControlView(cell.get(), makeRef<NSView>().get());
    EXPECT_EQ(cell->controlView(), nullptr);
    __setControlView(cell.get(), field.get());
    EXPECT_EQ(cell->controlView(), field.get());
}

// The text view placing its text: offsets from pango's line height and ink
// measured here, in the default text font (DejaVu Sans 12) of a 200x100 view.
namespace {
struct AlignCase {
    int alignment;
    bool realMetrics;
    const char *text;
    CGFloat expectedDelta;
};
}  // namespace

TEST_F(TextEntryFixture, VAlignTextViewMovesItsTextByTheMeasuredDelta) {
    CGFloat line = krtest::pangoTextSize("X").height;
    NSRect ink = NSIntegralRect(krtest::pangoTextRects("X").ink);
    const AlignCase cases[] = {
        {0, false, "X", 0},
        {1, false, "X", 50 - line / 2},
        {2, false, "X", 100 - (line + 1)},
        {1, true, "X", 50 - (ink.origin.y + ink.size.height / 2)},
        {2, true, "X", 100 - NSMaxY(ink)},
        {1, true, "", 50},
        {1, false, "X\nX", 50 - line},
        {7, false, "X", 0},
    };
    for (const AlignCase &c : cases) {
        auto view = makeRef<VAlignTextView>(NSMakeRect(0, 0, 200, 100));
        window->contentView()->addSubview(view);
        view->setVAlignment(c.alignment);
        view->setUseRealMetrics(c.realMetrics);
        view->setString(NSString::stringWithUTF8String(c.text));
        NSPoint origin = view->textContainerOrigin();
        EXPECT_NEAR(view->lastDelta(), c.expectedDelta, 0.01) << c.alignment << " " << c.realMetrics << " " << c.text;
        EXPECT_NEAR(origin.y, c.expectedDelta, 0.01);
        // The first line's caret starts at the moved origin.
        EXPECT_NEAR(view->firstRectForCharacterIndex(0).origin.y, c.expectedDelta, 0.01);
        view->removeFromSuperview();
    }
}

TEST_F(TextEntryFixture, VAlignTextViewNudgesHonoursFlippingAndRecomputesAfterChanges) {
    auto view = makeRef<VAlignTextView>(NSMakeRect(0, 0, 200, 100));
    window->contentView()->addSubview(view);
    view->setString("X"_ns);
    view->setNudgeY(3);
    EXPECT_NEAR(view->textContainerOrigin().y, 3, 0.01) << "top, nudged";
    CGFloat line = krtest::pangoTextSize("X").height;
    view->setVAlignment(1);
    view->setHonorFlipped(true);
    EXPECT_NEAR(view->textContainerOrigin().y, -(50 - line / 2) + 3, 0.01) << "the view is flipped";
    view->setHonorFlipped(false);
    view->setNudgeY(0);
    // A typed line break is a text change: the used rect is measured again.
    window->makeFirstResponder(view.get());
    view->insertText("\nX"_ns);
    EXPECT_NEAR(view->textContainerOrigin().y, 50 - line, 0.01);
    // The metrics setting alone leaves the cached rect until the text changes.
    view->setUseRealMetrics(true);
    EXPECT_NEAR(view->textContainerOrigin().y, 50 - line, 0.01);
}

TEST_F(TextEntryFixture, VAlignTextViewKeepsItsIntegralBoundsThroughFrameChanges) {
    auto view = makeRef<VAlignTextView>(NSMakeRect(10.4f, 20.6f, 100.2f, 50.5f));
    EXPECT_EQ(view->frame(), NSMakeRect(10, 20, 101, 52));
    EXPECT_EQ(view->bounds(), NSMakeRect(10, 20, 101, 52));
    view->setFrame(NSMakeRect(0, 0, 300.5f, 80));
    EXPECT_EQ(view->frame(), NSMakeRect(0, 0, 301, 80));
    EXPECT_EQ(view->bounds(), NSMakeRect(10, 20, 101, 52)) << "the bounds are kept";
    EXPECT_TRUE(view->textContainer()->widthTracksTextView()) << "width tracking is put back";
    // With the bounds kept, alignment uses their height.
    view->setVAlignment(2);
    view->setString("X"_ns);
    view->textContainerOrigin();
    EXPECT_NEAR(view->lastDelta(), 52 - (krtest::pangoTextSize("X").height + 1), 0.01);
}
