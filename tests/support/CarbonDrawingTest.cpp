// The classic drawing helpers on the kit: global rectangles, the depth range
// of the screens under a window's rectangle, and the highlight.
#include "support/CarbonDrawing.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

// A small picture drawn y down as the kit's flipped views draw, current while
// it lives.
class Picture {
public:
    static constexpr int kWidth = 8, kHeight = 6;
    Picture() : pixels(kWidth * kHeight * 4) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t *p = &pixels[(y * kWidth + x) * 4];
                p[0] = uint8_t(x * 20), p[1] = uint8_t(y * 30), p[2] = 77, p[3] = 255;  // distinct, opaque
            }
        space = CGColorSpaceCreateDeviceRGB();
        bitmap = CGBitmapContextCreate(pixels.data(), kWidth, kHeight, 8, kWidth * 4, space,
                                       kCGImageAlphaPremultipliedLast);
        CGContextTranslateCTM(bitmap, 0, kHeight);
        CGContextScaleCTM(bitmap, 1, -1);
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(bitmap, true));
    }
    ~Picture() {
        NSGraphicsContext::restoreGraphicsState();
        CGContextRelease(bitmap);
        CGColorSpaceRelease(space);
    }
    const uint8_t *at(int x, int y) const { return &pixels[(y * kWidth + x) * 4]; }
    void fillAll(CGFloat red) {
        CGContextSetRGBFillColor(bitmap, red, 0, 0, 1);
        CGContextFillRect(bitmap, CGRectMake(0, 0, kWidth, kHeight));
    }
    // The pixels whose red component is the value.
    std::string marked(uint8_t red) const {
        std::string rows;
        for (int y = 0; y < kHeight; ++y, rows += '/')
            for (int x = 0; x < kWidth; ++x) rows += at(x, y)[0] == red && at(x, y)[2] == 0 ? '#' : '.';
        return rows;
    }
    std::vector<uint8_t> pixels;
    CGColorSpaceRef space = nullptr;
    CGContextRef bitmap = nullptr;
};

// The highlight of rows 1 to 4, columns 2 to 5 inverts exactly those pixels
// (each colour component c becomes 255 - c) and keeps the rest.
TEST(CarbonHighlight, InvertsExactlyItsRectangle) {
    std::vector<uint8_t> before, after;
    {
        Picture picture;
        ASSERT_TRUE(picture.bitmap);
        before = picture.pixels;
        const Rect rect{1, 2, 5, 6};
        HighlightRect(&rect, false);
        HighlightRect(nullptr, true);
        after = picture.pixels;
    }
    for (int y = 0; y < Picture::kHeight; ++y)
        for (int x = 0; x < Picture::kWidth; ++x) {
            const bool inside = y >= 1 && y < 5 && x >= 2 && x < 6;
            for (int c = 0; c < 4; ++c) {
                const int i = (y * Picture::kWidth + x) * 4 + c;
                const int expected = inside && c < 3 ? 255 - before[i] : before[i];
                EXPECT_EQ(int(after[i]), expected) << "x " << x << " y " << y << " component " << c;
            }
        }
}

// The clip is replaced by the rectangle (not narrowed), and the saved clip
// comes back.
TEST(CarbonClip, ClipToRectReplacesTheClipAndRestoreClipPutsItBack) {
    Picture picture;
    ASSERT_TRUE(picture.bitmap);
    CGContextClipToRect(picture.bitmap, CGRectMake(0, 0, 3, 3));
    ClipRegion *saved = nullptr;
    const Rect rect{2, 4, 4, 8};
    ClipToRect(&saved, &rect);
    ASSERT_NE(saved, nullptr);
    picture.fillAll(1);
    EXPECT_EQ(picture.marked(255), "......../......../....####/....####/......../......../");
    RestoreClip(saved);
    picture.fillAll(0.5);  // 128
    EXPECT_EQ(picture.marked(128), "###...../###...../###...../......../......../......../");
    ClipToRect(nullptr, &rect);  // the saved clip is freed at once
    RestoreClip(nullptr);
    ClipRegion *none = reinterpret_cast<ClipRegion *>(1);
    ClipToRect(&none, nullptr);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
