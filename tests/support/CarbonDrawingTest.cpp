// The classic drawing helpers on the kit: global rectangles, the depth range
// of the screens under a window's rectangle, and the highlight.
#include "support/CarbonDrawing.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Two screens side by side, bottoms level: the main one 1000 x 800 at 32 bits,
// to its right one of 800 x 600 at 16 bits. In global coordinates (y down from
// the main screen's top) the second covers rows 200 to 800, columns 1000 to 1800.
class TwoScreens : public KRVirtualScreen {
public:
    TwoScreens() : KRVirtualScreen(NSMakeSize(1000, 800), 1) {}
    int screenCount() const override { return 2; }
    NSRect screenFrame(int screen) const override {
        return screen == 0 ? NSMakeRect(0, 0, 1000, 800) : NSMakeRect(1000, 0, 800, 600);
    }
    int screenDepth(int screen) const override { return screen == 0 ? 32 : 16; }
};

class CarbonDrawing : public ::testing::Test {
protected:
    void SetUp() override { KRWindowServer::setShared(std::make_unique<TwoScreens>()); }
    void TearDown() override { KRWindowServer::setShared(std::make_unique<KRVirtualScreen>()); }
};

TEST_F(CarbonDrawing, DepthRangeOfTheScreensUnderAWindowsRectangle) {
    // Content (borderless: the frame) from x 900 to 1100, y 300 to 400: its top
    // left corner is global (row 400, column 900).
    auto window = makeRef<NSWindow>(NSMakeRect(900, 300, 200, 100), NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    DrawingPort port = GetWindowPort(window.get());
    Rect global{0, 0, 100, 200};
    LocalToGlobalRect(port, &global);
    EXPECT_EQ(global.top, 400);
    EXPECT_EQ(global.left, 900);
    EXPECT_EQ(global.bottom, 500);
    EXPECT_EQ(global.right, 1100);

    struct Case {
        const char *what;
        Rect local;
        int16_t minimum, maximum;
    } cases[] = {
        {"over both screens", {0, 0, 100, 200}, 16, 32},
        {"on the main screen only", {0, 0, 100, 50}, 32, 32},
        {"on the second screen only", {0, 150, 100, 200}, 16, 16},
        {"on no screen", {-1000, -1000, -900, -950}, 1, 1},
    };
    for (const Case &c : cases) {
        int16_t minimum = 0, maximum = 0;
        GetPortDepthRange(port, &c.local, &minimum, &maximum);
        EXPECT_EQ(minimum, c.minimum) << c.what;
        EXPECT_EQ(maximum, c.maximum) << c.what;
    }
    int16_t minimum = 0, maximum = 0;
    const Rect anywhere{0, 0, 100, 200};
    GetPortDepthRange(GetCurrentPort(), &anywhere, &minimum, &maximum);  // offscreen
    EXPECT_EQ(minimum, 8);
    EXPECT_EQ(maximum, 8);
    GetPortDepthRange(port, &anywhere, nullptr, nullptr);
    window->close();
}

// An 8 x 6 picture of distinct opaque pixels, drawn y down as the kit's
// flipped views draw; the highlight of rows 1 to 4, columns 2 to 5 inverts
// exactly those pixels (each component c becomes 255 - c) and keeps the rest.
TEST(CarbonHighlight, InvertsExactlyItsRectangle) {
    constexpr int kWidth = 8, kHeight = 6;
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t *p = &pixels[(y * kWidth + x) * 4];
            p[0] = uint8_t(x * 20), p[1] = uint8_t(y * 30), p[2] = 77, p[3] = 255;
        }
    const std::vector<uint8_t> before = pixels;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef bitmap =
        CGBitmapContextCreate(pixels.data(), kWidth, kHeight, 8, kWidth * 4, space, kCGImageAlphaPremultipliedLast);
    ASSERT_TRUE(bitmap);
    CGContextTranslateCTM(bitmap, 0, kHeight);
    CGContextScaleCTM(bitmap, 1, -1);
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(bitmap, true));
    const Rect rect{1, 2, 5, 6};
    HighlightRect(&rect, false);
    HighlightRect(nullptr, true);
    NSGraphicsContext::restoreGraphicsState();
    CGContextRelease(bitmap);
    CGColorSpaceRelease(space);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = y >= 1 && y < 5 && x >= 2 && x < 6;
            for (int c = 0; c < 4; ++c) {
                const int i = (y * kWidth + x) * 4 + c;
                const int expected = inside && c < 3 ? 255 - before[i] : before[i];
                EXPECT_EQ(int(pixels[i]), expected) << "x " << x << " y " << y << " component " << c;
            }
        }
}

}  // namespace
