// The events grid's text styles as the drawing table gives them (font,
// size, alignment, grey and opacity), the title line's height measured by
// the centre style's setter, and the place text of a cell.
#include "EventGridTestSupport.h"

#include "platform/AppKit/NSTextField.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>
#include <string>

using namespace evgrid;

namespace {

class EventGridTextStylesTest : public EventGridTest {};

struct StyleCase {
    const char *what;
    Ref<NSDictionary> (KREventView::*style)() const;
    const char *font;
    CGFloat size;
    NSTextAlignment alignment;
    CGFloat white, alpha;
};

CGFloat qyHeight(const char *font, CGFloat size) {
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        NSFont::fontWithName(NSString::stringWithUTF8String(font), size), NSFontAttributeName);
    return KRStringSizeWithAttributes("Qy"_ns, attributes).height;
}

}  // namespace

TEST_F(EventGridTextStylesTest, TheFourSettableStylesAreTheTables) {
    const StyleCase cases[] = {
        {"centre", &KREventView::centerTextAttributes, "Helvetica Neue Bold", 13, NSCenterTextAlignment, 1.0, 1.0},
        {"untitled", &KREventView::untitledCenterTextAttributes, "Helvetica Neue Bold", 13, NSCenterTextAlignment,
         1.0, 0.3},
        {"left", &KREventView::leftTextAttributes, "Helvetica Neue Bold", 13, NSLeftTextAlignment, 0.9, 1.0},
        {"right", &KREventView::rightTextAttributes, "Lucida Grande", 11, NSRightTextAlignment, 0.9, 1.0},
    };
    for (const StyleCase &c : cases) {
        Ref<NSDictionary> style = (grid.get()->*c.style)();
        ASSERT_TRUE(style) << c.what;
        auto *font = kr_cast<NSFont>(style->objectForKey(NSFontAttributeName).get());
        ASSERT_TRUE(font) << c.what;
        EXPECT_EQ(font->fontName()->UTF8String(), c.font) << c.what;
        EXPECT_EQ(font->pointSize(), c.size) << c.what;
        auto *paragraph = kr_cast<NSParagraphStyle>(style->objectForKey(NSParagraphStyleAttributeName).get());
        ASSERT_TRUE(paragraph) << c.what;
        EXPECT_EQ(paragraph->alignment(), c.alignment) << c.what;
        auto *colour = kr_cast<NSColor>(style->objectForKey(NSForegroundColorAttributeName).get());
        ASSERT_TRUE(colour) << c.what;
        EXPECT_NEAR(colour->whiteComponent(), c.white, 1e-6) << c.what;
        EXPECT_NEAR(colour->alphaComponent(), c.alpha, 1e-6) << c.what;
    }
}

TEST_F(EventGridTextStylesTest, TheHeightsAreOfQyInTheirStylesThePlacesThreeMore) {
    EXPECT_FLOAT_EQ(grid->centerTextAttributesHeight(), float(qyHeight("Helvetica Neue Bold", 13)));
    EXPECT_FLOAT_EQ(grid->untitledCenterTextAttributesHeight(), float(qyHeight("Helvetica Neue Bold", 13)));
    EXPECT_FLOAT_EQ(grid->dateTextAttributesHeight(), float(qyHeight("Helvetica Neue Bold", 10)));
    EXPECT_FLOAT_EQ(grid->locationTextAttributesHeight(), float(qyHeight("Helvetica Neue Bold", 11) + 3));
}

TEST_F(EventGridTextStylesTest, ANewCentreStyleMovesTheTitleLine) {
    events(7);
    const NSRect tile = grid->_photoRectFromCellRect(grid->cellRectForIndex(5));  // (236, 208, 128, 128)
    auto big = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica Neue Bold"_ns, 26),
                                                          NSFontAttributeName);
    grid->setCenterTextAttributes(big);
    const CGFloat h = qyHeight("Helvetica Neue Bold", 26);
    EXPECT_FLOAT_EQ(grid->centerTextAttributesHeight(), float(h));
    // The title line: (p.x, p.y + p.h + H - 12, p.w, H).
    expectRect(grid->placardRectForPhotoRect(tile), NSMakeRect(236, 208 + 128 + float(h) - 12, 128, float(h)),
               "title line");
    EXPECT_EQ(grid->centerTextAttributes(), big);
}

TEST_F(EventGridTextStylesTest, ACellWithoutAPlaceIsUnnamedAndAnUnknownCellHasNone) {
    events(2);
    bool unnamed = false;
    Ref<NSString> hovered = grid->locationForDay(grid->cellAtIndex(0), true, &unnamed);
    ASSERT_TRUE(hovered);
    EXPECT_EQ(hovered->UTF8String(), "Unnamed Location");
    EXPECT_TRUE(unnamed);
    unnamed = false;
    Ref<NSString> plain = grid->locationForDay(grid->cellAtIndex(1), false, &unnamed);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->length(), 0u);
    EXPECT_TRUE(unnamed);
    EXPECT_FALSE(grid->locationForDay(nullptr, true, &unnamed));
    DayRange lost;
    lost.key = 999;
    EXPECT_FALSE(grid->locationForDay(&lost, true, nullptr)) << "no event of that key";
}

// The count bar's rect is made from the size of "ShowEventPhotos" in the
// style it shows under the pointer (Lucida Grande 11): under tile 5, with
// w that width, from x = 236 + (128 - w) / 2 - 15 to 364 - (128 - w) / 2 + 15,
// 20 high and 3 above the tile's bottom at 336, each raised to a whole number.
TEST_F(EventGridTextStylesTest, TheCountBarIsAsWideAsItsTextUnderThePointerAnd30More) {
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Lucida Grande"_ns, 11),
                                                                 NSFontAttributeName);
    const CGFloat w = KRStringSizeWithAttributes("Show Photos"_ns, attributes).width;
    const CGFloat x0 = 236 + (128 - w) / 2 - 15, x1 = 364 - (128 - w) / 2 + 15;
    expectRect(grid->detailRectForPhotoRect(NSMakeRect(236, 208, 128, 128)),
               NSMakeRect(std::ceil(x0), 313, std::ceil(x1 - x0), 20), "count bar");
}

// The title editor covers the title line and writes in the title's font
// two and a half points smaller, whatever the centre style is.
TEST_F(EventGridTextStylesTest, TheTitleEditorStandsOnTheTitleLineInTheTitleFontLessTwoAndAHalf) {
    events(7);
    struct Case {
        CGFloat size;
    } cases[] = {{13}, {26}};
    for (const Case &c : cases) {
        grid->setCenterTextAttributes(NSDictionary::dictionaryWithObjectsAndKeys(
            NSFont::fontWithName("Helvetica Neue Bold"_ns, c.size), NSFontAttributeName));
        grid->updateInlineCaptionEditor(5, 1);
        NSTextField *editor = grid->inlineEditor();
        ASSERT_TRUE(editor) << c.size;
        const CGFloat h = qyHeight("Helvetica Neue Bold", c.size);
        // Tile 5 is (236, 208, 128, 128).
        expectRect(editor->frame(), NSMakeRect(236, 208 + 128 + float(h) - 12, 128, float(h)), "editor");
        ASSERT_TRUE(editor->font()) << c.size;
        EXPECT_EQ(std::string(editor->font()->fontName()->UTF8String()), "Helvetica Neue Bold") << c.size;
        EXPECT_EQ(editor->font()->pointSize(), c.size - 2.5);
        grid->updateInlineCaptionEditor(-1, 1);
    }
}
