// Edit mode's frames and its film strip, each against a baseline of the same
// run (bench/BenchTiming.h), medians of 5 (the strip's of 15):
// - frame: a 1600 x 1200 photo with exposure and saturation drawn by the
//   photo's OpenGL layer (KRGLImageLayer through the display's shared
//   container, read back into the layer's contents) against libvips doing
//   the same float steps in linear light, its result uploaded with
//   glTexImage2D, drawn as a textured quad and read back with glReadPixels;
//   10 frames a run, the exposure a little different every frame;
// - zoom 1: the high-resolution layer at 1600 x 1200 over a 3-megapixel and
//   a 30-megapixel photo (only the visible part is drawn): the time a frame
//   of each, the 3-megapixel one the baseline;
// - strip: the film strip's layout (KREditThumbView::layoutThumbs) of
//   libraries of 1,000 and 10,000 photos: the time a photo of each, the
//   1,000-photo one the baseline.
// Goals: the frame's ratio at most 1.3; the 30-megapixel frame and the
// 10,000-photo strip's cost a photo within 10 % of their baselines.
//   bench_edit_layers [frames|zoom|strip ...]   (default: all three)
#include "bench/BenchDesktop.h"
#include "bench/BenchTiming.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Edit/EditSliderFilters.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditThumbView.h"
#include "Edit/Views/KRGLImageLayer.h"
#include "platform/AppKit/NSOpenGL.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSImage.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <GL/gl.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600, kHeight = 1200, kFramesPerRun = 10;
constexpr float kSaturation = 0.3f, kExposure = 0.5f;

// An sRGB photo-like picture: gradients, hard edges and noise; R, G, B bytes.
std::vector<uint8_t> photoBytes(int w, int h) {
    std::mt19937 random(7);
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            const int edge = ((x / 250 + y / 250) & 1) * 60, noise = int(random() % 24) - 12;
            p[0] = uint8_t(std::clamp(200 * x / w + 20 + noise, 0, 255));
            p[1] = uint8_t(std::clamp(200 * y / h + 20 + edge / 2 + noise, 0, 255));
            p[2] = uint8_t(std::clamp(70 + edge + noise, 0, 255));
        }
    return rgb;
}

CGImageRef cgImageOf(const std::vector<uint8_t> &rgb, int w, int h) {
    std::vector<uint8_t> argb(size_t(w) * size_t(h) * 4);
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        argb[i * 4] = 255;
        std::memcpy(&argb[i * 4 + 1], &rgb[i * 3], 3);
    }
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef c = CGBitmapContextCreate(argb.data(), size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big);
    CGColorSpaceRelease(space);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return image;
}

// The edit's two adjustments over one image, the exposure set per frame.
struct Adjustments {
    Ref<SaturationFilter> saturation = SaturationFilter::saturationFilterV2();
    Ref<ExposureFilter> exposure = ExposureFilter::exposureFilter();
    Ref<CIImage> source;
    explicit Adjustments(CGImageRef image) : source(CIImage::imageWithCGImage(image)) {
        saturation->setSaturation(kSaturation);
    }
    Ref<CIImage> image(float ev) {
        exposure->setExposure(ev);
        return exposure->chainWithImage(saturation->chainWithImage(source));
    }
};

struct Provider : KRGLLayerImageProvider {
    Ref<CIImage> imageProviderImage() override { return image; }
    CGSize imageProviderImageSize() override { return imageSize; }
    Ref<CIImage> imageProviderFullSizeImage() override { return fullImage; }
    CGSize imageProviderFullSizeImageSize() override { return fullSize; }
    bool imageProviderHasImage() override { return image != nullptr; }
    bool imageProviderHasFullSizeImage() override { return fullImage != nullptr; }
    Ref<NSString> imageProviderImageName() override { return "bench"_ns; }
    void imageProviderDrawAlternateImageInRect(CGRect, CIContext *) override {}
    void imageProviderReleaseAlternateImage() override {}
    Ref<CIImage> image, fullImage;
    CGSize imageSize = CGSizeZero, fullSize = CGSizeZero;
};

// The exposure of frame i: a small step each frame, so no frame is the last one again.
float exposureOf(int i) { return kExposure + 0.001f * float(i % 50); }

// libvips: the photo to linear light, saturation as a matrix on the
// luminance axis, exposure as a gain, back to sRGB bytes; uploaded, drawn
// and read back with plain OpenGL.
struct PlainFrame {
    VipsImage *source = nullptr;
    GLuint texture = 0;
    std::vector<uint8_t> readBack = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    explicit PlainFrame(std::vector<uint8_t> &rgb) {
        source = vips_image_new_from_memory(rgb.data(), rgb.size(), kWidth, kHeight, 3, VIPS_FORMAT_UCHAR);
        vips_image_set_int(source, "interpretation", VIPS_INTERPRETATION_sRGB);
        source->Type = VIPS_INTERPRETATION_sRGB;
        glGenTextures(1, &texture);
    }
    ~PlainFrame() {
        glDeleteTextures(1, &texture);
        g_object_unref(source);
    }
    std::vector<uint8_t> adjusted(float ev) {
        VipsImage *linear = nullptr, *saturated = nullptr, *exposed = nullptr, *out = nullptr;
        const double S = 1.0 + kSaturation, Y[3] = {0.2126, 0.7152, 0.0722};
        double m[9];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) m[r * 3 + k] = (1 - S) * Y[k] + (r == k ? S : 0);
        VipsImage *matrix = vips_image_new_matrix_from_array(3, 3, m, 9);
        const double gain[3] = {std::exp2(ev), std::exp2(ev), std::exp2(ev)}, zero[3] = {0, 0, 0};
        vips_colourspace(source, &linear, VIPS_INTERPRETATION_scRGB, nullptr);
        vips_recomb(linear, &saturated, matrix, nullptr);
        vips_linear(saturated, &exposed, gain, zero, 3, nullptr);
        exposed->Type = VIPS_INTERPRETATION_scRGB;
        vips_colourspace(exposed, &out, VIPS_INTERPRETATION_sRGB, nullptr);
        size_t size = 0;
        void *bytes = vips_image_write_to_memory(out, &size);
        std::vector<uint8_t> result(static_cast<uint8_t *>(bytes), static_cast<uint8_t *>(bytes) + size);
        g_free(bytes);
        for (VipsImage *i : {linear, saturated, exposed, out, matrix}) g_object_unref(i);
        return result;
    }
    void frame(NSOpenGLContext *context, float ev) {
        std::vector<uint8_t> rgb = adjusted(ev);
        context->makeCurrentContext();
        glViewport(0, 0, kWidth, kHeight);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1), glVertex2f(-1, -1);
        glTexCoord2f(1, 1), glVertex2f(1, -1);
        glTexCoord2f(1, 0), glVertex2f(1, 1);
        glTexCoord2f(0, 0), glVertex2f(-1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The frame's pixel at x, y from the top.
    std::array<int, 3> at(int x, int y) const {
        const uint8_t *p = &readBack[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

std::array<int, 3> layerPixel(KRGLImageLayer *layer, int x, int y) {
    uint8_t p[4] = {};
    KRImageGetPixelARGB(layer->contentsImage(), size_t(x), size_t(y), p);
    return {p[1], p[2], p[3]};
}

void frameCase(NSOpenGLContext *context) {
    std::vector<uint8_t> rgb = photoBytes(kWidth, kHeight);
    CGImageRef photo = cgImageOf(rgb, kWidth, kHeight);
    Adjustments adjustments(photo);
    Provider provider;
    provider.imageSize = CGSizeMake(kWidth, kHeight);
    auto layer = KRGLImageLayer::layerForHighRes(false, nullptr);
    layer->setImageProvider(&provider);
    layer->setBounds(CGRectMake(0, 0, kWidth, kHeight));
    PlainFrame plain(rgb);
    auto oursFrame = [&](int i) {
        provider.image = adjustments.image(exposureOf(i));
        layer->display();
    };
    oursFrame(0);
    plain.frame(context, exposureOf(0));
    const std::array<int, 3> o = layerPixel(layer.get(), kWidth / 3, kHeight / 3), b = plain.at(kWidth / 3, kHeight / 3);
    std::printf("edit check frame_pixel_at_third ours_rgb=%d,%d,%d baseline_rgb=%d,%d,%d\n", o[0], o[1], o[2], b[0], b[1],
                b[2]);
    auto [ours, baseline] = bench::Interleaved(
        [&] {
            for (int i = 0; i < kFramesPerRun; ++i) oursFrame(i);
        },
        [&] {
            for (int i = 0; i < kFramesPerRun; ++i) plain.frame(context, exposureOf(i));
        },
        5);
    std::printf("edit frame size=%dx%d adjustments=exposure,saturation ours_ms_per_frame=%.2f "
                "baseline=vips_glteximage2d_quad_readpixels baseline_ms_per_frame=%.2f ratio=%.3f goal=1.3\n",
                kWidth, kHeight, ours / kFramesPerRun * 1e3, baseline / kFramesPerRun * 1e3, ours / baseline);
    CGImageRelease(photo);
}

// The high-resolution layer of a photo of w x h at zoom 1: the visible
// 1600 x 1200 about the photo's centre.
struct ZoomedLayer {
    CGImageRef photo;
    Adjustments adjustments;
    Provider provider;
    Ref<KRGLImageLayer> layer = KRGLImageLayer::layerForHighRes(true, nullptr);
    ZoomedLayer(int w, int h) : photo(cgImageOf(photoBytes(w, h), w, h)), adjustments(photo) {
        provider.fullSize = CGSizeMake(w, h);
        layer->setImageProvider(&provider);
        layer->setBounds(CGRectMake(0, 0, kWidth, kHeight));
        layer->setSourceRect(CGRectMake((w - kWidth) / 2, (h - kHeight) / 2, kWidth, kHeight), CGRectMake(0, 0, w, h));
    }
    ~ZoomedLayer() { CGImageRelease(photo); }
    void frames() {
        for (int i = 0; i < kFramesPerRun; ++i) {
            provider.fullImage = adjustments.image(exposureOf(i));
            layer->display();
        }
    }
};

void zoomCase() {
    ZoomedLayer small(2000, 1500), large(6708, 4472);
    small.frames();
    large.frames();
    auto [big, base] = bench::Interleaved([&] { large.frames(); }, [&] { small.frames(); }, 5);
    std::printf("edit zoom1 visible=%dx%d photo=6708x4472 ours_ms_per_frame=%.2f baseline=photo_2000x1500 "
                "baseline_ms_per_frame=%.2f ratio=%.3f goal=1.1\n",
                kWidth, kHeight, big / kFramesPerRun * 1e3, base / kFramesPerRun * 1e3, big / base);
}

// A library of `photos` photos converted from an older one written here,
// every photo with its image and thumbnail as in a user's library (a layout
// sizes each cell from the photo's thumbnail), and edit mode's strip over
// its whole-library album.
struct Strip {
    std::string folder;
    Ref<DBDocument> document;
    Ref<EditMgr> mgr = makeRef<EditMgr>();
    Ref<NSScrollView> scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, kWidth, 120));
    Ref<KREditThumbView> strip = makeRef<KREditThumbView>(NSMakeRect(0, 0, kWidth, 100));
    long count = 0;
    Strip(const std::string &root, int photos) : folder(root + "/library-" + std::to_string(photos)) {
        oldlib::OldLibrary old = oldlib::sampleLibrary(photos, true);
        if (!kr::fs::createDirectory(folder, true) || !oldlib::writeGeneration3(folder, old)) return;
        document = makeRef<DBDocument>();
        if (!document->setRoot(NSString::stringWithUTF8String(folder), true)) {
            document = nullptr;
            return;
        }
        auto *albums = dynamic_cast<AlbumMgr *>(document->albumMgr());
        mgr->setCurrentAlbum(albums ? albums->archiveAlbum() : nullptr);
        scroll->setDocumentView(strip);
        mgr->setThumbView(strip.get());
        strip->rebuildViewWithController(mgr.get(), true);
        count = strip->count();
    }
    ~Strip() {
        scroll->setDocumentView(nullptr);
        if (document) document->close();
    }
    void layout() { strip->layoutThumbs(false); }
};

// Walks a buffer twice the size of the last-level cache, writing every cache
// line, so that what the next sample touches starts out of the caches.
void evictCaches() {
    static std::vector<uint64_t> junk(size_t(64) << 20 >> 3);
    static uint64_t round = 0;
    ++round;
    for (size_t i = 0; i < junk.size(); i += 8) junk[i] += round;
}

// Seconds of `layouts` layouts of the strip in a row, after the caches were emptied.
double stripSample(Strip &strip, int layouts) {
    evictCaches();
    return bench::Seconds([&] {
        for (int i = 0; i < layouts; ++i) strip.layout();
    });
}

void stripCase(const std::string &home) {
    Strip small(home, 1000), large(home, 10000);
    if (small.count != 1000 || large.count != 10000) {
        std::printf("edit strip not measured: the libraries hold %ld and %ld photos, not 1000 and 10000\n", small.count,
                    large.count);
        return;
    }
    // A single layout of 1,000 photos takes about 0.1 ms, so one layout a
    // sample is mostly noise. Each sample is ten layouts in a row of one
    // strip, after the caches were emptied by the same walk over unrelated
    // memory: the first layout of each starts cold, the other nine find what
    // their strip left in the caches, which a 1,000-photo strip fits far more
    // easily than a 10,000-photo one. The two sizes take turns, 15 samples
    // each; the medians are compared.
    constexpr int kLayouts = 10, kSamples = 15;
    std::vector<double> big, base;
    stripSample(large, kLayouts), stripSample(small, kLayouts);
    for (int i = 0; i < kSamples; ++i) {
        if (i % 2 == 0) big.push_back(stripSample(large, kLayouts)), base.push_back(stripSample(small, kLayouts));
        else base.push_back(stripSample(small, kLayouts)), big.push_back(stripSample(large, kLayouts));
    }
    const double perBig = bench::Median(big) / (kLayouts * double(large.count));
    const double perBase = bench::Median(base) / (kLayouts * double(small.count));
    std::printf("edit strip_layout photos=10000 ours_us_per_photo=%.3f baseline=strip_layout_1000 "
                "baseline_us_per_photo=%.3f ratio=%.3f goal=1.1\n",
                perBig * 1e6, perBase * 1e6, perBig / perBase);
}

bool wanted(int argc, char **argv, const char *name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    vips_cache_set_max(0);
    const std::string home = bench::pinDesktop("bench-edit-layers");
    if (home.empty()) return 1;
    AlbumMgr::installStoreFactories();
    auto view = makeRef<NSOpenGLView>(NSMakeRect(0, 0, kWidth, kHeight));
    NSOpenGLContext *context = view->openGLContext();
    if (!context) {
        std::printf("edit not measured: no OpenGL context (surfaceless EGL is needed)\n");
        return 1;
    }
    if (wanted(argc, argv, "frames")) frameCase(context);
    if (wanted(argc, argv, "zoom")) zoomCase();
    if (wanted(argc, argv, "strip")) stripCase(home);
    NSOpenGLContext::clearCurrentContext();
    view = nullptr;
    NSUserDefaults::resetStandardUserDefaults();
    kr::fs::removeItem(home);
    vips_shutdown();
    return 0;
}
