// Horizontal HUD bars: where the first control may start, the message and
// its resizing, no title, the bar's fill and its upright dividers.
#include "ui/hud/widgets/HUDHorizontalView.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include <cmath>

using namespace hudtest;

namespace {

CGFloat messageWidth(const Ref<NSString> &text) {
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName("Lucida Grande"_ns, 10), NSFontAttributeName.str());
    return NSAttributedString::attributedStringWithString(text, attributes)->size().width;
}

class HUDHorizontalViewTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        makeSolidArt("hud-edit_cancel-N", 14, 16, argb(255, 90, 90, 90));
        makeSolidArt("hud-edit_cancel-P", 16, 16, argb(255, 99, 99, 99));
    }
};

}  // namespace

TEST_F(HUDHorizontalViewTest, FirstControlStartsRightOfCancelAndMessage) {
    auto bar = makeRef<HUDHorizontalView>(NSMakeRect(0, 0, 300, 34), nullptr, true);
    // the cancel button takes the pressed art's size, centred vertically
    EXPECT_TRUE(sameRect(bar->closeButton()->frame(), NSMakeRect(10, 9, 16, 16)));
    EXPECT_EQ(bar->firstSubviewPosition(), 36);  // 20 + 16
    bar->setMessage("Drag to crop"_ns);
    const CGFloat mw = messageWidth("Drag to crop"_ns);
    EXPECT_EQ(bar->firstSubviewPosition(), std::ceil(36 + mw + 20));
    bar->closeButton()->setFrame(NSMakeRect(10, 9, 16.5, 16));
    bar->setMessage(nullptr);
    EXPECT_EQ(bar->firstSubviewPosition(), 37);  // 36.5 rounded up

    auto plain = makeRef<HUDHorizontalView>(NSMakeRect(0, 0, 300, 34), nullptr, false);
    EXPECT_EQ(plain->closeButton(), nullptr);
    EXPECT_EQ(plain->firstSubviewPosition(), 0);
    EXPECT_FALSE(plain->divideSubviews());
    EXPECT_TRUE(sameRect(HUDHorizontalView::frameRectForContentRect(NSMakeRect(1, 2, 3, 4)), NSMakeRect(1, 2, 3, 4)));
}

TEST_F(HUDHorizontalViewTest, MessageResizesTheWindowAndIsPlacedAfterTheCancelButton) {
    auto window = makeRef<HUDWindow>(NSMakeRect(100, 100, 100, 34), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                     false);
    auto bar = makeRef<HUDHorizontalView>(NSMakeRect(0, 0, 100, 34), nullptr, true);
    window->setContentView(bar);
    window->setTitle("Before"_ns);
    bar->setTitle("After"_ns);  // no title on a bar, not even the window's
    EXPECT_TRUE(window->title()->isEqualToString("Before"_ns));
    EXPECT_EQ(bar->title(), nullptr);

    bar->setResizesToTitle(true);
    bar->setMessage("Select an area to retouch"_ns);
    const NSSize m = NSAttributedString::attributedStringWithString(
                         "Select an area to retouch"_ns,
                         NSDictionary::dictionaryWithObject(NSFont::fontWithName("Lucida Grande"_ns, 10),
                                                            NSFontAttributeName.str()))
                         ->size();
    const CGFloat cw = 14 + 20, mw = m.width + 20;  // the cancel image's width
    EXPECT_NEAR(window->frame().size.width, cw + mw, 1e-9);
    EXPECT_EQ(window->frame().origin.x, 100);
    EXPECT_EQ(window->frame().size.height, 34);
    const NSRect r = bar->messageDrawRect();
    EXPECT_TRUE(sameRect(r, NSMakeRect(cw + 10, (34 - m.height) / 2 + 1, mw - 20, m.height)));

    bar->resizeToAccomodateSize(NSMakeSize(400, 50));  // no title bar added; top edge kept
    EXPECT_TRUE(sameRect(window->frame(), NSMakeRect(100, 84, 400, 50)));
}

TEST_F(HUDHorizontalViewTest, DividersLeftOfMarkedElementsAndPlainViews) {
    auto bar = makeRef<HUDHorizontalView>(NSMakeRect(0, 0, 320, 34), nullptr, true);
    bar->setDivideSubviews(true);
    struct Case {
        CGFloat x;
        int sides;  // -1: a plain view
        bool divider;
    } cases[] = {
        {0, 1, false},     // at x = 0 never
        {100, 2, false},   // only bit 0 counts
        {150, 1, true},
        {200, -1, true},
        {250, 3, true},
        {280, 0, false},
    };
    for (const Case &c : cases) {
        Ref<NSView> view;
        if (c.sides < 0) {
            view = makeRef<NSView>(NSMakeRect(c.x, 5, 10, 10));
        } else {
            auto element = makeRef<HUDViewElement>(NSMakeRect(c.x, 5, 10, 10));
            element->setDivideViewOnSides(uint16_t(c.sides));
            view = element;
        }
        bar->addSubview(view);
    }
    Canvas canvas(320, 34);
    bar->drawRect(bar->bounds());
    // the bar: 16 at 0.85 (premultiplied 13.6, alpha 217); a divider: 137 at
    // 0.25 over it (34.25 + 0.75 × 13.6 = 44.45, alpha 63.75 + 0.75 × 216.75 = 226)
    EXPECT_NEAR(canvas.red(60, 17), 14, 1);
    EXPECT_NEAR(canvas.alpha(60, 17), 217, 1);
    for (const Case &c : cases) {
        if (c.x == 0) continue;
        EXPECT_NEAR(canvas.red(int(c.x), 17), c.divider ? 44 : 14, 1) << c.x;
        if (c.divider) {
            EXPECT_NEAR(canvas.alpha(int(c.x), 17), 226, 1);
            EXPECT_NEAR(canvas.red(int(c.x), 3), 14, 1);  // 4 points short of the edges
        }
    }
    // the cancel button's separator, 10 points right of it
    EXPECT_NEAR(canvas.red(36, 17), 44, 1);
    EXPECT_NEAR(canvas.red(37, 17), 14, 1);
    EXPECT_EQ(canvas.alpha(0, 0), 0);  // rounded corner
}
