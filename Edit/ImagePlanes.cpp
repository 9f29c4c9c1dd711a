#include "Edit/ImagePlanes.h"

#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

int ImageBufferAllocate(ImageBuffer* buffer, unsigned width, unsigned height) {
    if (!buffer) return -1;
    if (buffer->pixels && buffer->width == width && buffer->height == height) return 0;
    ImageBufferRelease(buffer);
    size_t bytes = size_t(width) * size_t(height) * 4;
    buffer->pixels = bytes ? static_cast<uint8_t*>(std::malloc(bytes)) : nullptr;
    if (!buffer->pixels) {
        buffer->width = buffer->height = 0;
        return -1;
    }
    buffer->width = width, buffer->height = height, buffer->ownsPixels = 1;
    return 0;
}

void ImageBufferAttach(ImageBuffer* buffer, unsigned width, unsigned height, uint8_t* pixels, CGImageRef image) {
    if (!buffer) return;
    ImageBufferRelease(buffer);
    buffer->image = image, buffer->pixels = pixels, buffer->width = width, buffer->height = height;
    buffer->ownsPixels = 0;
}

void ImageBufferRelease(ImageBuffer* buffer) {
    if (!buffer) return;
    if (buffer->ownsPixels) {
        std::free(buffer->pixels);
        buffer->width = buffer->height = 0;
        buffer->ownsPixels = 0;
    } else {
        CGImageRelease(buffer->image);
        buffer->image = nullptr;
    }
    buffer->pixels = nullptr;
}

void PlaneFromBytes(const uint8_t* bytes, int16_t* plane, size_t n) {
    for (size_t i = 0; i < n; ++i) plane[i] = bytes[i];
}

namespace {

bool isSkin(unsigned r, unsigned g, unsigned b) {
    unsigned sum = r + g + b;
    if (sum == 0) return false;
    float rr = float(r) / float(sum), gg = float(g) / float(sum);
    if (rr < 0.2f || rr > 0.6f) return false;
    float lower = -0.776f * rr * rr + 0.5601f * rr + 0.1766f;
    float upper = -1.3767f * rr * rr + 1.0743f * rr + 0.1452f;
    float dr = rr - 0.33f, dg = gg - 0.33f;
    return gg > lower && gg < upper && dr * dr + dg * dg > 0.004f;
}

// Mean and standard deviation (over all skin pixels, from exact integer
// sums); a channel that does not vary, or no skin at all, is left alone.
void skinBalance(uint8_t* px, size_t count) {
    uint64_t n = 0, sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = px + 4 * i;
        if (!isSkin(p[1], p[2], p[3])) continue;
        ++n;
        for (int c = 0; c < 3; ++c) sum[c] += p[1 + c], squares[c] += uint64_t(p[1 + c]) * p[1 + c];
    }
    if (n == 0) return;
    double mean[3], scale[3];
    bool varies[3];
    for (int c = 0; c < 3; ++c) {
        mean[c] = double(sum[c]) / double(n);
        double variance = (double(n) * double(squares[c]) - double(sum[c]) * double(sum[c])) / (double(n) * double(n));
        double sd = std::sqrt(std::max(variance, 0.0));
        varies[c] = sd > 0;
        scale[c] = varies[c] ? 128.0 / (2.0 * sd) : 0;
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = px + 4 * i;
        for (int c = 0; c < 3; ++c) {
            if (!varies[c]) continue;
            double v = (scale[c] * (double(p[1 + c]) - mean[c]) + 128.0 + double(p[1 + c])) * 0.5;
            p[1 + c] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
        p[0] = 1;
    }
}

int16_t round16(int v) { return int16_t((v + 8) / 16); }
int round32(int v) { return (v + 8) / 32; }

// One line of `length` samples `stride` apart (one channel): low half, high
// half. The pairs cover an even length; of an odd line the last sample stays.
void forward(int16_t* line, size_t length, ptrdiff_t stride, std::vector<int>& work) {
    size_t m = length / 2;
    work.assign(2 * m, 0);
    auto at = [&](size_t i) { return int(line[ptrdiff_t(i % (2 * m)) * stride]); };
    for (size_t k = 0; k < m; ++k) {
        int x0 = at(2 * k), x1 = at(2 * k + 1), x2 = at(2 * k + 2), x3 = at(2 * k + 3);
        work[k] = round16(11 * x0 + 19 * x1 + 5 * x2 - 3 * x3);
        work[m + k] = round16(-3 * x0 - 5 * x1 + 19 * x2 - 11 * x3);
    }
    for (size_t i = 0; i < 2 * m; ++i) line[ptrdiff_t(i) * stride] = int16_t(work[i]);
}

void inverse(int16_t* line, size_t length, ptrdiff_t stride, std::vector<int>& work) {
    size_t m = length / 2;
    work.assign(2 * m, 0);
    auto L = [&](size_t k) { return int(line[ptrdiff_t(k) * stride]); };
    auto H = [&](size_t k) { return int(line[ptrdiff_t(m + k) * stride]); };
    for (size_t k = 0; k < m; ++k) {
        size_t p = k ? k - 1 : m - 1;
        work[2 * k] = round32(11 * L(k) + 5 * L(p) + 19 * H(p) - 3 * H(k));
        work[2 * k + 1] = round32(19 * L(k) - 3 * L(p) - 11 * H(p) - 5 * H(k));
    }
    for (size_t i = 0; i < 2 * m; ++i) line[ptrdiff_t(i) * stride] = int16_t(work[i]);
}

// The plane holds 4 interleaved channels (red, green, blue, 0) per pixel.
void waveletSharpen(int16_t* plane, size_t w, size_t h) {
    std::vector<int> work;
    auto pass = [&](bool rows, void (*f)(int16_t*, size_t, ptrdiff_t, std::vector<int>&)) {
        size_t lines = rows ? h : w, length = rows ? w : h;
        ptrdiff_t step = rows ? 4 : ptrdiff_t(4 * w), next = rows ? ptrdiff_t(4 * w) : 4;
        for (size_t l = 0; l < lines; ++l)
            for (int c = 0; c < 3; ++c) f(plane + ptrdiff_t(l) * next + c, length, step, work);
    };
    pass(true, forward);
    pass(false, forward);
    size_t mw = w / 2, mh = h / 2;
    for (size_t y = 0; y < 2 * mh; ++y)
        for (size_t x = 0; x < 2 * mw; ++x)
            if (y >= mh || x >= mw)
                for (int c = 0; c < 3; ++c) plane[(y * w + x) * 4 + size_t(c)] = int16_t(2 * plane[(y * w + x) * 4 + size_t(c)]);
    pass(false, inverse);
    pass(true, inverse);
}

} // namespace

void ImageSharpenWithSkinBalance(ImageBuffer* buffer) {
    if (!buffer || !buffer->pixels || !buffer->width || !buffer->height) return;
    size_t w = buffer->width, h = buffer->height, count = w * h;
    uint8_t* px = buffer->pixels;
    skinBalance(px, count);
    std::vector<int16_t> plane(count * 4, 0);
    for (size_t i = 0; i < count; ++i) PlaneFromBytes(px + 4 * i + 1, &plane[4 * i], 3);
    waveletSharpen(plane.data(), w, h);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = px + 4 * i;
        p[0] = 255;
        for (int c = 0; c < 3; ++c) p[1 + c] = uint8_t(std::clamp(int(plane[4 * i + size_t(c)]), 0, 255));
    }
}

// ---- Image files

namespace {
void freePixels(void*, const void* data, size_t) { std::free(const_cast<void*>(data)); }
}  // namespace

int ImageFileOpen(ImageFile* file, const char* path) {
    if (!file || !path) return -1;
    ImageFileClose(file);
    file->path = strdup(path);
    if (!file->path) return -1;
    file->source = CGImageSourceCreateWithURL(NSString::stringWithUTF8String(path), nullptr);
    if (!file->source) return -1;
    CGImageRef first = CGImageSourceCreateImageAtIndex(file->source, 0, nullptr);
    if (!first) return -1;
    file->width = unsigned(CGImageGetWidth(first)), file->height = unsigned(CGImageGetHeight(first));
    CGImageRelease(first);
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat st {};
    int examined = fstat(fd, &st);
    close(fd);
    if (examined != 0) return -1;
    file->size = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), UINT32_MAX));
    return 0;
}

void ImageFileClose(ImageFile* file) {
    if (!file) return;
    std::free(file->path);
    file->path = nullptr;
    if (file->source) CGImageSourceRelease(file->source);
    file->source = nullptr;
    file->width = file->height = 0, file->size = 0;
}

int ImageFileDecode(ImageFile* file, ImageBuffer* buffer) {
    if (!file || !buffer || !file->source) return -1;
    CGImageRef image = CGImageSourceCreateImageAtIndex(file->source, 0, nullptr);
    if (!image) return -1;
    const size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image), bytes = w * h * 4;
    auto* pixels = bytes ? static_cast<uint8_t*>(std::calloc(bytes, 1)) : nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGContextRef ctx = pixels ? CGBitmapContextCreate(pixels, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast)
                              : nullptr;
    if (!ctx) {
        std::free(pixels);
        CGColorSpaceRelease(space);
        CGImageRelease(image);
        return -1;
    }
    CGContextDrawImage(ctx, CGRect{{0, 0}, {CGFloat(w), CGFloat(h)}}, image);
    CGContextRelease(ctx);
    CGImageRelease(image);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, bytes, freePixels);
    CGImageRef decoded = CGImageCreate(w, h, 8, 32, w * 4, space, kCGImageAlphaPremultipliedLast, provider, nullptr,
                                       true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    if (!decoded) return -1;
    ImageBufferAttach(buffer, unsigned(w), unsigned(h), pixels, decoded);
    return 0;
}

int ImageBufferSave(const ImageFileSpec* spec, ImageBuffer* buffer) {
    if (!spec || !spec->path || !buffer || !buffer->image) return -1;
    Ref<NSString> type = spec->type == 0 ? kUTTypeTIFF : spec->type == 1 ? kUTTypeJPEG : kUTTypeJPEG2000;
    CGImageDestinationRef destination =
        CGImageDestinationCreateWithURL(NSString::stringWithUTF8String(spec->path), type, 1, nullptr);
    if (!destination) return -1;
    CGImageDestinationAddImage(destination, buffer->image,
                               NSDictionary::dictionaryWithObject(NSNumber::numberWithFloat(1.0f),
                                                                  kCGImageDestinationLossyCompressionQuality));
    bool written = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
    return written ? 1 : 0;
}
