// The photo layer's tools: the modes exclude each other as switched on, the
// annotation layer shows for straighten, brushed points and the debug
// overlays, the ring cursors' sizes and hot spots for the brush radii of the
// tables (clamped for zero, NaN and huge radii), their dashes and ticks read
// back from the pixels, cursors rebuilt only when marked, the straighten
// grid's lines and the debug retouch events read from a bitmap.
#include "Edit/Views/KREditPhotoLayer.h"
#include "tests/Edit/EditTestSupport.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

using edit_test::EditTest;

class EditPhotoLayerToolsTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        layer = KREditPhotoLayer::layer();
        mEdit->setEditLayer(layer.get());
        layer->setEdit(mEdit.get());
    }
    void TearDown() override {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey("EditShowFacesPref"_ns);
        defaults->removeObjectForKey("EditShowBlemishPointsPref"_ns);
        if (mEdit) mEdit->setEditLayer(&mgr.layer);
        layer = nullptr;
        EditTest::TearDown();
    }
    float annotationOpacity() const { return layer->annotationLayer()->opacity(); }
    Ref<KREditPhotoLayer> layer;
};

// A bitmap the tests draw into and read back (premultiplied RGBA, y up).
struct Bitmap {
    Bitmap(size_t w, size_t h) : width(w), height(h), pixels(w * h * 4, 0) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Bitmap() { CGContextRelease(context); }
    // Channel k of the pixel x from the left, y from the bottom.
    int at(size_t x, size_t y, int k) const { return pixels[((height - 1 - y) * width + x) * 4 + size_t(k)]; }
    size_t width, height;
    std::vector<uint8_t> pixels;
    CGContextRef context = nullptr;
};

// Channel k (0 red ... 3 alpha) of a cursor image at x from the left, y from the bottom.
double cursorChannel(NSCursor *cursor, long x, long y, int k) {
    Ref<NSBitmapImageRep> rep = cursor->image()->bestRepresentation();
    Ref<NSColor> c = rep->colorAtX(x, rep->pixelsHigh() - 1 - y);
    return k == 0 ? c->redComponent() : k == 3 ? c->alphaComponent() : c->greenComponent();
}

// The white dashes met walking once round the circle of radius r about
// (cx, cy): a dash begins where the ring turns clearly white after a clear gap.
int whiteDashesOnRing(NSCursor *cursor, double cx, double cy, double r) {
    auto whiteness = [&](double a) {
        double best = 0;
        for (double rr : {r - 0.25, r, r + 0.25}) {
            long x = long(std::floor(cx + rr * std::cos(a))), y = long(std::floor(cy + rr * std::sin(a)));
            best = std::max(best, cursorChannel(cursor, x, y, 0) * cursorChannel(cursor, x, y, 3));
        }
        return best;
    };
    const int steps = 4000;
    int dashes = 0;
    bool inDash = whiteness(0) > 0.5, startedInDash = inDash;
    for (int i = 1; i <= steps; ++i) {
        double w = whiteness(2 * std::numbers::pi * i / steps);
        if (!inDash && w > 0.5) inDash = true, ++dashes;
        else if (inDash && w < 0.15) inDash = false;
    }
    return startedInDash && !inDash ? dashes + 1 : dashes;
}

TEST_F(EditPhotoLayerToolsTest, ModesExcludeEachOtherWhenSwitchedOn) {
    struct Step {
        const char *mode;
        bool on;
        bool blemish, redeye, whiteBalance, straighten;
    } steps[] = {
        {"retouch", true, true, false, false, false},      {"straighten", true, true, false, false, true},
        {"red-eye", true, false, true, false, true},       {"white balance", true, false, false, true, true},
        {"retouch", true, true, false, false, true},       {"white balance", false, true, false, false, true},
        {"red-eye", false, true, false, false, true},      {"straighten", false, true, false, false, false},
        {"retouch", false, false, false, false, false},
    };
    for (const Step &s : steps) {
        std::string m = s.mode;
        if (m == "retouch") layer->setBlemishMode(s.on, false);
        else if (m == "red-eye") layer->setRedeyeMode(s.on, false);
        else if (m == "white balance") layer->setWhiteBalanceMode(s.on, false);
        else layer->setStraightenMode(s.on);
        EXPECT_EQ(layer->inBlemishMode(), s.blemish) << m << " " << s.on;
        EXPECT_EQ(layer->inRedeyeMode(), s.redeye) << m << " " << s.on;
        EXPECT_EQ(layer->inWhiteBalanceMode(), s.whiteBalance) << m << " " << s.on;
        EXPECT_EQ(layer->inStraightenMode(), s.straighten) << m << " " << s.on;
    }
}

TEST_F(EditPhotoLayerToolsTest, AnnotationLayerShowsForStraightenPointsAndDebugOverlays) {
    EXPECT_EQ(annotationOpacity(), 0.0f);
    layer->setStraightenMode(true);
    EXPECT_EQ(annotationOpacity(), 1.0f);
    layer->setStraightenMode(false);
    EXPECT_EQ(annotationOpacity(), 0.0f);

    layer->addBlemishAnnotation(10, 10, 3);  // not in retouch mode: ignored
    EXPECT_TRUE(layer->blemishPoints().empty());
    EXPECT_EQ(annotationOpacity(), 0.0f);
    layer->setBlemishMode(true, false);
    layer->addBlemishAnnotation(10, 12, 3);
    layer->addBlemishAnnotation(std::numeric_limits<CGFloat>::quiet_NaN(), 12, 3);
    ASSERT_EQ(layer->blemishPoints().size(), 1u);
    EXPECT_EQ(layer->blemishPoints()[0].radius, 3.0f);
    EXPECT_EQ(annotationOpacity(), 1.0f);
    layer->clearBlemishAnnotations();
    EXPECT_TRUE(layer->blemishPoints().empty());
    EXPECT_EQ(annotationOpacity(), 0.0f);

    NSUserDefaults::standardUserDefaults()->setInteger(1, "EditShowFacesPref"_ns);
    layer->addBlemishAnnotation(10, 12, 3);
    layer->clearBlemishAnnotations();
    EXPECT_EQ(annotationOpacity(), 1.0f);
    layer->setStraightenMode(false);
    EXPECT_EQ(annotationOpacity(), 1.0f);
}

TEST_F(EditPhotoLayerToolsTest, CursorSizesAndHotSpotsFollowTheRadius) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Retouch: d = r rounded, at least 2; image 2d + 2; hot spot (d, d).
    struct Retouch {
        float r;
        double side, hot;
    } retouch[] = {{1.2f, 6, 2}, {0, 6, 2}, {19.6f, 42, 20}, {20.4f, 42, 20}, {nan, 6, 2}, {inf, 512, 255},
                   {-3, 6, 2}};
    for (const Retouch &c : retouch) {
        layer->buildBlemishCursor(c.r);
        NSCursor *cursor = layer->blemishCursor();
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->image()->size().width, c.side) << c.r;
        EXPECT_EQ(cursor->image()->size().height, c.side) << c.r;
        EXPECT_EQ(cursor->hotSpot().x, c.hot) << c.r;
        EXPECT_EQ(cursor->hotSpot().y, c.hot) << c.r;
        ASSERT_EQ(cursor->image()->representations().size(), 2u);
        EXPECT_EQ(cursor->image()->representations()[1]->pixelsWide(), long(c.side));
    }
    // Red-eye: r0 = r truncated, at least 1; D = 2 r0; S = max(int(1.2 D + 4), D + 10).
    struct Redeye {
        float r;
        double side, hot;
        long rep;
    } redeye[] = {{5.9f, 20, 9, 10}, {20, 52, 25, 40}, {0.4f, 12, 5, 2}, {nan, 12, 5, 2}, {1e9f, 512, 255, 424}};
    for (const Redeye &c : redeye) {
        layer->buildRedeyeCursor(c.r);
        NSCursor *cursor = layer->redeyeCursor();
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->image()->size().width, c.side) << c.r;
        EXPECT_EQ(cursor->hotSpot().x, c.hot) << c.r;
        EXPECT_EQ(cursor->hotSpot().y, c.hot) << c.r;
        ASSERT_EQ(cursor->image()->representations().size(), 2u);
        EXPECT_EQ(cursor->image()->representations()[1]->pixelsWide(), c.rep) << c.r;
    }
}

TEST_F(EditPhotoLayerToolsTest, RetouchRingsHaveTheirDashCounts) {
    // Ring width w = 2d: 2 dashes up to 19, 4 up to 39, 8 up to 59, else 12.
    struct Case {
        float d;
        int dashes;
    } cases[] = {{8, 2}, {15, 4}, {20, 8}, {29, 8}, {50, 12}};
    for (const Case &c : cases) {
        layer->buildBlemishCursor(c.d);
        // The outer ring is the oval (0.5, 0.5, 2d, 2d) stroked 1 point wide.
        EXPECT_EQ(whiteDashesOnRing(layer->blemishCursor(), 0.5 + c.d, 0.5 + c.d, c.d), c.dashes) << c.d;
    }
}

TEST_F(EditPhotoLayerToolsTest, RedeyeCursorHasFourTicksOutsideItsRing) {
    layer->buildRedeyeCursor(5);  // D 10, S 20, offset 5, ticks 3 long at x = y = 10
    NSCursor *cursor = layer->redeyeCursor();
    // Black ticks: below (10, 1..3), above (10, 16..18), left (1..3, 10), right (16..18, 10).
    const long ticks[][2] = {{10, 2}, {10, 17}, {2, 10}, {17, 10}};
    for (const auto &t : ticks) {
        EXPECT_GT(cursorChannel(cursor, t[0], t[1], 3), 0.95) << t[0] << "," << t[1];
        EXPECT_LT(cursorChannel(cursor, t[0], t[1], 0), 0.05) << t[0] << "," << t[1];
    }
    // White casings beside them.
    const long casings[][2] = {{9, 2}, {11, 17}, {2, 9}, {17, 11}};
    for (const auto &t : casings) EXPECT_GT(cursorChannel(cursor, t[0], t[1], 0), 0.95) << t[0] << "," << t[1];
    EXPECT_EQ(cursorChannel(cursor, 0, 0, 3), 0.0);  // the corners stay clear
}

TEST_F(EditPhotoLayerToolsTest, CursorsAreRebuiltOnlyWhenMarked) {
    EXPECT_EQ(layer->cursorForBlemishHUD(), NSCursor::arrowCursor());
    layer->setBlemishMode(true, false);
    Ref<NSCursor> first(layer->cursorForBlemishHUD());  // kept, so a new cursor has another address
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), NSCursor::arrowCursor());
    EXPECT_FALSE(layer->toolCursorNeedsRebuilding());
    EXPECT_EQ(layer->cursorForBlemishHUD(), first.get());
    layer->changeBlemishCursor();
    EXPECT_TRUE(layer->toolCursorNeedsRebuilding());
    EXPECT_NE(layer->cursorForBlemishHUD(), first.get());
    layer->setRedeyeMode(true, false);
    NSCursor *redeye = layer->cursorForBlemishHUD();
    EXPECT_EQ(redeye, layer->redeyeCursor());
    EXPECT_NE(redeye, nullptr);
    EXPECT_FALSE(layer->inBlemishMode());
}

TEST_F(EditPhotoLayerToolsTest, StraightenGridLinesByTheirWeights) {
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->annotationLayer()->setBounds(CGRectMake(0, 0, 80, 48));
    CATransaction::commit();
    layer->setStraightenMode(true);
    Bitmap bitmap(80, 48);
    layer->drawLayer(layer->annotationLayer(), bitmap.context);
    // Row 9 lies between the horizontal lines at 6 and 12. A line 1 point wide
    // on a whole x covers half of each of the two pixel columns beside it.
    auto pair = [&](size_t left, int k) { return bitmap.at(left, 9, k) + bitmap.at(left + 1, 9, k); };
    struct Column {
        size_t left;
        int alpha;
    } columns[] = {{0, 255}, {39, 255}, {19, 128}, {59, 128}, {9, 51}, {29, 51}, {49, 51}, {69, 51}, {77, 255},
                   {14, 0}, {44, 0}};
    for (const Column &c : columns) {
        EXPECT_NEAR(pair(c.left, 3), c.alpha, 4) << c.left;
        EXPECT_NEAR(pair(c.left, 0), c.alpha, 4) << c.left;  // yellow: red and green as alpha, no blue
        EXPECT_NEAR(pair(c.left, 1), c.alpha, 4) << c.left;
        EXPECT_EQ(pair(c.left, 2), 0) << c.left;
    }
}

TEST_F(EditPhotoLayerToolsTest, DebugRetouchEventsAreDrawnWhereTheyMapInsideThePhoto) {
    showPhoto(7, 64, 64);
    layer->setEdit(mEdit.get());
    auto event = [](float x, float y, int32_t kind) {
        uint8_t b[44] = {};
        std::memcpy(b, &x, 4);
        std::memcpy(b + 4, &y, 4);
        std::memcpy(b + 36, &kind, 4);
        return NSData::dataWithBytes(b, 44);
    };
    auto list = NSMutableArray::array();
    list->addObject(event(0.5f, 0.5f, 1));
    list->addObject(event(0.25f, 0.75f, 2));
    list->addObject(event(1.2f, 0.5f, 1));  // outside the photo: not drawn
    auto dict = NSMutableDictionary::dictionary();
    dict->setObject(list, "blemish"_ns);
    mEdit->editList()->mutableData()->setObject(dict, "blemish"_ns);
    NSUserDefaults::standardUserDefaults()->setInteger(1, "EditShowBlemishPointsPref"_ns);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->annotationLayer()->setBounds(CGRectMake(0, 0, 100, 80));
    CATransaction::commit();
    Bitmap bitmap(100, 80);
    layer->drawLayer(layer->annotationLayer(), bitmap.context);
    // Discs of radius 4 (the least) at (50, 40), red, and (25, 60), blue, a quarter opaque.
    EXPECT_NEAR(bitmap.at(50, 40, 0), 64, 2);
    EXPECT_NEAR(bitmap.at(50, 40, 3), 64, 2);
    EXPECT_NEAR(bitmap.at(25, 60, 2), 64, 2);
    EXPECT_EQ(bitmap.at(25, 60, 0), 0);
    double covered = 0;  // in pixels of full coverage
    for (size_t y = 0; y < 80; ++y)
        for (size_t x = 0; x < 100; ++x) covered += bitmap.at(x, y, 3) / (0.25 * 255);
    EXPECT_NEAR(covered, 2 * std::numbers::pi * 16, 5.0);  // the two discs, nothing at u = 1.2
    // Away from zoom 0 nothing is drawn.
    layer->zoomTo(CGPointMake(50, 40), 0.5f, false);
    Bitmap zoomed(100, 80);
    layer->drawLayer(layer->annotationLayer(), zoomed.context);
    size_t any = 0;
    for (uint8_t v : zoomed.pixels) any += v;
    EXPECT_EQ(any, 0u);
}

}  // namespace
