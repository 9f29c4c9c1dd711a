// The two cached thumbnail records of a photo (64 x 64 square and a JPEG of at
// most 8188 bytes and 128 pixels) from 12-megapixel JPEGs and from the
// library's 360-pixel thumbnails, against the image library's shrink-on-load
// thumbnail to 128 pixels saved as JPEG (quality 75) from the same bytes; and
// a whole cache rebuild over 10,000 thumbnail files against the image library
// on the same files. Each case prints the median of 5 runs of ours, of the
// baseline, and their ratio. The steps of one record pair (the quick shrink
// against the drawing layer's) print per picture; `--steps` runs them alone.
#include "images/ImageHost.h"
#include "images/KRJPEGCodec.h"
#include "images/ThumbnailManager.h"
#include "images/Thumbnailer.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSFileManager.h"

#include <vips/vips.h>
#include <vips/vector.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A 12-megapixel picture: gradients, hard edges, a texture and noise.
Bytes makePhoto(int index, int w, int h) {
    std::mt19937 random(uint32_t(index) + 1);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            int edge = ((x / 250 + y / 250 + index) & 1) * 60;
            int texture = int(40 * std::sin(x * 0.07 + index) * std::cos(y * 0.05));
            int noise = int(random() % 24);
            p[0] = uint8_t(std::clamp(255 * x / w + texture + noise - 12, 0, 255));
            p[1] = uint8_t(std::clamp(255 * y / h + edge / 2 + noise - 12, 0, 255));
            p[2] = uint8_t(std::clamp(90 + edge + texture + noise, 0, 255));
        }
    Bytes jpeg;
    KREncodeJPEG({pixels.data(), w, h, size_t(w) * 4}, 90, {}, jpeg);
    return jpeg;
}

double seconds(const std::function<void()> &work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf5(const std::function<void()> &work) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) t.push_back(seconds(work));
    std::sort(t.begin(), t.end());
    return t[2];
}

// Runs item(i) for every index on `threads` threads, a photo each.
void forEach(size_t count, unsigned threads, const std::function<void(size_t, unsigned)> &item) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t i; (i = next++) < count;) item(i, t);
        });
    for (auto &thread : pool) thread.join();
}

void ours(const std::vector<Bytes> &photos, unsigned threads) {
    std::vector<Ref<Thumbnailer>> thumbnailers;
    for (unsigned t = 0; t < threads; ++t) {
        thumbnailers.push_back(makeRef<Thumbnailer>());
        thumbnailers.back()->setQuality(1);
        thumbnailers.back()->setMax(8188, 128, 128);
    }
    forEach(photos.size(), threads, [&](size_t i, unsigned t) {
        Bytes jpeg, square;
        thumbnailers[t]->createThumbnailRecordsFromJPEG(photos[i].data(), photos[i].size(), &jpeg, &square);
    });
}

void baseline(const std::vector<Bytes> &photos, unsigned threads) {
    forEach(photos.size(), threads, [&](size_t i, unsigned) {
        VipsImage *out = nullptr;
        void *buffer = nullptr;
        size_t length = 0;
        if (vips_thumbnail_buffer(const_cast<uint8_t *>(photos[i].data()), photos[i].size(), &out, 128, nullptr) == 0 &&
            vips_jpegsave_buffer(out, &buffer, &length, "Q", 75, nullptr) == 0)
            g_free(buffer);
        if (out) g_object_unref(out);
    });
}

void report(const char *name, double a, double b) {
    std::printf("%-44s ours %8.1f ms  baseline %8.1f ms  ratio %.2f\n", name, a * 1000, b * 1000, a / b);
    std::fflush(stdout);
}

// ---- the rebuild over a fake library

class Store : public KRLibraryStore {
public:
    Ref<NSString> root() const override { return mRoot; }
    Ref<NSString> mRoot;
};

class Host : public ImageHost {
public:
    KRPhotoList *newLibraryAlbumPhotoList(KRLibraryStore *) override {
        auto *list = new KRPhotoList();
        list->insertList(album, false, 0, false, false);
        return list;
    }
    KRPhotoList *album = nullptr;
};

void rebuildCase(const std::vector<Bytes> &thumbs) {
    const size_t n = 10000;
    auto folder = KRCreatePrivateTemporaryDirectory("bench-thumbnails-"_ns);
    auto store = makeRef<Store>();
    store->mRoot = folder;
    Host host;
    KRPhotoList album;
    host.album = &album;
    ImageHost::setShared(&host);
    std::vector<std::string> paths;
    std::vector<KRPhotoInfo *> photos;
    for (size_t i = 0; i < n; ++i) {
        std::string name = std::to_string(i) + ".jpg";
        paths.push_back(folder->UTF8String() + "/" + name);
        FILE *f = std::fopen(paths.back().c_str(), "wb");
        std::fwrite(thumbs[i % thumbs.size()].data(), 1, thumbs[i % thumbs.size()].size(), f);
        std::fclose(f);
        KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(1, store.get(), 0);
        photo->storeImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(folder, NSSTR(name), FourCC("JPEG"))));
        photos.push_back(photo);
        album.insertPhoto(photo, false, album.count(), false, false);
    }
    auto manager = ThumbnailManager::initWithDB(store.get());
    double a = medianOf5([&] { manager->checkThumbCaches2(true); });
    if (std::getenv("KR_BENCH_OURS_ONLY")) return void(std::printf("rebuild: %.1f ms\n", a * 1000));
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // With its operation cache off the image library compiles its vector code
    // for every resize, and 10,000 files of that exhaust the code memory of its
    // vector compiler; this baseline runs without the vector code.
    vips_vector_set_enabled(FALSE);
    double b = medianOf5([&] {
        forEach(n, cores, [&](size_t i, unsigned) {
            VipsImage *out = nullptr;
            void *buffer = nullptr;
            size_t length = 0;
            if (vips_thumbnail(paths[i].c_str(), &out, 128, nullptr) == 0 &&
                vips_jpegsave_buffer(out, &buffer, &length, "Q", 75, nullptr) == 0)
                g_free(buffer);
            if (out) g_object_unref(out);
        });
    });
    char name[64];
    std::snprintf(name, sizeof name, "rebuild, 10000 360-px files, %u cores*", cores);
    report(name, a, b);
    ImageHost::setShared(nullptr);
    album.removeAll();
    manager = nullptr;
    for (KRPhotoInfo *photo : photos) KRSelectableDelete(photo);
    NSFileManager::defaultManager()->removeItemAtPath(folder);
}

// The steps of one record pair from a 360 x 240 thumbnail, a thread, per
// picture: the quick shrink of the 128-pixel copy and of the square against
// the drawing layer's, and the decode and the square's colour match (printed
// for the share they take).
void stepsCase(const std::vector<Bytes> &thumbs) {
    const int rounds = 200;
    auto each = [&](const std::function<void(const Bytes &)> &step) {
        return medianOf5([&] {
                   for (int r = 0; r < rounds; ++r) step(thumbs[size_t(r) % thumbs.size()]);
               }) / rounds;
    };
    std::vector<KRDecodedJPEG> decoded(thumbs.size());
    for (size_t i = 0; i < thumbs.size(); ++i) KRDecodeJPEG(thumbs[i].data(), thumbs[i].size(), 128, decoded[i], true);
    auto decodedOf = [&](const Bytes &b) { return decoded[size_t(&b - thumbs.data())].image; };
    const CGBitmapInfo little = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    const CGBitmapInfo big = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big;
    for (auto [name, w, h, info] : {std::tuple{"128-px copy of a 180 x 120 decode", 128, 85, little},
                                    std::tuple{"64-px square of a 180 x 120 decode", 64, 64, big}}) {
        double a = each([&](const Bytes &b) {
            KRPixelRaster r;
            KRDrawImageInto(decodedOf(b), w, h, 0, false, CGImageGetColorSpace(decodedOf(b)), info, 0, r);
        });
        double c = each([&](const Bytes &b) {
            KRPixelRaster r;
            KRDrawImageThroughContext(decodedOf(b), w, h, 0, false, CGImageGetColorSpace(decodedOf(b)), info, 0, r);
        });
        std::printf("%-44s ours %8.1f us  drawing layer %5.1f us  ratio %.2f\n", name, a * 1e6, c * 1e6, a / c);
    }
    double d = each([&](const Bytes &b) {
        KRDecodedJPEG out;
        KRDecodeJPEG(b.data(), b.size(), 128, out, true);
    });
    double all = each([&](const Bytes &b) {
        auto t = makeRef<Thumbnailer>();
        t->setQuality(1);
        t->setMax(8188, 128, 128);
        Bytes jpeg, square;
        t->createThumbnailRecordsFromJPEG(b.data(), b.size(), &jpeg, &square);
    });
    std::printf("%-44s decode %6.1f us  both records %6.1f us\n", "360-px thumbnail, one thread", d * 1e6, all * 1e6);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (VIPS_INIT(argv[0])) return 1;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    std::printf("making 40 photos of 4000 x 3000...\n");
    std::vector<Bytes> photos(40);
    std::vector<std::thread> makers;
    for (unsigned t = 0; t < 8; ++t)
        makers.emplace_back([&, t] {
            for (size_t i = t; i < photos.size(); i += 8) photos[i] = makePhoto(int(i), 4000, 3000);
        });
    for (auto &m : makers) m.join();
    bool rebuildOnly = argc > 1 && (std::string(argv[1]) == "--rebuild" || std::string(argv[1]) == "--steps");
    if (argc > 1 && std::string(argv[1]) == "--profile") {  // ours only, for a profiler
        for (int i = 0; i < 10; ++i) ours(photos, 16);
        return 0;
    }
    for (unsigned threads : {1u, 16u}) {
        if (rebuildOnly) break;
        double a = medianOf5([&] { ours(photos, threads); });
        double b = medianOf5([&] { baseline(photos, threads); });
        char name[64];
        std::snprintf(name, sizeof name, "12-MP JPEG to both records, %u thread%s", threads, threads > 1 ? "s" : "");
        report(name, a, b);
    }
    // The library's thumbnails: 360 pixels, at most 20480 bytes.
    std::vector<Bytes> thumbs(photos.size());
    auto library = makeRef<Thumbnailer>();
    library->setQuality(1);
    library->setMax(20480, 360, 360);
    for (size_t i = 0; i < photos.size(); ++i) {
        HandleData source{nullptr, photos[i].data(), int32_t(photos[i].size())};
        library->createThumbnailFromJPEG(&source, &thumbs[i]);
    }
    if (argc > 1 && std::string(argv[1]) == "--steps") return stepsCase(thumbs), 0;
    if (argc > 1 && std::string(argv[1]) == "--profile-small") {
        for (int i = 0; i < 100; ++i) ours(thumbs, 1);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--rebuild") return rebuildCase(thumbs), 0;
    for (unsigned threads : {1u, 16u}) {
        double a = medianOf5([&] { ours(thumbs, threads); });
        double b = medianOf5([&] { baseline(thumbs, threads); });
        char name[64];
        std::snprintf(name, sizeof name, "360-px thumbnail to both records, %u thread%s", threads, threads > 1 ? "s" : "");
        report(name, a, b);
    }
    stepsCase(thumbs);
    rebuildCase(thumbs);
    return 0;
}
