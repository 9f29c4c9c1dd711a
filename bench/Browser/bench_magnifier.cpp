// The magnifier's still frame: a 6000 x 4000 JPEG made in the run, shown in
// a 1600 x 1000 photo view (loaded at 1500 x 1000 by the view's image manager
// and drawn through its OpenGL context), against the image library's
// shrink-on-load thumbnail of the same file to 1500 x 1000 painted centred
// on black into a 1600 x 1000 cairo surface. Medians of 5 runs each, the
// same run's baseline and the ratio on one line.
#include "../BenchTiming.h"

#include "Browser/views/KRMagnifierPhotoView.h"
#include "images/ImageServices.h"
#include "images/KRJPEGCodec.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSRunLoop.h"

#include <GL/gl.h>
#include <cairo.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

class BenchStore : public KRLibraryStore {
public:
    Ref<NSString> root() const override { return mRoot; }
    Ref<NSString> mRoot;
};

// Gradients, hard edges and a texture, so the decoder has real work.
std::vector<uint8_t> makeJPEG() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 255);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t *p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            const int edge = ((x / 250 + y / 250) & 1) * 60;
            const int texture = int(40 * std::sin(x * 0.07) * std::cos(y * 0.05));
            p[0] = uint8_t(std::clamp(255 * x / kWidth + texture, 0, 255));
            p[1] = uint8_t(std::clamp(255 * y / kHeight + edge / 2, 0, 255));
            p[2] = uint8_t(std::clamp(90 + edge + texture, 0, 255));
        }
    std::vector<uint8_t> jpeg;
    KREncodeJPEG({pixels.data(), kWidth, kHeight, size_t(kWidth) * 4}, 90, {}, jpeg);
    return jpeg;
}

// The baseline: shrink-on-load to 1500 x 1000, then a cairo paint.
bool vipsAndCairo(const std::string &path) {
    VipsImage *thumbnail = nullptr;
    if (vips_thumbnail(path.c_str(), &thumbnail, 1500, "height", 1000, nullptr) != 0) return false;
    size_t bytes = 0;
    auto *rgb = static_cast<uint8_t *>(vips_image_write_to_memory(thumbnail, &bytes));
    const int w = thumbnail->Xsize, h = thumbnail->Ysize, bands = thumbnail->Bands;
    cairo_surface_t *picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    uint8_t *out = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *s = rgb + (size_t(y) * w + x) * size_t(bands);
            uint32_t *d = reinterpret_cast<uint32_t *>(out + size_t(y) * size_t(stride)) + x;
            *d = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        }
    cairo_surface_mark_dirty(picture);
    cairo_surface_t *frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1600, 1000);
    cairo_t *cr = cairo_create(frame);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, picture, (1600 - w) / 2.0, (1000 - h) / 2.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
    cairo_surface_destroy(frame);
    cairo_surface_destroy(picture);
    g_free(rgb);
    g_object_unref(thumbnail);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (VIPS_INIT(argv[0])) return 1;
    std::string home;
    if (!kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "bench-magnifier", home)) return 1;
    setenv("HOME", home.c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    KRInstallImageServices();
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1600, 1000), 1));
    NSApplication::sharedApplication();

    const std::string path = home + "/large.jpg";
    {
        const std::vector<uint8_t> jpeg = makeJPEG();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
    }
    auto store = makeRef<BenchStore>();
    store->mRoot = NSString::stringWithUTF8String(home.c_str());
    KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(7, store.get(), 0);
    photo->storeImage(kKRImageCurrent, new KRFileImage(KRFileInfo(store->mRoot, "large.jpg"_ns, FourCC("JPEG"))));
    photo->setImageSize(kKRImageCurrent, kWidth, kHeight, false);

    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 1600, 1000), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->orderFront(nullptr);
    auto view = makeRef<KRMagnifierPhotoView>(NSMakeRect(0, 0, 1600, 1000));
    window->contentView()->addSubview(view);
    bool failed = false;
    auto ours = [&] {
        view->reset();
        view->setPhoto(photo, false, 0);
        const NSSize size = view->targetSizeForPhoto(photo);
        if (!NSRunLoop::runUntil([&] { return view->onscreenImageMgr()->loadedImageForPhoto(photo, size) != nullptr; },
                                 60.0, NSDefaultRunLoopMode))
            failed = true;
        view->drawCurrentFrame();
        glFinish();
    };
    auto baseline = [&] { failed |= !vipsAndCairo(path); };
    const auto [mine, theirs] = bench::Interleaved(ours, baseline, 5);
    std::printf("magnifier_still_frame_6000x4000_to_1600x1000 ours_ms=%.1f baseline=vips_thumbnail+cairo "
                "baseline_ms=%.1f ratio=%.2f%s\n",
                mine * 1000, theirs * 1000, theirs > 0 ? mine / theirs : 0.0, failed ? " FAILED" : "");
    view->reset();
    view->removeFromSuperview();
    window->close();
    KRSelectableDelete(photo);
    NSApplication::resetSharedApplication();
    kr::fs::removeItem(home);
    vips_shutdown();
    return failed ? 1 : 0;
}
