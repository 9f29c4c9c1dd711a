// Edge box and skin box: what each setting draws, read back from the window's
// pixels; the wide drawing's slices; which art each switch loads.
#include "tests/fixtures/ResourcesWithoutArt.h"
#include "ControlsKitFixture.h"

#include "ui/controls/KREdgeBox.h"
#include "ui/controls/OurBoxView.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace controls_test;

namespace {

// A white plain view under the box under test.
class EdgeBoxWhiteView : public NSView {
    KR_DECLARE_CLASS(EdgeBoxWhiteView, NSView)
public:
    using NSView::NSView;
    EdgeBoxWhiteView() = default;
    void drawRect(NSRect) override {
        NSColor::colorWithCalibratedWhite(1, 1)->setFill();
        NSRectFill(bounds());
    }
};
KR_DEFINE_CLASS(EdgeBoxWhiteView, NSView)

class EdgeBoxTest : public ControlsKitTest {
protected:
    // A 40×30 box at (10, 10) in a white 60×50 window.
    template <class Box>
    Ref<Box> show() {
        window = makeWindow(NSMakeRect(200, 200, 60, 50));
        auto white = makeRef<EdgeBoxWhiteView>(NSMakeRect(0, 0, 60, 50));
        window->setContentView(white);
        auto box = makeRef<Box>(NSMakeRect(10, 10, 40, 30));
        white->addSubview(box);
        return box;
    }
    std::array<int, 4> at(CGFloat x, CGFloat y) {
        window->display();
        return pixel(window.get(), NSMakePoint(x, y));
    }
    Ref<NSWindow> window;
};

using RGB = std::array<int, 3>;
RGB rgb(std::array<int, 4> p) { return {p[1], p[2], p[3]}; }
void expectNear(RGB got, RGB want, const std::string &where) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1) << where << " channel " << i;
}

const RGB kWhite{255, 255, 255};
// The default edge colour (136, 138, 143) at alpha 0.75 over white.
const RGB kEdgeOverWhite{166, 167, 171};

}  // namespace

TEST_F(EdgeBoxTest, DefaultFrameIsTheTranslucentGreyOverWhite) {
    auto box = show<KREdgeBox>();
    EXPECT_EQ(box->edges(), 15);
    // Box spans x 10..49, y 10..39 in the window.
    expectNear(rgb(at(10, 20)), kEdgeOverWhite, "left edge");
    expectNear(rgb(at(49, 20)), kEdgeOverWhite, "right edge");
    expectNear(rgb(at(30, 10)), kEdgeOverWhite, "bottom edge");
    expectNear(rgb(at(30, 39)), kEdgeOverWhite, "top edge");
    expectNear(rgb(at(30, 20)), kWhite, "inside");
    expectNear(rgb(at(9, 20)), kWhite, "outside");
}

TEST_F(EdgeBoxTest, SettingsDrawTheirCases) {
    // edges, use-edges flag, background → pixel on the top line, on the left
    // line, inside.
    const RGB red{255, 0, 0};
    struct Case {
        int edges;
        bool useEdges;
        bool background;
        RGB top, left, inside;
    } cases[] = {
        {16, false, false, kWhite, kWhite, kWhite},          // nothing at all
        {16, false, true, red, red, red},                    // only the fill
        {4, true, false, kEdgeOverWhite, kWhite, kWhite},    // only the top line
        {1, true, false, kWhite, kWhite, kWhite},            // other edges draw no line
        {2, true, false, kWhite, kWhite, kWhite},
        {8, true, false, kWhite, kWhite, kWhite},
        {15, true, false, kEdgeOverWhite, kWhite, kWhite},   // with the top bit: the top line only
        {15, false, false, kEdgeOverWhite, kEdgeOverWhite, kWhite},
    };
    for (const Case &c : cases) {
        auto box = show<KREdgeBox>();
        box->setEdges(c.edges);
        box->setActuallyUseEdges(c.useEdges);
        if (c.background) box->setBackgroundColor(NSColor::colorWithCalibratedRed(1, 0, 0, 1));
        std::string what = "edges " + std::to_string(c.edges) + (c.useEdges ? " use-edges" : "");
        expectNear(rgb(at(30, 39)), c.top, what + " top");
        expectNear(rgb(at(10, 20)), c.left, what + " left");
        expectNear(rgb(at(30, 20)), c.inside, what + " inside");
        window->close();
    }
}

TEST_F(EdgeBoxTest, WideDrawingCutsSlicesOfTenThousand) {
    struct Case {
        CGFloat width;
        bool tile;
        std::vector<CGFloat> widths;
    } cases[] = {
        {25000, true, {10000, 10000, 5000}},
        {20000, true, {10000, 10000}},
        {10000, true, {10000}},
        {9999, true, {9999}},
        {25000, false, {25000}},
    };
    for (const Case &c : cases) {
        auto slices = KREdgeBox::wideDrawingSlices(NSMakeRect(5, 3, c.width, 7), c.tile);
        ASSERT_EQ(slices.size(), c.widths.size()) << c.width;
        CGFloat x = 5;
        for (size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i].origin.x, x);
            EXPECT_EQ(slices[i].size.width, c.widths[i]);
            EXPECT_EQ(slices[i].origin.y, 3);
            EXPECT_EQ(slices[i].size.height, 7);
            x += c.widths[i];
        }
    }
}

// A one-colour test image registered under an art name.
static Ref<NSImage> registerArt(const char *name, NSSize size, double r, double g, double b) {
    auto image = NSImage::imageWithSize(size);
    image->lockFocus();
    NSColor::colorWithCalibratedRed(r, g, b, 1)->setFill();
    NSRectFill(NSRect{{0, 0}, size});
    image->unlockFocus();
    image->setName(NSSTR(name));
    return image;
}

TEST_F(EdgeBoxTest, ThreePieceArtDrawsCapsAndStretchedMiddle) {
    auto left = registerArt("FS-hud_toolbar-leftCap", NSMakeSize(5, 10), 1, 0, 0);
    auto right = registerArt("FS-hud_toolbar-rightCap", NSMakeSize(7, 10), 0, 0, 1);
    auto fill = registerArt("FS-hud_toolbar-fill", NSMakeSize(1, 10), 0, 1, 0);
    auto box = show<KREdgeBox>();
    box->setUseArt(true);
    // The nine-piece switch after it loads nothing: the left piece is there.
    box->setUseArt2(true);
    EXPECT_EQ(box->topLeftImage(), nullptr);
    EXPECT_EQ(box->leftImage(), left.get());
    // Box x 10..49: left cap 10..14, middle 15..42, right cap 43..49.
    expectNear(rgb(at(14, 25)), {255, 0, 0}, "left cap");
    expectNear(rgb(at(15, 25)), {0, 255, 0}, "middle starts");
    expectNear(rgb(at(42, 25)), {0, 255, 0}, "middle ends");
    expectNear(rgb(at(43, 25)), {0, 0, 255}, "right cap");
    left->setName(nullptr);
    right->setName(nullptr);
    fill->setName(nullptr);
}

// Resources without the box's art (the program's own carry it).
TEST_F(EdgeBoxTest, MissingArtDrawsNothing) {
    fixtures::ResourcesWithoutArt noArt;
    ASSERT_TRUE(noArt.made());
    auto box = show<KREdgeBox>();
    box->setUseArt(true);
    EXPECT_EQ(box->leftImage(), nullptr);
    expectNear(rgb(at(10, 20)), kWhite, "no cap");
    expectNear(rgb(at(30, 20)), kWhite, "no middle");
}

TEST_F(EdgeBoxTest, TheProgramsResourcesCarryTheBoxsArt) {
    auto box = show<KREdgeBox>();
    box->setUseArt(true);
    EXPECT_NE(box->leftImage(), nullptr) << "the build draws the toolbar box's caps";
}

TEST_F(EdgeBoxTest, SkinBoxDrawsThreeLines) {
    auto box = show<SkinBox>();
    ASSERT_FALSE(box->isFlipped());
    // Unflipped: the top row (y 39) and the row above the bottom (y 11) are
    // white 64, the bottom row (y 10) white 0.8784 (224).
    expectNear(rgb(at(30, 39)), {64, 64, 64}, "top line");
    expectNear(rgb(at(30, 11)), {64, 64, 64}, "line inside the bottom");
    expectNear(rgb(at(30, 10)), {224, 224, 224}, "bottom line");
    expectNear(rgb(at(30, 25)), kWhite, "middle");
    expectNear(rgb(at(30, 38)), kWhite, "under the top line");
}

TEST_F(EdgeBoxTest, NinePieceArtFillsCornersEdgesAndMiddle) {
    // Corners 4 × 4, top and bottom edges 1 × 4, left and right 4 × 1, the
    // middle 1 × 1, each its own colour; the box is 40 × 30 at (10, 10).
    struct Piece {
        const char *name;
        NSSize size;
        double r, g, b;
    } pieces[] = {
        {"xylar-transp-LeftTopCorner", {4, 4}, 1, 0, 0},    {"xylar-transp-RightTopCorner", {4, 4}, 0, 1, 0},
        {"xylar-transp-LeftBottomCorner", {4, 4}, 0, 0, 1}, {"xylar-transp-RightBottomCorner", {4, 4}, 1, 1, 0},
        {"xylar-transp-Top", {1, 4}, 1, 0, 1},              {"xylar-transp-Bottom", {1, 4}, 0, 1, 1},
        {"xylar-transp-Left", {4, 1}, 0.5, 0, 0},           {"xylar-transp-Right", {4, 1}, 0, 0.5, 0},
        {"xylar-transp-Middle", {1, 1}, 0, 0, 0.5},
    };
    std::vector<Ref<NSImage>> images;
    for (const Piece &p : pieces) images.push_back(registerArt(p.name, p.size, p.r, p.g, p.b));
    auto box = show<KREdgeBox>();
    box->setUseArt2(true);
    ASSERT_NE(box->topLeftImage(), nullptr);
    // Window points: box x 10 … 49, y 10 … 39 (y up).
    struct Probe {
        CGFloat x, y;
        RGB colour;
        const char *what;
    } probes[] = {
        {11, 38, {255, 0, 0}, "top-left corner"},     {48, 38, {0, 255, 0}, "top-right corner"},
        {11, 11, {0, 0, 255}, "bottom-left corner"},  {48, 11, {255, 255, 0}, "bottom-right corner"},
        {30, 38, {255, 0, 255}, "top edge"},          {30, 11, {0, 255, 255}, "bottom edge"},
        {11, 25, {128, 0, 0}, "left edge"},           {48, 25, {0, 128, 0}, "right edge"},
        {30, 25, {0, 0, 128}, "middle"},
    };
    for (const Probe &p : probes) expectNear(rgb(at(p.x, p.y)), p.colour, p.what);
    for (auto &image : images) image->setName(nullptr);
}

// The window's plain box: calibrated white 0.9, 230 in every channel, edge
// to edge, the white around it untouched.
TEST_F(EdgeBoxTest, OurBoxViewFillsWithTheLightGrey) {
    show<OurBoxView>();
    for (NSPoint p : {NSMakePoint(10, 10), NSMakePoint(30, 25), NSMakePoint(49, 39)})
        expectNear(rgb(at(p.x, p.y)), RGB{230, 230, 230}, "inside");
    expectNear(rgb(at(5, 5)), kWhite, "outside");
}
