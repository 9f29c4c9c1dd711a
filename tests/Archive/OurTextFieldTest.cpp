// The library window's text fields: etched exactly while disabled or
// read-only (no background; bezel and background back when editable),
// read-only ending an edit first, the unbezeled cell drawn inset, and the
// search cue cleared by a click. On the virtual screen.
#include "Archive/window/OurTextField.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"
#include "ui/controls/EtchedText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A cell that notes the frame it is asked to draw in.
class FrameNotingCell : public EtchedTextFieldCell {
public:
    void drawWithFrame(NSRect frame, NSView *) override { drawn = frame; }
    NSRect drawn = NSZeroRect;
};

class OurTextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        screen = KRVirtualScreen::current();
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
        field = makeRef<OurTextField>(NSMakeRect(20, 20, 100, 20));
        window->contentView()->addSubview(field);
        window->makeKeyAndOrderFront(nullptr);
        KRVirtualScreen::drain();
    }
    void TearDown() override
    {
        window->close();
        KRVirtualScreen::drain();
        field = nullptr;
        window = nullptr;
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);
    }
    void click()
    {
        const NSRect r = field->convertRectToView(field->bounds(), nullptr);
        screen->click(window->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))));
        KRVirtualScreen::drain();
    }
    KRVirtualScreen *screen = nullptr;
    Ref<NSWindow> window;
    Ref<OurTextField> field;
};

TEST_F(OurTextFieldTest, TheCellIsEtchedAndKeepsTheFieldsSettings)
{
    auto plain = makeRef<NSTextField>(NSMakeRect(0, 0, 50, 20));
    plain->setStringValue("Beach"_ns);
    plain->setAlignment(NSCenterTextAlignment);
    plain->setBezeled(true);
    plain->setEditable(false);
    auto field2 = makeRef<OurTextField>(NSMakeRect(0, 0, 50, 20));
    field2->setCell(Ref<NSCell>(plain->cell()));
    field2->adoptEtchedCell();
    ASSERT_TRUE(kr_cast<EtchedTextFieldCell>(field2->cell()));
    EXPECT_EQ(std::string(field2->stringValue()->UTF8String()), "Beach");
    EXPECT_EQ(field2->alignment(), NSCenterTextAlignment);
    EXPECT_TRUE(field2->isBezeled());
    EXPECT_FALSE(field2->isEditable());
    EXPECT_TRUE(kr_cast<EtchedTextFieldCell>(field->cell())) << "made with one";
}

TEST_F(OurTextFieldTest, EtchedExactlyWhileDisabledOrReadOnly)
{
    const struct {
        bool enabled, editable, etched;
    } cases[] = {{true, true, false}, {false, true, true}, {true, false, true}, {false, false, true}};
    for (const auto &k : cases) {
        field->setEnabled(k.enabled);
        field->setEditable(k.editable);
        EXPECT_EQ(field->_shouldDrawEtched(), k.etched) << k.enabled << k.editable;
        EXPECT_EQ(field->drawsBackground(), !k.etched) << k.enabled << k.editable;
        auto *cell = kr_cast<EtchedTextFieldCell>(field->cell());
        ASSERT_TRUE(cell);
        if (k.etched)
            EXPECT_TRUE(cell->isEtched()) << k.enabled << k.editable;
        else
            EXPECT_TRUE(field->isBezeled()) << k.enabled << k.editable;
    }
}

TEST_F(OurTextFieldTest, BecomingReadOnlyEndsTheEditFirst)
{
    field->setEnabled(true);
    field->setEditable(true);
    field->setStringValue("Garden"_ns);
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    ASSERT_TRUE(field->isEditing());
    field->setEditable(false);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->drawsBackground());
    EXPECT_EQ(std::string(field->stringValue()->UTF8String()), "Garden");
}

TEST_F(OurTextFieldTest, AnUnbezeledCellIsDrawnInset)
{
    auto cell = makeRef<FrameNotingCell>();
    field->setCell(cell);
    field->setFrame(NSMakeRect(20, 20, 100, 20));
    const struct {
        bool bezeled;
        NSRect drawn;
    } cases[] = {{false, NSMakeRect(3, 3, 97, 15)}, {true, NSMakeRect(0, 0, 100, 20)}};
    for (const auto &k : cases) {
        cell->setBezeled(k.bezeled);
        field->drawRect(field->bounds());
        EXPECT_TRUE(NSEqualRects(cell->drawn, k.drawn))
            << k.bezeled << ": " << cell->drawn.origin.x << "," << cell->drawn.origin.y << " "
            << cell->drawn.size.width << "x" << cell->drawn.size.height;
    }
}

TEST_F(OurTextFieldTest, AClickClearsTheSearchCueOnly)
{
    field->setEnabled(true);
    field->setEditable(true);
    const struct {
        const char *text, *after;
    } cases[] = {{"Search", ""}, {"Beach", "Beach"}};
    for (const auto &k : cases) {
        window->makeFirstResponder(nullptr);
        field->setStringValue(NSSTR(k.text));
        field->setTextColor(NSColor::colorWithCalibratedWhite(0.5, 1.0));
        click();
        EXPECT_EQ(std::string(field->stringValue()->UTF8String()), k.after) << k.text;
        CGFloat r = -1, g = -1, b = -1, a = -1;
        field->textColor()->getRed(&r, &g, &b, &a);
        if (std::string(k.text) == "Search")
            EXPECT_TRUE(r == 0 && g == 0 && b == 0) << "black text";
        else
            EXPECT_NEAR(r, 0.5, 1e-6) << "colour untouched";
    }
}

}  // namespace
