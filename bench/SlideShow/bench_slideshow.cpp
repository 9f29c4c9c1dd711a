// The slideshow's drawing, each case against a baseline of the same run
// (bench/BenchTiming.h), on the surfaceless EGL context of an OpenGL view:
// - Dissolve frames at 1280 x 720: each frame drawn by the transition
//   controller and handed on by the session's flushFrame (which reads the
//   frame back), against plain OpenGL drawing slide A and then slide B
//   blended over it as two textured quads and reading the frame back with
//   glReadPixels; 200 and 2000 frames by default (or the counts given as
//   arguments), per-frame figures and their spread;
// - a 12-megapixel JPEG made a 1280 x 720 slide texture by the controller
//   against the image library's thumbnail of the file to 1280 x 720 uploaded
//   with glTexImage2D.
#include "bench/BenchDesktop.h"
#include "bench/BenchTiming.h"

#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"
#include "SlideShow/TransitionTable.h"
#include "images/ImageServices.h"
#include "model/KRImageServices.h"
#include "images/KRJPEGCodec.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSOpenGL.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <GL/gl.h>
#include <vips/vips.h>

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

TransitionController &controller() { return TransitionController::sharedInstance(); }

// A slide-sized picture of two colours' gradients, A, R, G, B bytes.
std::vector<uint8_t> slideBytes(int stride, uint8_t tint) {
    std::vector<uint8_t> bytes(size_t(stride) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t *p = &bytes[size_t(y) * size_t(stride) + size_t(x) * 4];
            p[0] = 255, p[1] = uint8_t(x * 255 / kWidth), p[2] = uint8_t(y * 255 / kHeight), p[3] = tint;
        }
    return bytes;
}

Ref<TexturedRectangle> slide(uint8_t tint) {
    const int stride = kWidth * 4;
    std::vector<uint8_t> bytes = slideBytes(stride, tint);
    return TexturedRectangle::rectangleWithBuffer(bytes.data(), NSMakeSize(kWidth, kHeight), NSZeroPoint, 1.0f, stride,
                                                  32, GL_TEXTURE_2D, GL_RGBA8, GL_BGRA, KRTextureTypeForARGBBytes(),
                                                  false, false, false, KRAlphaOpaque, controller().session());
}

// The built-in Dissolve as the program's plug-ins folder names it.
bool installDissolve(const std::string &home) {
    TXRegisterBuiltInTransitions();
    TransitionManager &manager = TransitionManager::sharedInstance();
    manager.scanForPlugins();
    size_t count = 0;
    const TransitionEntry *entries = TXBuiltInTransitions(&count);
    std::string className;
    for (size_t i = 0; i < count; ++i)
        if (std::string(entries[i].identifier) == "Dissolve") className = entries[i].className;
    const std::string folder = home + "/PlugIns/Dissolve.TXPlugin";
    kr::fs::createDirectory(folder + "/Resources/en.lproj", true);
    std::ofstream(folder + "/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                             "<key>NSPrincipalClass</key><string>"
                                          << className << "</string></dict></plist>\n";
    std::ofstream(folder + "/Resources/en.lproj/TXPlugin.strings") << "\"PluginType\" = \"Transition\";\n";
    std::ofstream(folder + "/Resources/en.lproj/Localizable.strings") << "\"PluginName\" = \"Dissolve\";\n";
    manager.scanForPluginsInDirectory(NSString::stringWithUTF8String(home + "/PlugIns"));
    return controller().setTransitionPluginOfIdentifier("Dissolve"_ns, nullptr, 1.0f, 0, false);
}

// Slide A and slide B blended over it, fixed-function OpenGL.
struct PlainQuads {
    GLuint textures[2] = {};
    std::vector<uint8_t> readBack = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    PlainQuads() {
        glGenTextures(2, textures);
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> bytes = slideBytes(kWidth * 4, uint8_t(i ? 255 : 0));
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, bytes.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~PlainQuads() { glDeleteTextures(2, textures); }
    void quad(GLuint texture, float alpha) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glColor4f(1, 1, 1, alpha);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(-1, -1);
        glTexCoord2f(1, 0), glVertex2f(1, -1);
        glTexCoord2f(1, 1), glVertex2f(1, 1);
        glTexCoord2f(0, 1), glVertex2f(-1, 1);
        glEnd();
    }
    void frame(float t) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisable(GL_BLEND);
        quad(textures[0], 1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        quad(textures[1], t);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glFlush();
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    }
};

void dissolveCase(const std::string &home, const std::vector<int> &counts) {
    if (!installDissolve(home)) {
        std::printf("slideshow dissolve not measured: the built-in Dissolve could not be chosen\n");
        return;
    }
    controller().setImageA(slide(0));
    controller().setImageB(slide(255));
    PlainQuads plain;
    // Both sides half way: the same blend of the two slides at the centre.
    controller().prepareToRenderTransitionFrame();
    controller().renderTransitionFrame(50, 100, true);
    controller().finishRenderTransitionFrame(false);
    glFinish();
    unsigned char ours[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, ours);
    plain.frame(0.5f);
    const uint8_t *base = &plain.readBack[(size_t(kHeight / 2) * kWidth + kWidth / 2) * 4];
    std::printf("slideshow check dissolve_half_centre ours_rgb=%d,%d,%d baseline_rgb=%d,%d,%d\n", ours[0], ours[1],
                ours[2], base[0], base[1], base[2]);
    const auto oursFrames = [&](int frames) {
        return [&, frames] {
            for (int i = 0; i < frames; ++i) {
                controller().prepareToRenderTransitionFrame();
                controller().renderTransitionFrame(float(i), float(frames), true);
                controller().finishRenderTransitionFrame(false);
                controller().session()->flushFrame();
            }
        };
    };
    const auto baselineFrames = [&](int frames) {
        return [&, frames] {
            for (int i = 0; i < frames; ++i) plain.frame(float(i) / float(frames));
        };
    };
    for (int frames : counts) {
        auto [o, b] = bench::Interleaved(oursFrames(frames), baselineFrames(frames), 5);
        std::printf("slideshow dissolve frames=%d size=%dx%d ours_ms_per_frame=%.3f baseline=gl_two_quads_readpixels "
                    "baseline_ms_per_frame=%.3f ratio=%.3f\n",
                    frames, kWidth, kHeight, o / frames * 1e3, b / frames * 1e3, b > 0 ? o / b : 0.0);
        std::fflush(stdout);
    }
    if (counts.size() > 1) {
        // The short and the long run taken in turn, so that both see the
        // same machine; the baseline's own spread shows what the machine adds.
        const int shorter = counts.front(), longer = counts.back();
        const auto spread = [&](const std::function<void()> &a, const std::function<void()> &b) {
            auto [s, l] = bench::Interleaved(a, b, 5);
            return s > 0 ? 100.0 * std::fabs(l / longer - s / shorter) / (s / shorter) : 0.0;
        };
        const double oursSpread = spread(oursFrames(shorter), oursFrames(longer));
        const double baseSpread = spread(baselineFrames(shorter), baselineFrames(longer));
        std::printf("slideshow dissolve per_frame_spread_%d_to_%d=%.1f%% baseline_spread=%.1f%%\n", shorter, longer,
                    oursSpread, baseSpread);
    }
    controller().finishedRenderingTransition();
}

// A 4000 x 3000 JPEG at quality 90: gradients, hard edges and noise.
bool writeBigJPEG(const std::string &path) {
    constexpr int w = 4000, h = 3000;
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &pixels[(size_t(y) * w + size_t(x)) * 4];
            const int edge = ((x / 250 + y / 250) & 1) * 60, noise = int(random() % 24);
            p[0] = uint8_t(std::clamp(255 * x / w + noise - 12, 0, 255));
            p[1] = uint8_t(std::clamp(255 * y / h + edge / 2 + noise - 12, 0, 255));
            p[2] = uint8_t(std::clamp(90 + edge + noise, 0, 255));
        }
    std::vector<uint8_t> jpeg;
    if (!KREncodeJPEG({pixels.data(), w, h, size_t(w) * 4}, 90, {}, jpeg)) return false;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
    return true;
}

void textureCase(const std::string &home) {
    const std::string path = home + "/big.jpg";
    if (!writeBigJPEG(path)) {
        std::printf("slideshow slide_texture not measured: the 12-megapixel JPEG could not be written\n");
        return;
    }
    auto *photo = new KRPhotoInfo(nullptr, nullptr);
    auto *image = new KRFileImage(KRFileInfo(nullptr, NSString::stringWithUTF8String(path), 'JPEG'));
    image->setSize(CGSizeMake(4000, 3000));
    photo->storeImage(kKRImageCurrent, image);
    controller().setZoom(1, 0, 0);
    controller().setAnimatePanAndZoom(false, 1, 0, 0);
    controller().setDrawFaceRect(false, NSZeroRect);
    controller().setFillScreen(false);
    int madeW = 0, madeH = 0;
    auto ours = [&] {
        controller().loadPhoto(photo, nullptr, false, false);
        if (TexturedRectangle *t = controller().imageB())
            madeW = int(t->rectSize().width), madeH = int(t->rectSize().height);
        controller().setImageB(nullptr);
    };
    auto baseline = [&] {
        VipsImage *thumb = nullptr;
        if (vips_thumbnail(path.c_str(), &thumb, kWidth, "height", kHeight, nullptr) != 0) return;
        size_t size = 0;
        void *bytes = vips_image_write_to_memory(thumb, &size);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, vips_image_get_width(thumb), vips_image_get_height(thumb), 0,
                     GL_RGB, GL_UNSIGNED_BYTE, bytes);
        glFinish();
        glDeleteTextures(1, &texture);
        g_free(bytes);
        g_object_unref(thumb);
    };
    auto [o, b] = bench::Interleaved(ours, baseline, 5);
    std::printf("slideshow slide_texture source=4000x3000_jpeg slide=%dx%d texture=%dx%d ours_ms=%.2f "
                "baseline=vips_thumbnail_glteximage2d baseline_ms=%.2f ratio=%.3f\n",
                kWidth, kHeight, madeW, madeH, o * 1e3, b * 1e3, b > 0 ? o / b : 0.0);
    photo->release();
}

}  // namespace

int main(int argc, char **argv) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    vips_cache_set_max(0);
    const std::string home = bench::pinDesktop("bench-slideshow");
    if (home.empty()) return 1;
    KRInstallImageServices();
    auto view = makeRef<NSOpenGLView>(NSMakeRect(0, 0, kWidth, kHeight));
    NSOpenGLContext *context = view->openGLContext();
    if (!context) {
        std::printf("slideshow not measured: no OpenGL context (surfaceless EGL is needed)\n");
        return 1;
    }
    context->makeCurrentContext();
    glViewport(0, 0, kWidth, kHeight);
    if (!controller().setupSessionWithRect(NSMakeRect(0, 0, kWidth, kHeight), false, nullptr, nullptr)) {
        std::printf("slideshow not measured: the transition controller's session could not be made\n");
        return 1;
    }
    controller().prepareForRendering(false, nullptr);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty()) counts = {200, 2000};
    textureCase(home);
    dissolveCase(home, counts);
    controller().finishedRendering();
    NSOpenGLContext::clearCurrentContext();
    view = nullptr;
    KRImageServices::setShared(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    kr::fs::removeItem(home);
    vips_shutdown();
    return 0;
}
