// The edit chain (exposure 0.5, levels 0.05/0.95/0.55, saturation 0.3,
// temperature 0.4, sharpness 1.0, straighten 3 degrees, crop 0.8, rotation
// 90) rendered at full size from a 4000 x 3000 JPEG made here, against
// libvips doing the same float operations; and the same chain at screen size.
// Medians of 5; one line per case with the ratio. Last, a child process
// renders a 50-megapixel photo through the chain into a 16-bit TIFF and the
// parent reports the child's peak resident memory against its goal: the
// source, the 16-bit raster, one copy of the file and the tiles.
#include "BenchTiming.h"
#include "Edit/EditEffectFilters.h"
#include "Edit/EditGeometryFilters.h"
#include "Edit/EditSliderFilters.h"
#include "model/KRImage.h"
#include "platform/Graphics/NSAffineTransform.h"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A photo-like JPEG: gradients and texture (the same bytes every run).
std::vector<uint8_t> makeJPEG(int w, int h) {
    VipsImage *x = nullptr, *y = nullptr, *noise = nullptr, *r = nullptr, *g = nullptr, *b = nullptr, *rgb = nullptr,
              *u = nullptr;
    vips_xyz(&x, w, h, nullptr);
    vips_extract_band(x, &y, 1, nullptr);
    VipsImage* xb = nullptr;
    vips_extract_band(x, &xb, 0, nullptr);
    vips_gaussnoise(&noise, w, h, "sigma", 12.0, "mean", 0.0, "seed", 7, nullptr);
    vips_linear1(xb, &r, 255.0 / w, 0, nullptr);
    vips_linear1(y, &g, 255.0 / h, 0, nullptr);
    VipsImage* sum = nullptr;
    vips_add(r, g, &sum, nullptr);
    vips_linear1(sum, &b, 0.5, 0, nullptr);
    VipsImage* bands[3] = {r, g, b};
    VipsImage* joined = nullptr;
    vips_bandjoin(bands, &joined, 3, nullptr);
    vips_add(joined, noise, &rgb, nullptr);
    vips_cast_uchar(rgb, &u, nullptr);
    void* buf = nullptr;
    size_t len = 0;
    vips_jpegsave_buffer(u, &buf, &len, "Q", 90, nullptr);
    std::vector<uint8_t> out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
    g_free(buf);
    for (VipsImage* i : {x, y, xb, noise, r, g, b, sum, joined, rgb, u}) g_object_unref(i);
    return out;
}

struct Chain {
    Ref<RotationEditFilter> straighten = RotationEditFilter::rotationFilter();
    Ref<CropEditFilter> crop = CropEditFilter::cropFilter();
    Ref<BlackAndWhitePointsFilter> levels = BlackAndWhitePointsFilter::blackAndWhitePointsFilter();
    Ref<ColorCorrectionFilter> temperature = ColorCorrectionFilter::colorCorrectionFilter();
    Ref<SaturationFilter> saturation = SaturationFilter::saturationFilterV2();
    Ref<ExposureFilter> exposure = ExposureFilter::exposureFilter();
    Ref<SharpnessFilter> sharpness = SharpnessFilter::KestroUnsharpMaskFilter();
    Ref<RotationEditFilter> rotation = RotationEditFilter::rotationFilter();

    Chain() {
        levels->setBlackPoint(0.05f, 0.95f, 0.55f);
        temperature->setCorrection(0.4f);
        saturation->setSaturation(0.3f);
        exposure->setExposure(0.5f);
        sharpness->setSharpness(1.0f);
        sharpness->fullVersion(nullptr);
    }

    // The filters in chain order over an image of w x h; the result's size.
    Ref<CIImage> apply(const Ref<CIImage>& source, float w, float h, int* outW, int* outH) {
        straighten->setTransformWidth(w, h, 3);
        Ref<CIImage> img = straighten->chainWithImage(source);
        CGRect e = img->extent();
        float cw = e.size.width * 0.8f, ch = e.size.height * 0.8f;
        crop->setCropRect(NSMakeRect((e.size.width - cw) / 2, (e.size.height - ch) / 2, cw, ch));
        img = crop->chainWithImage(img);
        for (EditFilter* f : {static_cast<EditFilter*>(levels.get()), static_cast<EditFilter*>(temperature.get()),
                              static_cast<EditFilter*>(saturation.get()), static_cast<EditFilter*>(exposure.get()),
                              static_cast<EditFilter*>(sharpness.get())})
            img = f->chainWithImage(img);
        CGRect c = img->extent();
        rotation->setTransformWidth(c.size.width, c.size.height, 90);
        img = rotation->chainWithImage(img);
        CGRect r = CGRectIntegral(img->extent());
        *outW = int(r.size.width), *outH = int(r.size.height);
        return img;
    }
};

void ours(const Ref<CIContext>& context, CGImageRef photo, std::vector<uint8_t>& out) {
    Chain chain;
    int w = 0, h = 0;
    Ref<CIImage> img = chain.apply(CIImage::imageWithCGImage(photo), float(CGImageGetWidth(photo)),
                                   float(CGImageGetHeight(photo)), &w, &h);
    out.resize(size_t(w) * size_t(h) * 4);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    context->render(img, out.data(), w * 4, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), kCIFormatARGB8, srgb);
    CGColorSpaceRelease(srgb);
}

// libvips: the same steps in float, linear light, over an 8-bit sRGB image.
void baselineChain(VipsImage* source, std::vector<uint8_t>& out) {
    std::vector<VipsImage*> keep;
    auto hold = [&](VipsImage* i) {
        keep.push_back(i);
        return i;
    };
    VipsImage *t = nullptr;
    VipsImage* img = source;
    vips_colourspace(img, &t, VIPS_INTERPRETATION_scRGB, nullptr);
    img = hold(t);
    vips_bandjoin_const1(img, &t, 1.0, nullptr);
    img = hold(t);
    double th = 3 * M_PI / 180, c = std::cos(th), s = std::sin(th);
    vips_affine(img, &t, c, -s, s, c, "interpolate", vips_interpolate_bilinear_static(), "premultiplied", TRUE,
                nullptr);
    img = hold(t);
    int cw = int(img->Xsize * 0.8), ch = int(img->Ysize * 0.8);
    vips_extract_area(img, &t, (img->Xsize - cw) / 2, (img->Ysize - ch) / 2, cw, ch, nullptr);
    img = hold(t);
    double gamma = 1 / 1.05, la[4] = {1 / 0.9, 1 / 0.9, 1 / 0.9, 1}, lb[4] = {-0.05 / 0.9, -0.05 / 0.9, -0.05 / 0.9, 0};
    vips_pow_const1(img, &t, gamma, nullptr);
    img = hold(t);
    vips_linear(img, &t, la, lb, 4, nullptr);
    img = hold(t);
    double temp[4] = {std::exp2(0.15), 1, std::exp2(-0.15), 1}, zero[4] = {0, 0, 0, 0};
    vips_linear(img, &t, temp, zero, 4, nullptr);
    img = hold(t);
    double S = 1.3, Y[3] = {0.2126, 0.7152, 0.0722}, m[16];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) m[r * 4 + k] = r == 3 ? (k == 3) : (k == 3 ? 0 : (1 - S) * Y[k] + (r == k ? S : 0));
    VipsImage* mat = hold(vips_image_new_matrix_from_array(4, 4, m, 16));
    vips_recomb(img, &t, mat, nullptr);
    img = hold(t);
    double ev[4] = {std::exp2(0.5), std::exp2(0.5), std::exp2(0.5), 1};
    vips_linear(img, &t, ev, zero, 4, nullptr);
    img = hold(t);
    VipsImage* blurred = nullptr;
    vips_gaussblur(img, &blurred, 1.13, "precision", VIPS_PRECISION_FLOAT, nullptr);
    hold(blurred);
    VipsImage* diff = nullptr;
    vips_subtract(img, blurred, &diff, nullptr);
    hold(diff);
    vips_add(img, diff, &t, nullptr);
    img = hold(t);
    vips_rot90(img, &t, nullptr);
    img = hold(t);
    vips_colourspace(img, &t, VIPS_INTERPRETATION_sRGB, nullptr);
    img = hold(t);
    size_t len = 0;
    void* mem = vips_image_write_to_memory(img, &len);
    out.assign(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + len);
    g_free(mem);
    for (auto it = keep.rbegin(); it != keep.rend(); ++it) g_object_unref(*it);
}

// The baseline from the JPEG's bytes, as ours starts from the file's image.
void baseline(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& out) {
    VipsImage* t = nullptr;
    vips_jpegload_buffer(const_cast<uint8_t*>(jpeg.data()), jpeg.size(), &t, nullptr);
    baselineChain(t, out);
    g_object_unref(t);
}

// The JPEG shrunk to screen size in memory, for the screen chain's baseline.
VipsImage* screenSource(const std::vector<uint8_t>& jpeg, double scale) {
    VipsImage *t = nullptr, *small = nullptr;
    vips_jpegload_buffer(const_cast<uint8_t*>(jpeg.data()), jpeg.size(), &t, nullptr);
    vips_resize(t, &small, scale, nullptr);
    g_object_unref(t);
    VipsImage* held = vips_image_copy_memory(small);
    g_object_unref(small);
    return held;
}

constexpr int kBigWidth = 8660, kBigHeight = 5774;

// The child: the JPEG file through the chain into a 16-bit TIFF beside it.
int renderBig(const char* jpegPath) {
    std::ifstream in(jpegPath, std::ios::binary);
    std::vector<uint8_t> jpeg{std::istreambuf_iterator<char>(in), {}};
    CGImageRef photo = KRImageCreateWithEncodedData(jpeg.data(), jpeg.size());
    std::vector<uint8_t>().swap(jpeg);
    if (!photo) return 2;
    Chain chain;
    int w = 0, h = 0;
    Ref<CIImage> img = chain.apply(CIImage::imageWithCGImage(photo), float(kBigWidth), float(kBigHeight), &w, &h);
    auto* image = new KRFileImage;
    image->retain();
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    std::string out = std::string(jpegPath) + ".tif";
    int32_t status = image->writeRenderedTIFF(NSString::stringWithUTF8String(out), CIContext::contextWithOptions(nullptr),
                                              img, srgb, uint32_t(w), uint32_t(h), nullptr);
    CGColorSpaceRelease(srgb);
    image->release();
    CGImageRelease(photo);
    return status == 0 ? 0 : 3;
}

// Runs this program as the child on the file; its peak RSS in MiB (negative on failure).
double childPeakMiB(const char* self, const std::string& jpegPath) {
    std::string flag = "--render-50mp";
    char* args[] = {const_cast<char*>(self), flag.data(), const_cast<char*>(jpegPath.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, args, environ) != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_maxrss) / 1024;  // kilobytes on Linux
}

// The processor time of the process so far, every thread's.
double processorSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The chain at screen size (the photo shrunk to 1600 x 1200) against the
// same libvips steps over the same size in memory; with only_ours set, just
// ours, `only_ours` times (for a profiler), and the medians of their times
// and processor times.
void screenCase(const Ref<CIContext>& context, CGImageRef photo, const std::vector<uint8_t>& jpeg,
                std::vector<uint8_t>& a, std::vector<uint8_t>& b, int only_ours = 0) {
    auto shrink = CIFilter::filterWithName("CIAffineTransform"_ns);
    auto t = NSAffineTransform::transform();
    t->scaleBy(0.4f);
    shrink->setValue(t, "inputTransform"_ns);
    shrink->setValue(CIImage::imageWithCGImage(photo), kCIInputImageKey);
    CGImageRef screen = context->createCGImage(shrink->outputImage(), CGRectMake(0, 0, 1600, 1200));
    if (only_ours > 0) {
        std::vector<double> times, cpuTimes;
        for (int i = 0; i < only_ours; ++i) {
            double cpu = processorSeconds();
            times.push_back(bench::Seconds([&] { ours(context, screen, a); }));
            cpuTimes.push_back(processorSeconds() - cpu);
        }
        std::printf("screen chain 1600x1200, %d runs: ours_median_ms=%.1f ours_median_cpu_ms=%.0f\n", only_ours,
                    bench::Median(times) * 1e3, bench::Median(cpuTimes) * 1e3);
        CGImageRelease(screen);
        return;
    }
    VipsImage* small = screenSource(jpeg, 0.4);
    auto [mineScreen, theirsScreen] =
        bench::Interleaved([&] { ours(context, screen, a); }, [&] { baselineChain(small, b); }, 5);
    std::printf("screen chain 1600x1200, 16 threads: ours_ms=%.1f baseline=libvips baseline_ms=%.1f ratio=%.2f "
                "goal_ms=40 goal_ratio=%.2f\n",
                mineScreen * 1e3, theirsScreen * 1e3, mineScreen / theirsScreen, mineScreen * 1e3 / 40);
    g_object_unref(small);
    CGImageRelease(screen);
}

} // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0);
    if (argc == 3 && std::strcmp(argv[1], "--render-50mp") == 0) return renderBig(argv[2]);
    std::printf("making a 4000 x 3000 JPEG...\n");
    std::vector<uint8_t> jpeg = makeJPEG(4000, 3000);
    CGImageRef photo = KRImageCreateWithEncodedData(jpeg.data(), jpeg.size());
    if (!photo) return 1;
    auto context = CIContext::contextWithOptions(nullptr);
    std::vector<uint8_t> a, b;
    if (argc >= 3 && std::strcmp(argv[1], "--screen-only") == 0) {  // for a profiler: runs [threads]
        vips_concurrency_set(argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
        screenCase(context, photo, jpeg, a, b, std::max(1, std::atoi(argv[2])));
        CGImageRelease(photo);
        return 0;
    }
    for (int threads : {16, 1}) {
        vips_concurrency_set(threads);
        auto [mine, theirs] = bench::Interleaved([&] { ours(context, photo, a); }, [&] { baseline(jpeg, b); }, 5);
        std::printf("full-size chain 4000x3000, %2d threads: ours_ms=%.0f baseline=libvips baseline_ms=%.0f ratio=%.2f\n",
                    threads, mine * 1e3, theirs * 1e3, mine / theirs);
    }
    vips_concurrency_set(16);
    screenCase(context, photo, jpeg, a, b);
    CGImageRelease(photo);

    char dir[] = "/tmp/bench-edit-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string big = std::string(dir) + "/big.jpg";
    {
        std::vector<uint8_t> bytes = makeJPEG(kBigWidth, kBigHeight);
        std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const double goal = 1.25 * 1024;
    double peak = childPeakMiB("/proc/self/exe", big);
    std::printf("50MP 16-bit TIFF render %dx%d, child: ours_peak_rss_mib=%.0f goal_mib=%.0f ratio=%.2f\n", kBigWidth,
                kBigHeight, peak, goal, peak / goal);
    unlink((big + ".tif").c_str());
    unlink(big.c_str());
    rmdir(dir);
    return peak > 0 ? 0 : 1;
}
