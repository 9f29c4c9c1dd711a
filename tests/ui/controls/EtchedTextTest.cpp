// Etched cells, labels and buttons, and the rollover fields.
#include "ui/controls/EtchedText.h"

#include "ControlsSharedFixture.h"

#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

using namespace controlsshared;

using EtchedTextTest = ControlsTest;

TEST_F(EtchedTextTest, EtchingAndBordersExcludeEachOther) {
    auto cell = makeRef<EtchedTextFieldCell>();
    cell->NSTextFieldCell::setBordered(true);
    cell->setEtched(true);
    EXPECT_TRUE(cell->isEtched());
    EXPECT_FALSE(cell->isBordered());
    EXPECT_FALSE(cell->isBezeled());
    cell->setBordered(true);
    EXPECT_FALSE(cell->isEtched());
    cell->setEtched(true);
    cell->setBezeled(true);
    EXPECT_FALSE(cell->isEtched());
    cell->setBordered(false);  // NO leaves etching alone
    EXPECT_FALSE(cell->isEtched());
}

TEST_F(EtchedTextTest, EditingHidesTheInteriorUntilItEnds) {
    auto cell = makeRef<EtchedTextFieldCell>();
    EXPECT_TRUE(cell->drawsInterior());
    cell->selectWithFrame(NSMakeRect(0, 0, 10, 10), nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(cell->drawsInterior());
    cell->endEditing(nullptr);
    EXPECT_TRUE(cell->drawsInterior());
}

TEST_F(EtchedTextTest, EllipsizerKeepsTheFirstAttributes) {
    auto cell = makeRef<EtchedTextFieldCell>();
    cell->setStringValue("A rather long title for a small cell"_ns);
    cell->setFont(NSFont::systemFontOfSize(12));
    cell->setEtched(true);
    cell->setEllipsizes(true);
    auto shortened = cell->etchedText(NSMakeRect(0, 0, 60, 16));
    EXPECT_TRUE(shortened->string()->hasSuffix("..."_ns));
    ASSERT_TRUE(cell->ellipsizer());
    Ellipsizer *first = cell->ellipsizer();
    cell->setFont(NSFont::systemFontOfSize(24));
    cell->etchedText(NSMakeRect(0, 0, 60, 16));
    EXPECT_EQ(cell->ellipsizer(), first);
    auto font = kr_cast<NSFont>(first->attributes()->objectForKey(NSFontAttributeName));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 12);
    auto window = makeWindow(NSMakeRect(100, 100, 100, 30));
    auto field = makeRef<NSTextField>(NSMakeRect(0, 0, 100, 30));
    field->setCell(cell);
    window->contentView()->addSubview(field);
    window->display();  // draws through the etched path
}

TEST_F(EtchedTextTest, EtchedLabelStaysALabel) {
    auto label = makeRef<EtchedText>(NSMakeRect(0, 0, 100, 20));
    label->setEditable(true);
    label->setBordered(true);
    EXPECT_FALSE(label->isEditable());
    EXPECT_FALSE(label->isBordered());
    EXPECT_TRUE(label->isEtched());
    auto button = makeRef<EtchedButton>(NSMakeRect(0, 0, 80, 24));
    EXPECT_TRUE(kr_cast<EtchedButtonCell>(static_cast<NSObject *>(button->cell())));
}

TEST_F(EtchedTextTest, EtchedCopyIsDrawnInTheShadowWhite) {
    // Clear text over a white etch on a red window: only the copy shows.
    auto window = makeWindow(NSMakeRect(100, 100, 60, 30));
    window->setBackgroundColor(NSColor::redColor());
    auto label = makeRef<EtchedText>(NSMakeRect(0, 0, 60, 30));
    label->setStringValue("MMMM"_ns);
    label->setTextColor(NSColor::clearColor());
    label->setShadow(1.0f);
    window->contentView()->addSubview(label);
    bool white = false;
    for (int y = 0; y < 30 && !white; ++y)
        for (int x = 0; x < 60 && !white; ++x) {
            auto p = pixel(window.get(), NSMakePoint(x, y));
            white = p[2] > 200 && p[3] > 200;
        }
    EXPECT_TRUE(white) << "the etch copy shows beside the text";
}

TEST_F(EtchedTextTest, RolloverCapsuleFollowsThePointer) {
    auto window = makeWindow(NSMakeRect(100, 100, 200, 100));
    auto field = makeRef<RolloverEtchedTextField>(NSMakeRect(20, 20, 120, 20));
    field->setStringValue("Places"_ns);
    window->contentView()->addSubview(field);
    EXPECT_GT(field->rolloverTrackingRectTag(), 0);
    EXPECT_EQ(field->_capRadius(), 10);
    screen()->mouseMove(screenPoint(field.get(), NSMakePoint(60, 10)));
    KRVirtualScreen::drain();
    ASSERT_NE(field->rolloverPath(), nullptr);
    NSRect capsule = field->rolloverPath()->bounds();
    EXPECT_NEAR(capsule.size.width, 120, 0.01);
    EXPECT_NEAR(capsule.size.height, 20, 0.01);
    window->display();
    screen()->mouseMove(screenPoint(field.get(), NSMakePoint(60, 60)));
    KRVirtualScreen::drain();
    EXPECT_EQ(field->rolloverPath(), nullptr);
    NSRect before = field->frame();
    field->setFrame(NSOffsetRect(before, 10, 0));  // the tracking rect follows
    screen()->mouseMove(screenPoint(field.get(), NSMakePoint(115, 10)));
    KRVirtualScreen::drain();
    EXPECT_NE(field->rolloverPath(), nullptr);
    field->removeFromSuperview();
    EXPECT_EQ(field->rolloverTrackingRectTag(), 0);
}

TEST_F(EtchedTextTest, RolloverTextXFollowsAlignment) {
    auto field = makeRef<RolloverEtchedTextField>(NSMakeRect(0, 0, 100, 20));  // h = 10 / 2 = 5
    struct Case { NSTextAlignment alignment; CGFloat x; } cases[] = {
        {NSLeftTextAlignment, 5}, {NSRightTextAlignment, 55}, {NSCenterTextAlignment, 30},
        {NSJustifiedTextAlignment, 0}, {NSNaturalTextAlignment, 0},
    };
    for (const auto &c : cases) {
        field->setAlignment(c.alignment);
        EXPECT_EQ(field->textX(40), c.x) << c.alignment;
    }
    auto plain = makeRef<RolloverTextField>(NSMakeRect(0, 0, 100, 20));
    EXPECT_EQ(plain->rolloverPath(), nullptr);
}
