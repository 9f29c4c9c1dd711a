// The classic drawing helpers on the kit: global rectangles, the depth range
// of the screens under a window's rectangle, and the highlight.
#include "support/CarbonDrawing.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The port's foreground colour: saved, made black, put back; an inactive
// record puts nothing back; the highlight keeps the colour it found.
TEST(ClassicDrawingState, SaveNormalizeAndRestoreTheForegroundColour) {
    const RGBColor red{65535, 0, 0}, green{0, 65535, 0}, blue{0, 0, 65535};
    Picture picture;
    ASSERT_TRUE(picture.bitmap);
    RGBColor colour{1, 2, 3};
    GetForeColor(&colour);
    EXPECT_EQ(colour.red + colour.green + colour.blue, 0) << "black until set";
    RGBForeColor(&red);
    DrawingState state;
    SaveDrawingState(&state);
    EXPECT_EQ(state.foreColor.red, 65535);
    EXPECT_EQ(state.foreColorSaved, 1);
    EXPECT_EQ(state.active, 1);
    EXPECT_EQ(state.themeState, nullptr);
    NormalizeDrawingState();
    CGContextFillRect(picture.bitmap, CGRectMake(0, 0, Picture::kWidth, Picture::kHeight));
    EXPECT_EQ(picture.at(3, 3)[0], 0);
    EXPECT_EQ(picture.at(3, 3)[1], 0);
    RestoreDrawingState(&state, false);
    EXPECT_EQ(state.active, 1);
    CGContextFillRect(picture.bitmap, CGRectMake(0, 0, Picture::kWidth, Picture::kHeight));
    EXPECT_EQ(picture.at(3, 3)[0], 255);
    RestoreDrawingState(&state, true);
    EXPECT_EQ(state.active, 0);
    RGBForeColor(&green);
    RestoreDrawingState(&state, true);  // inactive: nothing
    GetForeColor(&colour);
    EXPECT_EQ(colour.green, 65535);
    EXPECT_EQ(colour.red, 0);
    RGBForeColor(&blue);
    const Rect rect{0, 0, 2, 2};
    HighlightRect(&rect, true);
    GetForeColor(&colour);
    EXPECT_EQ(colour.blue, 65535);
    CGContextFillRect(picture.bitmap, CGRectMake(0, 0, Picture::kWidth, Picture::kHeight));
    EXPECT_EQ(picture.at(5, 5)[2], 255);
    EXPECT_EQ(picture.at(5, 5)[0], 0);
    SaveDrawingState(nullptr);
    RestoreDrawingState(nullptr, true);
    {
        Picture other;  // another port: black again
        GetForeColor(&colour);
        EXPECT_EQ(colour.blue, 0);
    }
}

// A port that went is forgotten: the next one, even at its address, starts black.
TEST(ClassicDrawingState, AFreedPortsColourIsNotTheNextOnes) {
    const RGBColor red{65535, 0, 0};
    for (int round = 0; round < 3; ++round) {
        Picture picture;
        RGBColor colour{1, 1, 1};
        GetForeColor(&colour);
        EXPECT_EQ(colour.red, 0) << round;
        RGBForeColor(&red);
        GetForeColor(&colour);
        EXPECT_EQ(colour.red, 65535) << round;
    }
}

// A 120 x 40 white picture, y down, current while it lives.
class ListPicture {
public:
    static constexpr int kWidth = 120, kHeight = 40;
    ListPicture() : pixels(kWidth * kHeight * 4, 0) {
        space = CGColorSpaceCreateDeviceRGB();
        bitmap = CGBitmapContextCreate(pixels.data(), kWidth, kHeight, 8, kWidth * 4, space,
                                       kCGImageAlphaPremultipliedLast);
        CGContextTranslateCTM(bitmap, 0, kHeight);
        CGContextScaleCTM(bitmap, 1, -1);
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(bitmap, true));
    }
    ~ListPicture() {
        NSGraphicsContext::restoreGraphicsState();
        CGContextRelease(bitmap);
        CGColorSpaceRelease(space);
    }
    const uint8_t *at(int x, int y) const { return &pixels[(y * kWidth + x) * 4]; }
    // Pixels of rows top to bottom - 1 whose red differs from the value.
    int differing(int top, int bottom, int left, int right, uint8_t red) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += at(x, y)[0] != red;
        return n;
    }
    std::vector<uint8_t> pixels;
    CGColorSpaceRef space = nullptr;
    CGContextRef bitmap = nullptr;
};

ListCellRow RowOf(const char *text, bool enabled) {
    ListCellRow row{};
    CStringToHFSUniStr255(text, &row.text);
    row.enabled = enabled;
    return row;
}

uint8_t BackgroundRed() {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    NSColor::controlBackgroundColor()->colorUsingColorSpaceName(NSCalibratedRGBColorSpace)->getRed(&r, &g, &b, &a);
    return uint8_t(std::lround(r * 255));
}

// Rows of 20 points: the first, enabled, drawn plainly; the second, disabled,
// selected (its background inverted); a row past the end draws nothing; the
// text stays inside its cell; closing frees the record.
TEST(ClassicListCells, TheDefinitionDrawsEachRowInItsCell) {
    ListPicture picture;
    ASSERT_TRUE(picture.bitmap);
    const uint8_t background = BackgroundRed();
    ListBox list;
    const Rect first{0, 0, 20, 100}, second{20, 0, 40, 100};
    ListCellDefinition(kListInitMessage, false, nullptr, {0, 0}, 0, 0, &list);
    ASSERT_NE(list.refCon, nullptr);
    ListCellRecord *record = list.refCon;
    ASSERT_TRUE(record->textCell);
    EXPECT_EQ(record->list, &list);
    EXPECT_EQ(record->textCell->lineBreakMode(), NSLineBreakByTruncatingTail);
    record->rows = new std::vector<ListCellRow>{RowOf("Alpha", true), RowOf(std::string(60, 'W').c_str(), false)};

    ListCellDefinition(kListDrawMessage, false, &first, {0, 0}, 0, 0, &list);
    EXPECT_EQ((*record->rows)[0].lastActive, 1);
    EXPECT_EQ(picture.at(98, 2)[0], background);
    EXPECT_GT(picture.differing(0, 20, 0, 50, background), 0) << "the text is drawn";
    EXPECT_EQ(picture.differing(0, 20, 60, 100, background), 0) << "nothing right of a short text";
    EXPECT_EQ(picture.differing(0, 40, 100, 120, 0), 0) << "nothing right of the cell";

    ListCellDefinition(kListHighlightMessage, true, &second, {0, 1}, 0, 0, &list);
    EXPECT_EQ((*record->rows)[1].lastActive, 0) << "disabled row";
    EXPECT_EQ(picture.at(1, 21)[0], uint8_t(255 - background)) << "selected: inverted";
    EXPECT_EQ(picture.differing(0, 40, 100, 120, 0), 0) << "a long text is cut at the cell";

    list.active = false;
    ListCellDefinition(kListDrawMessage, false, &first, {0, 0}, 0, 0, &list);
    EXPECT_EQ((*record->rows)[0].lastActive, 0) << "inactive list";

    const std::vector<uint8_t> before = picture.pixels;
    const Rect third{40, 0, 60, 100};
    ListCellDefinition(kListDrawMessage, false, &third, {0, 2}, 0, 0, &list);
    ListCellDefinition(kListDrawMessage, false, nullptr, {0, 0}, 0, 0, &list);
    ListCellDefinition(55, false, &first, {0, 0}, 0, 0, &list);
    EXPECT_EQ(picture.pixels, before);

    ListCellDefinition(kListEraseMessage, false, &second, {0, 1}, 0, 0, &list);
    EXPECT_EQ(picture.differing(20, 40, 0, 100, background), 0);
    ListCellDefinition(kListCloseMessage, false, nullptr, {0, 0}, 0, 0, &list);
    EXPECT_EQ(list.refCon, nullptr);
    ListCellDefinition(kListCloseMessage, false, nullptr, {0, 0}, 0, 0, &list);
    ListCellDefinition(kListInitMessage, false, nullptr, {0, 0}, 0, 0, nullptr);
}

TEST(ClassicListCells, TheColourProcedureSetsTheListBackgroundOnlyWhenAsked) {
    auto cell = makeRef<NSTextFieldCell>();
    EXPECT_EQ(ListCellColorProc(cell.get(), 22, 32, true), 0);
    EXPECT_FALSE(cell->backgroundColor());
    EXPECT_EQ(ListCellColorProc(cell.get(), kControlMsgSetUpBackground, 32, true), 0);
    ASSERT_TRUE(cell->backgroundColor());
    EXPECT_TRUE(cell->backgroundColor()->isEqual(NSColor::controlBackgroundColor()));
    EXPECT_EQ(ListCellColorProc(nullptr, kControlMsgSetUpBackground, 32, true), 0);
}

}  // namespace
