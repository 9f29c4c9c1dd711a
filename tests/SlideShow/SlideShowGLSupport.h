// A private HOME and preferences folder, and an OpenGL surface of a given
// size made current (surfaceless EGL; llvmpipe here). A machine without EGL
// fails these tests.
#pragma once

#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/AppKit/NSOpenGL.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace slidetest {

// The transition registry as the program has it when it starts: the shared
// manager and controller are made anew when next asked for, so that a test
// sees the plug-in folders of its own resources and HOME, and none of the
// plug-ins listed or plug-in objects made by the tests before it.
inline void StartFromTheProgramsRegistry() {
    delete &TransitionManager::sharedInstance();
    TransitionController &controller = TransitionController::sharedInstance();
    controller.finishSamplePreview();  // no preview tick outlives its controller
    delete &controller;
}

class PrivateHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/slides-home-XXXXXX";
        ASSERT_TRUE(mkdtemp(base.data()));
        mHome = base;
        setenv("HOME", mHome.c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String((mHome + "/Preferences").c_str()));
        NSUserDefaults::resetStandardUserDefaults();
        StartFromTheProgramsRegistry();
    }
    void TearDown() override {
        NSUserDefaults::resetStandardUserDefaults();
        std::error_code ignored;
        std::filesystem::remove_all(mHome, ignored);
    }
    std::string mHome;
};

// The program's resources without its built-in transition bundles, for tests
// of the plug-in registry over bundles of their own: every other item of the
// resources is linked in. The main bundle is the real one again at the end.
class ResourcesWithoutBuiltInPlugIns {
public:
    explicit ResourcesWithoutBuiltInPlugIns(const std::string &home) {
        const std::string real = NSBundle::mainBundle()->resourcePath()->UTF8String();
        const std::filesystem::path copy = std::filesystem::path(home) / "resources";
        std::filesystem::create_directories(copy);
        for (const auto &entry : std::filesystem::directory_iterator(real))
            if (entry.path().filename() != "PlugIns")
                std::filesystem::create_symlink(entry.path(), copy / entry.path().filename());
        NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(copy.string().c_str()));
    }
    ~ResourcesWithoutBuiltInPlugIns() { NSBundle::setMainResourcesPath(nullptr); }
};

class GLSurfaceTest : public PrivateHomeTest {
protected:
    void makeSurface(int width, int height) {
        mView = makeRef<NSOpenGLView>(NSMakeRect(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)));
        mContext = mView->openGLContext();
        ASSERT_TRUE(mContext) << "EGL (Mesa surfaceless) is required";
        mContext->makeCurrentContext();
        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        NSOpenGLContext::clearCurrentContext();
        mView = nullptr;
        PrivateHomeTest::TearDown();
    }
    // R, G, B, A at a pixel in OpenGL's window coordinates (rows upward).
    std::array<int, 4> pixel(int x, int y) {
        glFinish();
        unsigned char p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    Ref<NSOpenGLView> mView;
    NSOpenGLContext *mContext = nullptr;
};

inline std::array<int, 4> rgba(int r, int g, int b, int a = 255) { return {r, g, b, a}; }

}  // namespace slidetest
