#include "bench_book_photos.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSData.h"
#include "platform/Graphics/CoreGraphics.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace bench_book {
namespace {

constexpr int kThumbnailSide = 160;

// A smooth gradient with a checker of the seed's phase and some noise, RGB.
std::vector<uint8_t> pattern(int seed, int w, int h) {
    std::mt19937 random(uint32_t(seed) * 7919u + 1);
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            const int edge = ((x / 120 + y / 120 + seed) & 1) * 60, noise = int(random() % 20);
            p[0] = uint8_t(std::clamp(40 + 180 * x / w + noise - 10, 0, 255));
            p[1] = uint8_t(std::clamp(30 + 160 * y / h + edge / 2 + noise - 10, 0, 255));
            p[2] = uint8_t(std::clamp(70 + edge + (seed * 37) % 80 + noise, 0, 255));
        }
    return rgb;
}

std::vector<uint8_t> encodeJPEG(const std::vector<uint8_t> &rgb, int w, int h) {
    std::vector<uint8_t> out;
    VipsImage *image = vips_image_new_from_memory(rgb.data(), rgb.size(), w, h, 3, VIPS_FORMAT_UCHAR);
    void *buffer = nullptr;
    size_t length = 0;
    if (image && vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, nullptr) == 0)
        out.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + length);
    g_free(buffer);
    if (image) g_object_unref(image);
    return out;
}

// The JPEG fitted into w x h, as packed RGB bytes with its size.
bool vipsFit(const std::vector<uint8_t> &jpeg, int w, int h, std::vector<uint8_t> &rgb, int &outW, int &outH) {
    VipsImage *fitted = nullptr;
    if (vips_thumbnail_buffer(const_cast<uint8_t *>(jpeg.data()), jpeg.size(), &fitted, w, "height", h, nullptr) != 0)
        return false;
    size_t size = 0;
    void *bytes = vips_image_write_to_memory(fitted, &size);
    outW = vips_image_get_width(fitted), outH = vips_image_get_height(fitted);
    const bool ok = bytes && vips_image_get_bands(fitted) == 3 && size == size_t(outW) * size_t(outH) * 3;
    if (ok) rgb.assign(static_cast<uint8_t *>(bytes), static_cast<uint8_t *>(bytes) + size);
    g_free(bytes);
    g_object_unref(fitted);
    return ok;
}

// The thumbnail the library keeps for the photo, in memory.
KRFileImage *thumbnailOf(const std::vector<uint8_t> &jpeg) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!vipsFit(jpeg, kThumbnailSide, kThumbnailSide, rgb, w, h)) return nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                                 kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    auto *data = static_cast<uint8_t *>(CGBitmapContextGetData(context));
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        std::memcpy(data + i * 4, rgb.data() + i * 3, 3);
        data[i * 4 + 3] = 255;
    }
    CGImageRef pixels = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    auto *image = new KRFileImage();
    image->setCGImage(pixels);
    CGImageRelease(pixels);
    return image;
}

}  // namespace

PhotoLibrary::PhotoLibrary(int distinct, int count, int w, int h)
    : root(fixtures::makeTempFolder("bench-book-photos")), width(w), height(h) {
    store = makeRef<fixtures::FakeLibraryStore>(root);
    for (int i = 0; i < distinct; ++i) {
        jpegs.push_back(encodeJPEG(pattern(i, w, h), w, h));
        NSData::dataWithVector(jpegs.back())->writeToFile(NSSTR(root + "/photo" + std::to_string(i) + ".jpg"), false);
    }
    std::vector<KRFileImage *> thumbnails;
    for (const auto &jpeg : jpegs) thumbnails.push_back(thumbnailOf(jpeg));
    store->beginWriteTransaction();
    for (int i = 0; i < count; ++i) {
        auto *p = new KRPhotoInfo(store.get(), nullptr);
        p->setKey(uint32_t(i + 1), false);
        const std::string name = "photo" + std::to_string(i % distinct) + ".jpg";
        p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(store->root(), NSSTR(name), FourCC("JPEG"))), false,
                    false);
        p->setImageSize(kKRImageCurrent, float(w), float(h), false);
        if (KRFileImage *thumb = thumbnails[size_t(i % distinct)]) {
            auto *own = new KRFileImage();
            own->setCGImage(thumb->cgImage());
            p->storeImage(kKRImageThumbnail, own);
        }
        KRPhotoInfo::flushPendingChanges(p, false);
        store->adoptPhoto(p);
        photos.push_back(p);
    }
    store->endTransaction();
    for (KRFileImage *thumb : thumbnails)
        if (thumb) thumb->release();
}

PhotoLibrary::~PhotoLibrary() {
    store = nullptr;
    fixtures::removeTree(root);
}

cairo_surface_t *vipsDecodeToCairo(const std::vector<uint8_t> &jpeg, int w, int h, bool keepJPEG) {
    std::vector<uint8_t> rgb;
    int fw = 0, fh = 0;
    if (!vipsFit(jpeg, std::max(1, w), std::max(1, h), rgb, fw, fh)) return nullptr;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, fw, fh);
    unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < fh; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(data + size_t(y) * size_t(stride));
        const uint8_t *in = rgb.data() + size_t(y) * size_t(fw) * 3;
        for (int x = 0; x < fw; ++x, in += 3) row[x] = 0xff000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    cairo_surface_mark_dirty(s);
    if (keepJPEG) {
        auto *bytes = new std::vector<uint8_t>(encodeJPEG(rgb, fw, fh));
        cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, bytes->data(), bytes->size(),
                                    [](void *b) { delete static_cast<std::vector<uint8_t> *>(b); }, bytes);
    }
    return s;
}

void ShadowMaker::blur(int w, int h, double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    const int radius = std::max(1, int(std::lround((ideal - 1) / 2))), window = 2 * radius + 1;
    tmp.resize(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            const uint8_t *src = &a[size_t(y) * size_t(w)];
            uint8_t *dst = &tmp[size_t(y) * size_t(w)];
            int sum = 0;
            for (int x = 0; x <= radius && x < w; ++x) sum += src[x];
            for (int x = 0; x < w; ++x) {
                dst[x] = uint8_t((sum + window / 2) / window);
                const int add = x + radius + 1, sub = x - radius;
                sum += (add < w ? src[add] : 0) - (sub >= 0 ? src[sub] : 0);
            }
        }
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = 0; y <= radius && y < h; ++y) sum += tmp[size_t(y) * size_t(w) + size_t(x)];
            for (int y = 0; y < h; ++y) {
                a[size_t(y) * size_t(w) + size_t(x)] = uint8_t((sum + window / 2) / window);
                const int add = y + radius + 1, sub = y - radius;
                sum += (add < h ? tmp[size_t(add) * size_t(w) + size_t(x)] : 0) -
                       (sub >= 0 ? tmp[size_t(sub) * size_t(w) + size_t(x)] : 0);
            }
        }
    }
}

void ShadowMaker::paint(cairo_t *cr, double x, double y, double w, double h, int width, int height) {
    paintShape(cr, x, y, w, h, 0, 1, width, height);
}

void ShadowMaker::paintOutline(cairo_t *cr, double x, double y, double w, double h, double line, double shapeAlpha,
                               int width, int height) {
    paintShape(cr, x, y, w, h, line, shapeAlpha, width, height);
}

// line 0: the rectangle filled, else its outline stroked that wide.
void ShadowMaker::paintShape(cairo_t *cr, double x, double y, double w, double h, double line, double shapeAlpha,
                             int width, int height) {
    const double sigma = blurRadius / 2;
    const int pad = int(std::ceil(3 * sigma + line)) + 1;
    const int x0 = std::max(int(std::floor(x)) - pad, -pad), y0 = std::max(int(std::floor(y)) - pad, -pad);
    const int x1 = std::min(int(std::ceil(x + w)) + pad, width + pad);
    const int y1 = std::min(int(std::ceil(y + h)) + pad, height + pad);
    if (x1 <= x0 || y1 <= y0) return;
    const int mw = x1 - x0, mh = y1 - y0;
    cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    cairo_t *m = cairo_create(mask);
    cairo_set_source_rgba(m, 0, 0, 0, shapeAlpha);
    cairo_rectangle(m, x - x0, y - y0, w, h);
    if (line > 0) {
        cairo_set_line_width(m, line);
        cairo_stroke(m);
    } else {
        cairo_fill(m);
    }
    cairo_destroy(m);
    cairo_surface_flush(mask);
    uint8_t *md = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    a.resize(size_t(mw) * size_t(mh));
    for (int r = 0; r < mh; ++r) std::memcpy(&a[size_t(r) * size_t(mw)], md + size_t(r) * size_t(stride), size_t(mw));
    blur(mw, mh, sigma);
    for (int r = 0; r < mh; ++r) std::memcpy(md + size_t(r) * size_t(stride), &a[size_t(r) * size_t(mw)], size_t(mw));
    cairo_surface_mark_dirty(mask);
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_mask_surface(cr, mask, x0, y0 + drop);
    cairo_surface_destroy(mask);
}

}  // namespace bench_book
