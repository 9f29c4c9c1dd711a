// The graphics table: which screens run the animated views and whether a
// low-end card is present, from each display's renderer (the test renderer
// stands in for hardware this machine does not have).
#include "Utils/PreferenceKeys.h"

#include "platform/AppKit/NSScreen.h"
#include "platform/OpenGL/CGLTypes.h"

#include <gtest/gtest.h>

namespace {

int gScreens = 1;
int screenCount() { return gScreens; }

class GraphicsTableTest : public ::testing::Test {
protected:
    void SetUp() override { mPrevious = KRSetDisplayCountSource(&screenCount); }
    void TearDown() override {
        KRGLClearTestRenderer();
        KRSetDisplayCountSource(mPrevious);
        gScreens = 1;
    }
    KRDisplayCountSource mPrevious = nullptr;
};

TEST_F(GraphicsTableTest, RendererDecidesAnimationAndLowEnd) {
    struct Case {
        uint32_t rendererID;
        const char *renderer;
        const char *extensions;
        bool canAnimate, lowEnd;
    };
    const Case cases[] = {
        {0x20400, "llvmpipe", "GL_ARB_vertex_program GL_ARB_fragment_program", true, false},
        {0x22402, "Test Renderer", "GL_ARB_fragment_program", false, false},
        {0x24000, "Intel GMA 950 OpenGL Engine", "GL_ARB_fragment_program", true, true},
        {0, "ati radeon 9600 xt", "GL_ARB_fragment_program", true, true},
        {0, "Intel GMA X3100", "GL_ARB_fragment_program_shadow", false, false},  // not animating: not searched
        {0x22402, "NVIDIA NV34MAP OpenGL Engine", "GL_ARB_fragment_program", false, true},
        {0, "Intel GMA 9500", "GL_ARB_fragment_program", true, true},  // the name is found inside
    };
    for (const Case &c : cases) {
        KRGLSetTestRenderer(c.rendererID, c.renderer, c.extensions);
        auto table = PreferenceKeys::_buildGraphicsTable();
        ASSERT_EQ(table.count, 1u) << c.renderer;
        EXPECT_EQ(table.displays[0], KRDisplayIDForScreen(0));
        EXPECT_EQ(table.canAnimate[0], c.canAnimate) << c.renderer;
        EXPECT_EQ(table.lowEnd[0], c.lowEnd) << c.renderer;
    }
}

TEST_F(GraphicsTableTest, AtMostFiveDisplaysEachProbed) {
    gScreens = 7;
    auto table = PreferenceKeys::_buildGraphicsTable();
    ASSERT_EQ(table.count, 5u);
    for (uint32_t i = 0; i < table.count; ++i) {
        EXPECT_EQ(table.displays[i], KRDisplayIDForScreen(static_cast<int>(i)));
        EXPECT_TRUE(table.canAnimate[i]);  // llvmpipe has the fragment programs
    }
}

TEST_F(GraphicsTableTest, ScreensAnswerTheirDisplaysFlag) {
    EXPECT_FALSE(PreferenceKeys::canAnimateOnScreen(nullptr));
    EXPECT_TRUE(PreferenceKeys::canAnimateOnScreen(NSScreen::mainScreen()));
    EXPECT_FALSE(PreferenceKeys::canAnimateOnScreen(makeRef<NSScreen>(5)));  // not among the first five
    EXPECT_FALSE(PreferenceKeys::canAnimateOnScreen("not a screen"_ns));
    EXPECT_FALSE(PreferenceKeys::haveLowEndGraphicsCard());
}

}  // namespace
