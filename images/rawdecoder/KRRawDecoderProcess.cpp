// The RAW decoder process: LibRaw reads camera files in a process of its
// own, so that a file it cannot cope with (a crash, a hang, a runaway
// allocation inside the decoder) costs that one picture and never the
// program. Method version "1" is the plain AHD interpolation, "2" (the
// latest) adds the camera's own white balance; the half-size decode is
// shrunk by two more here (the display's subsample factor of 4).
#include "images/KRRawDecoderReply.h"
#include "images/KRRawWhite.h"

#include <libraw/libraw.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <csignal>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMaxRawPixels = uint64_t(1) << 28;

// An XYZ-to-camera matrix: the file's own colour matrix (the daylight one of
// a pair), else the decoder's table entry for the camera.
bool cameraFromXYZ(const libraw_colordata_t &color, double m[3][3]) {
    auto take = [&](const float (&from)[4][3]) {
        double sum = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) sum += std::fabs(m[i][j] = from[i][j]);
        return sum > 0;
    };
    const libraw_dng_color_t &d0 = color.dng_color[0], &d1 = color.dng_color[1];
    if (d1.illuminant == 21 && take(d1.colormatrix)) return true;
    return take(d0.colormatrix) || take(color.cam_xyz);
}

// The as-shot white's CIE xy: the camera's neutral (the reciprocal of its
// white-balance multipliers) taken to XYZ through the inverse of the
// XYZ-to-camera matrix, or through the camera-to-sRGB matrix (whose rows
// the decoder scaled by the daylight multipliers) where there is none.
void asShotWhite(const libraw_colordata_t &color, int colors, double *x, double *y) {
    double neutral[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) neutral[c] = color.cam_mul[c] > 0 ? 1.0 / color.cam_mul[c] : 0;
    if (neutral[3] == 0) neutral[3] = neutral[1];
    double camXYZ[3][3];
    *x = 0.3127, *y = 0.3290;  // D65 when the camera tells nothing usable
    if (colors == 3 && cameraFromXYZ(color, camXYZ)) {
        double wx, wy;
        if (KRRawWhiteForNeutral(camXYZ, neutral, &wx, &wy)) *x = wx, *y = wy;
        return;
    }
    static const double kSRGBToXYZ[3][3] = {
        {0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}};
    double rgb[3] = {0, 0, 0}, xyz[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c) rgb[i] += double(color.rgb_cam[i][c]) * neutral[c] * color.pre_mul[c];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) xyz[i] += kSRGBToXYZ[i][j] * rgb[j];
    double sum = xyz[0] + xyz[1] + xyz[2];
    if (std::isfinite(sum) && sum > 0 && xyz[0] >= 0 && xyz[1] >= 0) *x = xyz[0] / sum, *y = xyz[1] / sum;
}

bool writeAll(const void *bytes, size_t size) {
    auto *p = static_cast<const uint8_t *>(bytes);
    while (size > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, size);
        if (n <= 0) return false;
        p += n, size -= size_t(n);
    }
    return true;
}

void setUpForDisplay(libraw_output_params_t &params, bool halfSize, bool latest) {
    params.half_size = halfSize ? 1 : 0;
    params.use_camera_wb = latest ? 1 : 0;
    params.output_bps = 8;
    params.output_color = 1;  // sRGB
}

// The camera's own linear colours: demosaiced, the black level taken off and
// the range stretched to 65535, no white balance, brightening or output
// conversion (the edit chain's RAW filters do those).
void setUpLinear(libraw_output_params_t &params) {
    params.use_camera_wb = 0, params.use_auto_wb = 0;
    for (float &m : params.user_mul) m = 1;
    params.no_auto_bright = 1;
    params.gamm[0] = params.gamm[1] = 1;
    params.output_color = 0;  // the camera's colours
    params.output_bps = 16;
}

// The processed picture's samples as the reply carries them: 8-bit samples
// shrunk by two for a half-size decode, 16-bit ones little-endian.
std::vector<uint8_t> samplesOf(const libraw_processed_image_t &image, bool shrink, KRRawDecoderReply &reply) {
    const size_t step = shrink ? 2 : 1, w = image.width / step, h = image.height / step;
    const size_t bytesPerSample = image.bits / 8;
    std::vector<uint8_t> out(w * h * 3 * bytesPerSample);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            for (size_t c = 0; c < 3; ++c) {
                size_t from = ((y * step) * image.width + x * step) * 3 + c, to = (y * w + x) * 3 + c;
                if (bytesPerSample == 1) {
                    out[to] = image.data[from];
                } else {
                    uint16_t v;
                    std::memcpy(&v, image.data + 2 * from, 2);  // native order
                    out[2 * to] = uint8_t(v & 0xff), out[2 * to + 1] = uint8_t(v >> 8);
                }
            }
    reply.width = uint32_t(w), reply.height = uint32_t(h), reply.bitsPerSample = image.bits;
    return out;
}

int decode(LibRaw &raw, std::string_view mode, bool latest) {
    const auto &sizes = raw.imgdata.sizes;
    if (uint64_t(sizes.raw_width) * sizes.raw_height > kMaxRawPixels) return 1;
    const bool linear = mode == "linear", half = mode == "half";
    if (linear)
        setUpLinear(raw.imgdata.params);
    else
        setUpForDisplay(raw.imgdata.params, half, latest);
    if (raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS) return 1;
    int error = 0;
    libraw_processed_image_t *image = raw.dcraw_make_mem_image(&error);
    if (!image) return 1;
    const unsigned wantBits = linear ? 16 : 8;
    if (image->colors != 3 || image->bits != wantBits || image->width == 0 || image->height == 0) return 1;
    KRRawDecoderReply reply;
    std::vector<uint8_t> samples = samplesOf(*image, half, reply);
    if (reply.width == 0 || reply.height == 0) return 1;
    asShotWhite(raw.imgdata.color, raw.imgdata.idata.colors, &reply.whiteX, &reply.whiteY);
    reply.hasCameraMatrix = cameraFromXYZ(raw.imgdata.color, reply.cameraFromXYZ) ? 1 : 0;
    std::memcpy(reply.magic, KRRawDecoderReply::kMagic, sizeof reply.magic);
    return writeAll(&reply, sizeof reply) && writeAll(samples.data(), samples.size()) ? 0 : 1;
}

int probe() {
    KRRawDecoderReply reply;
    std::memcpy(reply.magic, KRRawDecoderReply::kMagic, sizeof reply.magic);
    return writeAll(&reply, sizeof reply) ? 0 : 1;
}

// The RAW file on standard input, mapped (the caller gives a file) or read.
std::vector<uint8_t> readInput(const void **bytes, size_t *size) {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void *mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, STDIN_FILENO, 0);
        if (mapped != MAP_FAILED) {
            *bytes = mapped, *size = size_t(st.st_size);
            return {};
        }
    }
    std::vector<uint8_t> all;
    uint8_t chunk[1 << 16];
    for (ssize_t n; (n = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0;) all.insert(all.end(), chunk, chunk + n);
    *bytes = all.data(), *size = all.size();
    return all;
}

int run(int argc, char **argv) {
    // A decoder whose program has gone ends with it: no one reads its
    // answer, and a file it hangs on would keep it running for good.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2) return 2;
    const std::string_view mode = argv[1];
    if (mode != "probe" && mode != "full" && mode != "half" && mode != "linear") return 2;
    const bool latest = argc < 3 || std::string_view(argv[2]) != "1";
    const void *bytes = nullptr;
    size_t size = 0;
    std::vector<uint8_t> held = readInput(&bytes, &size);
    if (size == 0) return 1;
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (raw->open_buffer(const_cast<void *>(bytes), size) != LIBRAW_SUCCESS) return 1;
    return mode == "probe" ? probe() : decode(*raw, mode, latest);
}

}  // namespace

// Under the thread sanitizer: the decoder's only threads are the OpenMP
// runtime's, which is not instrumented, so the sanitizer sees none of its
// locking, takes each parallel loop of the decoder for a race and ends the
// decode. It is told to leave what the runtime does alone.
#if defined(__SANITIZE_THREAD__)
#define KR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KR_THREAD_SANITIZER 1
#endif
#endif
#ifdef KR_THREAD_SANITIZER
extern "C" const char *__tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

// Leaves without running exit handlers: the answer is written, and the
// decoder's own clean-up is the kernel's.
int main(int argc, char **argv) { ::_exit(run(argc, argv)); }
