// The built-in transitions drawn through the controller, read back from llvmpipe.
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"
#include "SlideShow/TransitionTable.h"

#include "SlideShowGLSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class TransitionTableTest : public slidetest::GLSurfaceTest {
protected:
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
                                             << identifier << "Transition</string></dict></plist>\n";
        std::ofstream(folder / "Resources/en.lproj/TXPlugin.strings") << "\"PluginType\" = \"Transition\";\n";
        std::ofstream(folder / "Resources/en.lproj/Localizable.strings") << "\"PluginName\" = \"" << identifier << "\";\n";
        manager.scanForPluginsInDirectory(NSString::stringWithUTF8String((std::filesystem::path(mHome) / "PlugIns").string()));
        TransitionController &c = TransitionController::sharedInstance();
        ASSERT_TRUE(c.setupSession(NSMakeRect(0, 0, width, height), false, nullptr));
        c.prepareForRendering(false, nullptr);
        ASSERT_TRUE(c.setTransitionPlugin(NSString::stringWithUTF8String(identifier), nullptr, 1.0f, direction, false));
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
        const int stride = (width * 4 + 15) / 16 * 16;
        std::vector<uint8_t> bytes(static_cast<size_t>(stride * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = &bytes[static_cast<size_t>(y * stride + x * 4)];
                p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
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
    TXPluginClass *push = TransitionManager::sharedInstance().pluginWithIdentifier("Push"_ns);
    ASSERT_TRUE(push);
    auto directions = kr_cast<NSArray>(push->pluginInfo()->objectForKey("Directions"_ns));
    ASSERT_TRUE(directions);
    EXPECT_EQ(kr_cast<NSArray>(directions->objectAtIndex(0))->count(), 4u);
    frame(50);  // moving right: B comes in from the left
    EXPECT_EQ(pixel(5, 24), slidetest::rgba(0, 0, 255));
    EXPECT_EQ(pixel(58, 24), slidetest::rgba(255, 0, 0));
}

}  // namespace
