// Stretchable-art buttons: the final cell made from a plain one, art split at
// the image's middle, the alternate art while pressed or on, and the art's
// height kept or scaled down to the frame.
#include "ui/hud/drawing/StretchableImageButton.h"

#include "Canvas.h"

#include "platform/Graphics/NSFont.h"

#include <gtest/gtest.h>

using namespace hudtest;

namespace {
uint32_t colour(int i, int base) { return argb(255, base + 20 * i, 60, 90); }
// 7 wide, `rows` high, one colour per column.
Ref<NSImage> columnsArt(int base, int rows) {
    std::vector<uint32_t> words;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < 7; ++i) words.push_back(colour(i, base));
    return makeArt(base == 0 ? "test-button-N" : "test-button-P", 7, rows, words);
}
}  // namespace

TEST(StretchableImageButtonTest, FinalCellIsMadeFromThePlainOne) {
    auto target = makeRef<NSObject>();
    auto plain = makeRef<NSButtonCell>("Tag"_ns);
    plain->setImagePosition(NSImageLeft);
    plain->setFont(NSFont::boldSystemFontOfSize(11));
    plain->setTarget(target.get());
    plain->setAction(SEL("tagAction:"));
    auto normal = columnsArt(0, 3), pressed = columnsArt(100, 3);
    auto cell = StretchableImageButtonCell::cellWithCell(plain.get(), normal, pressed);
    EXPECT_TRUE(cell->title()->isEqualToString("Tag"_ns));
    EXPECT_EQ(cell->imagePosition(), NSImageLeft);
    EXPECT_EQ(cell->font()->pointSize(), 11);
    EXPECT_EQ(cell->target(), target.get());
    EXPECT_EQ(cell->action(), SEL("tagAction:"));
    EXPECT_FALSE(cell->isBordered());
    EXPECT_FALSE(cell->isSupportingToggleButton());
    EXPECT_EQ(cell->textNudge(), 0);
    EXPECT_TRUE(cell->smoothFonts());
    ASSERT_NE(cell->stretchableImage(), nullptr);
    EXPECT_EQ(cell->stretchableImage()->leftCap(), 3);  // floor(7 × 0.5)
    EXPECT_EQ(cell->stretchableImage()->topCap(), 0);
    EXPECT_TRUE(cell->stretchableImage()->flipped());
    EXPECT_EQ(cell->alternateStretchableImage()->srcImage(), pressed.get());
    cell->setImage(nullptr);  // nil leaves the art as it was
    EXPECT_EQ(cell->stretchableImage()->srcImage(), normal.get());

    auto button = makeRef<NSButton>(NSMakeRect(0, 0, 40, 20));
    button->setImage(normal);
    button->setAlternateImage(pressed);
    button->setTitle("Go"_ns);
    StretchableImageButton::adoptStretchableCell(button.get());
    auto *made = dynamic_cast<StretchableImageButtonCell *>(button->cell());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->title()->isEqualToString("Go"_ns));
    EXPECT_EQ(made->alternateStretchableImage()->srcImage(), pressed.get());
}

TEST(StretchableImageButtonTest, ButtonShowsNoStateAndPushesIn) {
    auto button = makeRef<StretchableImageButton>(NSMakeRect(0, 0, 40, 20));
    ASSERT_NE(button->stretchableCell(), nullptr);
    EXPECT_EQ(button->buttonCell()->showsStateBy(), NSInteger(NSNoCellMask));
    EXPECT_EQ(button->buttonCell()->highlightsBy(), NSInteger(NSPushInCellMask));
    button->setTextNudge(2);
    EXPECT_EQ(button->stretchableCell()->textNudge(), 2);
}

TEST(StretchableImageButtonTest, ArtByStateAtItsOwnHeight) {
    auto normal = columnsArt(0, 3), pressed = columnsArt(100, 3);
    auto cell = StretchableImageButtonCell::cellWithCell(nullptr, normal, pressed);
    // 20 wide: left cap 3, the middle column stretched 14, right cap 3
    std::vector<int> columns = {0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 5, 6};
    struct Case {
        bool highlighted, toggle;
        NSInteger state;
        int base;
    } cases[] = {{false, false, 0, 0}, {true, false, 0, 100}, {false, false, 1, 0}, {false, true, 1, 100},
                 {false, true, 0, 0}};
    for (const Case &c : cases) {
        cell->setHighlighted(c.highlighted);
        cell->setSupportingToggleButton(c.toggle);
        cell->setState(c.state);
        Canvas canvas(20, 10);
        cell->drawWithFrame(NSMakeRect(0, 0, 20, 10), nullptr);
        for (int x = 0; x < 20; ++x) EXPECT_EQ(canvas.at(x, 1), colour(columns[size_t(x)], c.base)) << x;
        EXPECT_EQ(canvas.alpha(10, 5), 0);  // shorter art keeps its height
    }
    // taller art is scaled to the frame's height
    auto tall = StretchableImageButtonCell::cellWithCell(nullptr, columnsArt(0, 30), nullptr);
    Canvas canvas(20, 10);
    tall->drawWithFrame(NSMakeRect(0, 0, 20, 10), nullptr);
    EXPECT_EQ(canvas.alpha(10, 9), 255);
    tall->setHighlighted(true);  // no alternate art: no background
    Canvas empty(20, 10);
    tall->drawWithFrame(NSMakeRect(0, 0, 20, 10), nullptr);
    EXPECT_EQ(empty.alpha(10, 5), 0);
}
