// HUD text fields: the search strip's caps and stretched middle, the cancel
// button's place, the cells' field-editor set-up and the white caret and
// dark selection it draws, the caret of a click into an empty search field,
// the beveled field's three pieces and the cell made from a plain one.
#include "ui/hud/widgets/HUDFields.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSNumberFormatter.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/hud/windows/HUDWindow.h"

#include <algorithm>

using namespace hudtest;

namespace {

class HUDFieldsTestTarget : public NSObject {
    KR_DECLARE_CLASS(HUDFieldsTestTarget, NSObject)
public:
    HUDFieldsTestTarget() = default;
    void fire(const id &) {}
};
KR_DEFINE_CLASS(HUDFieldsTestTarget, NSObject)
KR_METHODS(HUDFieldsTestTarget) { cls.addMethod("fire:", &HUDFieldsTestTarget::fire); }

// Strip columns 0–9 and 15–24 one colour each (red = 10 × column), the middle
// columns 10–14 one colour (red 200).
uint32_t stripColumn(int i) { return i >= 10 && i < 15 ? argb(255, 200, 0, 0) : argb(255, 10 * i, 1, 1); }

class HUDFieldsTest : public ScreenTest {
protected:
    // The fields load their art once for the process: it is made before any.
    static void SetUpTestSuite() {
        std::vector<uint32_t> words;
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 25; ++col) words.push_back(stripColumn(col));
        makeArt("HUD2-SearchField", 25, 25, words);
        makeSolidArt("HUD2-Search-MagnifyGlass", 8, 8, argb(255, 0, 250, 0));
        makeSolidArt("HUD2-Search-Cancel", 12, 12, argb(255, 0, 0, 250));
        makeSolidArt("hud_TextFieldLeft", 4, 20, argb(255, 11, 0, 0));
        makeSolidArt("hud_TextFieldMiddle", 2, 18, argb(255, 22, 0, 0));
        makeSolidArt("hud_TextFieldRight", 5, 22, argb(255, 33, 0, 0));
    }
    // A window holding the field at (20, 20).
    Ref<NSWindow> windowWith(NSView *field) {
        auto w = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 80), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        w->contentView()->addSubview(field);
        w->makeKeyAndOrderFront(nullptr);
        return w;
    }
};

}  // namespace

TEST_F(HUDFieldsTest, SearchStripKeepsTenPointCapsAtAnyWidth) {
    struct Case {
        int width;
        std::vector<int> reds;  // red at each x, row 3 (below the magnifier)
    } cases[] = {
        {20, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240}},
        {25, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 200, 200, 200, 200,
              150, 160, 170, 180, 190, 200, 210, 220, 230, 240}},
        {32, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200,
              150, 160, 170, 180, 190, 200, 210, 220, 230, 240}},
    };
    for (const Case &c : cases) {
        auto field = makeRef<HUDSearchField>(NSMakeRect(0, 0, c.width, 30));
        Canvas canvas(c.width, 30);
        field->drawRect(field->bounds());
        std::vector<int> reds;
        for (int x = 0; x < c.width; ++x) reds.push_back(canvas.red(x, 3));
        EXPECT_EQ(reds, c.reds) << "width " << c.width;
        // The strip is 25 points tall whatever the view's height.
        EXPECT_EQ(canvas.alpha(0, 24), 255);
        EXPECT_EQ(canvas.alpha(0, 25), 0);
    }
}

TEST_F(HUDFieldsTest, CancelButtonSitsSixteenPointsInFromTheRightWhateverRectIsPassed) {
    auto field = makeRef<HUDSearchField>(NSMakeRect(0, 0, 100, 25));
    HUDSearchFieldCell *cell = field->hudCell();
    for (NSRect passed : {field->bounds(), NSMakeRect(7, 9, 300, 1), NSZeroRect})
        EXPECT_TRUE(sameRect(cell->cancelButtonRectForBounds(passed), NSMakeRect(84, 3, 12, 12)));
}

TEST_F(HUDFieldsTest, SearchFieldShowsWhiteTenPointTextAndTheHUDButtonPictures) {
    auto field = makeRef<HUDSearchField>(NSMakeRect(0, 0, 120, 25));
    HUDSearchFieldCell *cell = field->hudCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->textColor()->isEqual(NSColor::whiteColor()));
    EXPECT_EQ(cell->font()->pointSize(), 10);
    EXPECT_TRUE(cell->searchButtonCell()->image()->name()->isEqualToString("HUD2-Search-MagnifyGlass"_ns));
    EXPECT_TRUE(cell->cancelButtonCell()->image()->name()->isEqualToString("HUD2-Search-Cancel"_ns));
    EXPECT_EQ(cell->searchButtonCell()->alternateImage(), nullptr);
    EXPECT_EQ(cell->cancelButtonCell()->alternateImage(), nullptr);

    // The cancel picture shows only while there is text, in its 12 × 12 rect.
    Canvas empty(120, 25);
    field->drawRect(field->bounds());
    EXPECT_NE(empty.at(110, 9), argb(255, 0, 0, 250));
    field->setStringValue("x"_ns);
    Canvas filled(120, 25);
    field->drawRect(field->bounds());
    EXPECT_EQ(filled.at(104, 3), argb(255, 0, 0, 250));
    EXPECT_EQ(filled.at(115, 14), argb(255, 0, 0, 250));
    EXPECT_NE(filled.at(103, 3), argb(255, 0, 0, 250));
}

TEST_F(HUDFieldsTest, FieldEditorsAreSetUpForWhiteTextOnTheDarkArt) {
    auto search = makeRef<HUDSearchFieldCell>();
    search->setFont(NSFont::systemFontOfSize(10));
    auto beveled = makeRef<HUDBeveledTextFieldCell>();
    beveled->setFont(NSFont::systemFontOfSize(11));
    struct Case {
        NSTextFieldCell *cell;
        CGFloat size, padding, insetDown;
    } cases[] = {{search.get(), 10, 0, 0}, {beveled.get(), 11, 2, 2}};
    for (const Case &c : cases) {
        KRFieldEditorAttributes editor;
        KRFieldEditorAttributes &answered = c.cell->setUpFieldEditorAttributes(editor);
        EXPECT_EQ(&answered, &editor);
        EXPECT_TRUE(editor.insertionPointColor->isEqual(NSColor::whiteColor()));
        EXPECT_EQ(editor.font->pointSize(), c.size);
        EXPECT_FALSE(editor.drawsBackground);
        EXPECT_EQ(editor.lineFragmentPadding, c.padding);
        EXPECT_EQ(editor.textContainerInset.width, 0);
        EXPECT_EQ(editor.textContainerInset.height, c.insetDown);
    }
    KRFieldEditorAttributes editor;
    beveled->setUpFieldEditorAttributes(editor);
    EXPECT_TRUE(editor.selectedTextBackgroundColor->isEqual(NSColor::colorWithCalibratedWhite(0.12, 1.0)));
}

TEST_F(HUDFieldsTest, EditedBeveledFieldShowsItsSelectionOnNearBlack) {
    auto field = makeRef<HUDBeveledTextField>(NSMakeRect(20, 20, 120, 22));
    field->adoptCell(nullptr);
    field->setEditable(true);
    field->setStringValue("        "_ns);  // spaces: no glyph over the selection
    Ref<NSWindow> w = windowWith(field.get());
    field->selectText(nullptr);
    w->display();
    // white 0.12 = 30.6/255, in the middle of the selected line.
    Pixel p = screenPixel(100 + 20 + 12, 100 + 20 + 11);
    EXPECT_NEAR(p.r, 31, 1);
    EXPECT_NEAR(p.g, 31, 1);
    EXPECT_NEAR(p.b, 31, 1);
    w->close();
}

TEST_F(HUDFieldsTest, EditedSearchFieldDrawsAWhiteCaret) {
    auto field = makeRef<HUDSearchField>(NSMakeRect(20, 20, 120, 25));
    Ref<NSWindow> w = windowWith(field.get());
    w->setBackgroundColor(NSColor::blackColor());
    field->selectText(nullptr);
    w->display();
    const NSRect text = field->hudCell()->searchTextRectForBounds(field->bounds());
    bool white = false;
    for (int dx = 0; dx < 8 && !white; ++dx) {
        Pixel p = screenPixel(120 + int(text.origin.x) + dx, 120 + 12);
        white = p.r == 255 && p.g == 255 && p.b == 255;
    }
    EXPECT_TRUE(white);
    w->close();
}

TEST_F(HUDFieldsTest, ClickIntoAnEmptySearchFieldLeavesItEmptyAndEditing) {
    auto field = makeRef<HUDSearchField>(NSMakeRect(20, 20, 120, 25));
    field->setEditable(true);
    Ref<NSWindow> w = windowWith(field.get());
    screen()->clickView(field.get());
    KRVirtualScreen::drain();
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->displayedString()->length(), 0u);
    EXPECT_EQ(field->stringValue()->length(), 0u);
    EXPECT_EQ(field->selectedRange().location, 0u);
    EXPECT_EQ(field->selectedRange().length, 0u);
    w->close();
}

TEST_F(HUDFieldsTest, BeveledFieldPiecesKeepTheirOwnHeights) {
    auto field = makeRef<HUDBeveledTextField>(NSMakeRect(0, 0, 50, 24));
    Canvas canvas(50, 24);
    field->drawRect(field->bounds());
    struct Case {
        int x, red, height;
    } cases[] = {{0, 11, 20}, {3, 11, 20}, {4, 22, 18}, {25, 22, 18}, {44, 22, 18}, {45, 33, 22}, {49, 33, 22}};
    for (const Case &c : cases) {
        EXPECT_EQ(canvas.red(c.x, 0), c.red) << "x " << c.x;
        EXPECT_EQ(canvas.alpha(c.x, c.height - 1), 255) << "x " << c.x;
        EXPECT_EQ(canvas.alpha(c.x, c.height), 0) << "x " << c.x;
    }
}

TEST_F(HUDFieldsTest, BeveledFieldMadeFromAPlainCellKeepsOnlyAlignmentEditabilityAndFormatter) {
    auto target = makeRef<HUDFieldsTestTarget>();
    auto formatter = makeRef<NSNumberFormatter>();
    auto plain = makeRef<NSTextFieldCell>("archived text"_ns);
    plain->setAlignment(NSRightTextAlignment);
    plain->setEditable(true);
    plain->setFormatter(formatter);
    plain->setPlaceholderString("placeholder"_ns);
    plain->setTarget(target.get());
    plain->setAction(SEL("fire:"));
    plain->setFont(NSFont::boldSystemFontOfSize(15));

    auto field = makeRef<HUDBeveledTextField>(NSMakeRect(0, 0, 80, 22));
    field->adoptCell(plain.get());
    auto *cell = kr_cast<HUDBeveledTextFieldCell>(field->cell());
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(static_cast<NSCell *>(cell), static_cast<NSCell *>(plain.get()));
    EXPECT_EQ(cell->alignment(), NSRightTextAlignment);
    EXPECT_TRUE(cell->isEditable());
    EXPECT_EQ(cell->formatter(), formatter.get());
    EXPECT_TRUE(cell->textColor()->isEqual(NSColor::whiteColor()));
    EXPECT_EQ(cell->font()->pointSize(), 11);
    EXPECT_TRUE(cell->font()->fontName()->isEqualToString(makeRef<HUDBeveledTextFieldCell>()->font()->fontName()));
    EXPECT_EQ(cell->stringValue()->length(), 0u);
    EXPECT_EQ(cell->placeholderString(), nullptr);
    EXPECT_EQ(cell->target(), nullptr);
    EXPECT_FALSE(cell->action());

    // A plain archive with nothing to keep still gives the white 11-point cell.
    auto bare = makeRef<HUDBeveledTextField>(NSMakeRect(0, 0, 80, 22));
    bare->adoptCell(nullptr);
    EXPECT_FALSE(bare->cell()->isEditable());
    EXPECT_EQ(bare->font()->pointSize(), 11);
}

namespace {

void setTranslucentHUD(bool on) { NSUserDefaults::standardUserDefaults()->setBool(on, "TransparentHUD"_ns); }

}  // namespace

// The HUD text view over a translucent panel on white: around the glyphs the
// panel's body (0.85 x 32 + 0.15 x 255 = 65) shows through, the glyphs are
// white; typed keys come out white and go back in one undo step.
TEST_F(HUDFieldsTest, TheTextViewShowsThePanelAroundItsWhiteText) {
    setTranslucentHUD(true);
    Ref<NSWindow> backdrop = whiteBackdrop();
    Ref<HUDWindow> hud = HUDWindow::HUDWindowWithContentRect(NSMakeRect(100, 100, 200, 150), "Text"_ns, nullptr,
                                                              false, true);
    auto text = makeRef<HUDTextView>(NSMakeRect(20, 20, 160, 40));
    EXPECT_FALSE(text->isOpaque());
    EXPECT_TRUE(text->acceptsFirstResponder());
    EXPECT_TRUE(text->isEditable());
    EXPECT_TRUE(text->isFieldEditor());
    EXPECT_EQ(text->font()->pointSize(), 12);
    hud->contentView()->addSubview(text.get());
    text->setString("HHHH"_ns);
    hud->instantOnIfNecessary();
    hud->makeKeyAndOrderFront(nullptr);
    hud->display();

    // The text view's right end (no glyphs there): the panel's body.
    EXPECT_NEAR(screenPixel(100 + 170, 100 + 30).r, 65, 1);
    EXPECT_NEAR(screenPixel(100 + 170, 100 + 50).g, 65, 1);
    // The glyphs at the view's left: some pixels white, none darker than the body.
    int brightest = 0, darkest = 255;
    for (int x = 100 + 20; x < 100 + 60; ++x)
        for (int y = 100 + 20; y < 100 + 60; ++y) {
            Pixel p = screenPixel(x, y);
            brightest = std::max(brightest, p.r);
            darkest = std::min(darkest, p.r);
        }
    EXPECT_GE(brightest, 200);  // white stems, edges smoothed
    EXPECT_GE(darkest, 64);

    hud->makeFirstResponder(text.get());
    text->setString(""_ns);
    for (const char *key : {"a", "b"})
        text->keyDown(NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, hud->windowNumber(), nullptr,
                                                NSString::stringWithUTF8String(key), NSString::stringWithUTF8String(key),
                                                false, 0)
                          .get());
    EXPECT_EQ(text->string()->UTF8String(), "ab");
    Ref<NSColor> color = text->textColor();
    EXPECT_EQ(color->redComponent(), 1.0);
    EXPECT_EQ(color->greenComponent(), 1.0);
    EXPECT_EQ(color->blueComponent(), 1.0);
    NSUndoManager *undo = text->undoManager();
    ASSERT_TRUE(undo);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(text->string()->UTF8String(), "");
    EXPECT_FALSE(undo->canUndo());
    setTranslucentHUD(false);
}
