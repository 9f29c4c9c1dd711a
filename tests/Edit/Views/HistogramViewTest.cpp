// The histogram view: translucent bars over the background, the damped
// scale, the levels shading; pixels read over a black window.
#include "Edit/Views/HUDHistogram.h"

#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A histogram view over hand-made counts (red, green, blue tables).
class FixedHistogram : public HUDHistogram {
public:
    using HUDHistogram::HUDHistogram;
    std::array<std::vector<uint32_t>, 4> tables{std::vector<uint32_t>(256), std::vector<uint32_t>(256),
                                                std::vector<uint32_t>(256), std::vector<uint32_t>(256)};
    uint32_t samples = 0;
    bool hasEdit = true;

protected:
    bool currentHistogram(HistogramRecord &record) const override {
        if (!hasEdit) return false;
        for (int i = 0; i < 4; ++i) record.histogram[i] = const_cast<uint32_t *>(tables[i].data());
        record.sampleCount = samples;
        return true;
    }
};

constexpr int kW = 510, kH = 100;  // bars 2 points wide

// Draws the view over black; answers the R, G, B at x, y from the bottom.
struct Frame {
    explicit Frame(HUDHistogram *view) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        port = CGBitmapContextCreate(nullptr, kW, kH, 8, 0, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(space);
        CGContextSetRGBFillColor(port, 0, 0, 0, 1);
        CGContextFillRect(port, CGRectMake(0, 0, kW, kH));
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(port, false));
        view->drawRect(NSMakeRect(0, 0, kW, kH));
        NSGraphicsContext::setCurrentContext(nullptr);
        image = CGBitmapContextCreateImage(port);
    }
    ~Frame() {
        CGImageRelease(image);
        CGContextRelease(port);
    }
    std::array<int, 3> at(size_t x, size_t y) const {
        uint8_t p[4] = {};
        KRImageGetPixelARGB(image, x, kH - 1 - y, p);
        return {p[1], p[2], p[3]};
    }
    CGContextRef port = nullptr;
    CGImageRef image = nullptr;
};

void expectNear(std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1) << "component " << i;
}

TEST(HistogramViewTest, RedPhotoBarsOverTheBackgroundAndTheBlackPointShade) {
    auto view = makeRef<FixedHistogram>(NSMakeRect(0, 0, kW, kH));
    view->tables[1][128] = 1000;  // a dark red photo: red at 128, no green or blue
    view->tables[2][0] = view->tables[3][0] = 1000;
    view->samples = 1000;
    view->setBlackPoint(0.1f);
    Frame frame(view.get());
    expectNear(frame.at(1 + 2 * 128, 50), {178, 38, 38});  // 0.55 red over white 0.33 over black
    expectNear(frame.at(400, 50), {84, 84, 84});           // the background alone
    expectNear(frame.at(20, 50), {42, 42, 42});            // black 0.5 below the black point
}

TEST(HistogramViewTest, WhitePointShadesAboveItAndNoEditDrawsNoBars) {
    auto view = makeRef<FixedHistogram>(NSMakeRect(0, 0, kW, kH));
    view->hasEdit = false;
    view->setWhitePoint(0.9f);
    Frame frame(view.get());
    expectNear(frame.at(480, 50), {170, 170, 170});  // white 0.5 over 84
    expectNear(frame.at(257, 50), {84, 84, 84});
    EXPECT_EQ(view->scaleY(), 0);
}

// A block of `bins` bins of `count` each from bin 100.
void block(FixedHistogram *view, int bins, uint32_t count) {
    for (auto &table : view->tables) std::fill(table.begin(), table.end(), 0);
    for (int i = 100; i < 100 + bins; ++i) view->tables[1][i] = count;
    view->samples = static_cast<uint32_t>(bins) * count;
}

TEST(HistogramViewTest, ScaleFromThePeakOrAFixedShareOfThePixels) {
    auto view = makeRef<FixedHistogram>(NSMakeRect(0, 0, kW, kH));
    block(view.get(), 20, 1000);  // the tallest smoothed bin holds 5 % of the pixels
    { Frame f(view.get()); }
    EXPECT_NEAR(view->scaleY(), 0.9 * kH / 1000.0, 1e-6);
    view->invalidateScale();
    block(view.get(), 20, 1050);  // within 10 %: the last scale stays
    { Frame f(view.get()); }
    EXPECT_NEAR(view->scaleY(), 0.9 * kH / 1000.0, 1e-6);
    view->invalidateScale();
    block(view.get(), 5, 1000);  // over 1/16 of the pixels: 1/64 of them sets the scale
    { Frame f(view.get()); }
    EXPECT_NEAR(view->scaleY(), 0.9 * kH / (5000.0 / 64), 1e-5);
}

TEST(HistogramViewTest, TinyCountsDrawOnePointAndTallOnesStopBelowTheTop) {
    auto view = makeRef<FixedHistogram>(NSMakeRect(0, 0, kW, kH));
    block(view.get(), 20, 1000);
    view->tables[1][200] = 1;  // 1 x 0.09 x the centre weight: under a point
    Frame frame(view.get());
    int x = 1 + 2 * 200;
    expectNear(frame.at(x, 1), {178, 38, 38});  // the bar from y 1 to 2
    expectNear(frame.at(x, 3), {84, 84, 84});
    view->invalidateScale();
    block(view.get(), 5, 1000);  // scaled for 1/64 of the pixels: the block is clipped
    Frame tall(view.get());
    expectNear(tall.at(1 + 2 * 102, kH - 2), {178, 38, 38});  // up to h - 2 from y 1, under the outline
}

TEST(HistogramViewTest, SmoothingKeepsTheEndsAndTheSum) {
    std::vector<uint32_t> counts(256, 0);
    counts[0] = 7;
    counts[255] = 9;
    counts[128] = 1000;
    auto s = HUDHistogram::smoothed(counts.data());
    EXPECT_EQ(s[0], 7);
    EXPECT_EQ(s[255], 9);
    double sum = 0;
    for (int i = 1; i <= 254; ++i) sum += s[i];
    EXPECT_NEAR(sum, 1000, 1e-3);
    // exp(-0.5 / 1.016^2) / (1.016 sqrt(2 pi)): the neighbour's share
    EXPECT_NEAR(s[129], 241.9, 0.1);
    EXPECT_NEAR(s[127], s[129], 1e-3);
    EXPECT_EQ(s[133], 0);
}

}  // namespace
