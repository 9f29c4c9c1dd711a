// The built-in transitions drawn through the controller, read back from llvmpipe.
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"
#include "SlideShow/TransitionTable.h"

#include "SlideShowGLSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class TransitionTableTest : public slidetest::GLSurfaceTest {
protected:
    static std::string classNameOf(const char *identifier) {
        size_t count = 0;
        const TransitionEntry *entries = TXBuiltInTransitions(&count);
        for (size_t i = 0; i < count; ++i)
            if (std::string(entries[i].identifier) == identifier) return entries[i].className;
        return "";
    }
    void show(int width, int height, const char *identifier, int direction) {
        makeSurface(width, height);
        TXRegisterBuiltInTransitions();
        TransitionManager &manager = TransitionManager::sharedInstance();
        manager.scanForPlugins();
        // A bundle naming the built-in class, as the program's plug-ins folder holds it.
        const std::filesystem::path folder = std::filesystem::path(mHome) / "PlugIns" / (std::string(identifier) + ".TXPlugin");
        std::filesystem::create_directories(folder / "Resources/en.lproj");
        std::ofstream(folder / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                                "<key>NSPrincipalClass</key><string>"
                                             << classNameOf(identifier) << "</string></dict></plist>\n";
        std::ofstream(folder / "Resources/en.lproj/TXPlugin.strings") << "\"PluginType\" = \"Transition\";\n";
        std::ofstream(folder / "Resources/en.lproj/Localizable.strings") << "\"PluginName\" = \"" << identifier << "\";\n";
        manager.scanForPluginsInDirectory(NSString::stringWithUTF8String((std::filesystem::path(mHome) / "PlugIns").string()));
        TransitionController &c = TransitionController::sharedInstance();
        ASSERT_TRUE(c.setupSessionWithRect(NSMakeRect(0, 0, width, height), false, nullptr, nullptr));
        c.prepareForRendering(false, nullptr);
        ASSERT_TRUE(c.setTransitionPluginOfIdentifier(NSString::stringWithUTF8String(identifier), nullptr, 1.0f, direction, false));
        c.setImageA(solid(width, height, 255, 0, 0));
        c.setImageB(solid(width, height, 0, 0, 255));
    }
    void TearDown() override {
        TransitionController::sharedInstance().finishedRenderingTransition();
        TransitionController::sharedInstance().finishedRendering();
        TransitionManager::sharedInstance().scanForPlugins();
        GLSurfaceTest::TearDown();
    }
    Ref<TexturedRectangle> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
        return split(width, height, {r, g, b}, {r, g, b});
    }
    // The left half one colour, the right half another.
    Ref<TexturedRectangle> split(int width, int height, std::array<uint8_t, 3> left, std::array<uint8_t, 3> right) {
        const int stride = (width * 4 + 15) / 16 * 16;
        std::vector<uint8_t> bytes(static_cast<size_t>(stride * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = &bytes[static_cast<size_t>(y * stride + x * 4)];
                const auto &c = x < width / 2 ? left : right;
                p[0] = 255, p[1] = c[0], p[2] = c[1], p[3] = c[2];
            }
        return TexturedRectangle::rectangleWithBuffer(bytes.data(), NSMakeSize(width, height), NSZeroPoint, 1.0f, stride,
                                                      32, GL_TEXTURE_2D, GL_RGBA8, GL_BGRA, KRTextureTypeForARGBBytes(),
                                                      false, false, false, KRAlphaOpaque,
                                                      TransitionController::sharedInstance().session());
    }
    void frame(float n) {
        TransitionController &c = TransitionController::sharedInstance();
        c.prepareToRenderTransitionFrame();
        c.renderTransitionFrame(n, 100, true);
        c.finishRenderTransitionFrame(false);
    }
};

TEST_F(TransitionTableTest, DissolveAQuarterInMixesRedIntoBlueLinearly) {
    show(64, 48, "Dissolve", 0);
    frame(25);
    // 0.75 × 255 and 0.25 × 255.
    const auto p = pixel(32, 24);
    EXPECT_NEAR(p[0], 191, 1);
    EXPECT_NEAR(p[1], 0, 1);
    EXPECT_NEAR(p[2], 64, 1);
}

TEST_F(TransitionTableTest, PushHalfWayMovesBothSlidesLeftOnTheSineEasing) {
    show(400, 40, "Push", 0);
    frame(50);
    // sineMap(0.5) = 0.4996: the seam at 400 × (1 − 0.4996) ≈ 200.2 px.
    for (int x = 0; x <= 198; x += 6) EXPECT_EQ(pixel(x, 20), slidetest::rgba(255, 0, 0)) << "column " << x;
    for (int x = 202; x < 400; x += 6) EXPECT_EQ(pixel(x, 20), slidetest::rgba(0, 0, 255)) << "column " << x;
    EXPECT_EQ(pixel(198, 20), slidetest::rgba(255, 0, 0));
    EXPECT_EQ(pixel(202, 20), slidetest::rgba(0, 0, 255));
}

TEST_F(TransitionTableTest, TheDirectionsPopUpOffersPushsFourWays) {
    show(64, 48, "Push", 1);
    TXPluginProtocol *push = TransitionManager::sharedInstance().pluginWithIdentifier("Push"_ns);
    ASSERT_TRUE(push);
    auto directions = kr_cast<NSArray>(push->pluginInfo()->objectForKey("Directions"_ns));
    ASSERT_TRUE(directions);
    EXPECT_EQ(kr_cast<NSArray>(directions->objectAtIndex(0))->count(), 4u);
    frame(50);  // moving right: B comes in from the left
    EXPECT_EQ(pixel(5, 24), slidetest::rgba(0, 0, 255));
    EXPECT_EQ(pixel(58, 24), slidetest::rgba(255, 0, 0));
}

using slidetest::rgba;
const auto kRed = rgba(255, 0, 0), kBlue = rgba(0, 0, 255), kGreen = rgba(0, 255, 0), kBlack = rgba(0, 0, 0);

// Every built-in transition starts on slide A and ends on slide B.
TEST_F(TransitionTableTest, EveryTransitionShowsAAtItsFirstFrameAndBAtItsLast) {
    const char *const identifiers[] = {"Dissolve", "Push",  "Cube",      "Droplet", "Fade Through Black",
                                       "Flip",     "Mosaic Flip Small",    "Mosaic Flip Large",
                                       "Page Flip", "Twirl", "Wipe", "Move In", "Reveal"};
    size_t count = 0;
    TXBuiltInTransitions(&count);
    EXPECT_EQ(count, std::size(identifiers));
    const std::array<int, 2> points[] = {{3, 3}, {200, 150}, {396, 296}, {3, 296}, {396, 3}};
    for (const char *identifier : identifiers) {
        show(400, 300, identifier, 0);
        frame(0);
        for (auto [x, y] : points) EXPECT_EQ(pixel(x, y), kRed) << identifier << " first frame at " << x << ", " << y;
        frame(100);
        for (auto [x, y] : points) EXPECT_EQ(pixel(x, y), kBlue) << identifier << " last frame at " << x << ", " << y;
        TearDown();
        SetUp();
    }
}

// At a frame, the colour at points across the middle row: sineMap(0.25) =
// 0.1463, sineMap(0.5) = 0.4996, sineMap(0.75) = 0.8531.
struct Seen {
    int x;
    std::array<int, 4> colour;
};
struct FrameCase {
    const char *identifier;
    int direction;
    float frame;
    bool splitA;  // A red on its left half, green on its right
    std::vector<Seen> seen;
};

TEST_F(TransitionTableTest, SlidesMoveFadeAndAreCutWhereTheirTableSays) {
    const FrameCase cases[] = {
        // The edge at 400 × (1 − 0.4996) = 200.2 px.
        {"Wipe", 0, 50, false, {{0, kRed}, {198, kRed}, {202, kBlue}, {399, kBlue}}},
        {"Wipe", 1, 50, false, {{0, kBlue}, {198, kBlue}, {202, kRed}, {399, kRed}}},
        // B comes in over a still A; the left half of A stays red.
        {"Move In", 0, 50, true, {{50, kRed}, {198, kRed}, {202, kBlue}, {399, kBlue}}},
        {"Move In", 1, 50, true, {{0, kBlue}, {198, kBlue}, {202, kGreen}, {399, kGreen}}},
        // A goes out over B: its right half now on the left.
        {"Reveal", 0, 50, true, {{50, kGreen}, {198, kGreen}, {202, kBlue}, {399, kBlue}}},
        {"Reveal", 1, 50, true, {{0, kBlue}, {198, kBlue}, {202, kRed}, {300, kRed}}},
        // A's page folds over at 400 × (1 − t) (341.5 at frame 25): its back
        // (the right half mirrored) lies left of the fold, B beyond it; the
        // fold is as fine as the mesh's 12.5-pixel cells.
        {"Page Flip", 0, 25, true, {{100, kRed}, {250, kGreen}, {300, kGreen}, {330, kGreen}, {352, kBlue}, {399, kBlue}}},
        {"Page Flip", 0, 50, true, {{5, kGreen}, {190, kGreen}, {202, kBlue}, {399, kBlue}}},
        {"Page Flip", 1, 50, false, {{5, kBlue}, {198, kBlue}, {202, kRed}, {395, kRed}}},
    };
    for (const FrameCase &c : cases) {
        show(400, 40, c.identifier, c.direction);
        if (c.splitA) TransitionController::sharedInstance().setImageA(split(400, 40, {255, 0, 0}, {0, 255, 0}));
        frame(c.frame);
        for (const Seen &s : c.seen)
            EXPECT_EQ(pixel(s.x, 20), s.colour) << c.identifier << " " << c.direction << " frame " << c.frame
                                                << " column " << s.x;
        TearDown();
        SetUp();
    }
}

TEST_F(TransitionTableTest, FadeThroughBlackDimsAToBlackThenBrightensB) {
    // A at 1 − 2 × 0.1463 = 0.707 (180); at 0.4996 both are dark; B at 2 × 0.8531 − 1 = 0.706 (180).
    const std::pair<float, std::array<int, 4>> frames[] = {{25, rgba(180, 0, 0)}, {50, kBlack}, {75, rgba(0, 0, 180)}};
    show(64, 48, "Fade Through Black", 0);
    for (const auto &[n, expected] : frames) {
        frame(n);
        const auto p = pixel(32, 24);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], expected[i], 1) << "frame " << n << " channel " << i;
    }
}

TEST_F(TransitionTableTest, FlipTurnsAEdgeOnHalfWayAndBBackFlat) {
    show(400, 300, "Flip", 0);
    frame(25);  // A turned 26° still covers the middle
    EXPECT_EQ(pixel(200, 150), kRed);
    frame(50);  // 89.9°: only a sliver at the middle column
    EXPECT_EQ(pixel(50, 150), kBlack);
    EXPECT_EQ(pixel(350, 150), kBlack);
    EXPECT_EQ(pixel(200, 20), kBlack);
    frame(75);
    EXPECT_EQ(pixel(200, 150), kBlue);
}

TEST_F(TransitionTableTest, CubeHalfWayShowsBothFacesAtAnAngle) {
    show(400, 300, "Cube", 0);
    frame(50);  // turning left: A on the left face, B coming in on the right
    EXPECT_EQ(pixel(100, 150), kRed);
    EXPECT_EQ(pixel(300, 150), kBlue);
    show(400, 300, "Cube", 1);
    frame(50);
    EXPECT_EQ(pixel(100, 150), kBlue);
    EXPECT_EQ(pixel(300, 150), kRed);
}

TEST_F(TransitionTableTest, MosaicTilesTurnOverOneColumnAfterAnother) {
    // Large: 4 × 3 tiles; to the left the right column starts, each next one
    // a sixth later. At t = 0.4996 the columns have turned 180°, 120°, 60°, 0°
    // from the right: the two right ones show B, the two left ones A.
    show(400, 300, "Mosaic Flip Large", 0);
    frame(50);
    for (int y : {50, 150, 250}) {
        EXPECT_EQ(pixel(50, y), kRed) << y;
        EXPECT_EQ(pixel(150, y), kRed) << y;
        EXPECT_EQ(pixel(250, y), kBlue) << y;
        EXPECT_EQ(pixel(350, y), kBlue) << y;
    }
    // Small: 8 × 6 to the right: column k at (0.4996 − k / 14) / 0.5: the
    // first four past half a turn.
    show(400, 300, "Mosaic Flip Small", 1);
    frame(50);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(pixel(25 + 50 * k, 175), k < 4 ? kBlue : kRed) << "column " << k;
}

TEST_F(TransitionTableTest, TwirlAndDropletBlendTheSlidesAtTheUnmovedCentre) {
    // B over A at 0.4996: (0.5004 × 255, 0, 0.4996 × 255).
    for (const char *identifier : {"Twirl", "Droplet"}) {
        show(64, 48, identifier, 0);
        frame(50);
        const auto p = pixel(32, 24);
        EXPECT_NEAR(p[0], 128, 1) << identifier;
        EXPECT_NEAR(p[1], 0, 1) << identifier;
        EXPECT_NEAR(p[2], 127, 1) << identifier;
        TearDown();
        SetUp();
    }
}

}  // namespace
