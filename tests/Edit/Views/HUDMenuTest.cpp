// The Adjust panel's section menu: rows laid out from the labels, the
// highlight entering 3 points lower while the mouse moves down, clicks
// switching sections (correction has no switch), release closing the menu,
// and check marks drawn only for sections shown (pixels over the menu's
// grey, read back).
#include "Edit/Views/HUDMenu.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Sections : public HUDMenuSections {
public:
    void toggleAdvanced() override { calls.push_back("advanced"); }
    void toggleColor() override { calls.push_back("color"); }
    void toggleBrightness() override { calls.push_back("brightness"); }
    std::vector<std::string> calls;
};

class HUDMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        ASSERT_TRUE(session.begin("hud-menu", NSMakeSize(800, 600)));
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 120, 80), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        menu = makeRef<HUDMenu>(NSMakeRect(0, 0, 120, 80));
        window->contentView()->addSubview(menu);
        for (int i = 0; i < 4; ++i) {
            labels[i] = makeRef<NSTextField>(NSMakeRect(24, 4 + 18 * i, 90, 14));
            menu->addSubview(labels[i]);
        }
        // Bottom to top: advanced, correction, colour, brightness and contrast.
        menu->setLabels(labels[3].get(), labels[2].get(), labels[1].get(), labels[0].get());
        menu->setController(&sections);
        menu->addTrackingRect();
        window->orderFront(nullptr);
    }
    void TearDown() override {
        if (window) window->close();
        menu = nullptr;
        window = nullptr;
        session.finish(nullptr);
    }
    Ref<NSEvent> at(NSEventType type, CGFloat y) {
        return NSEvent::mouseEventWithType(type, NSMakePoint(60, y), 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
    }
    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<HUDMenu> menu;
    Ref<NSTextField> labels[4];
    Sections sections;
};

TEST_F(HUDMenuTest, RowsComeFromTheLabels) {
    // Labels 14 high at y 4, 22, 40, 58: rows 16 high about their middles.
    EXPECT_TRUE(NSEqualRects(menu->rowRect(3), NSMakeRect(0, 3, 120, 16)));   // advanced
    EXPECT_TRUE(NSEqualRects(menu->rowRect(2), NSMakeRect(0, 21, 120, 16)));  // correction
    EXPECT_TRUE(NSEqualRects(menu->rowRect(1), NSMakeRect(0, 39, 120, 16)));  // colour
    EXPECT_TRUE(NSEqualRects(menu->rowRect(0), NSMakeRect(0, 57, 120, 16)));  // brightness and contrast
}

TEST_F(HUDMenuTest, EnteringDownwardsTestsThreePointsLower) {
    menu->mouseEntered(at(NSMouseEntered, 79).get());  // above every row: nothing
    EXPECT_TRUE(NSEqualRects(menu->currentRect(), NSZeroRect));
    menu->mouseEntered(at(NSMouseEntered, 57.5).get());  // moving down: 54.5 is in the colour row
    EXPECT_TRUE(NSEqualRects(menu->currentRect(), menu->rowRect(1)));
    menu->mouseExited(nullptr);
    EXPECT_TRUE(NSEqualRects(menu->currentRect(), NSZeroRect));
    menu->mouseEntered(at(NSMouseEntered, 57.5).get());  // from 54.5 upwards: the point itself
    EXPECT_TRUE(NSEqualRects(menu->currentRect(), menu->rowRect(0)));
}

TEST_F(HUDMenuTest, ClicksSwitchSectionsButCorrectionHasNoSwitch) {
    struct Case {
        CGFloat y;
        std::vector<std::string> calls;
    };
    for (const Case &c : {Case{28, {}}, Case{10, {"advanced"}}, Case{45, {"color"}}, Case{65, {"brightness"}}}) {
        sections.calls.clear();
        menu->mouseDown(at(NSLeftMouseDown, c.y).get());
        EXPECT_EQ(sections.calls, c.calls) << c.y;
    }
    menu->mouseUp(at(NSLeftMouseUp, 10).get());
    EXPECT_FALSE(window->isVisible());
}

// The brightest pixel of the menu drawn over nothing, within the rows' check column.
int brightestInCheckColumn(HUDMenu *view, CGFloat y0, CGFloat y1) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef port = CGBitmapContextCreate(nullptr, 120, 80, 8, 0, space,
                                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(port, false));
    view->drawRect(NSMakeRect(0, 0, 120, 80));
    NSGraphicsContext::setCurrentContext(nullptr);
    CGImageRef image = CGBitmapContextCreateImage(port);
    int best = 0;
    for (size_t x = 8; x < 24; ++x)
        for (size_t y = size_t(y0); y < size_t(y1); ++y) {
            uint8_t p[4] = {};
            KRImageGetPixelARGB(image, x, 79 - y, p);
            best = std::max(best, int(p[1]));
        }
    CGImageRelease(image);
    CGContextRelease(port);
    return best;
}

TEST_F(HUDMenuTest, CheckMarksOnlyForSectionsShown) {
    auto *defaults = NSUserDefaults::standardUserDefaults().get();
    defaults->setBool(true, "ColorVisible"_ns);
    int shown = brightestInCheckColumn(menu.get(), 39, 55);
    defaults->setBool(false, "ColorVisible"_ns);
    int hidden = brightestInCheckColumn(menu.get(), 39, 55);
    EXPECT_GT(shown, 150) << "a white check mark";
    EXPECT_NEAR(hidden, 32, 1) << "the menu's grey only (white 32/255, copied)";
    // Highlighted and hidden: still no mark, only the highlight.
    menu->mouseEntered(at(NSMouseEntered, 45).get());
    EXPECT_TRUE(NSEqualRects(menu->currentRect(), menu->rowRect(1)));
    defaults->setBool(true, "ColorVisible"_ns);
}

}  // namespace
